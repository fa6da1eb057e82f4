// The layer mutex a frame buffer shares with the layers over it: whoever
// holds only the frame buffer (a decoder) keeps the layer's own operations
// out, and a layer over no frame buffer locks alone.

#include "app/screen/CYPLayer.h"

#include <gtest/gtest.h>

#include <future>

#include "tests/support/HeadlessRenderer.h"

namespace {

// Whether another thread could take the mutex at this moment.
bool freeElsewhere(ZMutexInline& mutex) {
  auto tryTaking = [&] {
    if (!mutex.tryLock()) return false;
    mutex.unlock();
    return true;
  };
  return std::async(std::launch::async, tryTaking).get();
}

TEST(CYPLayer, TheFrameBuffersLockKeepsItsLayersOut) {
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  ZSmartPtr<HeadlessLayer> layer(new HeadlessLayer(frameBuffer.get()));
  ZSmartPtr<HeadlessLayer> second(new HeadlessLayer(frameBuffer.get()));
  EXPECT_EQ(&layer->mutex(), &frameBuffer->layerMutex()->inlineMutex());
  {
    const CYPLayerLock lock(*frameBuffer);
    EXPECT_FALSE(freeElsewhere(layer->mutex()));
    EXPECT_FALSE(freeElsewhere(second->mutex()));
    // Recursive: the holder may still call the layer.
    layer->setContentRect({1, 2, 3, 4});
  }
  EXPECT_TRUE(freeElsewhere(layer->mutex()));
  EXPECT_EQ(layer->contentRect(), (ZIntRect{1, 2, 3, 4}));
}

TEST(CYPLayer, ALayerOverNoFrameBufferLocksAlone) {
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  ZSmartPtr<HeadlessLayer> own(new HeadlessLayer(nullptr));
  ZSmartPtr<HeadlessLayer> other(new HeadlessLayer(nullptr));
  EXPECT_NE(&own->mutex(), &other->mutex());
  const CYPLayerLock lock(*frameBuffer);
  EXPECT_TRUE(freeElsewhere(own->mutex()));
  const CYPLayerLock held(own.get());
  EXPECT_FALSE(freeElsewhere(own->mutex()));
  EXPECT_TRUE(freeElsewhere(other->mutex()));
}

// The layer keeps the mutex alive after the frame buffer is gone.
TEST(CYPLayer, TheSharedMutexOutlivesTheFrameBuffer) {
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  ZSmartPtr<HeadlessLayer> layer(new HeadlessLayer(frameBuffer.get()));
  frameBuffer.reset();
  const CYPLayerLock lock(layer.get());
  EXPECT_FALSE(freeElsewhere(layer->mutex()));
}

}  // namespace
