#include "platform/Metal/SMTexturedRows.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SM_TEXTURED_AVX2 1
#include <immintrin.h>
#endif

#include "platform/Metal/SMBlend.h"
#include "platform/Metal/SMSampling.h"

namespace {

// The byte a weighed sum k·65536 + 32768, exactly half-way between two
// bytes, is written as: the sampler's float decides, by k alone. Any other
// sum is the nearest byte (SMRasteriserFast.cpp says why).
struct HalfWayWritten {
  uint8_t byte[256];
  // Bit k set where byte[k] is k (else it is k + 1).
  uint32_t roundsDown[8] = {};
  HalfWayWritten() {
    for (uint32_t k = 0; k < 256; ++k) {
      byte[k] = smUnorm8(smLinearSumValue(k * 65536 + 32768));
      if (byte[k] == k) roundsDown[k >> 5] |= 1u << (k & 31);
    }
  }
};

const HalfWayWritten& halfWayWritten() {
  static const HalfWayWritten table;
  return table;
}

inline uint32_t swapRedBlue(uint32_t word) {
  return (word & 0xFF00FF00u) | ((word >> 16) & 0xFFu) | ((word & 0xFFu) << 16);
}

// Pixels [k, end) one by one: texel rows weighed first, then the column
// pair, as the sampler sums.
void linearPixels(const SMLinearRow& r, int64_t k, int64_t end, uint32_t opaque, bool swap, uint8_t* out) {
  const uint8_t* halfWay = halfWayWritten().byte;
  const uint32_t w1 = r.rowWeight, w0 = 256 - w1;
  for (; k < end; ++k) {
    const uint8_t* top0 = r.row0 + 4 * r.i0s[k];
    const uint8_t* top1 = r.row0 + 4 * r.i1s[k];
    const uint8_t* bottom0 = r.row1 + 4 * r.i0s[k];
    const uint8_t* bottom1 = r.row1 + 4 * r.i1s[k];
    const auto f1 = static_cast<uint32_t>(r.fs[k]), f0 = 256 - f1;
    uint32_t word = 0;
    for (int c = 0; c < 4; ++c) {
      const uint32_t sum = f0 * (w0 * top0[c] + w1 * bottom0[c]) + f1 * (w0 * top1[c] + w1 * bottom1[c]);
      const uint32_t byte = (sum & 0xFFFF) == 0x8000 ? halfWay[sum >> 16] : (sum + 0x8000) >> 16;
      word |= byte << (8 * c);
    }
    word |= opaque;
    if (swap) word = swapRedBlue(word);
    std::memcpy(out + 4 * k, &word, 4);
  }
}

void copyPixels(const uint8_t* source, uint8_t* out, int64_t k, int64_t end, uint32_t opaque) {
  for (; k < end; ++k) {
    uint32_t word;
    std::memcpy(&word, source + 4 * k, 4);
    word |= opaque;
    std::memcpy(out + 4 * k, &word, 4);
  }
}

#if defined(SM_TEXTURED_AVX2)
bool hasAvx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

__attribute__((target("avx2"))) inline __m256i loadWords(const void* at) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

// The texels at d (0 … 15) of a window of sixteen, held as two halves.
__attribute__((target("avx2"))) inline __m256i pick(__m256i low, __m256i high, __m256i d, __m256i fromHigh) {
  return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, d), _mm256_permutevar8x32_epi32(high, d), fromHigh);
}

// w0·top + w1·bottom for the channels of pixels (0, 1 | 4, 5) or, `high`,
// (2, 3 | 6, 7), as 16-bit sums (below 65536) moved into the signed range.
__attribute__((target("avx2"))) inline __m256i vertical(__m256i top, __m256i bottom, __m256i w0, __m256i w1,
                                                         bool high) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i t = high ? _mm256_unpackhi_epi8(top, zero) : _mm256_unpacklo_epi8(top, zero);
  const __m256i b = high ? _mm256_unpackhi_epi8(bottom, zero) : _mm256_unpacklo_epi8(bottom, zero);
  return _mm256_xor_si256(_mm256_add_epi16(_mm256_mullo_epi16(t, w0), _mm256_mullo_epi16(b, w1)),
                          _mm256_set1_epi16(INT16_MIN));
}

