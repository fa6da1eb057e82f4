// The MVS pixel stage's AVX2 kernels, built with AVX2 enabled for this file
// alone and called only after zCPUHasAVX2. Each 256-bit register holds two
// independent 128-bit halves, and every AVX2 shuffle used here works within
// a half: the SSE2 transform runs unchanged on two planes (or two pixel rows)
// at once, and computes exactly the same values.

#include "app/vnc/CYDecoderMVSTransform.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace {

struct Avx2Ops {
  using V = __m256i;
  static V adds(V a, V b) { return _mm256_adds_epi16(a, b); }
  static V subs(V a, V b) { return _mm256_subs_epi16(a, b); }
  static V add(V a, V b) { return _mm256_add_epi16(a, b); }
  static V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
  // floor(a·c / 32768) as 2·high half plus the low half's top bit.
  static V mulq(V a, int16_t c) {
    const V k = _mm256_set1_epi16(c);
    return _mm256_or_si256(_mm256_slli_epi16(_mm256_mulhi_epi16(a, k), 1),
                           _mm256_srli_epi16(_mm256_mullo_epi16(a, k), 15));
  }
  static V lo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  static V hi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  static V lo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
  static V hi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
  static V lo64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
  static V hi64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
};

__m256i halves(const int16_t* low, const int16_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

__m256i channelLanes(__m256i value) {
  const __m256i t = _mm256_add_epi16(value, _mm256_set1_epi16(32));
  const __m256i rounded = _mm256_srai_epi16(_mm256_add_epi16(_mm256_srai_epi16(t, 5), _mm256_set1_epi16(1)), 1);
  return _mm256_min_epi16(_mm256_max_epi16(rounded, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

}  // namespace

void mvsInverseDCTPairAVX2(const uint16_t* factors, const int16_t* first, const int16_t* second,
                           int16_t* firstSamples, int16_t* secondSamples) {
  __m256i r[8];
  for (int v = 0; v < 8; ++v) {
    const __m256i factor = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(factors + v * 8)));
    r[v] = _mm256_mullo_epi16(halves(first + v * 8, second + v * 8), factor);
  }
  transpose8<Avx2Ops>(r);
  __m256i y[8];
  transform8<Avx2Ops, true>(r, y);
  transpose8<Avx2Ops>(y);
  __m256i out[8];
  transform8<Avx2Ops, false>(y, out);
  for (int j = 0; j < 8; ++j) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(firstSamples + j * 8), _mm256_castsi256_si128(out[j]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(secondSamples + j * 8), _mm256_extracti128_si256(out[j], 1));
  }
}

void mvsRows32AVX2(const CYDecoderMVS::Plane* samples, uint8_t* to, int64_t bytesPerRow, bool redFirst) {
  for (int row = 0; row < 8; row += 2) {
    const __m256i y = _mm256_add_epi16(halves(samples[0].v + row * 8, samples[0].v + row * 8 + 8),
                                       _mm256_set1_epi16(kSampleBias));
    const __m256i cb = halves(samples[1].v + row * 8, samples[1].v + row * 8 + 8);
    const __m256i cr = halves(samples[2].v + row * 8, samples[2].v + row * 8 + 8);
    const __m256i blue =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(y, cb), cb), Avx2Ops::mulq(cb, kCbToBlue));
    const __m256i green = _mm256_add_epi16(_mm256_add_epi16(y, Avx2Ops::mulq(cb, kCbToGreen)),
                                           _mm256_subs_epi16(Avx2Ops::mulq(cr, kCrToGreen), cr));
    const __m256i red = _mm256_add_epi16(_mm256_add_epi16(y, cr), Avx2Ops::mulq(cr, kCrToRed));
    const __m256i first = channelLanes(redFirst ? red : blue);
    const __m256i third = channelLanes(redFirst ? blue : red);
    const __m256i low = _mm256_or_si256(first, _mm256_slli_epi16(channelLanes(green), 8));
    // Pixels 0..3 and 4..7 of each row, a row in each half.
    const __m256i left = _mm256_unpacklo_epi16(low, third);
    const __m256i right = _mm256_unpackhi_epi16(low, third);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + row * bytesPerRow), _mm256_permute2x128_si256(left, right, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + (row + 1) * bytesPerRow),
                        _mm256_permute2x128_si256(left, right, 0x31));
  }
}

#endif
