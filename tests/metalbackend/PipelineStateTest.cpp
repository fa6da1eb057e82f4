// Pipeline states as the state manager builds them from its key (blending,
// target formats, depth), their hash and equality, and the vertex layouts
// made from a model's settings.

#include <cmath>
#include <functional>

#include "../foundation/LogTestSupport.h"
#include "MetalBackendTestSupport.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLModelSettings.h"
#include "metal/ZGLMetalPipelineState.h"
#include "metal/ZGLMetalProgram.h"
#include "metal/ZGLMetalVertexState.h"
#include "metal/ZGLModelSettingsProxy.h"

namespace {

using metal_backend_test::kTestFragment;
using metal_backend_test::kTestVertex;

class PipelineStateTest : public metal_backend_test::MetalBackendTest {
 protected:
  void SetUp() override {
    MetalBackendTest::SetUp();
    ZGLModelSettings settings;
    settings.attributeSizes[0] = 3;
    m_vertexState = ZGLMetalVertexState::create(ZGLModelSettingsProxy::create(settings).get());
    m_program =
        m_manager->newProgramFromFunctionNames(zString(kTestVertex).get(), zString(kTestFragment).get(), nullptr);
    ASSERT_TRUE(m_program);
  }
  void TearDown() override {
    m_program = nullptr;
    MetalBackendTest::TearDown();
  }

  // A key of the tests' program and layout on the drawable's target.
  ZSmartPtr<ZGLMetalPipelineState> key() const {
    ZSmartPtr<ZGLMetalPipelineState> key = ZGLMetalPipelineState::createKey();
    key->setProgram(zCastBorrowed<ZGLMetalProgram>(m_program.get()));
    key->setVertexState(m_vertexState.get());
    key->targetCodes() = {2, 7, 9};
    key->updateHash(kZGLMetalPipelineAll);
    return key;
  }

  ZSmartPtr<ZGLMetalPipelineState> build(const ZGLMetalPipelineState* key) const {
    return ZGLMetalPipelineState::create(key, m_manager.get());
  }

