// The Metal state manager's draw path: what a draw sends to the encoder
// (viewport, scissor, culling, textures, vertex buffers, pipeline state), and
// the caches of pipeline states and vertex states behind it.

#include <cmath>
#include <functional>

#include "../foundation/LogTestSupport.h"
#include "MetalBackendTestSupport.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLModelSettings.h"
#include "graphics/ZGLProgram.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLVertexBuffer.h"
#include "metal/ZGLMetalProgram.h"
#include "metal/ZGLMetalTexture.h"
#include "metal/ZGLMetalVertexBuffer.h"
#include "metal/ZGLMetalVertexState.h"
#include "platform/Metal/MTLSamplerState.h"

namespace {

using metal_backend_test::kTestFragment;
using metal_backend_test::kTestVertex;
using metal_backend_test::kViewHeight;
using metal_backend_test::kViewWidth;

// Position (3 floats) and texture coordinates (2 floats), as the sprites'
// quads have them.
ZGLModelSettings quadSettings() {
  ZGLModelSettings settings;
  settings.floatsPerVertex = 5;
  settings.attributeSizes[0] = 3;
  settings.attributeSizes[2] = 2;
  return settings;
}

class StateManagerDrawTest : public metal_backend_test::MetalBackendTest {
 protected:
  void SetUp() override {
    MetalBackendTest::SetUp();
    ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  }
  void TearDown() override {
    m_manager->endFrame(0);
    m_vertexBuffer = nullptr;
    m_program = nullptr;
    MetalBackendTest::TearDown();
  }

  // A program of the tests' functions and a quad's vertex buffer, prepared
  // for drawing as a sprite does it.
  void prepareQuad() {
    m_program =
        m_manager->newProgramFromFunctionNames(zString(kTestVertex).get(), zString(kTestFragment).get(), nullptr);
    ASSERT_TRUE(m_program);
    const float vertices[20] = {};
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    m_vertexBuffer = m_manager->newVertexBuffer(&m_settings, vertices, 20, indices, 6);
    ASSERT_TRUE(m_vertexBuffer);
    ASSERT_EQ(m_vertexBuffer->bind(), 0);
    ASSERT_EQ(m_vertexBuffer->prepareDraw(nullptr, 0), 0);
    ASSERT_EQ(m_program->use(), 0);
  }

  ZGLMetalPipelineState* drawAndTakeState() {
    EXPECT_EQ(m_manager->drawPrimitives(4, 0, 0), 0);
    return m_manager->currentPipelineState();
  }

  void nextFrame() {
    ASSERT_EQ(m_manager->endFrame(0), 0);
    ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  }

