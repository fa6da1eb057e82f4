// The Metal state manager's frames: construction and limits, beginning,
// ending and presenting frames on the view's drawables, the depth textures
// kept per drawable, off-screen frames, clears, read-back and deferred
// releases.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "../foundation/LogTestSupport.h"
#include "../metal/DeviceTestSupport.h"
#include "MetalBackendTestSupport.h"
#include "foundation/ZData.h"
#include "graphics/ZGLFrameBuffer.h"
#include "graphics/ZGLTexture.h"
#include "metal/ZGLMetalFrameBuffer.h"
#include "metal/ZGLMetalTexture.h"

namespace {

using metal_backend_test::kViewHeight;
using metal_backend_test::kViewWidth;
using metal_test::bytesOf;
using metal_test::repeated;

class StateManagerFrameTest : public metal_backend_test::MetalBackendTest {};

// An object that notes when it goes.
class Watched : public ZObject {
 public:
  explicit Watched(bool* gone) : m_gone(gone) {}
  ~Watched() override { *m_gone = true; }

 private:
  bool* m_gone;
};

TEST_F(StateManagerFrameTest, TheRegistryMakesTheMetalManagerForTypeThree) {
  EXPECT_STREQ(m_manager->className(), "ZGLMetalStateManager");
  EXPECT_TRUE(m_manager->castTo(ZGLStateManager::kClassName));
  EXPECT_EQ(m_manager->backendType(), 3);
  EXPECT_EQ(m_manager->context(), m_context.get());
  EXPECT_STREQ(m_context->className(), "ZGLMetalContext");
  EXPECT_TRUE(m_context->castTo(ZGLContext::kClassName));
}

TEST_F(StateManagerFrameTest, TheLimitsComeFromTheDevicesFeatureSets) {
  // The software device supports every feature set up to 15.
  EXPECT_EQ(m_manager->maxTextureSize(), (ZIntSize{16384, 16384}));
  EXPECT_EQ(m_manager->maxRenderTargetSize(), (ZIntSize{16384, 16384}));
  EXPECT_TRUE(m_manager->metalDevice());
  EXPECT_TRUE(m_manager->defaultLibrary());
}

TEST_F(StateManagerFrameTest, AContextWithoutViewHasNoDeviceAndNoLimits) {
  ZSmartPtr<ZGLMetalStateManager> manager = ZGLMetalStateManager::create();
  manager->setContext(ZGLMetalContext::create(nullptr).get());
  EXPECT_FALSE(manager->metalDevice());
  EXPECT_EQ(manager->maxTextureSize(), (ZIntSize{0, 0}));
  EXPECT_EQ(manager->maxRenderTargetSize(), (ZIntSize{0, 0}));
}

TEST_F(StateManagerFrameTest, ConstructionDefaults) {
  const ZGLMetalPipelineState* key = m_manager->pipelineKey();
  EXPECT_EQ(key->blending(), ZGLMetalPipelineState::Blending{});
  const ZGLMetalPipelineState::DepthStencil depth = key->depthStencil();
  EXPECT_EQ(depth.depthTest, 0);
  EXPECT_EQ(depth.depthWrite, 1);
  EXPECT_EQ(depth.stencilWriteMask, 0);
  // resetState sets the drawable's colour code.
  EXPECT_EQ(key->targetCodes(), (ZGLMetalPipelineState::TargetCodes{2, 9, 9}));
  EXPECT_FALSE(key->program());
  EXPECT_FALSE(key->vertexState());

  const MTLRenderPassDescriptor& pass = m_manager->renderPassDescriptor();
  EXPECT_EQ(pass.colorAttachment0.loadAction, MTLLoadAction::Load);
  EXPECT_EQ(pass.colorAttachment0.storeAction, MTLStoreAction::Store);
  EXPECT_EQ(pass.depthAttachment.loadAction, MTLLoadAction::Load);
  EXPECT_EQ(pass.depthAttachment.storeAction, MTLStoreAction::Store);
  EXPECT_EQ(pass.depthAttachment.clearDepth, 1.0);
  EXPECT_EQ(pass.stencilAttachment.loadAction, MTLLoadAction::Load);
  EXPECT_EQ(pass.stencilAttachment.storeAction, MTLStoreAction::Store);
  EXPECT_EQ(pass.stencilAttachment.clearStencil, 0u);

  EXPECT_EQ(metal_backend_test::viewportOf(m_manager.get()), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(m_manager->isBlendingEnabled(), 0);
  EXPECT_FALSE(m_manager->isDepthTestEnabled());
  EXPECT_TRUE(m_manager->isDepthWriteEnabled());
  EXPECT_FALSE(m_manager->isCullingEnabled());
  EXPECT_EQ(m_manager->getFrontFaceWinding(), 1);
  EXPECT_FALSE(m_manager->isScissorEnabled());
  EXPECT_EQ(m_manager->drawableSize(), (ZIntSize{-1, -1}));
  EXPECT_FALSE(m_manager->commandBuffer());
  EXPECT_FALSE(m_manager->renderEncoder());
}

TEST_F(StateManagerFrameTest, TheUniformBlocksAre1024BytesSentWhole) {
  const float values[] = {1.5f, 2.5f};
  m_manager->writeVertexUniforms(values, sizeof(values), 64);
  m_manager->writeFragmentUniforms(values, sizeof(values), 1016);
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  const SMDrawState& state = stateAfterDraw();
  for (const SMBufferBinding* binding : {&state.vertexBuffers[1], &state.fragmentBuffers[1]}) {
    ASSERT_TRUE(binding->buffer);
    EXPECT_EQ(binding->end() - binding->offset, 1024);
  }
  const SMBufferBinding& vertex = state.vertexBuffers[1];
  const SMBufferBinding& fragment = state.fragmentBuffers[1];
  float read[2] = {};
  std::memcpy(read, vertex.buffer->contents() + vertex.offset + 64, sizeof(read));
  EXPECT_EQ(read[0], 1.5f);
  EXPECT_EQ(read[1], 2.5f);
  std::memcpy(read, fragment.buffer->contents() + fragment.offset + 1016, sizeof(read));
  EXPECT_EQ(read[0], 1.5f);
  EXPECT_EQ(m_manager->endFrame(0), 0);
}

TEST_F(StateManagerFrameTest, UniformBytesBeyondTheBlockAreLeftOut) {
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The block's last four bytes take the first half; nothing lands past it.
  m_manager->writeVertexUniforms(bytes, 8, 1020);
  EXPECT_EQ((std::vector<uint8_t>(m_manager->vertexUniforms() + 1016, m_manager->vertexUniforms() + 1024)),
            (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3, 4}));
  // An offset outside the block writes nothing and marks nothing.
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  stateAfterDraw();
  m_manager->writeFragmentUniforms(bytes, 8, 1024);
  m_manager->writeFragmentUniforms(bytes, 8, -4);
  EXPECT_EQ(m_manager->pendingEncoderFlags(), 0u);
  EXPECT_EQ(m_manager->endFrame(0), 0);
}

TEST_F(StateManagerFrameTest, AFramePresentsTheClearedDrawable) {
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  EXPECT_EQ(m_manager->commandBuffer()->label(), "(ZGL) graphics command buffer");
  EXPECT_EQ(m_manager->drawableSize(), (ZIntSize{kViewWidth, kViewHeight}));
  m_manager->setClearColor(0.2f, 0.4f, 0.6f, 0.8f);
  EXPECT_EQ(m_manager->clear(kZGLClearColor), 0);
  EXPECT_EQ(m_manager->endFrame(0), 0);
  EXPECT_FALSE(m_manager->commandBuffer());
  EXPECT_FALSE(m_manager->renderEncoder());
  ASSERT_TRUE(m_manager->previousCommandBuffer());
  EXPECT_EQ(m_manager->previousCommandBuffer()->status(), MTLCommandBufferStatus::Completed);

  EXPECT_EQ(sink()->presentCount(), 1);
  const CAPresentedImage image = sink()->presentedImage();
  EXPECT_EQ(image.width, kViewWidth);
  EXPECT_EQ(image.height, kViewHeight);
  // Red 0.2, green 0.4, blue 0.6, alpha 0.8 in the drawable's B, G, R, A.
  EXPECT_EQ(image.bytes, repeated({153, 102, 51, 204}, kViewWidth * kViewHeight));
}

TEST_F(StateManagerFrameTest, EndingAFrameThatNeverBeganIsNotReady) {
  EXPECT_EQ(m_manager->endFrame(0), -120);
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  EXPECT_EQ(m_manager->endFrame(0), 0);
  EXPECT_EQ(m_manager->endFrame(0), -120);
  EXPECT_EQ(sink()->presentCount(), 1);
}

TEST_F(StateManagerFrameTest, AViewThatIsGoneGivesNoDevice) {
  m_view = nullptr;
  EXPECT_FALSE(m_context->device());
  log_test::LogCapture log;
  EXPECT_EQ(m_manager->beginDrawableFrame(), -1);
  EXPECT_EQ(m_manager->beginFrame(0), -1);
  EXPECT_EQ(m_manager->beginFrame(1), -1);
  EXPECT_TRUE(log.has("invalid metal device."));
  EXPECT_EQ(m_manager->endFrame(0), -120);
}

// What a frame on a layer that has no drawable to give leaves behind.
void expectFrameFailsWithoutDrawable(ZGLMetalStateManager* manager, CAHeadlessPresentationSink* sink) {
  log_test::LogCapture log;
  EXPECT_EQ(manager->beginDrawableFrame(), -1);
  EXPECT_TRUE(log.has("fail of acquire drawable."));
  EXPECT_FALSE(manager->renderEncoder());
  EXPECT_EQ(manager->endFrame(0), -120);
  EXPECT_EQ(sink->presentCount(), 0);
}

TEST_F(StateManagerFrameTest, ALayerWhoseDrawablesAreAllHeldFailsTheFrame) {
  std::vector<ZSmartPtr<CAMetalDrawable>> held;
  for (int i = 0; i < kCAMetalLayerDrawableCount; ++i) held.push_back(m_view->layer()->nextDrawable());
  ASSERT_TRUE(held.back());
  expectFrameFailsWithoutDrawable(m_manager.get(), sink());
}

TEST_F(StateManagerFrameTest, AViewWithoutSizeFailsTheFrame) {
  m_view->setFrameSize(0, 0);
  expectFrameFailsWithoutDrawable(m_manager.get(), sink());
}

TEST_F(StateManagerFrameTest, TheLayerIsSwitchedToReadableDrawables) {
  ASSERT_TRUE(m_view->layer()->framebufferOnly());
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  EXPECT_FALSE(m_view->layer()->framebufferOnly());
  EXPECT_EQ(m_manager->endFrame(0), 0);
}

TEST_F(StateManagerFrameTest, RotatingDrawablesKeepOneDepthTextureEach) {
  std::vector<MTLTexture*> drawables, depths;
  for (int round = 0; round < 3; ++round) {
    for (int frame = 0; frame < kCAMetalLayerDrawableCount; ++frame) {
      ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
      MTLTexture* depth = m_manager->currentDepthTexture();
      ASSERT_TRUE(depth);
      EXPECT_EQ(depth->pixelFormat(), MTLPixelFormat::Depth32Float);
      EXPECT_EQ(depth->width(), kViewWidth);
      EXPECT_EQ(depth->height(), kViewHeight);
      EXPECT_EQ(m_manager->renderPassDescriptor().depthAttachment.texture.get(), depth);
      if (round == 0) {
        drawables.push_back(m_manager->currentColorTexture());
        depths.push_back(depth);
      } else {
        EXPECT_EQ(m_manager->currentColorTexture(), drawables[frame]);
        EXPECT_EQ(depth, depths[frame]);
      }
      EXPECT_EQ(m_manager->endFrame(0), 0);
    }
  }
  EXPECT_EQ(m_manager->drawableDepthCacheCount(), 3u);
  EXPECT_NE(depths[0], depths[1]);
  EXPECT_NE(depths[1], depths[2]);
}

TEST_F(StateManagerFrameTest, ADrawableUnseenForThreeAcquisitionsLosesItsDepthTexture) {
  // Frame 1 takes the first drawable; holding it afterwards keeps the layer
  // from handing it out again.
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  ZSmartPtr<CAMetalDrawable> held(m_manager->currentDrawable());
  const ZSmartPtr<MTLTexture> heldTexture(m_manager->currentColorTexture());
  // Kept, so a new depth texture cannot take its address.
  const ZSmartPtr<MTLTexture> heldDepth(m_manager->currentDepthTexture());
  ASSERT_EQ(m_manager->endFrame(0), 0);
  // Three acquisitions without it: its depth texture stays.
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
    ASSERT_NE(m_manager->currentColorTexture(), heldTexture.get());
    ASSERT_EQ(m_manager->endFrame(0), 0);
  }
  EXPECT_EQ(m_manager->drawableDepthCacheCount(), 3u);
  // The fourth drops it.
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  ASSERT_EQ(m_manager->endFrame(0), 0);
  EXPECT_EQ(m_manager->drawableDepthCacheCount(), 2u);
  // Let go, the drawable comes round again with a new depth texture.
  held = nullptr;
  bool seen = false;
  for (int frame = 0; frame < kCAMetalLayerDrawableCount && !seen; ++frame) {
    ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
    if (m_manager->currentColorTexture() == heldTexture.get()) {
      seen = true;
      EXPECT_NE(m_manager->currentDepthTexture(), heldDepth.get());
    }
    ASSERT_EQ(m_manager->endFrame(0), 0);
  }
  EXPECT_TRUE(seen);
}

