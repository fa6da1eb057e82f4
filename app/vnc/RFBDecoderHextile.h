#pragma once
// Hextile (encoding 5): the rectangle cut into 16×16 tiles, row by row, each
// raw or a background with solid subrectangles. The background and the
// foreground carry over from tile to tile and from one rectangle to the next.
// A subrectangle that reaches past its tile fails the rectangle with -1
// before its tile is drawn; the tiles before it are drawn.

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
  // Tiles are read into a batch and drawn together under one hold of the
  // frame buffer's lock: at most this many, of at most a subencoding, two
  // pixels, a count and 255 coloured subrectangles (more than a raw tile).
  static constexpr uint32_t kBatchTiles = 16;
  static constexpr uint32_t kLargestTileBytes = 1 + 4 + 4 + 1 + 255 * (4 + 2);

  ~RFBDecoderHextile() override = default;
  template <uint32_t kBytesPerPixel>
  int32_t decodeTiles(const ZIntRect& rect);
  // One tile, added to the batch: 0, -1 for a subrectangle past the tile,
  // or the read's code.
  int32_t readTile(uint32_t bytesPerPixel, const ZIntRect& tile);
  // The tile's bytes where they lie in the read-ahead buffer, when all of
  // them are there: its length, else 0. `inside` is cleared when one of its
  // subrectangles reaches past the tile.
  uint64_t tileReadAhead(uint32_t bytesPerPixel, const ZIntRect& tile, const uint8_t** bytes, bool* inside) const;
  // The tile read piece by piece into the input buffer, once the batch
  // before it is drawn: 0, -1 for a subrectangle past the tile, or the
  // read's code.
  int32_t readTileThrough(uint32_t bytesPerPixel, const ZIntRect& tile);
  void paintBatch(uint32_t bytesPerPixel);
  template <uint32_t kBytesPerPixel>
  void paintBatch();

  // Only the pixel's own low-order bytes are used. Before any tile names
  // them both are black.
  uint32_t m_background = 0;
  uint32_t m_foreground = 0;
  // The batch's tiles and where their bytes are (subencoding first): in the
  // read-ahead buffer, which no read refills until the batch is drawn, or,
  // for the one tile read through, at the input buffer's start.
  ZIntRect m_batch[kBatchTiles] = {};
  const uint8_t* m_batchBytes[kBatchTiles] = {};
  uint32_t m_batchTiles = 0;
};