  ZSmartPtr<ZGLMetalVertexState> m_vertexState;
  ZSmartPtr<ZGLProgram> m_program;
};

TEST_F(PipelineStateTest, AFreshKey) {
  ZSmartPtr<ZGLMetalPipelineState> fresh = ZGLMetalPipelineState::createKey();
  EXPECT_EQ(fresh->age(), 0);
  EXPECT_EQ(fresh->blending(), ZGLMetalPipelineState::Blending{});
  ZGLMetalPipelineState::DepthStencil depth;
  depth.depthWrite = 1;
  EXPECT_EQ(fresh->depthStencil(), depth);
  EXPECT_EQ(fresh->depthStencil().depthTest, 0);
  EXPECT_EQ(fresh->targetCodes(), (ZGLMetalPipelineState::TargetCodes{9, 9, 9}));
  EXPECT_FALSE(fresh->renderPipelineState());
  EXPECT_FALSE(fresh->depthStencilState());
}

TEST_F(PipelineStateTest, BlendingModesAndFactors) {
  using F = MTLBlendFactor;
  struct Case {
    const char* name;
    int32_t mode;
    int32_t sourceColor, destinationColor, sourceAlpha, destinationAlpha;
    bool enabled;
    F expectedSourceColor, expectedSourceAlpha, expectedDestinationColor, expectedDestinationAlpha;
  };
  const Case cases[] = {
      {"off", 0, 0, 0, 0, 0, false, F::One, F::One, F::Zero, F::Zero},
      {"source alpha over", 1, 0, 0, 0, 0, true, F::SourceAlpha, F::SourceAlpha, F::OneMinusSourceAlpha,
       F::OneMinusSourceAlpha},
      {"premultiplied", 2, 0, 0, 0, 0, true, F::One, F::One, F::OneMinusSourceAlpha, F::OneMinusSourceAlpha},
      {"replace", 3, 0, 0, 0, 0, true, F::One, F::One, F::Zero, F::Zero},
      {"factors", 4, 1, 3, 2, 5, true, F::One, F::SourceAlpha, F::OneMinusSourceAlpha, F::OneMinusDestinationAlpha},
      {"destination alpha", 4, 4, 4, 4, 4, true, F::DestinationAlpha, F::DestinationAlpha, F::DestinationAlpha,
       F::DestinationAlpha},
      {"unknown factor codes", 4, 0, 6, 0, 6, true, F::Zero, F::Zero, F::Zero, F::Zero},
      {"unknown mode", 5, 1, 1, 1, 1, false, F::One, F::One, F::Zero, F::Zero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<ZGLMetalPipelineState> k = key();
    k->blending() = {c.mode, c.sourceColor, c.sourceAlpha, c.destinationColor, c.destinationAlpha};
    k->updateHash(kZGLMetalPipelineBlending);
    ZSmartPtr<ZGLMetalPipelineState> state = build(k.get());
    ASSERT_TRUE(state->renderPipelineState());
    const MTLRenderPipelineColorAttachmentDescriptor& color =
        state->renderPipelineState()->descriptor().colorAttachment0;
    EXPECT_EQ(color.blendingEnabled, c.enabled);
    EXPECT_EQ(color.sourceRGBBlendFactor, c.expectedSourceColor);
    EXPECT_EQ(color.sourceAlphaBlendFactor, c.expectedSourceAlpha);
    EXPECT_EQ(color.destinationRGBBlendFactor, c.expectedDestinationColor);
    EXPECT_EQ(color.destinationAlphaBlendFactor, c.expectedDestinationAlpha);
  }
}

TEST_F(PipelineStateTest, TargetCodesGiveTheAttachmentFormats) {
  struct Case {
    int32_t color, depth, stencil;
    MTLPixelFormat colorFormat, depthFormat, stencilFormat;
  };
  using P = MTLPixelFormat;
  const Case cases[] = {
      {0, 9, 9, P::RGBA8Unorm, P::Invalid, P::Invalid},        {3, 9, 9, P::RGBA8Unorm, P::Invalid, P::Invalid},
      {4, 9, 9, P::R8Unorm, P::Invalid, P::Invalid},           {7, 9, 9, P::R8Unorm, P::Invalid, P::Invalid},
      {8, 9, 9, P::RG8Unorm, P::Invalid, P::Invalid},          {1, 9, 9, P::BGRA8Unorm, P::Invalid, P::Invalid},
      {2, 7, 9, P::BGRA8Unorm, P::Depth32Float, P::Invalid},   {5, 9, 7, P::BGRA8Unorm, P::Invalid, P::Stencil8},
      {10, 7, 7, P::BGRA8Unorm, P::Depth32Float, P::Stencil8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.color << " " << c.depth << " " << c.stencil);
    ZSmartPtr<ZGLMetalPipelineState> k = key();
    k->targetCodes() = {c.color, c.depth, c.stencil};
    ZSmartPtr<ZGLMetalPipelineState> state = build(k.get());
    ASSERT_TRUE(state->renderPipelineState());
    const MTLRenderPipelineDescriptor& pipeline = state->renderPipelineState()->descriptor();
    EXPECT_EQ(pipeline.colorAttachment0.pixelFormat, c.colorFormat);
    EXPECT_EQ(pipeline.depthAttachmentPixelFormat, c.depthFormat);
    EXPECT_EQ(pipeline.stencilAttachmentPixelFormat, c.stencilFormat);
  }
}

TEST_F(PipelineStateTest, ATargetWithoutColourHasNoBlending) {
  ZSmartPtr<ZGLMetalPipelineState> k = key();
  k->targetCodes().color = 9;
  k->blending().mode = 2;
  ZSmartPtr<ZGLMetalPipelineState> state = build(k.get());
  ASSERT_TRUE(state->renderPipelineState());
  EXPECT_EQ(state->renderPipelineState()->descriptor().colorAttachment0.pixelFormat, MTLPixelFormat::Invalid);
  EXPECT_FALSE(state->renderPipelineState()->descriptor().colorAttachment0.blendingEnabled);
}

TEST_F(PipelineStateTest, DepthFollowsTheTestAndTheTarget) {
  struct Case {
    int32_t depthCode, depthTest, depthWrite;
    MTLCompareFunction compare;
    bool write;
  };
  for (const Case& c :
       {Case{7, 1, 1, MTLCompareFunction::Less, true}, Case{7, 1, 0, MTLCompareFunction::Less, false},
        Case{7, 0, 1, MTLCompareFunction::Always, false}, Case{9, 1, 1, MTLCompareFunction::Always, false}}) {
    SCOPED_TRACE(testing::Message() << c.depthCode << " " << c.depthTest << " " << c.depthWrite);
    ZSmartPtr<ZGLMetalPipelineState> k = key();
    k->targetCodes().depth = c.depthCode;
    k->depthStencil().depthTest = c.depthTest;
    k->depthStencil().depthWrite = c.depthWrite;
    ZSmartPtr<ZGLMetalPipelineState> state = build(k.get());
    ASSERT_TRUE(state->depthStencilState());
    EXPECT_EQ(state->depthStencilState()->descriptor().depthCompareFunction, c.compare);
    EXPECT_EQ(state->depthStencilState()->descriptor().depthWriteEnabled, c.write);
  }
}

TEST_F(PipelineStateTest, AnEntryEqualsItsKeyAndDiffersByAnyValue) {
  ZSmartPtr<ZGLMetalPipelineState> k = key();
  ZSmartPtr<ZGLMetalPipelineState> entry = build(k.get());
  EXPECT_TRUE(entry->isEqual(k.get()));
  EXPECT_TRUE(k->isEqual(entry.get()));
  EXPECT_EQ(entry->hash(), k->hash());
  EXPECT_EQ(entry->program(), k->program());
  EXPECT_EQ(entry->vertexState(), k->vertexState());

  struct Case {
    const char* name;
    std::function<void(ZGLMetalPipelineState*)> change;
    uint32_t group;
  };
  const Case cases[] = {
      {"blending mode", [](auto* s) { s->blending().mode = 1; }, kZGLMetalPipelineBlending},
      {"destination alpha factor", [](auto* s) { s->blending().destinationAlpha = 3; }, kZGLMetalPipelineBlending},
      {"depth test", [](auto* s) { s->depthStencil().depthTest = 1; }, kZGLMetalPipelineDepthStencil},
      {"stencil write mask", [](auto* s) { s->depthStencil().stencilWriteMask = 0xff; }, kZGLMetalPipelineDepthStencil},
      {"pass operation", [](auto* s) { s->depthStencil().passOperation = 2; }, kZGLMetalPipelineDepthStencil},
      {"colour code", [](auto* s) { s->targetCodes().color = 0; }, kZGLMetalPipelineTargetCodes},
      {"stencil code", [](auto* s) { s->targetCodes().stencil = 7; }, kZGLMetalPipelineTargetCodes},
      {"no program", [](auto* s) { s->setProgram(nullptr); }, kZGLMetalPipelineProgram},
      {"no vertex state", [](auto* s) { s->setVertexState(nullptr); }, kZGLMetalPipelineVertexState},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<ZGLMetalPipelineState> changed = key();
    c.change(changed.get());
    changed->updateHash(c.group);
    EXPECT_FALSE(changed->isEqual(entry.get()));
    EXPECT_FALSE(entry->isEqual(changed.get()));
    EXPECT_NE(changed->hash(), entry->hash());
  }
}

TEST_F(PipelineStateTest, AgesNeverGoBelowZero) {
  ZSmartPtr<ZGLMetalPipelineState> entry = build(key().get());
  entry->addAge(-1);
  EXPECT_EQ(entry->age(), 0);
  for (int frame = 1; frame <= 4; ++frame) entry->addAge(1);
  EXPECT_FALSE(entry->isStale());
  entry->addAge(1);
  EXPECT_TRUE(entry->isStale());
}

TEST_F(PipelineStateTest, WhenEvenTheStandInFailsTheEntryHasNoPipeline) {
  // A 4:2:2 target takes no colour, so the stand-in fails as well.
  ZSmartPtr<ZGLMetalPipelineState> k = key();
  k->targetCodes().color = 6;
  log_test::LogCapture log;
  ZSmartPtr<ZGLMetalPipelineState> state = build(k.get());
  EXPECT_FALSE(state->renderPipelineState());
  EXPECT_TRUE(log.has("Failed to create pipeline state, error <ZError: "));
  EXPECT_TRUE(log.has("Failed to create dummy pipeline state, error <ZError: "));
}

TEST(VertexStateTest, AttributesOfOneLayout) {
  ZGLModelSettings settings;
  settings.attributeSizes[0] = 3;
  settings.attributeSizes[2] = 2;
  ZSmartPtr<ZGLMetalVertexState> state = ZGLMetalVertexState::create(ZGLModelSettingsProxy::create(settings).get());
  const MTLVertexDescriptor& d = state->descriptor();
  EXPECT_EQ(state->layoutCount(), 1);
  EXPECT_EQ(d.attributes[0].format, MTLVertexFormat::Float3);
  EXPECT_EQ(d.attributes[0].offset, 0u);
  EXPECT_EQ(d.attributes[0].bufferIndex, 0u);
  EXPECT_EQ(d.attributes[1].format, MTLVertexFormat::Invalid);
  EXPECT_EQ(d.attributes[2].format, MTLVertexFormat::Float2);
  EXPECT_EQ(d.attributes[2].offset, 12u);
  EXPECT_EQ(d.layouts[0].stride, 20u);
  EXPECT_EQ(d.layouts[0].stepRate, 1u);
  EXPECT_EQ(state->layoutOffset(0), 0);
}

TEST(VertexStateTest, FormatsBySize) {
  struct Case {
    int32_t size;
    MTLVertexFormat format;
  };
  for (const Case& c :
       {Case{1, MTLVertexFormat::Float}, Case{2, MTLVertexFormat::Float2}, Case{3, MTLVertexFormat::Float3},
        Case{4, MTLVertexFormat::Float4}, Case{5, MTLVertexFormat::Float}}) {
    ZGLModelSettings settings;
    settings.attributeSizes[4] = c.size;
    ZSmartPtr<ZGLMetalVertexState> state = ZGLMetalVertexState::create(ZGLModelSettingsProxy::create(settings).get());
    EXPECT_EQ(state->descriptor().attributes[4].format, c.format) << c.size;
    EXPECT_EQ(state->descriptor().layouts[0].stride, uint64_t(4 * c.size)) << c.size;
  }
}

TEST(VertexStateTest, TwoLayoutsAfterAGap) {
  ZGLModelSettings settings;
  settings.attributeSizes[0] = 3;
  settings.attributeSizes[2] = 2;
  settings.layoutCount = 2;
  settings.layoutGap = 3;
  ZSmartPtr<ZGLMetalVertexState> state = ZGLMetalVertexState::create(ZGLModelSettingsProxy::create(settings).get());
  const MTLVertexDescriptor& d = state->descriptor();
  EXPECT_EQ(state->layoutCount(), 2);
  // Layout 1 describes attributes 11 to 21 from buffer index 2.
  EXPECT_EQ(d.attributes[11].format, MTLVertexFormat::Float3);
  EXPECT_EQ(d.attributes[11].bufferIndex, 2u);
  EXPECT_EQ(d.attributes[13].format, MTLVertexFormat::Float2);
  EXPECT_EQ(d.attributes[13].offset, 12u);
  EXPECT_EQ(d.attributes[12].format, MTLVertexFormat::Invalid);
  EXPECT_EQ(d.layouts[0].stride, 20u);
  EXPECT_EQ(d.layouts[1].stride, 0u);
  EXPECT_EQ(d.layouts[2].stride, 20u);
  EXPECT_EQ(state->layoutOffset(0), 0);
  EXPECT_EQ(state->layoutOffset(1), 20 + 4 * 3);
}

TEST(VertexStateTest, LayoutsBeyondTheDescriptorAreLeftOut) {
  ZGLModelSettings settings;
  for (int32_t& size : settings.attributeSizes) size = 1;
  settings.layoutCount = 5;
  ZSmartPtr<ZGLMetalVertexState> state = ZGLMetalVertexState::create(ZGLModelSettingsProxy::create(settings).get());
  EXPECT_EQ(state->layoutCount(), kZGLMetalMaxVertexLayouts);
  // The third layout's attributes start at 22; those past the descriptor's
  // 31 entries are not described.
  EXPECT_EQ(state->descriptor().attributes[30].format, MTLVertexFormat::Float);
  EXPECT_EQ(state->descriptor().attributes[30].bufferIndex, 3u);
  EXPECT_EQ(state->descriptor().layouts[3].stride, 44u);
  EXPECT_EQ(state->layoutOffset(2), 88);
  EXPECT_EQ(state->layoutOffset(3), 0);
}

TEST(VertexStateTest, ANoLayoutModelDescribesNothing) {
  ZGLModelSettings settings;
  settings.attributeSizes[0] = 3;
  settings.layoutCount = 0;
  ZSmartPtr<ZGLMetalVertexState> state = ZGLMetalVertexState::create(ZGLModelSettingsProxy::create(settings).get());
  EXPECT_EQ(state->layoutCount(), 0);
  EXPECT_EQ(state->descriptor().attributes[0].format, MTLVertexFormat::Invalid);
}

TEST(ModelSettingsProxyTest, OnlyTheLayoutCounts) {
  ZGLModelSettings base;
  base.attributeSizes[0] = 3;
  ZSmartPtr<ZGLModelSettingsProxy> proxy = ZGLModelSettingsProxy::create(base);
  struct Case {
    const char* name;
    std::function<void(ZGLModelSettings&)> change;
    bool equal;
  };
  const Case cases[] = {
      {"model id", [](auto& s) { s.modelId = 9; }, true},
      {"floats per vertex", [](auto& s) { s.floatsPerVertex = 12; }, true},
      {"attribute size", [](auto& s) { s.attributeSizes[10] = 1; }, false},
      {"layout count", [](auto& s) { s.layoutCount = 2; }, false},
      {"layout gap", [](auto& s) { s.layoutGap = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLModelSettings changed = base;
    c.change(changed);
    ZSmartPtr<ZGLModelSettingsProxy> other = ZGLModelSettingsProxy::create(changed);
    EXPECT_EQ(proxy->isEqual(other.get()), c.equal);
    EXPECT_EQ(other->isEqual(proxy.get()), c.equal);
    if (c.equal) {
      EXPECT_EQ(proxy->hash(), other->hash());
    }
  }
  EXPECT_FALSE(proxy->isEqual(ZGLMetalPipelineState::createKey().get()));
}

}  // namespace
