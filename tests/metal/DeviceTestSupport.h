#pragma once
// What the device, command-buffer and encoder tests share: textures made and
// read back in one call, and render passes that only clear.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Metal/MTLCommandBuffer.h"
#include "platform/Metal/MTLCommandQueue.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLRenderCommandEncoder.h"
#include "platform/Metal/MTLRenderPassDescriptor.h"
#include "platform/Metal/MTLTexture.h"

namespace metal_test {

inline ZSmartPtr<MTLTexture> makeTexture(MTLPixelFormat format, int64_t width, int64_t height) {
  MTLTextureDescriptor descriptor;
  descriptor.pixelFormat = format;
  descriptor.width = width;
  descriptor.height = height;
  descriptor.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
  return MTLCreateSystemDefaultDevice()->newTextureWithDescriptor(descriptor);
}

// Every texel, rows top first and tightly packed.
inline std::vector<uint8_t> bytesOf(const MTLTexture* texture) {
  // A texture on a surface's plane has the plane's row stride, maybe padded.
  const int64_t rowBytes = texture->width() * mtlBytesPerPixel(texture->pixelFormat());
  std::vector<uint8_t> bytes(static_cast<size_t>(rowBytes * texture->height()));
  texture->getBytes(bytes.data(), rowBytes, MTLRegionMake2D(0, 0, texture->width(), texture->height()), 0);
  return bytes;
}

// `count` copies of the pixel.
inline std::vector<uint8_t> repeated(const std::vector<uint8_t>& pixel, int64_t count) {
  std::vector<uint8_t> bytes;
  for (int64_t i = 0; i < count; ++i) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
  return bytes;
}

inline std::vector<uint8_t> floatBytes(float value) {
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

inline MTLRenderPassDescriptor colorPass(MTLTexture* texture, MTLLoadAction load, MTLClearColor clear = {}) {
  MTLRenderPassDescriptor pass;
  pass.colorAttachment0.texture.reset(texture);
  pass.colorAttachment0.loadAction = load;
  pass.colorAttachment0.clearColor = clear;
  return pass;
}

// Runs the pass in a command buffer of its own.
inline void runPass(const MTLRenderPassDescriptor& pass) {
  ZSmartPtr<MTLCommandBuffer> buffer = MTLCreateSystemDefaultDevice()->newCommandQueue()->commandBuffer();
  ZSmartPtr<MTLRenderCommandEncoder> encoder = buffer->renderCommandEncoderWithDescriptor(pass);
  ASSERT_TRUE(encoder);
  encoder->endEncoding();
  buffer->commit();
}

}  // namespace metal_test