TEST_F(StateManagerFrameTest, AnOffScreenFrameNeedsADrawableSeenFirst) {
  log_test::LogCapture log;
  EXPECT_EQ(m_manager->beginFrame(0), -1);
  EXPECT_TRUE(log.has("can not create not-presentable image: context not ready."));
  EXPECT_EQ(m_manager->endFrame(0), -120);

  ASSERT_EQ(m_manager->beginFrame(1), 0);
  ASSERT_EQ(m_manager->endFrame(0), 0);
  ASSERT_EQ(sink()->presentCount(), 1);

  ASSERT_EQ(m_manager->beginFrame(0), 0);
  EXPECT_EQ(m_manager->commandBuffer()->label(), "ZGL command buffer");
  EXPECT_FALSE(m_manager->currentDrawable());
  MTLTexture* image = m_manager->currentColorTexture();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelFormat(), MTLPixelFormat::BGRA8Unorm);
  EXPECT_EQ(image->width(), kViewWidth);
  EXPECT_EQ(image->height(), kViewHeight);
  EXPECT_EQ(image->storageMode(), MTLStorageMode::Private);
  m_manager->setClearColor(1, 0, 0, 1);
  ASSERT_EQ(m_manager->clear(kZGLClearColor | kZGLClearDepth), 0);
  ASSERT_EQ(m_manager->endFrame(0), 0);
  // Nothing is shown: the image is read back instead.
  EXPECT_EQ(sink()->presentCount(), 1);
  std::vector<uint8_t> pixels(4 * 2 * 2);
  ASSERT_EQ(m_manager->readPixels(10, 10, 2, 2, pixels.data(), 0), 0);
  EXPECT_EQ(pixels, repeated({255, 0, 0, 255}, 4));
}

