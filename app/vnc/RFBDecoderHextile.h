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

 private:
  // Tiles are read into a batch and drawn together: at most this many, of at
  // most a subencoding, two pixels, a count and 255 coloured subrectangles.
  static constexpr uint32_t kBatchTiles = 16;
  static constexpr uint32_t kLargestTileBytes = 1 + 4 + 4 + 1 + 255 * (4 + 2);

  ~RFBDecoderHextile() override = default;
  template <uint32_t kBytesPerPixel>
  int32_t decodeTiles(const ZIntRect& rect);
  // One tile: a raw tile is drawn at once (after the batch), any other is
  // added to the batch.
  int32_t readTile(uint32_t bytesPerPixel, const ZIntRect& tile);
  // A raw tile's pixels: 0, or the read's code.
  int32_t decodeRawTile(uint32_t bytesPerPixel, const ZIntRect& tile);
  void paintBatch(uint32_t bytesPerPixel);
  template <uint32_t kBytesPerPixel>
  void paintBatch();

  // Only the pixel's own low-order bytes are used. Before any tile names
  // them both are black.
  uint32_t m_background = 0;
  uint32_t m_foreground = 0;
  // The batch's tiles; their bytes are the input buffer's first m_batchBytes.
  ZIntRect m_batch[kBatchTiles] = {};
  uint32_t m_batchTiles = 0;
  uint64_t m_batchBytes = 0;
};