// Whether t = s + 32768 (a lane of four sums) is a sum exactly half-way
// between two bytes: nothing left below its byte once the half is in.
__attribute__((target("avx2"))) inline __m256i halfWayLanes(__m256i t) {
  return _mm256_cmpeq_epi32(_mm256_slli_epi32(t, 16), _mm256_setzero_si256());
}

// The rounded bytes of a step, with each half-way one (its byte k + 1 for
// the sum between k and k + 1) taken down to k where the table's bit k says
// so: bit k of the 32-byte table is bit k & 7 of its byte k >> 3, looked up
// sixteen bytes at a time.
__attribute__((target("avx2"))) inline __m256i takeHalfWaysDown(__m256i bytes, __m256i halfWays,
                                                                 __m256i tableLow, __m256i tableHigh) {
  const __m256i k = _mm256_sub_epi8(bytes, _mm256_set1_epi8(1));
  const __m256i at = _mm256_and_si256(_mm256_srli_epi16(k, 3), _mm256_set1_epi8(0x1F));
  // Bytes 16 … 31 of the table hold k ≥ 128, whose top bit picks them.
  const __m256i tableByte = _mm256_blendv_epi8(_mm256_shuffle_epi8(tableLow, at), _mm256_shuffle_epi8(tableHigh, at), k);
  const __m256i bit = _mm256_shuffle_epi8(
      _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0,
                       0, 0, 0, 0),
      _mm256_and_si256(k, _mm256_set1_epi8(7)));
  const __m256i down = _mm256_cmpeq_epi8(_mm256_and_si256(tableByte, bit), bit);
  return _mm256_sub_epi8(bytes, _mm256_and_si256(_mm256_and_si256(down, halfWays), _mm256_set1_epi8(1)));
}

