#pragma once
// The screen the engine's tests and fuzz targets draw into: a frame-buffer
// layer without a scene over a 32-bit frame buffer, and a renderer without a
// view.

#include "app/screen/RFBFramebuffer.h"
#include "tests/support/HeadlessRenderer.h"

namespace vnc_test {

inline ZSmartPtr<HeadlessLayer> frameBufferLayer() {
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
  return ZSmartPtr<HeadlessLayer>(new HeadlessLayer(frameBuffer.get()));
}

}  // namespace vnc_test
