// The Metal back end's frame buffers: depth and stencil storage of the colour
// texture's size, made when a texture is attached and dropped by init, the
// device-loss cycle, and drawing into a texture that is then sampled.

#include "../metal/DeviceTestSupport.h"
#include "MetalBackendTestSupport.h"
#include "graphics/ZGLFrameBuffer.h"
#include "graphics/ZGLTexture.h"
#include "metal/ZGLMetalFrameBuffer.h"
#include "metal/ZGLMetalTexture.h"

namespace {

class ZGLMetalFrameBufferTest : public metal_backend_test::MetalBackendTest {
 protected:
  ZSmartPtr<ZGLMetalFrameBuffer> newFrameBuffer(bool withDepth, bool withStencil) {
    return zCast<ZGLMetalFrameBuffer>(m_manager->newFrameBuffer(withDepth, withStencil));
  }
};

TEST_F(ZGLMetalFrameBufferTest, AttachingMakesTheStorageTheFlagsAskFor) {
  struct Case {
    bool depth, stencil;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " stencil " << c.stencil);
    ZSmartPtr<ZGLTexture> texture = m_manager->newRenderTargetTexture({12, 5});
    ZSmartPtr<ZGLMetalFrameBuffer> frameBuffer = newFrameBuffer(c.depth, c.stencil);
    ASSERT_TRUE(frameBuffer);
    EXPECT_FALSE(frameBuffer->depthTexture());
    EXPECT_FALSE(frameBuffer->stencilTexture());
    ASSERT_EQ(frameBuffer->setTexture(texture.get()), 0);
    EXPECT_EQ(frameBuffer->colorTexture(), texture.get());
    EXPECT_EQ(bool(frameBuffer->depthTexture()), c.depth);
    EXPECT_EQ(bool(frameBuffer->stencilTexture()), c.stencil);
    struct Storage {
      MTLTexture* texture;
      MTLPixelFormat format;
    };
    for (const Storage& s : {Storage{frameBuffer->depthTexture(), MTLPixelFormat::Depth32Float},
                             Storage{frameBuffer->stencilTexture(), MTLPixelFormat::Stencil8}}) {
      if (!s.texture) continue;
      EXPECT_EQ(s.texture->pixelFormat(), s.format);
      EXPECT_EQ(s.texture->width(), 12);
      EXPECT_EQ(s.texture->height(), 5);
      EXPECT_EQ(s.texture->usage(), uint32_t{MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget});
      EXPECT_EQ(s.texture->storageMode(), MTLStorageMode::Private);
    }
  }
}

TEST_F(ZGLMetalFrameBufferTest, AttachingNeedsATextureHoldingItsMetalTexture) {
  ZSmartPtr<ZGLMetalFrameBuffer> frameBuffer = newFrameBuffer(true, true);
  EXPECT_EQ(frameBuffer->attachTexture(nullptr), -1);
  ZSmartPtr<ZGLTexture> empty = m_manager->newTexture();
  EXPECT_EQ(frameBuffer->attachTexture(empty.get()), -1);
  EXPECT_FALSE(frameBuffer->colorTexture());
  EXPECT_FALSE(frameBuffer->depthTexture());
  EXPECT_EQ(frameBuffer->detachTexture(empty.get()), 0);
}

TEST_F(ZGLMetalFrameBufferTest, InitDropsTheDepthAndStencilStorage) {
  ZSmartPtr<ZGLTexture> texture = m_manager->newRenderTargetTexture({4, 4});
  ZSmartPtr<ZGLMetalFrameBuffer> frameBuffer = newFrameBuffer(true, true);
  ASSERT_EQ(frameBuffer->setTexture(texture.get()), 0);
  EXPECT_EQ(frameBuffer->init(false, true), 0);
  EXPECT_FALSE(frameBuffer->depthTexture());
  EXPECT_FALSE(frameBuffer->stencilTexture());
  // The next attachment follows the new flags.
  ASSERT_EQ(frameBuffer->attachTexture(texture.get()), 0);
  EXPECT_FALSE(frameBuffer->depthTexture());
  EXPECT_TRUE(frameBuffer->stencilTexture());
}

TEST_F(ZGLMetalFrameBufferTest, RestoringRemakesTheStorageOfTheAttachedTexture) {
  ZSmartPtr<ZGLTexture> texture = m_manager->newRenderTargetTexture({4, 4});
  ZSmartPtr<ZGLMetalFrameBuffer> frameBuffer = newFrameBuffer(true, false);
  ASSERT_EQ(frameBuffer->setTexture(texture.get()), 0);
  const ZSmartPtr<MTLTexture> depth(frameBuffer->depthTexture());
  EXPECT_EQ(frameBuffer->restoreDeviceResources(), 0);
  ASSERT_TRUE(frameBuffer->depthTexture());
  EXPECT_NE(frameBuffer->depthTexture(), depth.get());

  // Releasing clears the flags too, so a restore makes no storage.
  EXPECT_EQ(frameBuffer->releaseDeviceResources(), 0);
  EXPECT_FALSE(frameBuffer->colorTexture());
  EXPECT_FALSE(frameBuffer->depthTexture());
  EXPECT_EQ(frameBuffer->restoreDeviceResources(), 0);
  EXPECT_EQ(frameBuffer->colorTexture(), texture.get());
  EXPECT_FALSE(frameBuffer->depthTexture());
}

TEST_F(ZGLMetalFrameBufferTest, WhatIsDrawnIntoTheTextureCanBeSampled) {
  ZSmartPtr<ZGLTexture> texture = m_manager->newRenderTargetTexture({3, 2});
  ZSmartPtr<ZGLMetalFrameBuffer> frameBuffer = newFrameBuffer(true, true);
  ASSERT_EQ(frameBuffer->setTexture(texture.get()), 0);
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  ASSERT_EQ(m_manager->setFrameBuffer(frameBuffer.get()), 0);
  EXPECT_TRUE(texture->hasContent());
  m_manager->setClearColor(1, 0, 0, 1);
  ASSERT_EQ(m_manager->clear(kZGLClearColor), 0);
  ASSERT_EQ(m_manager->unbindFrameBuffer(), 0);
  ASSERT_EQ(m_manager->endFrame(0), 0);
  // The view's BGRA format: red is byte 2.
  auto* metalTexture = zCastBorrowed<ZGLMetalTexture>(texture.get());
  EXPECT_EQ(metal_test::bytesOf(metalTexture->metalTexture()), metal_test::repeated({0, 0, 255, 255}, 6));
  EXPECT_EQ(metalTexture->bindToUnit(0, nullptr), 0);
  EXPECT_TRUE(metalTexture->samplerState());
}

}  // namespace
