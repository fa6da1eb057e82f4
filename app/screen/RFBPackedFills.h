#pragma once
// The loops of the frame buffer's packed fills (Hextile tiles, RRE and CoRRE
// subrectangle lists), over a policy that writes one clipped block of rows.
// The AVX-512 and AVX2 kernels are compiled apart with their own instruction
// sets, so the loops have internal linkage: each unit keeps its own copies,
// and code built for those processors is never merged into the paths others
// run.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/ZGeometry.h"
#include "graphics2d/ZPixelConversion.h"

// A bitmap whose rows take plain typed stores.
struct RFBPackedTarget {
  uint8_t* data;
  int64_t stride;
  int64_t width;
  int64_t height;
};

// The kernels compiled apart, x86-64 only: AVX-512 masked stores for both
// pixel sizes, called only when zCPUHasAVX512BW(); AVX2 masked stores for
// 32-bit pixels and the covered tiles below for both, only when
// zCPUHasAVX2().
void rfbPackedTileAVX2(const RFBPackedTarget& target, uint32_t background, uint32_t foreground, const ZIntRect& tile,
                       const uint8_t* subrects, uint32_t count, bool coloured);
template <uint32_t kFieldBytes>
uint64_t rfbPackedRectsAVX2(const RFBPackedTarget& target, const ZIntRect& rect, const uint8_t* subrects,
                            uint64_t count);
// A tile of one foreground colour (Hextile's subrectangles without their own
// pixels, as text is sent), painted from the mask of the pixels its
// subrectangles cover: each subrectangle adds to the mask with no branch and
// no store, and every row is then written once, background and foreground
// together. False, with nothing written, for a tile this does not serve: one
// not 16 pixels wide with the bitmap holding its width, taller than 16, or
// with a subrectangle reaching past it.
template <class Pixel>
bool rfbCoveredTileAVX2(const RFBPackedTarget& target, Pixel background, Pixel foreground, const ZIntRect& tile,
                        const uint8_t* subrects, uint32_t count);
template <class Pixel>
void rfbPackedTileMasked(const RFBPackedTarget& target, Pixel background, Pixel foreground, const ZIntRect& tile,
                         const uint8_t* subrects, uint32_t count, bool coloured);
template <class Pixel, uint32_t kFieldBytes>
uint64_t rfbPackedRectsMasked(const RFBPackedTarget& target, const ZIntRect& rect, const uint8_t* subrects,
                              uint64_t count);

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace {

// Two stores of kPixels pixels from `lanes` in each row, at the run's start
// and ending at its end: a run of kPixels to twice as many.
template <class Pixel, int64_t kPixels, class Lanes>
inline void storeRowPairs(uint8_t* row, int64_t stride, int64_t width, int64_t height, const Lanes& lanes) {
  constexpr size_t kBytes = kPixels * sizeof(Pixel);
  static_assert(sizeof(Lanes) >= kBytes);
  const int64_t tail = (width - kPixels) * static_cast<int64_t>(sizeof(Pixel));
  for (int64_t r = 0; r < height; ++r, row += stride) {
    std::memcpy(row, &lanes, kBytes);
    std::memcpy(row + tail, &lanes, kBytes);
  }
}

// Rows of a run of 1 to 16 pixels as plain stores, for processors without
// masked stores of the pixel's size: two a row of the widest power of two of
// pixels the run holds, with no loop over the pixels.
template <class Pixel>
inline void storeShortRows(uint8_t* row, int64_t stride, int64_t width, int64_t height, Pixel value) {
  struct Lanes {
    uint64_t words[4];
  };
  const uint64_t word = sizeof(Pixel) == 4 ? value * 0x0000000100000001ull : value * 0x0001000100010001ull;
  const Lanes lanes{{word, word, word, word}};
  if (width <= 2) return storeRowPairs<Pixel, 1>(row, stride, width, height, lanes);
  if (width <= 4) return storeRowPairs<Pixel, 2>(row, stride, width, height, lanes);
  if (width <= 8) return storeRowPairs<Pixel, 4>(row, stride, width, height, lanes);
  storeRowPairs<Pixel, 8>(row, stride, width, height, lanes);
}

#if defined(__AVX2__)
// For the kernels' units: rows of runs wider than one register, as whole
// registers, the last one overlapping the one before; up to two registers
// (every Hextile run) without a loop.
template <class Pixel>
inline void storeWideRows(uint8_t* row, int64_t stride, int64_t width, int64_t height, __m256i lanes) {
  constexpr int64_t kLanes = 32 / sizeof(Pixel);
  for (int64_t r = 0; r < height; ++r, row += stride) {
    Pixel* pixels = reinterpret_cast<Pixel*>(row);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), lanes);
    for (int64_t x = kLanes; x + kLanes < width; x += kLanes)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + x), lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + width - kLanes), lanes);
  }
}
#endif

