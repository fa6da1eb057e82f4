#pragma once
// Raw (encoding 0): the rectangle's pixels, row by row, in one read. Large
// rectangles whose pixels the frame buffer stores as they come are received
// straight into it, so each byte is copied once.

#include "app/vnc/RFBDecoder.h"

class RFBDecoderRaw : public RFBDecoder {
 public:
  static constexpr char kClassName[] = "RFBDecoderRaw";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderRaw, RFBDecoder>(this, name); }

  // Below these, a read into the input buffer and one copy cost less than
  // the reads into separate rows.
  static constexpr uint64_t kInPlaceBytes = 65536;
  static constexpr uint64_t kInPlaceRowBytes = 1024;

  int32_t decode8(const ZIntRect& rect, const RFBPixelFormat& format) override { return decodePixels(1, rect); }
  int32_t decode16(const ZIntRect& rect, const RFBPixelFormat& format) override { return decodePixels(2, rect); }
  int32_t decode32(const ZIntRect& rect, const RFBPixelFormat& format) override { return decodePixels(4, rect); }

 private:
  ~RFBDecoderRaw() override = default;
  int32_t decodePixels(uint32_t bytesPerPixel, const ZIntRect& rect);
  // The rows received into the frame buffer: 0, or the read's code. *inPlace
  // is false, with nothing read, when the frame buffer does not store the
  // pixels as they come.
  int32_t receiveInPlace(uint32_t bytesPerPixel, const ZIntRect& rect, bool* inPlace);
};
