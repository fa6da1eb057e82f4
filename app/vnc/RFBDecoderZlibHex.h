#pragma once
// ZlibHex (encoding 8): Hextile's 16×16 tiles, where a tile may also carry
// its raw pixels (subencoding bit 32) or its Hextile body (bit 64)
// zlib-compressed, behind a BE16 length. Raw tiles and Hextile bodies run in
// two zlib streams of their own, which continue across tiles and
// rectangles; background and foreground carry over as in Hextile.
//
// Paths of paintedPixels: 0 raw tiles (plain or compressed), 1 tile
// backgrounds and subrectangles.

#include "app/vnc/RFBDecoder.h"
#include "app/vnc/RFBZlibStream.h"

class RFBDecoderZlibHex : public RFBDecoder {
 public:
  static constexpr char kClassName[] = "RFBDecoderZlibHex";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderZlibHex, RFBDecoder>(this, name); }

  static constexpr uint8_t kRaw = 1;
  static constexpr uint8_t kBackgroundSpecified = 2;
  static constexpr uint8_t kForegroundSpecified = 4;
  static constexpr uint8_t kAnySubrects = 8;
  static constexpr uint8_t kSubrectsColoured = 16;
  static constexpr uint8_t kZlibRaw = 32;
  static constexpr uint8_t kZlib = 64;
  // No tile inflates to more.
  static constexpr uint32_t kInflatedTileBytes = 2048;

  RFBDecoderZlibHex();

  int32_t decode8(const ZIntRect& rect, const RFBPixelFormat& format) override { return decodeTiles(rect, 1); }
  int32_t decode16(const ZIntRect& rect, const RFBPixelFormat& format) override { return decodeTiles(rect, 2); }
  int32_t decode32(const ZIntRect& rect, const RFBPixelFormat& format) override { return decodeTiles(rect, 4); }

 private:
  ~RFBDecoderZlibHex() override = default;
  int32_t decodeTiles(const ZIntRect& rect, uint32_t bytesPerPixel);
  int32_t decodeTile(const ZIntRect& tile, uint8_t subencoding, uint32_t bytesPerPixel);
  // A BE16 length and that many bytes inflated into the work buffer: 0 with
  // the count produced, or the read's or the stream's code.
  int32_t inflateTile(RFBZlibStream& stream, uint64_t* produced);
  // Steps 2 to 6 of a Hextile tile over `length` bytes of body: -1 when
  // they end early or a subrectangle reaches past the tile, before the tile
  // is drawn.
  int32_t drawBody(const ZIntRect& tile, uint8_t subencoding, uint32_t bytesPerPixel, const uint8_t* body,
                   uint64_t length);

  uint32_t m_background = 0;
  uint32_t m_foreground = 0;
  RFBZlibStream m_rawStream;
  RFBZlibStream m_hextileStream;
};
