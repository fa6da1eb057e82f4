#include "platform/CoreVideo/CVPixelBuffer.h"

#include "platform/IOSurface/IOSurface.h"

namespace {

// What one buffer may hold; larger pictures are refused before any memory is
// asked for.
constexpr int64_t kMaxSide = 16384;

}  // namespace

CVPixelBuffer::CVPixelBuffer(int64_t width, int64_t height, uint32_t pixelFormatType, ZSmartPtr<IOSurface> surface)
    : m_width(width), m_height(height), m_pixelFormatType(pixelFormatType), m_surface(std::move(surface)) {}

CVPixelBuffer::~CVPixelBuffer() = default;

CVReturn CVPixelBufferCreate(int64_t width, int64_t height, uint32_t pixelFormatType,
                             ZSmartPtr<CVPixelBuffer>* pixelBufferOut) {
  if (!pixelBufferOut) return kCVReturnInvalidArgument;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return kCVReturnInvalidSize;
  IOSurfacePlaneLayout planes[2];
  int planeCount = 0;
  if (pixelFormatType == kCVPixelFormatType_422YpCbCr8) {
    planes[0] = {width, height, 4, 2};
    planeCount = 1;
  } else if (pixelFormatType == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange ||
             pixelFormatType == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange) {
    planes[0] = {width, height, 1, 1};
    planes[1] = {(width + 1) / 2, (height + 1) / 2, 2, 1};
    planeCount = 2;
  } else {
    return kCVReturnInvalidPixelFormat;
  }
  ZSmartPtr<IOSurface> surface = IOSurface::create(width, height, planes, planeCount);
  if (!surface) return kCVReturnAllocationFailed;
  *pixelBufferOut = ZSmartPtr<CVPixelBuffer>(new CVPixelBuffer(width, height, pixelFormatType, std::move(surface)));
  return kCVReturnSuccess;
}

int64_t CVPixelBufferGetWidth(const CVPixelBuffer* pixelBuffer) { return pixelBuffer ? pixelBuffer->width() : 0; }

int64_t CVPixelBufferGetHeight(const CVPixelBuffer* pixelBuffer) { return pixelBuffer ? pixelBuffer->height() : 0; }

uint32_t CVPixelBufferGetPixelFormatType(const CVPixelBuffer* pixelBuffer) {
  return pixelBuffer ? pixelBuffer->pixelFormatType() : 0;
}

int64_t CVPixelBufferGetPlaneCount(const CVPixelBuffer* pixelBuffer) {
  return pixelBuffer ? pixelBuffer->surface()->planeCount() : 0;
}

int64_t CVPixelBufferGetWidthOfPlane(const CVPixelBuffer* pixelBuffer, int64_t plane) {
  return pixelBuffer ? pixelBuffer->surface()->widthOfPlane(int(plane)) : 0;
}

int64_t CVPixelBufferGetHeightOfPlane(const CVPixelBuffer* pixelBuffer, int64_t plane) {
  return pixelBuffer ? pixelBuffer->surface()->heightOfPlane(int(plane)) : 0;
}

int64_t CVPixelBufferGetBytesPerRowOfPlane(const CVPixelBuffer* pixelBuffer, int64_t plane) {
  return pixelBuffer ? pixelBuffer->surface()->bytesPerRowOfPlane(int(plane)) : 0;
}

uint8_t* CVPixelBufferGetBaseAddressOfPlane(CVPixelBuffer* pixelBuffer, int64_t plane) {
  return pixelBuffer ? pixelBuffer->surface()->baseAddressOfPlane(int(plane)) : nullptr;
}

IOSurface* CVPixelBufferGetIOSurface(const CVPixelBuffer* pixelBuffer) {
  return pixelBuffer ? pixelBuffer->surface() : nullptr;
}
