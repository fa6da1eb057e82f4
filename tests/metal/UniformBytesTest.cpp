// The bytes set on an encoder with setVertexBytes / setFragmentBytes, as the
// shaders see them frame after frame on one queue: only a draw's own bytes,
// zero beyond them, and never changed under someone who kept their binding.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTestSupport.h"
#include "RasterTestSupport.h"
#include "platform/Metal/MTLBuffer.h"

using namespace raster_test;

namespace {

// Red: the last float of the fragment uniform block.
SMFloat4 blockEndColor(const float*, const uint8_t* uniforms, const SMFragmentTextures&) {
  float last;
  std::memcpy(&last, uniforms + kSMUniformBlockBytes - sizeof last, sizeof last);
  return {last, 0, 0, 1};
}

// Position = attribute 0; red = the float at vertex uniform offset 16, so a
// draw of 16 bytes or fewer draws black.
void tintVertex(const SMVertexIn& in, const uint8_t* uniforms, SMVertexOut& out) {
  out.position = in.attr[0];
  std::memcpy(&out.v[0], uniforms + 16, sizeof out.v[0]);
  out.v[3] = 1;
}

class UniformBytesTest : public ::testing::Test {
 protected:
  // The quad over the whole 2 × 2 target, as vertex data set on the encoder.
  static std::vector<Vertex> wholeTarget() {
    const Vertex tl = at(0, 0, 2, 2), tr = at(2, 0, 2, 2), br = at(2, 2, 2, 2), bl = at(0, 2, 2, 2);
    return {tl, tr, br, tl, br, bl};
  }

  // One frame of one draw of the uniform colour shader with `fragment` as its
  // fragment bytes; the encoder is let go of before the buffer runs unless
  // the caller keeps it.
  void drawFrame(const std::vector<float>& fragment, ZSmartPtr<MTLRenderCommandEncoder>* keep = nullptr,
                 MTLRenderPipelineState* pipelineState = nullptr) {
    ZSmartPtr<MTLCommandBuffer> buffer = m_queue->commandBuffer();
    ZSmartPtr<MTLRenderCommandEncoder> encoder =
        buffer->renderCommandEncoderWithDescriptor(metal_test::colorPass(m_target.get(), MTLLoadAction::Clear));
    ASSERT_TRUE(encoder);
    const std::vector<Vertex> vertices = wholeTarget();
    encoder->setRenderPipelineState(pipelineState ? pipelineState : m_pipeline.get());
    encoder->setVertexBytes(vertices.data(), static_cast<int64_t>(vertices.size() * sizeof(Vertex)), 0);
    encoder->setFragmentBytes(fragment.data(), static_cast<int64_t>(fragment.size() * sizeof(float)), 1);
    encoder->drawPrimitives(MTLPrimitiveType::Triangle, 0, 6);
    encoder->endEncoding();
    if (keep) *keep = encoder;
    encoder = nullptr;
    buffer->commit();
  }

