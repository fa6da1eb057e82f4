#pragma once
// The scene the engine's tests and fuzz targets draw into: a real
// frame-buffer layer over a 32-bit frame buffer, and a renderer without a
// view.

#include "app/viewer-scene/CYGLFrameBufferLayer.h"
#include "app/viewer-scene/RFBFramebuffer.h"
#include "tests/support/HeadlessRenderer.h"

namespace vnc_test {

inline ZSmartPtr<CYGLFrameBufferLayer> frameBufferLayer() {
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
  return CYGLFrameBufferLayer::create(frameBuffer.get());
}

}  // namespace vnc_test
