#pragma once
// Raw (encoding 0): the rectangle's pixels, row by row, in one read.

#include "app/vnc/RFBDecoder.h"

class RFBDecoderRaw : public RFBDecoder {
 public:
  static constexpr char kClassName[] = "RFBDecoderRaw";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderRaw, RFBDecoder>(this, name); }

  int32_t decode8(const ZIntRect& rect, const RFBPixelFormat& format) override { return decodePixels(1, rect); }
  int32_t decode16(const ZIntRect& rect, const RFBPixelFormat& format) override { return decodePixels(2, rect); }
  int32_t decode32(const ZIntRect& rect, const RFBPixelFormat& format) override { return decodePixels(4, rect); }

 private:
  ~RFBDecoderRaw() override = default;
  int32_t decodePixels(uint32_t bytesPerPixel, const ZIntRect& rect);
};