TEST_F(StateManagerFrameTest, ClearWithoutMaskDoesNothingAtAll) {
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  stateAfterDraw();
  MTLRenderCommandEncoder* encoder = m_manager->renderEncoder();
  EXPECT_EQ(m_manager->clear(0), 0);
  EXPECT_EQ(m_manager->renderEncoder(), encoder);
  EXPECT_FALSE(encoder->hasEnded());
  EXPECT_EQ(m_manager->pendingEncoderFlags(), 0u);
  EXPECT_EQ(m_manager->endFrame(0), 0);
}

TEST_F(StateManagerFrameTest, AClearStartsAPassThatKeepsWhatItDoesNotClear) {
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  stateAfterDraw();
  const ZSmartPtr<MTLRenderCommandEncoder> first(m_manager->renderEncoder());
  m_manager->setClearColor(1, 0, 0, 1);
  ASSERT_EQ(m_manager->clear(kZGLClearColor), 0);
  EXPECT_TRUE(first->hasEnded());
  EXPECT_NE(m_manager->renderEncoder(), first.get());
  EXPECT_EQ(m_manager->pendingEncoderFlags(), kZGLMetalEncoderAll);
  // The pass descriptor is back to loading for the passes after the clear.
  EXPECT_EQ(m_manager->renderPassDescriptor().colorAttachment0.loadAction, MTLLoadAction::Load);
  EXPECT_EQ(m_manager->renderEncoder()->passDescriptor().colorAttachment0.loadAction, MTLLoadAction::Clear);
  EXPECT_EQ(m_manager->renderEncoder()->passDescriptor().depthAttachment.loadAction, MTLLoadAction::Load);

  // A depth clear later in the frame keeps the red.
  m_manager->setClearColor(0, 0, 1, 1);
  ASSERT_EQ(m_manager->clear(kZGLClearDepth), 0);
  EXPECT_EQ(m_manager->renderEncoder()->passDescriptor().colorAttachment0.loadAction, MTLLoadAction::Load);
  EXPECT_EQ(m_manager->renderEncoder()->passDescriptor().depthAttachment.loadAction, MTLLoadAction::Clear);
  const ZSmartPtr<MTLTexture> depth(m_manager->currentDepthTexture());
  ASSERT_EQ(m_manager->endFrame(0), 0);
  EXPECT_EQ(sink()->presentedImage().bytes, repeated({0, 0, 255, 255}, kViewWidth * kViewHeight));
  EXPECT_EQ(bytesOf(depth.get()), repeated(metal_test::floatBytes(1.0f), kViewWidth * kViewHeight));
}

