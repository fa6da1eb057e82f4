#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "DeviceTestSupport.h"
#include "platform/Metal/MTLBuffer.h"
#include "platform/Metal/MTLRenderPipelineState.h"
#include "platform/Metal/MTLSamplerState.h"
#include "platform/Metal/SMShaderABI.h"

using metal_test::bytesOf;
using metal_test::colorPass;
using metal_test::makeTexture;
using metal_test::repeated;

namespace {

class EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_target = makeTexture(MTLPixelFormat::BGRA8Unorm, 8, 6);
    m_encoder = m_buffer->renderCommandEncoderWithDescriptor(colorPass(m_target.get(), MTLLoadAction::Clear));
    ASSERT_TRUE(m_encoder);
  }

  // The bytes a draw sees through the binding.
  static std::vector<uint8_t> contentsOf(const SMBufferBinding& binding) {
    if (!binding.buffer) return {};
    return {binding.buffer->contents() + binding.offset, binding.buffer->contents() + binding.end()};
  }

  ZSmartPtr<MTLDevice> m_device = MTLCreateSystemDefaultDevice();
  ZSmartPtr<MTLCommandBuffer> m_buffer = m_device->newCommandQueue()->commandBuffer();
  ZSmartPtr<MTLTexture> m_target;
  ZSmartPtr<MTLRenderCommandEncoder> m_encoder;
};

