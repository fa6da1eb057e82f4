#include "platform/Metal/MTLTypes.h"

int64_t mtlBytesPerPixel(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormat::R8Unorm:
    case MTLPixelFormat::Stencil8: return 1;
    case MTLPixelFormat::RG8Unorm:
    case MTLPixelFormat::BGRG422: return 2;
    case MTLPixelFormat::RGBA8Unorm:
    case MTLPixelFormat::BGRA8Unorm:
    case MTLPixelFormat::Depth32Float: return 4;
    case MTLPixelFormat::Invalid: break;
  }
  return 0;
}