  ZGLModelSettings m_settings = quadSettings();
  ZSmartPtr<ZGLProgram> m_program;
  ZSmartPtr<ZGLVertexBuffer> m_vertexBuffer;
};

TEST_F(StateManagerDrawTest, TheViewportIsFlippedIntoMetalsAxes) {
  struct Case {
    int32_t x, y, width, height;
    double originY;
  };
  // The target is 200 pixels high.
  for (const Case& c : {Case{0, 10, 100, 50, 140}, Case{0, 0, 300, 200, 0}, Case{5, 150, 10, 50, 0},
                        Case{0, 0, 300, 100, 100}, Case{-20, -10, 40, 30, 180}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    m_manager->setViewport(c.x, c.y, c.width, c.height);
    const MTLViewport viewport = stateAfterDraw().viewport;
    EXPECT_EQ(viewport.originX, c.x);
    EXPECT_EQ(viewport.originY, c.originY);
    EXPECT_EQ(viewport.width, c.width);
    EXPECT_EQ(viewport.height, c.height);
    EXPECT_EQ(viewport.znear, -1.0);
    EXPECT_EQ(viewport.zfar, 1.0);
  }
}

TEST_F(StateManagerDrawTest, SettingTheStoredViewportMarksNothing) {
  m_manager->setViewport(0, 10, 100, 50);
  EXPECT_EQ(m_manager->pendingEncoderFlags() & kZGLMetalEncoderViewport, kZGLMetalEncoderViewport);
  stateAfterDraw();
  ASSERT_EQ(m_manager->pendingEncoderFlags(), 0u);
  m_manager->setViewport(0, 10, 100, 50);
  EXPECT_EQ(m_manager->pendingEncoderFlags(), 0u);
  m_manager->setViewport(0, 10, 100, 51);
  EXPECT_EQ(m_manager->pendingEncoderFlags(), kZGLMetalEncoderViewport);
}

TEST_F(StateManagerDrawTest, TheScissorIsFlippedAndClippedToTheTarget) {
  struct Case {
    const char* name;
    bool enabled;
    double x, y, width, height;
    MTLScissorRect expected;
  };
  // The target is 300 × 200; the engine's y axis points up.
  const Case cases[] = {
      {"inside", true, 10, 20, 30, 40, {10, 140, 30, 40}},
      {"fractions truncated", true, 10.9, 20.9, 30.9, 40.9, {10, 140, 30, 40}},
      {"partly outside", true, 250, 150, 100, 100, {250, 0, 50, 50}},
      {"negative origin", true, -10, -10, 30, 30, {0, 180, 20, 20}},
      {"wholly outside", true, 400, 0, 10, 10, {0, 0, 0, 0}},
      {"above the top", true, 0, 200, 10, 10, {0, 0, 0, 0}},
      {"not a number", true, std::nan(""), 0, 10, 10, {0, 190, 10, 10}},
      {"disabled", false, 10, 20, 30, 40, {0, 0, 300, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_manager->setScissorEnabled(c.enabled);
    m_manager->setScissorRect(c.x, c.y, c.width, c.height);
    const MTLScissorRect scissor = stateAfterDraw().scissor;
    EXPECT_EQ(scissor.x, c.expected.x);
    EXPECT_EQ(scissor.y, c.expected.y);
    EXPECT_EQ(scissor.width, c.expected.width);
    EXPECT_EQ(scissor.height, c.expected.height);
  }
}

TEST_F(StateManagerDrawTest, AViewportChangeSendsTheScissorToo) {
  stateAfterDraw();
  // Something else moved the encoder's scissor; the next viewport change
  // puts the whole target back (the scissor is off).
  m_manager->renderEncoder()->setScissorRect(MTLScissorRect{1, 2, 3, 4});
  m_manager->setViewport(0, 0, 10, 10);
  const MTLScissorRect scissor = stateAfterDraw().scissor;
  EXPECT_EQ(scissor.width, uint64_t(kViewWidth));
  EXPECT_EQ(scissor.height, uint64_t(kViewHeight));
}

TEST_F(StateManagerDrawTest, CullingAndWindingReachTheEncoder) {
  struct Case {
    bool cull;
    int32_t winding;
    MTLCullMode mode;
    MTLWinding metalWinding;
  };
  for (const Case& c : {Case{true, 0, MTLCullMode::Back, MTLWinding::Clockwise},
                        Case{false, 1, MTLCullMode::None, MTLWinding::CounterClockwise},
                        Case{true, 1, MTLCullMode::Back, MTLWinding::CounterClockwise}}) {
    m_manager->setCullingEnabled(c.cull);
    m_manager->setFrontFaceWinding(c.winding);
    EXPECT_EQ(m_manager->isCullingEnabled(), c.cull);
    EXPECT_EQ(m_manager->getFrontFaceWinding(), c.winding);
    const SMDrawState& state = stateAfterDraw();
    EXPECT_EQ(state.cullMode, c.mode);
    EXPECT_EQ(state.winding, c.metalWinding);
  }
}

TEST_F(StateManagerDrawTest, TexturesAreBoundAtTheirUnitsWithTheirSamplers) {
  ZSmartPtr<ZGLTexture> pixelated = m_manager->newRenderTargetTexture({4, 4});
  ZSmartPtr<ZGLTexture> smooth = m_manager->newRenderTargetTexture({2, 2});
  ASSERT_TRUE(pixelated && smooth);
  pixelated->setFilter(kZGLTextureFilterPixelated);
  m_manager->setTextureForUnit(pixelated.get(), 0);
  m_manager->setTextureForUnit(smooth.get(), 2);
  // There is no fourth unit.
  m_manager->setTextureForUnit(smooth.get(), 3);
  m_manager->setTextureForUnit(smooth.get(), -1);
  EXPECT_EQ(m_manager->pendingEncoderFlags() & kZGLMetalEncoderTextures, kZGLMetalEncoderTextures);
  const SMDrawState& state = stateAfterDraw();
  EXPECT_EQ(state.textures[0].get(), zCastBorrowed<ZGLMetalTexture>(pixelated.get())->metalTexture());
  EXPECT_FALSE(state.textures[1]);
  EXPECT_EQ(state.textures[2].get(), zCastBorrowed<ZGLMetalTexture>(smooth.get())->metalTexture());
  ASSERT_TRUE(state.samplers[0] && state.samplers[2]);
  EXPECT_EQ(state.samplers[0]->descriptor().minFilter, MTLSamplerMinMagFilter::Nearest);
  EXPECT_EQ(state.samplers[0]->descriptor().magFilter, MTLSamplerMinMagFilter::Nearest);
  EXPECT_EQ(state.samplers[2]->descriptor().minFilter, MTLSamplerMinMagFilter::Linear);
  EXPECT_EQ(state.samplers[2]->descriptor().sAddressMode, MTLSamplerAddressMode::ClampToEdge);
  EXPECT_EQ(m_manager->textureForUnit(0), pixelated.get());
  m_manager->setTextureForUnit(nullptr, 0);
  EXPECT_FALSE(m_manager->textureForUnit(0));
}

TEST_F(StateManagerDrawTest, VertexBuffersAreBoundPerLayoutFromTheVertexStart) {
  m_settings.layoutCount = 2;
  m_settings.layoutGap = 1;
  prepareQuad();
  m_manager->setVertexStart(2);
  const SMDrawState& state = stateAfterDraw();
  MTLBuffer* vertices = zCastBorrowed<ZGLMetalVertexBuffer>(m_vertexBuffer.get())->vertexBuffer();
  // Layout 0 at index 0; layout 1 after one layout of 20 bytes and a gap of
  // one float, at index 2 (index 1 carries the uniforms).
  EXPECT_EQ(state.vertexBuffers[0].buffer.get(), vertices);
  EXPECT_EQ(state.vertexBuffers[0].offset, 8);
  EXPECT_EQ(state.vertexBuffers[2].buffer.get(), vertices);
  EXPECT_EQ(state.vertexBuffers[2].offset, 24 + 8);
}

TEST_F(StateManagerDrawTest, ADrawBuildsThePipelineOfTheCurrentState) {
  prepareQuad();
  m_manager->setDepthTestEnabled(true);
  m_manager->setBlendingEnabled(kZGLBlendingPremultiplied);
  ZGLMetalPipelineState* state = drawAndTakeState();
  ASSERT_TRUE(state);
  ASSERT_TRUE(state->renderPipelineState());
  EXPECT_EQ(m_manager->pendingPipelineFlags(), 0u);
  EXPECT_EQ(m_manager->pendingEncoderFlags(), 0u);
  const SMDrawState& recorded = m_manager->renderEncoder()->state();
  EXPECT_EQ(recorded.pipeline.get(), state->renderPipelineState());
  EXPECT_EQ(recorded.depthStencil.get(), state->depthStencilState());

  const MTLRenderPipelineDescriptor& pipeline = state->renderPipelineState()->descriptor();
  EXPECT_EQ(pipeline.label, "(ZGLMetalPipelineState)");
  EXPECT_EQ(pipeline.vertexFunction->name(), kTestVertex);
  EXPECT_EQ(pipeline.fragmentFunction->name(), kTestFragment);
  EXPECT_TRUE(pipeline.hasVertexDescriptor);
  EXPECT_EQ(pipeline.colorAttachment0.pixelFormat, MTLPixelFormat::BGRA8Unorm);
  EXPECT_TRUE(pipeline.colorAttachment0.blendingEnabled);
  EXPECT_EQ(pipeline.colorAttachment0.sourceRGBBlendFactor, MTLBlendFactor::One);
  EXPECT_EQ(pipeline.colorAttachment0.destinationAlphaBlendFactor, MTLBlendFactor::OneMinusSourceAlpha);
  EXPECT_EQ(pipeline.depthAttachmentPixelFormat, MTLPixelFormat::Depth32Float);
  EXPECT_EQ(pipeline.stencilAttachmentPixelFormat, MTLPixelFormat::Invalid);
  EXPECT_EQ(state->depthStencilState()->descriptor().depthCompareFunction, MTLCompareFunction::Less);
  EXPECT_TRUE(state->depthStencilState()->descriptor().depthWriteEnabled);
}

TEST_F(StateManagerDrawTest, AnEqualStateComesFromTheCache) {
  prepareQuad();
  ZSmartPtr<ZGLMetalPipelineState> first(drawAndTakeState());
  m_manager->setBlendingEnabled(kZGLBlendingAlpha);
  ZSmartPtr<ZGLMetalPipelineState> second(drawAndTakeState());
  EXPECT_NE(first, second);
  EXPECT_EQ(m_manager->pipelineCacheCount(), 2u);
  // Back to the first state: the cached entry, one frame younger.
  nextFrame();
  EXPECT_EQ(first->age(), 1);
  m_manager->setBlendingEnabled(kZGLBlendingOff);
  EXPECT_EQ(drawAndTakeState(), first.get());
  EXPECT_EQ(first->age(), 0);
  EXPECT_EQ(m_manager->pipelineCacheCount(), 2u);
}

TEST_F(StateManagerDrawTest, OnlyTheStencilWriteMaskMakesANewEntryOfTheSameMetalState) {
  prepareQuad();
  ZSmartPtr<ZGLMetalPipelineState> first(drawAndTakeState());
  m_manager->setStencilWriteMask(0xff);
  ZSmartPtr<ZGLMetalPipelineState> second(drawAndTakeState());
  EXPECT_NE(first, second);
  EXPECT_FALSE(first->isEqual(second.get()));
  EXPECT_EQ(m_manager->pipelineCacheCount(), 2u);
  const MTLRenderPipelineDescriptor& a = first->renderPipelineState()->descriptor();
  const MTLRenderPipelineDescriptor& b = second->renderPipelineState()->descriptor();
  EXPECT_EQ(a.vertexFunction->name(), b.vertexFunction->name());
  EXPECT_EQ(a.colorAttachment0.blendingEnabled, b.colorAttachment0.blendingEnabled);
  EXPECT_EQ(a.depthAttachmentPixelFormat, b.depthAttachmentPixelFormat);
  EXPECT_EQ(first->depthStencilState()->descriptor().depthCompareFunction,
            second->depthStencilState()->descriptor().depthCompareFunction);
}

TEST_F(StateManagerDrawTest, AStateUnusedForFourFramesIsGoneInTheFifth) {
  prepareQuad();
  ZSmartPtr<ZGLMetalPipelineState> unused(drawAndTakeState());
  m_manager->setBlendingEnabled(kZGLBlendingAlpha);
  ZSmartPtr<ZGLMetalPipelineState> used(drawAndTakeState());
  for (int frame = 1; frame <= 4; ++frame) {
    SCOPED_TRACE(frame);
    nextFrame();
    // Each frame draws, with the used state every other frame.
    m_manager->setBlendingEnabled(frame % 2 ? kZGLBlendingReplace : kZGLBlendingAlpha);
    drawAndTakeState();
    EXPECT_TRUE(m_manager->pipelineCacheContains(unused.get()));
  }
  nextFrame();
  EXPECT_FALSE(m_manager->pipelineCacheContains(unused.get()));
  EXPECT_TRUE(m_manager->pipelineCacheContains(used.get()));
}

TEST_F(StateManagerDrawTest, AProgramLetGoAndUsedAgainKeepsItsState) {
  prepareQuad();
  ZSmartPtr<ZGLMetalPipelineState> state(drawAndTakeState());
  for (int frame = 1; frame <= 6; ++frame) {
    SCOPED_TRACE(frame);
    nextFrame();
    // As a sprite draws: use, draw, let go, many times a frame.
    for (int draw = 0; draw < 3; ++draw) {
      ASSERT_EQ(m_program->unuse(), 0);
      ASSERT_EQ(m_program->use(), 0);
      EXPECT_EQ(drawAndTakeState(), state.get());
      EXPECT_EQ(state->age(), 0);
    }
    EXPECT_TRUE(m_manager->pipelineCacheContains(state.get()));
  }
  EXPECT_EQ(m_manager->pipelineCacheCount(), 1u);
}

TEST_F(StateManagerDrawTest, TheCurrentStateGoneFromTheCacheIsMadeAgain) {
  prepareQuad();
  ZSmartPtr<ZGLMetalPipelineState> first(drawAndTakeState());
  for (int frame = 1; frame <= 5; ++frame) nextFrame();
  EXPECT_FALSE(m_manager->pipelineCacheContains(first.get()));
  // The same key again: a new entry, cached.
  ASSERT_EQ(m_program->unuse(), 0);
  ASSERT_EQ(m_program->use(), 0);
  ZGLMetalPipelineState* again = drawAndTakeState();
  EXPECT_NE(again, first.get());
  EXPECT_TRUE(m_manager->pipelineCacheContains(again));
}

TEST_F(StateManagerDrawTest, APipelineThatCannotBeMadeFallsBackToTheStandIn) {
  m_program =
      m_manager->newProgramFromFunctionNames(zString("no_such_vertex").get(), zString(kTestFragment).get(), nullptr);
  ASSERT_TRUE(m_program);
  m_program->use();
  log_test::LogCapture log;
  ZGLMetalPipelineState* state = drawAndTakeState();
  EXPECT_TRUE(log.has("Failed to create pipeline state, error <ZError: "));
  EXPECT_FALSE(log.has("Failed to create dummy pipeline state"));
  ASSERT_TRUE(state->renderPipelineState());
  const MTLRenderPipelineDescriptor& pipeline = state->renderPipelineState()->descriptor();
  EXPECT_EQ(pipeline.vertexFunction->name(), "dummy_vertex");
  EXPECT_FALSE(pipeline.fragmentFunction);
  EXPECT_FALSE(pipeline.hasVertexDescriptor);
  EXPECT_EQ(state->depthStencilState()->descriptor().depthCompareFunction, MTLCompareFunction::Never);
  EXPECT_FALSE(state->depthStencilState()->descriptor().depthWriteEnabled);
  // Cached all the same: the failure is reported once per key.
  log_test::LogCapture again;
  m_manager->setBlendingEnabled(kZGLBlendingAlpha);
  drawAndTakeState();
  m_manager->setBlendingEnabled(kZGLBlendingOff);
  EXPECT_EQ(drawAndTakeState(), state);
  EXPECT_EQ(again.text().find("Failed to create pipeline state"),
            again.text().rfind("Failed to create pipeline state"));
}

TEST_F(StateManagerDrawTest, ReleaseAllLetsGoOfWhatHoldsTheManager) {
  prepareQuad();
  ZSmartPtr<ZGLTexture> texture = m_manager->newRenderTargetTexture({2, 2});
  m_manager->setTextureForUnit(texture.get(), 1);
  drawAndTakeState();
  ASSERT_EQ(m_manager->endFrame(0), 0);
  // The key, the cached state and the unit hold the program and the texture.
  EXPECT_GT(m_program->retainCount(), 1);
  EXPECT_GT(texture->retainCount(), 1);
  m_manager->releaseAll();
  EXPECT_EQ(m_program->retainCount(), 1);
  EXPECT_EQ(texture->retainCount(), 1);
  EXPECT_EQ(m_manager->pipelineCacheCount(), 0u);
  EXPECT_EQ(m_manager->vertexStateCacheCount(), 0u);
  EXPECT_EQ(m_manager->drawableDepthCacheCount(), 0u);
  EXPECT_FALSE(m_manager->currentPipelineState());
  // The setters still work on the fresh key.
  m_manager->setBlendingEnabled(kZGLBlendingAlpha);
  EXPECT_EQ(m_manager->isBlendingEnabled(), kZGLBlendingAlpha);
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
}

TEST_F(StateManagerDrawTest, EqualLayoutsShareOneVertexState) {
  ZGLModelSettings other = quadSettings();
  other.modelId = 7;
  other.floatsPerVertex = 9;
  ZSmartPtr<ZGLVertexBuffer> a = m_manager->newVertexBuffer(&m_settings, nullptr, 0, nullptr, 0);
  ZSmartPtr<ZGLVertexBuffer> b = m_manager->newVertexBuffer(&other, nullptr, 0, nullptr, 0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(zCastBorrowed<ZGLMetalVertexBuffer>(a.get())->vertexState(),
            zCastBorrowed<ZGLMetalVertexBuffer>(b.get())->vertexState());
  other.layoutGap = 1;
  ZSmartPtr<ZGLVertexBuffer> c = m_manager->newVertexBuffer(&other, nullptr, 0, nullptr, 0);
  EXPECT_NE(zCastBorrowed<ZGLMetalVertexBuffer>(a.get())->vertexState(),
            zCastBorrowed<ZGLMetalVertexBuffer>(c.get())->vertexState());
  EXPECT_EQ(m_manager->vertexStateCacheCount(), 2u);
}

TEST_F(StateManagerDrawTest, SettersMarkOnlyWhatChanged) {
  static constexpr uint8_t kUniformBytes[5] = {1, 2, 3, 4, 5};
  stateAfterDraw();
  struct Case {
    const char* name;
    std::function<void(ZGLMetalStateManager*)> set;
    uint32_t pipelineFlags;
    uint32_t encoderFlags;
  };
  const Case cases[] = {
      {"depth test", [](auto* m) { m->setDepthTestEnabled(true); }, kZGLMetalPipelineDepthStencil, 0},
      {"same depth test", [](auto* m) { m->setDepthTestEnabled(true); }, 0, 0},
      {"depth write", [](auto* m) { m->setDepthWriteEnabled(false); }, kZGLMetalPipelineDepthStencil, 0},
      {"depth function", [](auto* m) { m->setDepthFunction(3); }, kZGLMetalPipelineDepthStencil, 0},
      {"stencil function", [](auto* m) { m->setStencilFunction(1, 2, 3); }, kZGLMetalPipelineDepthStencil, 0},
      {"same stencil function", [](auto* m) { m->setStencilFunction(1, 2, 3); }, 0, 0},
      {"stencil operations", [](auto* m) { m->setStencilOperations(1, 2, 3); }, kZGLMetalPipelineDepthStencil, 0},
      {"blending", [](auto* m) { m->setBlendingEnabled(4); }, kZGLMetalPipelineBlending, 0},
      {"same blending", [](auto* m) { m->setBlendingEnabled(4); }, 0, 0},
      {"blend factors", [](auto* m) { m->setBlendFactors(1, 2, 3, 4); }, kZGLMetalPipelineBlending, 0},
      {"same blend factors", [](auto* m) { m->setBlendFactors(1, 2, 3, 4); }, 0, 0},
      {"culling", [](auto* m) { m->setCullingEnabled(true); }, 0, kZGLMetalEncoderCullMode},
      {"winding", [](auto* m) { m->setFrontFaceWinding(0); }, 0, kZGLMetalEncoderCullMode},
      {"scissor switch", [](auto* m) { m->setScissorEnabled(true); }, 0, kZGLMetalEncoderScissor},
      {"scissor rectangle", [](auto* m) { m->setScissorRect(1, 2, 3, 4); }, 0, kZGLMetalEncoderScissor},
      {"vertex start", [](auto* m) { m->setVertexStart(4); }, 0, kZGLMetalEncoderVertexBuffers},
      {"vertex uniforms", [](auto* m) { m->writeVertexUniforms(kUniformBytes, 4, 8); }, 0,
       kZGLMetalEncoderVertexUniforms},
      {"same vertex uniforms", [](auto* m) { m->writeVertexUniforms(kUniformBytes, 4, 8); }, 0, 0},
      {"part of the same vertex uniforms", [](auto* m) { m->writeVertexUniforms(kUniformBytes + 1, 2, 9); }, 0, 0},
      {"fragment uniforms", [](auto* m) { m->writeFragmentUniforms(kUniformBytes, 4, 1020); }, 0,
       kZGLMetalEncoderFragmentUniforms},
      {"same fragment uniforms", [](auto* m) { m->writeFragmentUniforms(kUniformBytes, 4, 1020); }, 0, 0},
      {"fragment uniforms one byte different", [](auto* m) { m->writeFragmentUniforms(kUniformBytes + 1, 4, 1020); }, 0,
       kZGLMetalEncoderFragmentUniforms},
      {"index buffer", [](auto* m) { m->setIndexBuffer(nullptr, 0); }, 0, 0},
      {"clear colour", [](auto* m) { m->setClearColor(1, 1, 1, 1); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(m_manager.get());
    EXPECT_EQ(m_manager->pendingPipelineFlags(), c.pipelineFlags);
    EXPECT_EQ(m_manager->pendingEncoderFlags(), c.encoderFlags);
    stateAfterDraw();
  }
  int32_t sourceColor = 0, destinationColor = 0, sourceAlpha = 0, destinationAlpha = 0;
  m_manager->getBlendFactors(sourceColor, destinationColor, sourceAlpha, destinationAlpha);
  EXPECT_EQ((std::vector<int32_t>{sourceColor, destinationColor, sourceAlpha, destinationAlpha}),
            (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(StateManagerDrawTest, AProgramIsCurrentBetweenUseAndUnuse) {
  prepareQuad();
  EXPECT_EQ(m_manager->pipelineKey()->program(), m_program.get());
  EXPECT_EQ(m_manager->pendingPipelineFlags() & kZGLMetalPipelineProgram, kZGLMetalPipelineProgram);
  stateAfterDraw();
  EXPECT_EQ(m_program->use(), 0);
  EXPECT_EQ(m_manager->pendingPipelineFlags(), 0u);
  EXPECT_EQ(m_program->unuse(), 0);
  EXPECT_FALSE(m_manager->pipelineKey()->program());
  EXPECT_EQ(m_manager->pendingPipelineFlags(), kZGLMetalPipelineProgram);
}

TEST_F(StateManagerDrawTest, DrawsOutsideAPassSendNothing) {
  ASSERT_EQ(m_manager->endFrame(0), 0);
  prepareQuad();
  EXPECT_EQ(m_manager->drawPrimitives(4, 6, 0), 0);
  // The state is resolved; what goes to the encoder waits for the next pass.
  EXPECT_TRUE(m_manager->currentPipelineState());
  EXPECT_NE(m_manager->pendingEncoderFlags(), 0u);
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
}

}  // namespace
