#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "platform/Metal/MTLBlitCommandEncoder.h"
#include "platform/Metal/MTLBuffer.h"
#include "platform/Metal/MTLDrawable.h"
#include "tests/foundation/LogTestSupport.h"

using metal_test::bytesOf;
using metal_test::colorPass;
using metal_test::floatBytes;
using metal_test::makeTexture;
using metal_test::repeated;

namespace {

// Notes when it is shown and what its texture held then.
class RecordingDrawable : public ZObject, public MTLDrawable {
 public:
  static constexpr char kClassName[] = "RecordingDrawable";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RecordingDrawable, ZObject, MTLDrawable>(this, name); }

  RecordingDrawable(MTLTexture* texture, std::vector<std::string>* events) : m_texture(texture), m_events(events) {}

  void present() override {
    m_events->push_back("present");
    m_shown = bytesOf(m_texture.get());
  }
  const std::vector<uint8_t>& shown() const { return m_shown; }

 private:
  ZSmartPtr<MTLTexture> m_texture;
  std::vector<std::string>* m_events;
  std::vector<uint8_t> m_shown;
};

// (1, 0.5, 0, 1) in BGRA: 0.5 × 255 + ½ = 128.
const std::vector<uint8_t> kOrangeBGRA = {0, 128, 255, 255};
const MTLClearColor kOrange = {1, 0.5, 0, 1};
// (0.2, 0.4, 0.6, 0.8) gives 51, 102, 153, 204.
const MTLClearColor kSlate = {0.2, 0.4, 0.6, 0.8};

class CommandBufferTest : public ::testing::Test {
 protected:
  ZSmartPtr<MTLCommandBuffer> newBuffer() { return m_queue->commandBuffer(); }

  ZSmartPtr<MTLBuffer> filledBuffer(int64_t length) {
    ZSmartPtr<MTLBuffer> buffer = m_device->newBufferWithLength(length);
    std::memset(buffer->contents(), 0xEE, static_cast<size_t>(length));
    return buffer;
  }

  static std::vector<uint8_t> contentsOf(const MTLBuffer* buffer) {
    return {buffer->contents(), buffer->contents() + buffer->length()};
  }

  ZSmartPtr<MTLDevice> m_device = MTLCreateSystemDefaultDevice();
  ZSmartPtr<MTLCommandQueue> m_queue = m_device->newCommandQueue();
};