TEST_F(StateManagerFrameTest, ReadPixelsSwapsToRGBAOnlyWithoutKeepOrder) {
  struct Case {
    int32_t keepOrder;
    std::vector<uint8_t> pixel;
  };
  // The drawable holds blue 0x10, green 0x20, red 0x30, alpha 0x40.
  for (const Case& c :
       {Case{0, {0x30, 0x20, 0x10, 0x40}}, Case{1, {0x10, 0x20, 0x30, 0x40}}, Case{7, {0x10, 0x20, 0x30, 0x40}}}) {
    SCOPED_TRACE(c.keepOrder);
    ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
    m_manager->setClearColor(float(0x30) / 255, float(0x20) / 255, float(0x10) / 255, float(0x40) / 255);
    ASSERT_EQ(m_manager->clear(kZGLClearColor), 0);
    ASSERT_EQ(m_manager->endFrame(0), 0);
    std::vector<uint8_t> pixels(4 * 3 * 2, 0xee);
    ASSERT_EQ(m_manager->readPixels(0, 0, 3, 2, pixels.data(), c.keepOrder), 0);
    EXPECT_EQ(pixels, repeated(c.pixel, 6));
    // The transfer waited for the frame and let it go.
    EXPECT_FALSE(m_manager->previousCommandBuffer());
  }
}

