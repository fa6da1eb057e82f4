#pragma once
// A decoded video picture in IOSurface memory. Three layouts:
//   '2vuy'  packed 4:2:2, one plane of pixel pairs Cb Y0 Cr Y1;
//   '420v'  bi-planar 4:2:0, video range: plane 0 Y (one byte a pixel),
//   '420f'  the same, full range;        plane 1 CbCr pairs, ⌈w/2⌉ × ⌈h/2⌉.
// Holders share the surface, so its planes live as long as any buffer or
// texture on them.

#include <cstdint>

#include "foundation/ZObject.h"

class IOSurface;

using CVReturn = int32_t;
inline constexpr CVReturn kCVReturnSuccess = 0;
inline constexpr CVReturn kCVReturnError = -6660;
inline constexpr CVReturn kCVReturnInvalidArgument = -6661;
inline constexpr CVReturn kCVReturnAllocationFailed = -6662;
inline constexpr CVReturn kCVReturnInvalidPixelFormat = -6680;
inline constexpr CVReturn kCVReturnInvalidSize = -6681;

constexpr uint32_t cvFourCharCode(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
         uint32_t(uint8_t(code[3]));
}
inline constexpr uint32_t kCVPixelFormatType_422YpCbCr8 = cvFourCharCode("2vuy");
inline constexpr uint32_t kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange = cvFourCharCode("420v");
inline constexpr uint32_t kCVPixelFormatType_420YpCbCr8BiPlanarFullRange = cvFourCharCode("420f");

class CVPixelBuffer final : public ZObject {
 public:
  static constexpr char kClassName[] = "CVPixelBuffer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CVPixelBuffer, ZObject>(this, name); }

  int64_t width() const { return m_width; }
  int64_t height() const { return m_height; }
  uint32_t pixelFormatType() const { return m_pixelFormatType; }
  IOSurface* surface() const { return m_surface.get(); }

 private:
  friend CVReturn CVPixelBufferCreate(int64_t, int64_t, uint32_t, ZSmartPtr<CVPixelBuffer>*);
  CVPixelBuffer(int64_t width, int64_t height, uint32_t pixelFormatType, ZSmartPtr<IOSurface> surface);
  ~CVPixelBuffer() override;

  int64_t m_width, m_height;
  uint32_t m_pixelFormatType;
  ZSmartPtr<IOSurface> m_surface;
};

// A new buffer of zero bytes; kCVReturnInvalidPixelFormat for another layout,
// kCVReturnInvalidSize for a side below 1 or too large, and the out pointer
// untouched on failure.
CVReturn CVPixelBufferCreate(int64_t width, int64_t height, uint32_t pixelFormatType,
                             ZSmartPtr<CVPixelBuffer>* pixelBufferOut);

// The readers answer 0 (or null) for a null buffer or a missing plane.
int64_t CVPixelBufferGetWidth(const CVPixelBuffer* pixelBuffer);
int64_t CVPixelBufferGetHeight(const CVPixelBuffer* pixelBuffer);
uint32_t CVPixelBufferGetPixelFormatType(const CVPixelBuffer* pixelBuffer);
int64_t CVPixelBufferGetPlaneCount(const CVPixelBuffer* pixelBuffer);
int64_t CVPixelBufferGetWidthOfPlane(const CVPixelBuffer* pixelBuffer, int64_t plane);
int64_t CVPixelBufferGetHeightOfPlane(const CVPixelBuffer* pixelBuffer, int64_t plane);
int64_t CVPixelBufferGetBytesPerRowOfPlane(const CVPixelBuffer* pixelBuffer, int64_t plane);
uint8_t* CVPixelBufferGetBaseAddressOfPlane(CVPixelBuffer* pixelBuffer, int64_t plane);
// Borrowed: the caller retains it to keep it.
IOSurface* CVPixelBufferGetIOSurface(const CVPixelBuffer* pixelBuffer);
