// The packed fills of 32-bit pixels with AVX2 masked stores, for processors
// without AVX-512: built with AVX2 for this file alone and called only after
// zCPUHasAVX2. As there, a run of up to a register is one store whatever its
// width.

#include "app/screen/RFBPackedFills.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace {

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

}  // namespace

void rfbPackedTileAVX2(const RFBPackedTarget& target, uint32_t background, uint32_t foreground, const ZIntRect& tile,
                       const uint8_t* subrects, uint32_t count, bool coloured) {
  packedTile<AVX2Rows>(target, background, foreground, tile, subrects, count, coloured);
}

template <uint32_t kFieldBytes>
uint64_t rfbPackedRectsAVX2(const RFBPackedTarget& target, const ZIntRect& rect, const uint8_t* subrects,
                            uint64_t count) {
  return packedRects<AVX2Rows, uint32_t, kFieldBytes>(target, rect, subrects, count);
}

template uint64_t rfbPackedRectsAVX2<1>(const RFBPackedTarget&, const ZIntRect&, const uint8_t*, uint64_t);
template uint64_t rfbPackedRectsAVX2<2>(const RFBPackedTarget&, const ZIntRect&, const uint8_t*, uint64_t);

#endif