TEST_F(CommandBufferTest, ClearsEveryKindOfAttachment) {
  struct Case {
    MTLPixelFormat format;
    MTLClearColor color;
    std::vector<uint8_t> pixel;
  };
  const Case cases[] = {
      {MTLPixelFormat::BGRA8Unorm, kSlate, {153, 102, 51, 204}},
      {MTLPixelFormat::RGBA8Unorm, kSlate, {51, 102, 153, 204}},
      {MTLPixelFormat::RG8Unorm, kSlate, {51, 102}},
      {MTLPixelFormat::R8Unorm, kSlate, {51}},
      {MTLPixelFormat::BGRA8Unorm, {-1, 2, 0.5, 1}, {128, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    ZSmartPtr<MTLTexture> texture = makeTexture(c.format, 3, 2);
    metal_test::runPass(colorPass(texture.get(), MTLLoadAction::Clear, c.color));
    EXPECT_EQ(bytesOf(texture.get()), repeated(c.pixel, 6));
  }
}

TEST_F(CommandBufferTest, ClearsDepthAndStencilAndLoadKeepsThem) {
  ZSmartPtr<MTLTexture> color = makeTexture(MTLPixelFormat::BGRA8Unorm, 4, 2);
  ZSmartPtr<MTLTexture> depth = makeTexture(MTLPixelFormat::Depth32Float, 4, 2);
  ZSmartPtr<MTLTexture> stencil = makeTexture(MTLPixelFormat::Stencil8, 4, 2);

  MTLRenderPassDescriptor pass = colorPass(color.get(), MTLLoadAction::Clear, kOrange);
  pass.depthAttachment.texture = depth;
  pass.depthAttachment.loadAction = MTLLoadAction::Clear;
  pass.depthAttachment.clearDepth = 0.25;
  pass.stencilAttachment.texture = stencil;
  pass.stencilAttachment.loadAction = MTLLoadAction::Clear;
  pass.stencilAttachment.clearStencil = 7;
  metal_test::runPass(pass);
  EXPECT_EQ(bytesOf(color.get()), repeated(kOrangeBGRA, 8));
  EXPECT_EQ(bytesOf(depth.get()), repeated(floatBytes(0.25f), 8));
  EXPECT_EQ(bytesOf(stencil.get()), repeated({7}, 8));

  // Load keeps colour and depth whatever their clear values; the stencil is
  // cleared anew.
  pass.colorAttachment0.loadAction = MTLLoadAction::Load;
  pass.colorAttachment0.clearColor = kSlate;
  pass.depthAttachment.loadAction = MTLLoadAction::Load;
  pass.depthAttachment.clearDepth = 1;
  pass.stencilAttachment.clearStencil = 9;
  metal_test::runPass(pass);
  EXPECT_EQ(bytesOf(color.get()), repeated(kOrangeBGRA, 8));
  EXPECT_EQ(bytesOf(depth.get()), repeated(floatBytes(0.25f), 8));
  EXPECT_EQ(bytesOf(stencil.get()), repeated({9}, 8));
}

// Passes and copies of one buffer run in the order they were encoded: a copy
// after each pass sees what that pass left.
TEST_F(CommandBufferTest, PassesAndCopiesRunInEncodingOrder) {
  struct Step {
    MTLLoadAction load;
    MTLClearColor clear;
    std::vector<uint8_t> pixel;
  };
  const Step steps[] = {
      {MTLLoadAction::Clear, kOrange, kOrangeBGRA},
      {MTLLoadAction::Load, kSlate, kOrangeBGRA},
      {MTLLoadAction::Clear, kSlate, {153, 102, 51, 204}},
      {MTLLoadAction::Load, kOrange, {153, 102, 51, 204}},
  };
  ZSmartPtr<MTLTexture> texture = makeTexture(MTLPixelFormat::BGRA8Unorm, 2, 2);
  ZSmartPtr<MTLCommandBuffer> buffer = newBuffer();
  std::vector<ZSmartPtr<MTLBuffer>> copies;
  for (const Step& step : steps) {
    buffer->renderCommandEncoderWithDescriptor(colorPass(texture.get(), step.load, step.clear))->endEncoding();
    ZSmartPtr<MTLBlitCommandEncoder> blit = buffer->blitCommandEncoder();
    ASSERT_TRUE(blit);
    copies.push_back(filledBuffer(16));
    blit->copyFromTexture(texture.get(), 0, 0, {0, 0, 0}, {2, 2, 1}, copies.back().get(), 0, 8, 16);
    blit->endEncoding();
  }
  // Nothing runs before the commit.
  EXPECT_EQ(contentsOf(copies[0].get()), std::vector<uint8_t>(16, 0xEE));
  buffer->commit();
  for (size_t i = 0; i < copies.size(); ++i)
    EXPECT_EQ(contentsOf(copies[i].get()), repeated(steps[i].pixel, 4)) << "step " << i;
}

// A 4×3 RGBA texture whose pixel (x, y) is (x, y, 0x40 + x, 0x80 + y).
ZSmartPtr<MTLTexture> patternTexture() {
  ZSmartPtr<MTLTexture> texture = makeTexture(MTLPixelFormat::RGBA8Unorm, 4, 3);
  std::vector<uint8_t> pixels;
  for (uint8_t y = 0; y < 3; ++y)
    for (uint8_t x = 0; x < 4; ++x) pixels.insert(pixels.end(), {x, y, uint8_t(0x40 + x), uint8_t(0x80 + y)});
  texture->replaceRegion(MTLRegionMake2D(0, 0, 4, 3), 0, pixels.data(), 16);
  return texture;
}

TEST_F(CommandBufferTest, CopyPlacesRowsAtOffsetAndStride) {
  ZSmartPtr<MTLTexture> texture = patternTexture();
  // Rows of 2 pixels, 12 bytes apart from offset 4: the last row ends at
  // 4 + 12 + 8 = 24, exactly the buffer's length.
  ZSmartPtr<MTLBuffer> destination = filledBuffer(24);
  ZSmartPtr<MTLCommandBuffer> buffer = newBuffer();
  ZSmartPtr<MTLBlitCommandEncoder> blit = buffer->blitCommandEncoder();
  blit->copyFromTexture(texture.get(), 0, 0, {1, 1, 0}, {2, 2, 1}, destination.get(), 4, 12, 24);
  blit->endEncoding();
  buffer->commit();

  const uint8_t e = 0xEE;
  EXPECT_EQ(contentsOf(destination.get()), (std::vector<uint8_t>{e, e, e,    e,                       //
                                                                 1, 1, 0x41, 0x81, 2, 1, 0x42, 0x81,  //
                                                                 e, e, e,    e,                       //
                                                                 1, 2, 0x41, 0x82, 2, 2, 0x42, 0x82}));
}

TEST_F(CommandBufferTest, CopyThatDoesNotFitCopiesNothing) {
  struct Case {
    const char* name;
    MTLOrigin origin;
    MTLSize size;
    int64_t offset, bytesPerRow;
    bool copies;
  };
  // From the 4×3 texture into 24 bytes; the first case fits exactly.
  const Case cases[] = {
      {"fits exactly", {1, 1, 0}, {2, 2, 1}, 4, 12, true},
      {"last row one byte past the end", {1, 1, 0}, {2, 2, 1}, 5, 12, false},
      {"one column past the right edge", {3, 1, 0}, {2, 2, 1}, 0, 12, false},
      {"one row past the bottom edge", {1, 2, 0}, {2, 2, 1}, 0, 12, false},
      {"a negative origin", {-1, 0, 0}, {2, 1, 1}, 0, 12, false},
      {"a stride shorter than the row", {0, 0, 0}, {2, 2, 1}, 0, 7, false},
      {"a negative offset", {0, 0, 0}, {1, 1, 1}, -1, 4, false},
      {"an offset past the end", {0, 0, 0}, {1, 1, 1}, 25, 4, false},
      {"a stride whose rows overflow", {0, 0, 0}, {1, 2, 1}, 0, INT64_MAX, false},
      {"another slice of the origin", {0, 0, 1}, {1, 1, 1}, 0, 4, false},
      {"a depth other than one", {0, 0, 0}, {1, 1, 2}, 0, 4, false},
  };
  ZSmartPtr<MTLTexture> texture = patternTexture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_test::LogCapture log;
    ZSmartPtr<MTLBuffer> destination = filledBuffer(24);
    ZSmartPtr<MTLCommandBuffer> buffer = newBuffer();
    ZSmartPtr<MTLBlitCommandEncoder> blit = buffer->blitCommandEncoder();
    blit->copyFromTexture(texture.get(), 0, 0, c.origin, c.size, destination.get(), c.offset, c.bytesPerRow, 0);
    blit->endEncoding();
    buffer->commit();
    EXPECT_EQ(contentsOf(destination.get()) != std::vector<uint8_t>(24, 0xEE), c.copies);
    EXPECT_EQ(log.has("refused"), !c.copies) << log.text();
  }
}

TEST_F(CommandBufferTest, CopyFromAnotherSliceOrLevelOrWithoutTargetsIsRefused) {
  ZSmartPtr<MTLTexture> texture = patternTexture();
  ZSmartPtr<MTLBuffer> destination = filledBuffer(16);
  log_test::LogCapture log;
  ZSmartPtr<MTLCommandBuffer> buffer = newBuffer();
  ZSmartPtr<MTLBlitCommandEncoder> blit = buffer->blitCommandEncoder();
  blit->copyFromTexture(texture.get(), 1, 0, {0, 0, 0}, {1, 1, 1}, destination.get(), 0, 4, 4);
  blit->copyFromTexture(texture.get(), 0, 1, {0, 0, 0}, {1, 1, 1}, destination.get(), 0, 4, 4);
  blit->copyFromTexture(nullptr, 0, 0, {0, 0, 0}, {1, 1, 1}, destination.get(), 0, 4, 4);
  blit->copyFromTexture(texture.get(), 0, 0, {0, 0, 0}, {1, 1, 1}, nullptr, 0, 4, 4);
  blit->endEncoding();
  buffer->commit();
  EXPECT_EQ(contentsOf(destination.get()), std::vector<uint8_t>(16, 0xEE));
  EXPECT_TRUE(log.has("slice 1, level 0"));
  EXPECT_TRUE(log.has("slice 0, level 1"));
  EXPECT_TRUE(log.has("no source texture or no destination buffer"));
}

TEST_F(CommandBufferTest, CommitRunsWorkThenPresentsThenCallsHandlersInOrder) {
  std::vector<std::string> events;
  ZSmartPtr<MTLTexture> texture = makeTexture(MTLPixelFormat::BGRA8Unorm, 2, 1);
  ZSmartPtr<RecordingDrawable> drawable = zNew<RecordingDrawable>(texture.get(), &events);
  ZSmartPtr<MTLCommandBuffer> buffer = newBuffer();
  EXPECT_EQ(buffer->status(), MTLCommandBufferStatus::NotEnqueued);

  buffer->renderCommandEncoderWithDescriptor(colorPass(texture.get(), MTLLoadAction::Clear, kOrange))->endEncoding();
  buffer->presentDrawable(drawable.get());
  for (const char* name : {"first", "second", "third"}) {
    buffer->addCompletedHandler([&, name](MTLCommandBuffer* completed) {
      EXPECT_EQ(completed, buffer.get());
      EXPECT_EQ(completed->status(), MTLCommandBufferStatus::Completed);
      EXPECT_EQ(bytesOf(texture.get()), repeated(kOrangeBGRA, 2));
      events.push_back(name);
    });
  }
  EXPECT_TRUE(events.empty());
  buffer->commit();

  EXPECT_EQ(events, (std::vector<std::string>{"present", "first", "second", "third"}));
  EXPECT_EQ(drawable->shown(), repeated(kOrangeBGRA, 2));
  EXPECT_EQ(buffer->status(), MTLCommandBufferStatus::Completed);
  buffer->waitUntilCompleted();
}

TEST_F(CommandBufferTest, SecondCommitDoesNothing) {
  std::vector<std::string> events;
  ZSmartPtr<MTLTexture> texture = makeTexture(MTLPixelFormat::R8Unorm, 2, 1);
  ZSmartPtr<RecordingDrawable> drawable = zNew<RecordingDrawable>(texture.get(), &events);
  ZSmartPtr<MTLCommandBuffer> buffer = newBuffer();
  buffer->renderCommandEncoderWithDescriptor(colorPass(texture.get(), MTLLoadAction::Clear, {1, 0, 0, 1}))
      ->endEncoding();
  buffer->presentDrawable(drawable.get());
  buffer->addCompletedHandler([&](MTLCommandBuffer*) { events.push_back("handler"); });
  buffer->commit();

  const uint8_t zero[2] = {0, 0};
  texture->replaceRegion(MTLRegionMake2D(0, 0, 2, 1), 0, zero, 2);
  buffer->commit();
  EXPECT_EQ(events, (std::vector<std::string>{"present", "handler"}));
  EXPECT_EQ(bytesOf(texture.get()), (std::vector<uint8_t>{0, 0}));
}

TEST_F(CommandBufferTest, AfterCommitHandlersRunAtOnceAndDrawablesAreIgnored) {
  std::vector<std::string> events;
  ZSmartPtr<MTLTexture> texture = makeTexture(MTLPixelFormat::R8Unorm, 1, 1);
  ZSmartPtr<RecordingDrawable> drawable = zNew<RecordingDrawable>(texture.get(), &events);
  ZSmartPtr<MTLCommandBuffer> buffer = newBuffer();
  buffer->commit();
  EXPECT_EQ(buffer->status(), MTLCommandBufferStatus::Completed);

  buffer->presentDrawable(drawable.get());
  buffer->addCompletedHandler([&](MTLCommandBuffer* completed) {
    EXPECT_EQ(completed, buffer.get());
    events.push_back("late handler");
  });
  EXPECT_EQ(events, (std::vector<std::string>{"late handler"}));
  buffer->commit();
  EXPECT_EQ(events, (std::vector<std::string>{"late handler"}));
}

// The buffer stays alive through its handlers even when one of them lets go
// of the last reference to it.
TEST_F(CommandBufferTest, HandlerMayReleaseTheBuffer) {
  ZSmartPtr<MTLCommandBuffer> buffer = newBuffer();
  MTLCommandBuffer* raw = buffer.get();
  std::vector<std::string> events;
  raw->addCompletedHandler([&](MTLCommandBuffer*) {
    buffer = nullptr;
    events.push_back("released");
  });
  raw->addCompletedHandler([&](MTLCommandBuffer* completed) {
    events.push_back(completed->status() == MTLCommandBufferStatus::Completed ? "still there" : "wrong");
  });
  raw->commit();
  EXPECT_EQ(events, (std::vector<std::string>{"released", "still there"}));
}

TEST_F(CommandBufferTest, OneEncoderAtATime) {
  ZSmartPtr<MTLTexture> texture = makeTexture(MTLPixelFormat::BGRA8Unorm, 2, 2);
  const MTLRenderPassDescriptor pass = colorPass(texture.get(), MTLLoadAction::Clear, kOrange);
  ZSmartPtr<MTLCommandBuffer> buffer = newBuffer();

  ZSmartPtr<MTLRenderCommandEncoder> render = buffer->renderCommandEncoderWithDescriptor(pass);
  ASSERT_TRUE(render);
  EXPECT_FALSE(buffer->renderCommandEncoderWithDescriptor(pass));
  EXPECT_FALSE(buffer->blitCommandEncoder());
  render->endEncoding();

  ZSmartPtr<MTLBlitCommandEncoder> blit = buffer->blitCommandEncoder();
  ASSERT_TRUE(blit);
  EXPECT_FALSE(buffer->renderCommandEncoderWithDescriptor(pass));
  EXPECT_FALSE(buffer->blitCommandEncoder());
  blit->endEncoding();

  EXPECT_TRUE(buffer->renderCommandEncoderWithDescriptor(pass));
  buffer->commit();
  EXPECT_FALSE(buffer->renderCommandEncoderWithDescriptor(pass));
  EXPECT_FALSE(buffer->blitCommandEncoder());
}

TEST_F(CommandBufferTest, PassesWithoutAttachmentsOrOfMixedSizesAreRefused) {
  ZSmartPtr<MTLTexture> color = makeTexture(MTLPixelFormat::BGRA8Unorm, 4, 4);
  ZSmartPtr<MTLTexture> shortDepth = makeTexture(MTLPixelFormat::Depth32Float, 4, 3);
  ZSmartPtr<MTLTexture> narrowStencil = makeTexture(MTLPixelFormat::Stencil8, 3, 4);
  ZSmartPtr<MTLTexture> depth = makeTexture(MTLPixelFormat::Depth32Float, 4, 4);
  ZSmartPtr<MTLTexture> stencil = makeTexture(MTLPixelFormat::Stencil8, 4, 4);
  struct Case {
    const char* name;
    MTLTexture *color, *depth, *stencil;
    bool made;
  };
  const Case cases[] = {
      {"no attachment", nullptr, nullptr, nullptr, false},
      {"depth lower than colour", color.get(), shortDepth.get(), nullptr, false},
      {"stencil narrower than colour", color.get(), nullptr, narrowStencil.get(), false},
      {"stencil narrower than depth", nullptr, depth.get(), narrowStencil.get(), false},
      {"all three of one size", color.get(), depth.get(), stencil.get(), true},
      {"depth only", nullptr, depth.get(), nullptr, true},
      {"stencil only", nullptr, nullptr, stencil.get(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MTLRenderPassDescriptor pass;
    pass.colorAttachment0.texture.reset(c.color);
    pass.depthAttachment.texture.reset(c.depth);
    pass.stencilAttachment.texture.reset(c.stencil);
    ZSmartPtr<MTLCommandBuffer> buffer = newBuffer();
    ZSmartPtr<MTLRenderCommandEncoder> encoder = buffer->renderCommandEncoderWithDescriptor(pass);
    EXPECT_EQ(static_cast<bool>(encoder), c.made);
    // A refused pass leaves the buffer free for another encoder.
    if (!encoder) {
      EXPECT_TRUE(buffer->blitCommandEncoder());
    }
  }
}

TEST_F(CommandBufferTest, CommitEndsAnEncoderLeftOpen) {
  ZSmartPtr<MTLTexture> texture = makeTexture(MTLPixelFormat::BGRA8Unorm, 2, 1);
  ZSmartPtr<MTLCommandBuffer> buffer = newBuffer();
  ZSmartPtr<MTLRenderCommandEncoder> encoder =
      buffer->renderCommandEncoderWithDescriptor(colorPass(texture.get(), MTLLoadAction::Clear, kOrange));
  buffer->commit();
  EXPECT_TRUE(encoder->hasEnded());
  EXPECT_EQ(bytesOf(texture.get()), repeated(kOrangeBGRA, 2));

  // Calls on the ended encoder change nothing.
  encoder->setViewport({1, 1, 1, 1, 0, 1});
  encoder->endEncoding();
  EXPECT_EQ(encoder->state().viewport.width, 2);
}

TEST_F(CommandBufferTest, CommitEndsABlitEncoderLeftOpen) {
  ZSmartPtr<MTLTexture> texture = patternTexture();
  ZSmartPtr<MTLBuffer> destination = filledBuffer(4);
  ZSmartPtr<MTLCommandBuffer> buffer = newBuffer();
  ZSmartPtr<MTLBlitCommandEncoder> blit = buffer->blitCommandEncoder();
  blit->copyFromTexture(texture.get(), 0, 0, {3, 2, 0}, {1, 1, 1}, destination.get(), 0, 4, 4);
  buffer->commit();
  EXPECT_EQ(contentsOf(destination.get()), (std::vector<uint8_t>{3, 2, 0x43, 0x82}));
}

TEST_F(CommandBufferTest, EncoderLetGoWhileOpenHandsOverItsPass) {
  ZSmartPtr<MTLTexture> texture = makeTexture(MTLPixelFormat::BGRA8Unorm, 2, 1);
  ZSmartPtr<MTLCommandBuffer> buffer = newBuffer();
  buffer->renderCommandEncoderWithDescriptor(colorPass(texture.get(), MTLLoadAction::Clear, kOrange));
  // The encoder is gone and has ended itself: the buffer takes another.
  ZSmartPtr<MTLBlitCommandEncoder> blit = buffer->blitCommandEncoder();
  ASSERT_TRUE(blit);
  blit = nullptr;
  EXPECT_TRUE(buffer->blitCommandEncoder());
  buffer->commit();
  EXPECT_EQ(bytesOf(texture.get()), repeated(kOrangeBGRA, 2));
}

// An encoder keeps its buffer while it records, so a caller that keeps only
// the encoder does not leave it pointing at a freed buffer.
TEST_F(CommandBufferTest, EncoderOutlivingTheCallersBufferReferenceIsSafe) {
  ZSmartPtr<MTLTexture> texture = makeTexture(MTLPixelFormat::BGRA8Unorm, 2, 1);
  ZSmartPtr<MTLRenderCommandEncoder> encoder =
      newBuffer()->renderCommandEncoderWithDescriptor(colorPass(texture.get(), MTLLoadAction::Clear, kOrange));
  ASSERT_TRUE(encoder);
  encoder->setCullMode(MTLCullMode::Back);
  encoder->endEncoding();
  ZSmartPtr<MTLBlitCommandEncoder> blit = newBuffer()->blitCommandEncoder();
  ASSERT_TRUE(blit);
  blit->endEncoding();
}

}  // namespace