// A frame buffer of its own, bound as the target, with rows of distinct
// colours written straight into its texture.
class ReadPixelsRowsTest : public StateManagerFrameTest {
 protected:
  static constexpr int64_t kWidth = 3;
  static constexpr int64_t kHeight = 4;

  void SetUp() override {
    StateManagerFrameTest::SetUp();
    m_texture = m_manager->newRenderTargetTexture({kWidth, kHeight});
    ASSERT_TRUE(m_texture);
    m_frameBuffer = m_manager->newFrameBuffer(false, false);
    ASSERT_TRUE(m_frameBuffer);
    ASSERT_EQ(m_frameBuffer->setTexture(m_texture.get()), 0);
    ASSERT_EQ(m_manager->beginFrame(1), 0);
    ASSERT_EQ(m_manager->setFrameBuffer(m_frameBuffer.get()), 0);
    ASSERT_EQ(m_manager->endFrame(0), 0);
    std::vector<uint8_t> rows;
    // Row r (top first) holds B = r, G = 10 + column, R = 100, A = 255.
    for (uint8_t row = 0; row < kHeight; ++row)
      for (uint8_t column = 0; column < kWidth; ++column)
        rows.insert(rows.end(), {row, uint8_t(10 + column), 100, 255});
    zCastBorrowed<ZGLMetalTexture>(m_texture.get())
        ->metalTexture()
        ->replaceRegion(MTLRegionMake2D(0, 0, kWidth, kHeight), 0, rows.data(), kWidth * 4);
  }

