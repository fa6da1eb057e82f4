#pragma once
// Hextile (encoding 5): the rectangle cut into 16×16 tiles, row by row, each
// raw or a background with solid subrectangles. The background and the
// foreground carry over from tile to tile and from one rectangle to the next.

#include "app/vnc/RFBDecoder.h"

class RFBDecoderHextile : public RFBDecoder {
 public:
  static constexpr char kClassName[] = "RFBDecoderHextile";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderHextile, RFBDecoder>(this, name); }

  static constexpr uint8_t kRaw = 1;
  static constexpr uint8_t kBackgroundSpecified = 2;
  static constexpr uint8_t kForegroundSpecified = 4;
  static constexpr uint8_t kAnySubrects = 8;
  static constexpr uint8_t kSubrectsColoured = 16;

  int32_t decode(const ZIntRect& rect, const RFBPixelFormat& format) override;

  int32_t decodeTile8(const ZIntRect& tile, uint8_t subencoding) { return decodeTile(1, tile, subencoding); }
  int32_t decodeTile16(const ZIntRect& tile, uint8_t subencoding) { return decodeTile(2, tile, subencoding); }
  int32_t decodeTile32(const ZIntRect& tile, uint8_t subencoding) { return decodeTile(4, tile, subencoding); }

 private:
  ~RFBDecoderHextile() override = default;
  int32_t decodeTile(uint32_t bytesPerPixel, const ZIntRect& tile, uint8_t subencoding);
  // A raw tile's pixels: 0, or the read's code.
  int32_t decodeRawTile(uint32_t bytesPerPixel, const ZIntRect& tile);

  // Only the pixel's own low-order bytes are used. Before any tile names
  // them both are black.
  uint32_t m_background = 0;
  uint32_t m_foreground = 0;
};
