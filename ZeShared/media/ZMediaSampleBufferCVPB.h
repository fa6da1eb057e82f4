#pragma once
// A sample buffer holding a decoded picture's pixel buffer.

#include "media/ZMediaSampleBuffer.h"

class CVPixelBuffer;

class ZMediaSampleBufferCVPB final : public ZMediaSampleBuffer {
 public:
  static constexpr char kClassName[] = "ZMediaSampleBufferCVPB";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMediaSampleBufferCVPB, ZMediaSampleBuffer>(this, name); }

  // Retains the buffer; null for a null one.
  static ZSmartPtr<ZMediaSampleBufferCVPB> create(CVPixelBuffer* pixelBuffer);

  CVPixelBuffer* pixelBuffer() const { return m_pixelBuffer.get(); }

 private:
  explicit ZMediaSampleBufferCVPB(CVPixelBuffer* pixelBuffer);
  ~ZMediaSampleBufferCVPB() override;

  ZSmartPtr<CVPixelBuffer> m_pixelBuffer;
};