// Eight pixels a step while a step's taps lie in sixteen texels from the
// first one's (as they do from half size up); other steps one by one. A
// row of eight or more ends with the step of its last eight pixels, which
// writes some again with the same bytes. Answers the first pixel not drawn.
__attribute__((target("avx2"))) int64_t linearAvx2(const SMLinearRow& r, int64_t count, uint32_t opaque, bool swap,
                                                    uint8_t* out) {
  if (r.width < 16) return 0;
  const __m256i w0 = _mm256_set1_epi16(static_cast<int16_t>(256 - r.rowWeight));
  const __m256i w1 = _mm256_set1_epi16(static_cast<int16_t>(r.rowWeight));
  const __m256i seven = _mm256_set1_epi32(7);
  const __m256i outside = _mm256_set1_epi32(~15), seven8 = _mm256_set1_epi32(~7);
  // The signed range's offset back (256 × 32768) and a half for rounding.
  const __m256i bias = _mm256_set1_epi32(256 * 32768 + 0x8000);
  const __m256i table = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(halfWayWritten().roundsDown));
  const __m256i tableLow = _mm256_permute2x128_si256(table, table, 0x00);
  const __m256i tableHigh = _mm256_permute2x128_si256(table, table, 0x11);
  const __m256i opaqueWords = _mm256_set1_epi32(static_cast<int32_t>(opaque));
  const __m256i swapOrder =
      _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14,
                       13, 12, 15);
  if (count < 8) return 0;
  for (int64_t k = 0; k < count; k += 8) {
    if (k + 8 > count) k = count - 8;
    // A window of sixteen texels from the first pixel's, moved left to
    // stay inside the row near its end.
    const int32_t base = std::min<int32_t>(r.i0s[k], static_cast<int32_t>(r.width - 16));
    const __m256i d0 = _mm256_sub_epi32(loadWords(r.i0s + k), _mm256_set1_epi32(base));
    const __m256i d1 = _mm256_sub_epi32(loadWords(r.i1s + k), _mm256_set1_epi32(base));
    if (!_mm256_testz_si256(_mm256_or_si256(d0, d1), outside)) {
      linearPixels(r, k, k + 8, opaque, swap, out);
      continue;
    }
    const uint8_t* top = r.row0 + 4 * static_cast<int64_t>(base);
    const uint8_t* bottom = r.row1 + 4 * static_cast<int64_t>(base);
    const __m256i topLow = loadWords(top), bottomLow = loadWords(bottom);
    __m256i top0, top1, bottom0, bottom1;
    if (_mm256_testz_si256(_mm256_or_si256(d0, d1), seven8)) {
      // Enlarged, the taps lie in the first half of the window.
      top0 = _mm256_permutevar8x32_epi32(topLow, d0), top1 = _mm256_permutevar8x32_epi32(topLow, d1);
      bottom0 = _mm256_permutevar8x32_epi32(bottomLow, d0), bottom1 = _mm256_permutevar8x32_epi32(bottomLow, d1);
    } else {
      const __m256i topHigh = loadWords(top + 32), bottomHigh = loadWords(bottom + 32);
      const __m256i high0 = _mm256_cmpgt_epi32(d0, seven), high1 = _mm256_cmpgt_epi32(d1, seven);
      top0 = pick(topLow, topHigh, d0, high0), top1 = pick(topLow, topHigh, d1, high1);
      bottom0 = pick(bottomLow, bottomHigh, d0, high0), bottom1 = pick(bottomLow, bottomHigh, d1, high1);
    }
    const __m256i v0Low = vertical(top0, bottom0, w0, w1, false), v0High = vertical(top0, bottom0, w0, w1, true);
    const __m256i v1Low = vertical(top1, bottom1, w0, w1, false), v1High = vertical(top1, bottom1, w0, w1, true);
    // Each pixel's (256 − f, f) pair, and its four channels' sums (plus a
    // half) in pixels (0 | 4), (1 | 5), (2 | 6) and (3 | 7).
    const __m256i f = loadWords(r.fs + k);
    const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), f), _mm256_slli_epi32(f, 16));
    const __m256i sumA = _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_unpacklo_epi16(v0Low, v1Low), _mm256_shuffle_epi32(weights, 0x00)), bias);
    const __m256i sumB = _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_unpackhi_epi16(v0Low, v1Low), _mm256_shuffle_epi32(weights, 0x55)), bias);
    const __m256i sumC = _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_unpacklo_epi16(v0High, v1High), _mm256_shuffle_epi32(weights, 0xAA)), bias);
    const __m256i sumD = _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_unpackhi_epi16(v0High, v1High), _mm256_shuffle_epi32(weights, 0xFF)), bias);
    // Bytes in the order of the sums' lanes, which is the pixels' within
    // each half, and the half-way lanes' masks packed the same way.
    const __m256i ab = _mm256_packus_epi32(_mm256_srli_epi32(sumA, 16), _mm256_srli_epi32(sumB, 16));
    const __m256i cd = _mm256_packus_epi32(_mm256_srli_epi32(sumC, 16), _mm256_srli_epi32(sumD, 16));
    const __m256i halfWays =
        _mm256_packs_epi16(_mm256_packs_epi32(halfWayLanes(sumA), halfWayLanes(sumB)),
                           _mm256_packs_epi32(halfWayLanes(sumC), halfWayLanes(sumD)));
    __m256i words = _mm256_or_si256(
        takeHalfWaysDown(_mm256_packus_epi16(ab, cd), halfWays, tableLow, tableHigh), opaqueWords);
    if (swap) words = _mm256_shuffle_epi8(words, swapOrder);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k), words);
  }
  return count;
}

// Pixels [0, k) eight at a time; answers k.
__attribute__((target("avx2"))) int64_t copyAvx2(const uint8_t* source, uint8_t* out, int64_t count, uint32_t opaque) {
  const __m256i opaqueWords = _mm256_set1_epi32(static_cast<int32_t>(opaque));
  int64_t k = 0;
  for (; k + 8 <= count; k += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k),
                        _mm256_or_si256(loadWords(source + 4 * k), opaqueWords));
  return k;
}
#endif

}  // namespace

void smLinearRow(const SMLinearRow& row, int64_t count, uint32_t opaque, bool swap, uint8_t* out, bool vector) {
  int64_t k = 0;
#if defined(SM_TEXTURED_AVX2)
  if (vector && hasAvx2()) k = linearAvx2(row, count, opaque, swap, out);
#else
  (void)vector;
#endif
  linearPixels(row, k, count, opaque, swap, out);
}

void smOpaqueCopyRow(const uint8_t* source, uint8_t* out, int64_t count, uint32_t opaque, bool vector) {
  if (!opaque) {
    std::memcpy(out, source, static_cast<size_t>(count) * 4);
    return;
  }
  int64_t k = 0;
#if defined(SM_TEXTURED_AVX2)
  if (vector && hasAvx2()) k = copyAvx2(source, out, count, opaque);
#else
  (void)vector;
#endif
  copyPixels(source, out, k, count, opaque);
}