TEST(EncoderDefaultsTest, ViewportAndScissorCoverTheTarget) {
  struct Case {
    const char* name;
    MTLPixelFormat color, depth, stencil;
    int64_t width, height;
  };
  const MTLPixelFormat none = MTLPixelFormat::Invalid;
  const Case cases[] = {
      {"colour", MTLPixelFormat::BGRA8Unorm, none, none, 5, 3},
      {"colour and depth", MTLPixelFormat::RGBA8Unorm, MTLPixelFormat::Depth32Float, none, 7, 2},
      {"depth only", none, MTLPixelFormat::Depth32Float, none, 6, 2},
      {"stencil only", none, none, MTLPixelFormat::Stencil8, 7, 4},
      {"depth and stencil", none, MTLPixelFormat::Depth32Float, MTLPixelFormat::Stencil8, 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MTLRenderPassDescriptor pass;
    if (c.color != none) pass.colorAttachment0.texture = makeTexture(c.color, c.width, c.height);
    if (c.depth != none) pass.depthAttachment.texture = makeTexture(c.depth, c.width, c.height);
    if (c.stencil != none) pass.stencilAttachment.texture = makeTexture(c.stencil, c.width, c.height);
    ZSmartPtr<MTLCommandBuffer> buffer = MTLCreateSystemDefaultDevice()->newCommandQueue()->commandBuffer();
    ZSmartPtr<MTLRenderCommandEncoder> encoder = buffer->renderCommandEncoderWithDescriptor(pass);
    ASSERT_TRUE(encoder);
    const MTLViewport& v = encoder->state().viewport;
    EXPECT_EQ(v.originX, 0);
    EXPECT_EQ(v.originY, 0);
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    EXPECT_EQ(v.znear, 0);
    EXPECT_EQ(v.zfar, 1);
    const MTLScissorRect& s = encoder->state().scissor;
    EXPECT_EQ(s.x, 0u);
    EXPECT_EQ(s.y, 0u);
    EXPECT_EQ(s.width, static_cast<uint64_t>(c.width));
    EXPECT_EQ(s.height, static_cast<uint64_t>(c.height));
    EXPECT_FALSE(encoder->state().pipeline);
    EXPECT_FALSE(encoder->state().depthStencil);
    EXPECT_EQ(encoder->state().cullMode, MTLCullMode::None);
    EXPECT_EQ(encoder->state().winding, MTLWinding::Clockwise);
  }
}

TEST_F(EncoderTest, KeepsItsOwnCopyOfThePass) {
  MTLRenderPassDescriptor pass = colorPass(m_target.get(), MTLLoadAction::Clear, {1, 1, 1, 1});
  m_encoder->endEncoding();
  ZSmartPtr<MTLRenderCommandEncoder> encoder = m_buffer->renderCommandEncoderWithDescriptor(pass);
  pass.colorAttachment0.clearColor = {0, 0, 0, 0};
  pass.colorAttachment0.loadAction = MTLLoadAction::Load;
  EXPECT_EQ(encoder->passDescriptor().colorAttachment0.clearColor.red, 1);
  encoder->endEncoding();
  // Still readable once the pass went to the buffer.
  EXPECT_EQ(encoder->passDescriptor().colorAttachment0.texture, m_target);
  m_buffer->commit();
  EXPECT_EQ(bytesOf(m_target.get()), repeated({255, 255, 255, 255}, 48));
}

TEST_F(EncoderTest, BytesAreCopiedWhenSet) {
  float values[4] = {1, 2, 3, 4};
  m_encoder->setVertexBytes(values, sizeof values, 1);
  m_encoder->setFragmentBytes(values, sizeof values, 1);
  values[0] = 9;

  const float expected[4] = {1, 2, 3, 4};
  std::vector<uint8_t> bytes(sizeof expected);
  std::memcpy(bytes.data(), expected, sizeof expected);
  EXPECT_EQ(contentsOf(m_encoder->state().vertexBuffers[1]), bytes);
  EXPECT_EQ(contentsOf(m_encoder->state().fragmentBuffers[1]), bytes);

  // Each call makes a new copy, so what an earlier draw saw stays as it was.
  const SMBufferBinding first = m_encoder->state().vertexBuffers[1];
  m_encoder->setVertexBytes(values, sizeof values, 1);
  EXPECT_EQ(contentsOf(first), bytes);
  std::memcpy(bytes.data(), values, sizeof values);
  EXPECT_EQ(contentsOf(m_encoder->state().vertexBuffers[1]), bytes);
}

TEST_F(EncoderTest, BytesOutsideTheLimitsAreRefused) {
  struct Case {
    const char* name;
    int64_t length, index;
    bool nullBytes;
    bool taken;
  };
  const Case cases[] = {
      {"a whole uniform block", kSMUniformBlockBytes, 1, false, true},
      {"one byte more than a uniform block", kSMUniformBlockBytes + 1, 1, false, false},
      {"no bytes", 0, 1, false, false},
      {"a negative length", -4, 1, false, false},
      {"the last buffer index", 4, kMTLMaxBufferArguments - 1, false, true},
      {"one index past the last", 4, kMTLMaxBufferArguments, false, false},
      {"a negative index", 4, -1, false, false},
      {"a null pointer", 4, 1, true, false},
  };
  const std::vector<uint8_t> source(kSMUniformBlockBytes + 1, 0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<MTLCommandBuffer> buffer = m_device->newCommandQueue()->commandBuffer();
    ZSmartPtr<MTLRenderCommandEncoder> encoder =
        buffer->renderCommandEncoderWithDescriptor(colorPass(m_target.get(), MTLLoadAction::Load));
    const void* bytes = c.nullBytes ? nullptr : source.data();
    encoder->setVertexBytes(bytes, c.length, c.index);
    encoder->setFragmentBytes(bytes, c.length, c.index);
    int bound = 0;
    for (const SMBufferBinding& binding : encoder->state().vertexBuffers) bound += binding.buffer ? 1 : 0;
    for (const SMBufferBinding& binding : encoder->state().fragmentBuffers) bound += binding.buffer ? 1 : 0;
    EXPECT_EQ(bound, c.taken ? 2 : 0);
    if (c.taken) {
      EXPECT_EQ(contentsOf(encoder->state().vertexBuffers[static_cast<size_t>(c.index)]).size(),
                static_cast<size_t>(c.length));
      EXPECT_EQ(contentsOf(encoder->state().fragmentBuffers[static_cast<size_t>(c.index)]).size(),
                static_cast<size_t>(c.length));
    }
  }
}

TEST_F(EncoderTest, RefusedBytesLeaveTheEarlierBinding) {
  const uint8_t small[4] = {1, 2, 3, 4};
  m_encoder->setVertexBytes(small, 4, 1);
  const std::vector<uint8_t> big(kSMUniformBlockBytes + 1, 0);
  m_encoder->setVertexBytes(big.data(), static_cast<int64_t>(big.size()), 1);
  EXPECT_EQ(contentsOf(m_encoder->state().vertexBuffers[1]), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(EncoderTest, TexturesAndSamplersOnlyInTheThreeSlots) {
  ZSmartPtr<MTLTexture> texture = makeTexture(MTLPixelFormat::R8Unorm, 1, 1);
  ZSmartPtr<MTLSamplerState> sampler = m_device->newSamplerStateWithDescriptor({});
  for (int64_t index : {-1, 0, 1, 2, 3, 4}) {
    m_encoder->setFragmentTexture(texture.get(), index);
    m_encoder->setFragmentSamplerState(sampler.get(), index);
  }
  for (int slot = 0; slot < kSMFragmentTextureSlots; ++slot) {
    EXPECT_EQ(m_encoder->state().textures[static_cast<size_t>(slot)], texture);
    EXPECT_EQ(m_encoder->state().samplers[static_cast<size_t>(slot)], sampler);
  }
  // Null unbinds.
  m_encoder->setFragmentTexture(nullptr, 1);
  m_encoder->setFragmentSamplerState(nullptr, 1);
  EXPECT_FALSE(m_encoder->state().textures[1]);
  EXPECT_FALSE(m_encoder->state().samplers[1]);
}

TEST_F(EncoderTest, VertexBuffersInRangeWithTheirOffsets) {
  ZSmartPtr<MTLBuffer> vertices = m_device->newBufferWithLength(64);
  m_encoder->setVertexBuffer(vertices.get(), 16, 0);
  m_encoder->setVertexBuffer(vertices.get(), 8, kMTLMaxBufferArguments - 1);
  m_encoder->setVertexBuffer(vertices.get(), 0, kMTLMaxBufferArguments);
  m_encoder->setVertexBuffer(vertices.get(), -1, 2);
  EXPECT_EQ(m_encoder->state().vertexBuffers[0].buffer, vertices);
  EXPECT_EQ(m_encoder->state().vertexBuffers[0].offset, 16);
  EXPECT_EQ(m_encoder->state().vertexBuffers[kMTLMaxBufferArguments - 1].offset, 8);
  EXPECT_FALSE(m_encoder->state().vertexBuffers[2].buffer);
}

TEST_F(EncoderTest, StateHoldsWhatWasSet) {
  MTLRenderPipelineDescriptor descriptor;
  descriptor.vertexFunction = zNew<MTLFunction>("encoder_test_vertex", SMVertexFunctionInfo{});
  ZSmartPtr<MTLRenderPipelineState> pipeline = m_device->newRenderPipelineStateWithDescriptor(descriptor, nullptr);
  ASSERT_TRUE(pipeline);
  ZSmartPtr<MTLDepthStencilState> depth =
      m_device->newDepthStencilStateWithDescriptor({MTLCompareFunction::Less, true});
  m_encoder->setRenderPipelineState(pipeline.get());
  m_encoder->setDepthStencilState(depth.get());
  m_encoder->setViewport({1, 2, 3, 4, -1, 1});
  m_encoder->setScissorRect({5, 6, 7, 8});
  m_encoder->setCullMode(MTLCullMode::Front);
  m_encoder->setFrontFacingWinding(MTLWinding::CounterClockwise);
  m_encoder->drawPrimitives(MTLPrimitiveType::Triangle, 0, 3);

  const SMDrawState& state = m_encoder->state();
  EXPECT_EQ(state.pipeline, pipeline);
  EXPECT_EQ(state.depthStencil, depth);
  EXPECT_EQ(state.viewport.originX, 1);
  EXPECT_EQ(state.viewport.originY, 2);
  EXPECT_EQ(state.viewport.width, 3);
  EXPECT_EQ(state.viewport.height, 4);
  EXPECT_EQ(state.viewport.znear, -1);
  EXPECT_EQ(state.scissor.x, 5u);
  EXPECT_EQ(state.scissor.height, 8u);
  EXPECT_EQ(state.cullMode, MTLCullMode::Front);
  EXPECT_EQ(state.winding, MTLWinding::CounterClockwise);

  // Null goes back to the default depth test.
  m_encoder->setDepthStencilState(nullptr);
  EXPECT_FALSE(m_encoder->state().depthStencil);
}

TEST_F(EncoderTest, NothingChangesOnceEnded) {
  m_encoder->endEncoding();
  EXPECT_TRUE(m_encoder->hasEnded());
  const uint8_t bytes[4] = {1, 2, 3, 4};
  m_encoder->setVertexBytes(bytes, 4, 1);
  m_encoder->setFragmentTexture(m_target.get(), 0);
  m_encoder->setViewport({1, 1, 1, 1, 0, 1});
  m_encoder->setScissorRect({1, 1, 1, 1});
  m_encoder->setCullMode(MTLCullMode::Back);
  EXPECT_FALSE(m_encoder->state().vertexBuffers[1].buffer);
  EXPECT_FALSE(m_encoder->state().textures[0]);
  EXPECT_EQ(m_encoder->state().viewport.width, 8);
  EXPECT_EQ(m_encoder->state().scissor.width, 8u);
  EXPECT_EQ(m_encoder->state().cullMode, MTLCullMode::None);
}

}  // namespace
