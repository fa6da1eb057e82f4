#pragma once
// RRE (encoding 2) and CoRRE (encoding 4): a background filled over the
// rectangle, then solid subrectangles. They differ only in the width of the
// subrectangle fields: 16 bits each for RRE, one byte for CoRRE. A
// subrectangle that ends past the rectangle fails it with -1 before anything
// is drawn.

#include "app/vnc/RFBDecoder.h"

class RFBDecoderRRE : public RFBDecoder {
 public:
  static constexpr char kClassName[] = "RFBDecoderRRE";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderRRE, RFBDecoder>(this, name); }

  RFBDecoderRRE() : RFBDecoderRRE(2) {}

  int32_t decode8(const ZIntRect& rect, const RFBPixelFormat& format) override { return decodeSubrects(1, rect); }
  int32_t decode16(const ZIntRect& rect, const RFBPixelFormat& format) override { return decodeSubrects(2, rect); }
  int32_t decode32(const ZIntRect& rect, const RFBPixelFormat& format) override { return decodeSubrects(4, rect); }

 protected:
  // Bytes of each of a subrectangle's x, y, width and height.
  explicit RFBDecoderRRE(uint32_t fieldBytes) : m_fieldBytes(fieldBytes) {}
  ~RFBDecoderRRE() override = default;

 private:
  int32_t decodeSubrects(uint32_t bytesPerPixel, const ZIntRect& rect);
  // Whether each of `count` subrectangles, whose x y w h fields start at
  // `fields` and `stride` bytes apart, ends inside the rectangle.
  bool subrectsInside(const uint8_t* fields, uint64_t count, uint32_t stride, const ZIntRect& rect) const;
  const uint32_t m_fieldBytes;
};

// Shares RRE's code only: it answers to its own name and RFBDecoder's, not
// to RRE's.
class RFBDecoderCoRRE : public RFBDecoderRRE {
 public:
  static constexpr char kClassName[] = "RFBDecoderCoRRE";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderCoRRE, RFBDecoder>(this, name); }

  RFBDecoderCoRRE() : RFBDecoderRRE(1) {}

 private:
  ~RFBDecoderCoRRE() override = default;
};