  ZSmartPtr<ZGLTexture> m_texture;
  ZSmartPtr<ZGLFrameBuffer> m_frameBuffer;
};

TEST_F(ReadPixelsRowsTest, RowsComeTopToBottomWithYFromTheBottom) {
  // Two rows whose lower edge is one row above the bottom: rows 1 and 2 of
  // the texture, top first, from column 1.
  std::vector<uint8_t> pixels(4 * 2 * 2);
  ASSERT_EQ(m_manager->readPixels(1, 1, 2, 2, pixels.data(), 1), 0);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 11, 100, 255, 1, 12, 100, 255, 2, 11, 100, 255, 2, 12, 100, 255}));
}

TEST_F(ReadPixelsRowsTest, ARectangleOutsideTheTargetIsRefused) {
  struct Case {
    int32_t x, y, width, height;
  };
  for (const Case& c : {Case{0, 0, kWidth + 1, 1}, Case{0, 0, 1, kHeight + 1}, Case{1, 0, kWidth, 1},
                        Case{0, 1, 1, kHeight}, Case{-1, 0, 1, 1}, Case{0, -1, 1, 1}, Case{0, 0, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    std::vector<uint8_t> pixels(4 * 32, 0xee);
    EXPECT_EQ(m_manager->readPixels(c.x, c.y, c.width, c.height, pixels.data(), 1), -1);
    EXPECT_EQ(pixels, std::vector<uint8_t>(4 * 32, 0xee));
  }
  EXPECT_EQ(m_manager->readPixels(0, 0, 1, 1, nullptr, 1), -1);
}

TEST_F(StateManagerFrameTest, AFrameBufferIsBoundOnceAndNotPresented) {
  ZSmartPtr<ZGLTexture> texture = m_manager->newRenderTargetTexture({16, 8});
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->pixelFormat(), kZGLTextureFormatBGRA32);
  EXPECT_FALSE(texture->hasContent());
  ZSmartPtr<ZGLFrameBuffer> frameBuffer = m_manager->newFrameBuffer(true, false);
  ASSERT_EQ(frameBuffer->setTexture(texture.get()), 0);
  auto* metalFrameBuffer = zCastBorrowed<ZGLMetalFrameBuffer>(frameBuffer.get());
  ASSERT_TRUE(metalFrameBuffer->depthTexture());
  EXPECT_FALSE(metalFrameBuffer->stencilTexture());

  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  ASSERT_EQ(m_manager->setFrameBuffer(frameBuffer.get()), 0);
  MTLRenderCommandEncoder* encoder = m_manager->renderEncoder();
  ASSERT_TRUE(encoder);
  EXPECT_TRUE(texture->hasContent());
  EXPECT_EQ(encoder->passDescriptor().colorAttachment0.texture.get(),
            zCastBorrowed<ZGLMetalTexture>(texture.get())->metalTexture());
  EXPECT_EQ(encoder->passDescriptor().depthAttachment.texture.get(), metalFrameBuffer->depthTexture());
  EXPECT_EQ(m_manager->pipelineKey()->targetCodes(), (ZGLMetalPipelineState::TargetCodes{2, 7, 9}));
  // Neither the base's setFrameBuffer nor bindFrameBuffer itself restarts
  // the pass for the frame buffer already bound.
  EXPECT_EQ(m_manager->setFrameBuffer(frameBuffer.get()), 0);
  EXPECT_EQ(m_manager->bindFrameBuffer(frameBuffer.get()), 0);
  EXPECT_EQ(m_manager->renderEncoder(), encoder);
  EXPECT_FALSE(encoder->hasEnded());
  // Ending the frame with the frame buffer bound shows nothing.
  ASSERT_EQ(m_manager->endFrame(0), 0);
  EXPECT_EQ(sink()->presentCount(), 0);

  // Unbinding returns to the drawable's target and codes.
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  ASSERT_EQ(m_manager->setFrameBuffer(frameBuffer.get()), 0);
  ASSERT_EQ(m_manager->unbindFrameBuffer(), 0);
  EXPECT_FALSE(m_manager->boundFrameBuffer());
  EXPECT_EQ(m_manager->renderEncoder()->passDescriptor().colorAttachment0.texture.get(),
            m_manager->currentColorTexture());
  EXPECT_EQ(m_manager->pipelineKey()->targetCodes(), (ZGLMetalPipelineState::TargetCodes{2, 7, 9}));
  ASSERT_EQ(m_manager->endFrame(0), 0);
  EXPECT_EQ(sink()->presentCount(), 1);
}

TEST_F(StateManagerFrameTest, AFrameBufferWithoutDepthBindsTargetCodeNine) {
  ZSmartPtr<ZGLTexture> texture = m_manager->newRenderTargetTexture({8, 8});
  ZSmartPtr<ZGLFrameBuffer> frameBuffer = m_manager->newFrameBuffer(false, true);
  ASSERT_EQ(frameBuffer->setTexture(texture.get()), 0);
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  ASSERT_EQ(m_manager->setFrameBuffer(frameBuffer.get()), 0);
  EXPECT_EQ(m_manager->pipelineKey()->targetCodes(), (ZGLMetalPipelineState::TargetCodes{2, 9, 7}));
  EXPECT_TRUE(m_manager->pendingPipelineFlags() & kZGLMetalPipelineTargetCodes);
  EXPECT_FALSE(m_manager->renderEncoder()->passDescriptor().depthAttachment.texture);
  EXPECT_TRUE(m_manager->renderEncoder()->passDescriptor().stencilAttachment.texture);
  ASSERT_EQ(m_manager->endFrame(0), 0);
}

TEST_F(StateManagerFrameTest, ReleaseAllLetsGoOfAFrameBufferStillBound) {
  ZSmartPtr<ZGLTexture> texture = m_manager->newRenderTargetTexture({8, 8});
  ZSmartPtr<ZGLFrameBuffer> frameBuffer = m_manager->newFrameBuffer(true, true);
  ASSERT_EQ(frameBuffer->setTexture(texture.get()), 0);
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  ASSERT_EQ(m_manager->setFrameBuffer(frameBuffer.get()), 0);
  ASSERT_EQ(m_manager->endFrame(0), 0);
  EXPECT_GT(frameBuffer->retainCount(), 1);
  m_manager->releaseAll();
  EXPECT_FALSE(m_manager->boundFrameBuffer());
  EXPECT_FALSE(m_manager->currentFrameBuffer());
  EXPECT_EQ(frameBuffer->retainCount(), 1);
}

// Adds a handler ahead of the manager's, which runs after the frame's work
// and before the manager releases the frame's batch.
void beforeTheManagersCompletion(ZGLMetalStateManager* manager, std::function<void()> body) {
  manager->commandBuffer()->addCompletedHandler([body](MTLCommandBuffer* buffer) {
    EXPECT_EQ(buffer->status(), MTLCommandBufferStatus::Completed);
    body();
  });
}

TEST_F(StateManagerFrameTest, ADeferredReleaseWaitsForItsFramesCompletion) {
  bool gone = false;
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  m_manager->queueRelease(zNew<Watched>(&gone).get());
  EXPECT_FALSE(gone);
  bool checked = false;
  beforeTheManagersCompletion(m_manager.get(), [&] {
    // The frame has run; its batch is queued and not yet released.
    EXPECT_FALSE(gone);
    EXPECT_EQ(m_manager->queuedBatchCount(), 1u);
    checked = true;
  });
  ASSERT_EQ(m_manager->endFrame(0), 0);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(gone);
  EXPECT_EQ(m_manager->queuedBatchCount(), 0u);
}

TEST_F(StateManagerFrameTest, AFrameWithoutReleasesQueuesNoBatch) {
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  bool checked = false;
  beforeTheManagersCompletion(m_manager.get(), [&] {
    EXPECT_EQ(m_manager->queuedBatchCount(), 0u);
    checked = true;
  });
  ASSERT_EQ(m_manager->endFrame(0), 0);
  EXPECT_TRUE(checked);
}

TEST_F(StateManagerFrameTest, TheManagerIsKeptAliveUntilItsCompletionRan) {
  const int32_t held = m_manager->retainCount();
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  int32_t duringCompletion = 0;
  beforeTheManagersCompletion(m_manager.get(), [&] { duringCompletion = m_manager->retainCount(); });
  ASSERT_EQ(m_manager->endFrame(0), 0);
  EXPECT_EQ(duringCompletion, held + 1);
  // The completion let go of it, and the finished command buffer it keeps
  // holds no reference back.
  EXPECT_EQ(m_manager->retainCount(), held);
}

TEST_F(StateManagerFrameTest, ALibraryFromBytesFailsLoggedAndIsNotCached) {
  ZSmartPtr<ZData> bytes = ZData::createWithBytes("MTLB", 4);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    log_test::LogCapture log;
    EXPECT_FALSE(m_manager->libraryWithData(bytes.get()));
    // Each request tries again, so each one reports.
    EXPECT_TRUE(log.has("Can not load metal library: <ZError: "));
  }
}

