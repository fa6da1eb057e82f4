#include "media/ZMediaSampleBufferCVPB.h"

#include "platform/CoreVideo/CVPixelBuffer.h"

ZSmartPtr<ZMediaSampleBufferCVPB> ZMediaSampleBufferCVPB::create(CVPixelBuffer* pixelBuffer) {
  if (!pixelBuffer) return nullptr;
  return ZSmartPtr<ZMediaSampleBufferCVPB>(new ZMediaSampleBufferCVPB(pixelBuffer));
}

ZMediaSampleBufferCVPB::ZMediaSampleBufferCVPB(CVPixelBuffer* pixelBuffer) : m_pixelBuffer(pixelBuffer) {}

ZMediaSampleBufferCVPB::~ZMediaSampleBufferCVPB() = default;
