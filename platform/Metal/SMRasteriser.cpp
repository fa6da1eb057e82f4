#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Metal/SMCommands.h"

namespace {

uint8_t unorm8(double value) {
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return static_cast<uint8_t>(std::floor(value * 255 + 0.5));
}

void fillTexels(MTLTexture* texture, const uint8_t* pixel, int64_t pixelBytes) {
  uint8_t* texels = texture->texels();
  const int64_t count = texture->bytesPerRow() * texture->height() / pixelBytes;
  for (int64_t i = 0; i < count; ++i) std::memcpy(texels + i * pixelBytes, pixel, static_cast<size_t>(pixelBytes));
}

void clearColor(MTLTexture* texture, const MTLClearColor& color) {
  const uint8_t r = unorm8(color.red), g = unorm8(color.green), b = unorm8(color.blue), a = unorm8(color.alpha);
  uint8_t pixel[4] = {};
  switch (texture->pixelFormat()) {
    case MTLPixelFormat::BGRA8Unorm:
      pixel[0] = b, pixel[1] = g, pixel[2] = r, pixel[3] = a;
      return fillTexels(texture, pixel, 4);
    case MTLPixelFormat::RGBA8Unorm:
      pixel[0] = r, pixel[1] = g, pixel[2] = b, pixel[3] = a;
      return fillTexels(texture, pixel, 4);
    case MTLPixelFormat::RG8Unorm:
      pixel[0] = r, pixel[1] = g;
      return fillTexels(texture, pixel, 2);
    case MTLPixelFormat::R8Unorm:
      pixel[0] = r;
      return fillTexels(texture, pixel, 1);
    default:
      return;
  }
}

}  // namespace

// Load actions only: draws are not run yet.
void smExecuteRenderPass(const SMRenderPass& pass) {
  const MTLRenderPassDescriptor& d = pass.descriptor;
  if (d.colorAttachment0.texture && d.colorAttachment0.loadAction == MTLLoadAction::Clear)
    clearColor(d.colorAttachment0.texture.get(), d.colorAttachment0.clearColor);
  if (d.depthAttachment.texture && d.depthAttachment.loadAction == MTLLoadAction::Clear &&
      d.depthAttachment.texture->pixelFormat() == MTLPixelFormat::Depth32Float) {
    const float depth = static_cast<float>(d.depthAttachment.clearDepth);
    uint8_t pixel[4];
    std::memcpy(pixel, &depth, 4);
    fillTexels(d.depthAttachment.texture.get(), pixel, 4);
  }
  if (d.stencilAttachment.texture && d.stencilAttachment.loadAction == MTLLoadAction::Clear &&
      d.stencilAttachment.texture->pixelFormat() == MTLPixelFormat::Stencil8) {
    const uint8_t value = static_cast<uint8_t>(d.stencilAttachment.clearStencil);
    fillTexels(d.stencilAttachment.texture.get(), &value, 1);
  }
}