TEST_F(StateManagerFrameTest, TheContextLockWaitsForAFrameInProgress) {
  std::atomic<bool> trying{false};
  std::atomic<bool> sawIdle{false};
  m_context->lock();
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  std::thread other([&] {
    trying = true;
    m_context->lock();
    // Under the lock the frame is over.
    sawIdle = !m_manager->commandBuffer() && !m_manager->renderEncoder();
    m_context->unlock();
  });
  while (!trying) std::this_thread::yield();
  // Give the other thread time to block on the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The lock is recursive: the frame's own code may take it again.
  m_context->lock();
  m_context->unlock();
  EXPECT_EQ(m_manager->endFrame(0), 0);
  m_context->unlock();
  other.join();
  EXPECT_TRUE(sawIdle);
}

TEST_F(StateManagerFrameTest, AnUnfinishedFrameIsDroppedByTheNextBegin) {
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  ZSmartPtr<MTLRenderCommandEncoder> first(m_manager->renderEncoder());
  ZSmartPtr<MTLCommandBuffer> firstBuffer(m_manager->commandBuffer());
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  EXPECT_TRUE(first->hasEnded());
  EXPECT_NE(m_manager->commandBuffer(), firstBuffer.get());
  EXPECT_EQ(firstBuffer->status(), MTLCommandBufferStatus::NotEnqueued);
  ASSERT_EQ(m_manager->endFrame(0), 0);
  EXPECT_EQ(sink()->presentCount(), 1);
}

TEST_F(StateManagerFrameTest, ResetStateDropsTheFrame) {
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  m_manager->setViewport(1, 2, 3, 4);
  m_manager->setBlendingEnabled(2);
  m_manager->setCullingEnabled(true);
  m_manager->setScissorEnabled(true);
  m_manager->resetState();
  EXPECT_FALSE(m_manager->commandBuffer());
  EXPECT_FALSE(m_manager->renderEncoder());
  EXPECT_EQ(m_manager->endFrame(0), -120);
  EXPECT_EQ(metal_backend_test::viewportOf(m_manager.get()), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(m_manager->isBlendingEnabled(), 0);
  EXPECT_FALSE(m_manager->isCullingEnabled());
  EXPECT_FALSE(m_manager->isScissorEnabled());
  EXPECT_EQ(m_manager->pipelineKey()->targetCodes(), (ZGLMetalPipelineState::TargetCodes{2, 9, 9}));
}

}  // namespace
