#pragma once
// Zlib (encoding 6) and the zlib kinds a Mac server may send, one decoder
// object per encoding, each with its own zlib stream that runs from one
// rectangle to the next:
//   kind 4  Zlib: pixels of the session's size;
//   kind 0  1000: 1-bit black-and-white pixels;
//   kind 1  1001: 4-bit grey pixels;
//   kind 2  1002: big-endian 15-bit colour pixels;
//   kind 3  0xFFFF0008: a list of region records, one complete zlib stream
//           per rectangle, whose header fields are not a rectangle (x is the
//           record count, y + width × 65536 the inflated size).
// Kinds 0 to 2 and 4 read a BE32 length and that many compressed bytes.
//
// Paths of paintedPixels: 0 pixel rows (kinds 0, 1, 2, 4 and region records
// of pixels), 1 region fills, 2 masked region records.

#include "app/vnc/RFBDecoder.h"
#include "app/vnc/RFBZlibStream.h"

class RFBDecoderZlib : public RFBDecoder {
 public:
  static constexpr char kClassName[] = "RFBDecoderZlib";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderZlib, RFBDecoder>(this, name); }

  static constexpr int32_t kKindBlackAndWhite = 0;
  static constexpr int32_t kKindGray4 = 1;
  static constexpr int32_t kKindBigEndian555 = 2;
  static constexpr int32_t kKindRegions = 3;
  static constexpr int32_t kKindPixels = 4;

  static constexpr uint32_t kRegionPixels = 0;
  static constexpr uint32_t kRegionFill = 0xFFFF0005;
  static constexpr uint32_t kRegionMasked = 0xFFFF0002;
  static constexpr uint32_t kRegionTwoColours = 0xFFFF0003;

  // The kind an encoding number is decoded as; -1 for one of no kind.
  static int32_t kindForEncoding(int32_t encoding);

  RFBDecoderZlib() = default;
  void setKind(int32_t kind) { m_kind = kind; }
  int32_t kind() const { return m_kind; }

  int32_t decode8(const ZIntRect& rect, const RFBPixelFormat& format) override;
  int32_t decode16(const ZIntRect& rect, const RFBPixelFormat& format) override;
  int32_t decode32(const ZIntRect& rect, const RFBPixelFormat& format) override;
  // By kind; -1 for any other kind. Region lists are checked record by
  // record, every other kind's rectangle as a whole.
  int32_t decode(const ZIntRect& rect, const RFBPixelFormat& format) override;

  int32_t decodeBlackAndWhite(const ZIntRect& rect);
  int32_t decodeGray4(const ZIntRect& rect);
  int32_t decodeBigEndian555(const ZIntRect& rect);
  int32_t decodeRegions(const ZIntRect& rect, int32_t bitsPerPixel);

 private:
  ~RFBDecoderZlib() override = default;
  // The pixels of kind 4, `bytesPerPixel` bytes each, inflated row by row.
  int32_t decodeRows(const ZIntRect& rect, uint32_t bytesPerPixel);
  // Kinds 0 and 1: `rowBytes` bytes a row, the whole rectangle in one step
  // into the work buffer; its address, or null with the code in result.
  // Kinds 0 and 1: pixels of 1 or 4 bits, rows padded to whole bytes.
  int32_t decodeNarrowPixels(const ZIntRect& rect, uint32_t bits);
  uint8_t* inflatePacked(const ZIntRect& rect, uint64_t rowBytes, int32_t* result);
  int32_t drawRegion(const uint8_t* record, uint64_t left, uint32_t bytesPerPixel, uint64_t* used);

  int32_t m_kind = kKindPixels;
  RFBZlibStream m_stream;
};
