#pragma once
// ZRLE (encoding 16): the rectangle's bytes continue one zlib stream; what
// they inflate to is a run of 64×64 tiles, rows of tiles from the top, each
// raw, solid, a packed palette, plain runs or palette runs. Pixels are
// CPIXELs: 3 bytes at 32 bits per pixel, else the pixel's own size.
//
// A tile must describe exactly its own pixels from the inflated bytes: a
// run past the tile's end, a palette index past the tile's palette or a
// tile cut short fails the rectangle with -1.
//
// Paths of paintedPixels: 0 raw tiles, 1 solid tiles, 2 packed-palette
// tiles, 3 plain-run tiles, 4 palette-run tiles.

#include "app/vnc/RFBDecoder.h"
#include "app/vnc/RFBZlibStream.h"

class RFBDecoderZRLE : public RFBDecoder {
 public:
  static constexpr char kClassName[] = "RFBDecoderZRLE";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderZRLE, RFBDecoder>(this, name); }

  static constexpr int64_t kTileSize = 64;
  static constexpr int kPathRaw = 0;
  static constexpr int kPathSolid = 1;
  static constexpr int kPathPackedPalette = 2;
  static constexpr int kPathPlainRuns = 3;
  static constexpr int kPathPaletteRuns = 4;

  RFBDecoderZRLE() = default;

  int32_t decode(const ZIntRect& rect, const RFBPixelFormat& format) override;

 private:
  ~RFBDecoderZRLE() override = default;
  class Tiles;
  int32_t decodeTiles(const ZIntRect& rect, uint32_t bytesPerPixel);

  RFBZlibStream m_stream;
  uint32_t m_palette[128] = {};
};