template <class Pixel>
Pixel loadPixel(const uint8_t* p) {
  if constexpr (sizeof(Pixel) == 4) {
    return zLoad32(p);
  } else {
    return zLoad16(p);
  }
}

template <uint32_t kFieldBytes>
int64_t loadField(const uint8_t* p) {
  if constexpr (kFieldBytes == 1) {
    return p[0];
  } else {
    return (int64_t{p[0]} << 8) | p[1];
  }
}

// The tile's corner must lie inside the bitmap. The background over the
// tile, then each subrectangle; both start inside the tile's corner, so only
// their right and bottom edges are cut.
template <class Rows, class Pixel>
inline void packedTile(const RFBPackedTarget& target, Pixel background, Pixel foreground, const ZIntRect& tile,
                       const uint8_t* subrects, uint32_t count, bool coloured) {
  uint8_t* const corner = target.data + tile.y * target.stride + tile.x * static_cast<int64_t>(sizeof(Pixel));
  const int64_t roomRight = target.width - tile.x;
  const int64_t roomDown = target.height - tile.y;
  const int64_t width = std::min(tile.width, roomRight);
  const int64_t height = std::min(tile.height, roomDown);
  if (width > 0 && height > 0) Rows::fill(corner, target.stride, width, height, background);
  for (uint32_t i = 0; i < count; ++i) {
    if (coloured) {
      foreground = loadPixel<Pixel>(subrects);
      subrects += sizeof(Pixel);
    }
    const int64_t x = subrects[0] >> 4;
    const int64_t y = subrects[0] & 15;
    const int64_t w = std::min<int64_t>((subrects[1] >> 4) + 1, roomRight - x);
    const int64_t h = std::min<int64_t>((subrects[1] & 15) + 1, roomDown - y);
    subrects += 2;
    if (w <= 0 || h <= 0) continue;
    Rows::fill(corner + y * target.stride + x * static_cast<int64_t>(sizeof(Pixel)), target.stride, w, h, foreground);
  }
}

// The rectangle's corner must lie inside the bitmap. Each subrectangle is
// [pixel] x y w h, the fields kFieldBytes wide, big-endian, from the
// rectangle's corner; cut at the bitmap's right and bottom edges. The pixels
// the subrectangles name, before cutting.
template <class Rows, class Pixel, uint32_t kFieldBytes>
inline uint64_t packedRects(const RFBPackedTarget& target, const ZIntRect& rect, const uint8_t* subrects,
                            uint64_t count) {
  uint8_t* const corner = target.data + rect.y * target.stride + rect.x * static_cast<int64_t>(sizeof(Pixel));
  const int64_t roomRight = target.width - rect.x;
  const int64_t roomDown = target.height - rect.y;
  uint64_t painted = 0;
  for (uint64_t i = 0; i < count; ++i, subrects += sizeof(Pixel) + 4 * kFieldBytes) {
    const Pixel value = loadPixel<Pixel>(subrects);
    const uint8_t* fields = subrects + sizeof(Pixel);
    const int64_t x = loadField<kFieldBytes>(fields);
    const int64_t y = loadField<kFieldBytes>(fields + kFieldBytes);
    const int64_t fullWidth = loadField<kFieldBytes>(fields + 2 * kFieldBytes);
    const int64_t fullHeight = loadField<kFieldBytes>(fields + 3 * kFieldBytes);
    painted += static_cast<uint64_t>(fullWidth * fullHeight);
    const int64_t w = std::min(fullWidth, roomRight - x);
    const int64_t h = std::min(fullHeight, roomDown - y);
    if (w <= 0 || h <= 0) continue;
    Rows::fill(corner + y * target.stride + x * static_cast<int64_t>(sizeof(Pixel)), target.stride, w, h, value);
  }
  return painted;
}

}  // namespace
