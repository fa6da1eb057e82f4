// The packed fills with AVX-512 masked stores, built with those instruction
// sets for this file alone and called only after zCPUHasAVX512BW. A run
// as wide as a register or less is one store whatever its width: short runs
// of every width are what Hextile and CoRRE send most, and a loop or branch
// on the width costs more than the stores.

#include "app/screen/RFBPackedFills.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace {

struct MaskedRows {
  template <class Pixel>
  static void fill(uint8_t* row, int64_t stride, int64_t width, int64_t height, Pixel value) {
    constexpr int64_t kLanes = 32 / sizeof(Pixel);
    const __m256i lanes =
        sizeof(Pixel) == 4 ? _mm256_set1_epi32(static_cast<int>(value)) : _mm256_set1_epi16(static_cast<short>(value));
    if (width <= kLanes) {
      const auto mask = static_cast<uint32_t>((uint64_t{1} << width) - 1);
      for (int64_t r = 0; r < height; ++r, row += stride) {
        if constexpr (sizeof(Pixel) == 4) {
          _mm256_mask_storeu_epi32(row, static_cast<__mmask8>(mask), lanes);
        } else {
          _mm256_mask_storeu_epi16(row, static_cast<__mmask16>(mask), lanes);
        }
      }
      return;
    }
    storeWideRows<Pixel>(row, stride, width, height, lanes);
  }
};

}  // namespace

template <class Pixel>
void rfbPackedTileMasked(const RFBPackedTarget& target, Pixel background, Pixel foreground, const ZIntRect& tile,
                         const uint8_t* subrects, uint32_t count, bool coloured) {
  packedTile<MaskedRows>(target, background, foreground, tile, subrects, count, coloured);
}

template <class Pixel, uint32_t kFieldBytes>
uint64_t rfbPackedRectsMasked(const RFBPackedTarget& target, const ZIntRect& rect, const uint8_t* subrects,
                              uint64_t count) {
  return packedRects<MaskedRows, Pixel, kFieldBytes>(target, rect, subrects, count);
}

template void rfbPackedTileMasked<uint16_t>(const RFBPackedTarget&, uint16_t, uint16_t, const ZIntRect&, const uint8_t*,
                                            uint32_t, bool);
template void rfbPackedTileMasked<uint32_t>(const RFBPackedTarget&, uint32_t, uint32_t, const ZIntRect&, const uint8_t*,
                                            uint32_t, bool);
template uint64_t rfbPackedRectsMasked<uint16_t, 1>(const RFBPackedTarget&, const ZIntRect&, const uint8_t*, uint64_t);
template uint64_t rfbPackedRectsMasked<uint16_t, 2>(const RFBPackedTarget&, const ZIntRect&, const uint8_t*, uint64_t);
template uint64_t rfbPackedRectsMasked<uint32_t, 1>(const RFBPackedTarget&, const ZIntRect&, const uint8_t*, uint64_t);
template uint64_t rfbPackedRectsMasked<uint32_t, 2>(const RFBPackedTarget&, const ZIntRect&, const uint8_t*, uint64_t);

#endif
