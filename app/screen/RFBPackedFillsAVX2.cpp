// The packed fills with AVX2: built with AVX2 for this file alone and called
// only after zCPUHasAVX2. The masked stores for 32-bit pixels serve
// processors without AVX-512; the tiles of one foreground, painted from their
// mask, serve every processor with AVX2.

#include "app/screen/RFBPackedFills.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace {

// A run of up to a register is one masked store whatever its width: the
// runs of coloured tiles and subrectangle lists vary in width, and a branch
// on it costs more than the mask.
struct AVX2Rows {
  static void fill(uint8_t* row, int64_t stride, int64_t width, int64_t height, uint32_t value) {
    constexpr int64_t kLanes = 8;
    const __m256i lanes = _mm256_set1_epi32(static_cast<int>(value));
    if (width <= kLanes) {
      // Lane i is written when i < width.
      const __m256i mask =
          _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(width)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      for (int64_t r = 0; r < height; ++r, row += stride)
        _mm256_maskstore_epi32(reinterpret_cast<int*>(row), mask, lanes);
      return;
    }
    storeWideRows<uint32_t>(row, stride, width, height, lanes);
  }
};

// Lane i of 16-bit lanes holds bit i alone.
__m256i laneBits() {
  return _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, -32768);
}

// The mask of a tile's subrectangles: lane r holds row r's covered columns
// as bits. Also what the subrectangles reach past the tile's 16 columns and
// below its rows, as bits from there.
struct CoverMask {
  __m256i rows;
  uint32_t pastRight;
  uint32_t pastBottom;
};

CoverMask coverMask(const uint8_t* subrects, uint32_t count, int64_t height) {
  const __m256i rowBits = laneBits();
  __m256i mask = _mm256_setzero_si256();
  uint32_t columnsReached = 0;
  uint32_t rowsReached = 0;
  for (uint32_t i = 0; i < count; ++i, subrects += 2) {
    const uint32_t x = subrects[0] >> 4;
    const uint32_t y = subrects[0] & 15;
    const uint32_t w = (subrects[1] >> 4) + 1u;
    const uint32_t h = (subrects[1] & 15) + 1u;
    const uint32_t columns = ((1u << w) - 1) << x;
    const uint32_t rows = ((1u << h) - 1) << y;
    columnsReached |= columns;
    rowsReached |= rows;
    // Lanes of the subrectangle's rows all ones, then its columns kept.
    const __m256i inRows =
        _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(static_cast<short>(rows)), rowBits), rowBits);
    mask = _mm256_or_si256(mask, _mm256_and_si256(inRows, _mm256_set1_epi16(static_cast<short>(columns))));
  }
  return {mask, columnsReached >> 16, rowsReached >> height};
}

// One row of 16 pixels: the foreground where `bits` has a bit, the
// background elsewhere.
template <class Pixel>
inline void storeCoveredRow(uint8_t* row, uint32_t bits, __m256i background, __m256i foreground) {
  if constexpr (sizeof(Pixel) == 4) {
    const __m256i low = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i high = _mm256_setr_epi32(256, 512, 1024, 2048, 4096, 8192, 16384, 32768);
    const __m256i spread = _mm256_set1_epi32(static_cast<int>(bits));
    const __m256i left = _mm256_cmpeq_epi32(_mm256_and_si256(spread, low), low);
    const __m256i right = _mm256_cmpeq_epi32(_mm256_and_si256(spread, high), high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_blendv_epi8(background, foreground, left));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 32), _mm256_blendv_epi8(background, foreground, right));
  } else {
    const __m256i all = laneBits();
    const __m256i spread = _mm256_set1_epi16(static_cast<short>(bits));
    const __m256i covered = _mm256_cmpeq_epi16(_mm256_and_si256(spread, all), all);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_blendv_epi8(background, foreground, covered));
  }
}

template <class Pixel>
__m256i broadcast(Pixel value) {
  return sizeof(Pixel) == 4 ? _mm256_set1_epi32(static_cast<int>(value)) : _mm256_set1_epi16(static_cast<short>(value));
}

}  // namespace

template <class Pixel>
bool rfbCoveredTileAVX2(const RFBPackedTarget& target, Pixel background, Pixel foreground, const ZIntRect& tile,
                        const uint8_t* subrects, uint32_t count) {
  if (tile.width != 16 || tile.height < 1 || tile.height > 16 || target.width - tile.x < 16) return false;
  const CoverMask mask = coverMask(subrects, count, tile.height);
  if (mask.pastRight != 0 || mask.pastBottom != 0) return false;
  alignas(32) uint16_t rows[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(rows), mask.rows);
  const __m256i back = broadcast(background);
  const __m256i fore = broadcast(foreground);
  const int64_t height = std::min(tile.height, target.height - tile.y);
  uint8_t* row = target.data + tile.y * target.stride + tile.x * static_cast<int64_t>(sizeof(Pixel));
  for (int64_t r = 0; r < height; ++r, row += target.stride) storeCoveredRow<Pixel>(row, rows[r], back, fore);
  return true;
}

void rfbPackedTileAVX2(const RFBPackedTarget& target, uint32_t background, uint32_t foreground, const ZIntRect& tile,
                       const uint8_t* subrects, uint32_t count, bool coloured) {
  packedTile<AVX2Rows>(target, background, foreground, tile, subrects, count, coloured);
}

template <uint32_t kFieldBytes>
uint64_t rfbPackedRectsAVX2(const RFBPackedTarget& target, const ZIntRect& rect, const uint8_t* subrects,
                            uint64_t count) {
  return packedRects<AVX2Rows, uint32_t, kFieldBytes>(target, rect, subrects, count);
}

template bool rfbCoveredTileAVX2<uint16_t>(const RFBPackedTarget&, uint16_t, uint16_t, const ZIntRect&, const uint8_t*,
                                           uint32_t);
template bool rfbCoveredTileAVX2<uint32_t>(const RFBPackedTarget&, uint32_t, uint32_t, const ZIntRect&, const uint8_t*,
                                           uint32_t);
template uint64_t rfbPackedRectsAVX2<1>(const RFBPackedTarget&, const ZIntRect&, const uint8_t*, uint64_t);
template uint64_t rfbPackedRectsAVX2<2>(const RFBPackedTarget&, const ZIntRect&, const uint8_t*, uint64_t);

#endif