  ZSmartPtr<MTLCommandQueue> m_queue = MTLCreateSystemDefaultDevice()->newCommandQueue();
  ZSmartPtr<MTLTexture> m_target = texture(MTLPixelFormat::BGRA8Unorm, 2, 2);
  ZSmartPtr<MTLRenderPipelineState> m_pipeline = pipeline("raster_test_uniform_color");
};

TEST_F(UniformBytesTest, ADrawSeesZeroPastItsOwnBytes) {
  // Each frame's colour after a frame that set all four components to 1:
  // the components a frame leaves out read as 0, whatever came before.
  struct Case {
    const char* name;
    std::vector<float> fragment;
    BGRA expected;
  };
  const Case cases[] = {
      {"red and green", {1, 0.5f}, {0, 128, 255, 0}},
      {"red alone", {1}, {0, 0, 255, 0}},
      {"all four", {0.5f, 1, 0, 1}, {0, 255, 128, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drawFrame({1, 1, 1, 1});
    ASSERT_EQ(pixel(m_target.get(), 1, 1), (BGRA{255, 255, 255, 255}));
    drawFrame(c.fragment);
    EXPECT_EQ(pixel(m_target.get(), 0, 0), c.expected);
    EXPECT_EQ(pixel(m_target.get(), 1, 1), c.expected);
  }
}

TEST_F(UniformBytesTest, AShaderSeesZeroUpToTheEndOfTheBlock) {
  MTLRenderPipelineDescriptor d = m_pipeline->descriptor();
  d.fragmentFunction = zNew<MTLFunction>("uniform_test_block_end", &blockEndColor);
  const ZSmartPtr<MTLRenderPipelineState> blockEnd = zNew<MTLRenderPipelineState>(d);
  // A whole block of ones, then frames of fewer bytes in the same place.
  const std::vector<float> whole(kSMUniformBlockBytes / sizeof(float), 1.0f);
  drawFrame(whole, nullptr, blockEnd.get());
  ASSERT_EQ(pixel(m_target.get(), 0, 0), (BGRA{0, 0, 255, 255}));
  for (size_t floats : {whole.size() - 1, size_t{1}}) {
    SCOPED_TRACE(floats);
    drawFrame(std::vector<float>(floats, 1.0f), nullptr, blockEnd.get());
    EXPECT_EQ(pixel(m_target.get(), 1, 1), (BGRA{0, 0, 0, 255}));
  }
}

TEST_F(UniformBytesTest, AShortBlockReadsZeroWhereTheNextDrawsBytesLie) {
  // The left column's draw sets 16 bytes, the right one's 20 ones, set next
  // so that they follow in the pass's uniform bytes: the left one's shader
  // reads zero at offset 16 whether it says it reads the whole block or only
  // 20 bytes.
  struct Case {
    const char* name;
    int64_t declared;
  };
  const Case cases[] = {{"the whole block", kSMUniformBlockBytes}, {"20 bytes", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("uniform_test_tint_") + std::to_string(c.declared);
    SMShaderRegistry::registerVertexFunction(name.c_str(), {&tintVertex, 0b1, 4, c.declared});
    const ZSmartPtr<MTLRenderPipelineState> tint = pipeline("raster_test_varying_color", {}, name.c_str());
    ZSmartPtr<MTLCommandBuffer> buffer = m_queue->commandBuffer();
    ZSmartPtr<MTLRenderCommandEncoder> encoder =
        buffer->renderCommandEncoderWithDescriptor(metal_test::colorPass(m_target.get(), MTLLoadAction::Clear));
    ASSERT_TRUE(encoder);
    encoder->setRenderPipelineState(tint.get());
    const float left[4] = {0, 0, 0, 0}, right[5] = {1, 1, 1, 1, 1};
    const std::vector<Vertex> leftQuad = quad(0, 0, 1, 2, 2, 2), rightQuad = quad(1, 0, 2, 2, 2, 2);
    const auto quadBytes = static_cast<int64_t>(leftQuad.size() * sizeof(Vertex));
    encoder->setVertexBytes(leftQuad.data(), quadBytes, 0);
    encoder->setVertexBytes(left, sizeof left, 1);
    encoder->drawPrimitives(MTLPrimitiveType::Triangle, 0, 6);
    encoder->setVertexBytes(right, sizeof right, 1);
    encoder->setVertexBytes(rightQuad.data(), quadBytes, 0);
    encoder->drawPrimitives(MTLPrimitiveType::Triangle, 0, 6);
    encoder->endEncoding();
    buffer->commit();
    EXPECT_EQ(pixel(m_target.get(), 0, 0), (BGRA{0, 0, 0, 255}));
    EXPECT_EQ(pixel(m_target.get(), 1, 1), (BGRA{0, 0, 255, 255}));
  }
}

TEST_F(UniformBytesTest, BytesStillBoundElsewhereAreNotReused) {
  ZSmartPtr<MTLRenderCommandEncoder> kept;
  drawFrame({0.25f, 0.5f, 0.75f, 1}, &kept);
  const SMBufferBinding binding = kept->state().fragmentBuffers[1];
  kept = nullptr;
  ASSERT_TRUE(binding.buffer);
  const std::vector<uint8_t> before(binding.buffer->contents() + binding.offset,
                                    binding.buffer->contents() + binding.end());
  // Later frames on the queue copy their bytes elsewhere.
  for (int frame = 0; frame < 3; ++frame) drawFrame({1, 0, 0, 1});
  EXPECT_EQ(
      std::vector<uint8_t>(binding.buffer->contents() + binding.offset, binding.buffer->contents() + binding.end()),
      before);
  EXPECT_EQ(pixel(m_target.get(), 0, 0), (BGRA{0, 0, 255, 255}));
}

TEST_F(UniformBytesTest, BytesLetGoOnAnotherThreadAreReadBeforeTheyAreReused) {
  ZSmartPtr<MTLRenderCommandEncoder> kept;
  const std::vector<float> colour = {0.25f, 0.5f, 0.75f, 1};
  drawFrame(colour, &kept);
  SMBufferBinding binding = kept->state().fragmentBuffers[1];
  kept = nullptr;
  ASSERT_TRUE(binding.buffer);
  // The flag orders nothing: only the store's own check may make the reader
  // finish with the bytes before later frames write the chunk again.
  std::atomic<bool> letGo{false};
  std::vector<float> read(colour.size());
  std::thread reader([&] {
    std::memcpy(read.data(), binding.buffer->contents() + binding.offset, read.size() * sizeof(float));
    binding.buffer = nullptr;
    letGo.store(true, std::memory_order_relaxed);
  });
  while (!letGo.load(std::memory_order_relaxed)) std::this_thread::yield();
  for (int frame = 0; frame < 3; ++frame) drawFrame({1, 0, 0, 1});
  reader.join();
  EXPECT_EQ(read, colour);
  EXPECT_EQ(pixel(m_target.get(), 0, 0), (BGRA{0, 0, 255, 255}));
}

}  // namespace
