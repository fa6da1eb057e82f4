#include "platform/Metal/SMTexturedRows.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SM_TEXTURED_AVX2 1
#include <immintrin.h>
#endif

#include "foundation/ZCPUFeatures.h"
#include "platform/Metal/SMBlend.h"
#include "platform/Metal/SMSampling.h"

namespace {

inline uint32_t swapRedBlue(uint32_t word) {
  return (word & 0xFF00FF00u) | ((word >> 16) & 0xFFu) | ((word & 0xFFu) << 16);
}

inline void storeWord(uint32_t word, uint32_t opaque, bool swap, uint8_t* at) {
  word |= opaque;
  if (swap) word = swapRedBlue(word);
  std::memcpy(at, &word, 4);
}

// Pixels [k, end) one by one: texel rows weighed first, then the column
// pair, as the sampler sums.
void linearPixels(const SMLinearRow& r, int64_t k, int64_t end, uint32_t opaque, bool swap, uint8_t* out) {
  const SMHalfWayBytes& halfWay = smHalfWayBytes();
  const uint32_t w1 = r.rowWeight, w0 = 256 - w1;
  for (; k < end; ++k) {
    const uint8_t* top0 = r.row0 + 4 * r.i0s[k];
    const uint8_t* top1 = r.row0 + 4 * r.i1s[k];
    const uint8_t* bottom0 = r.row1 + 4 * r.i0s[k];
    const uint8_t* bottom1 = r.row1 + 4 * r.i1s[k];
    const auto f1 = static_cast<uint32_t>(r.fs[k]), f0 = 256 - f1;
    uint32_t word = 0;
    for (int c = 0; c < 4; ++c)
      word |= smWrittenByte(f0 * (w0 * top0[c] + w1 * bottom0[c]) + f1 * (w0 * top1[c] + w1 * bottom1[c]), halfWay)
              << (8 * c);
    storeWord(word, opaque, swap, out + 4 * k);
  }
}

// Pixels [k, count) of one texel row weighed along the row, laid out as
// SMLinearColumnsWeigher::sum reads them.
void columnPixels(const SMLinearColumns& c, int64_t k, int64_t count, uint16_t* out) {
  for (; k < count; ++k) {
    const uint8_t* texel0 = c.texels + 4 * c.i0s[k];
    const uint8_t* texel1 = c.texels + 4 * c.i1s[k];
    const auto f1 = static_cast<uint32_t>(c.fs[k]), f0 = 256 - f1;
    for (int ch = 0; ch < 4; ++ch)
      out[SMLinearColumnsWeigher::slot(count, k, ch)] =
          static_cast<uint16_t>(f0 * texel0[ch] + f1 * texel1[ch] + SMLinearColumnsWeigher::kSumOffset);
  }
}

// Pixels [k, count) from two rows weighed along the row.
void blendPixels(const uint16_t* top, const uint16_t* bottom, uint32_t rowWeight, int64_t k, int64_t count,
                 uint32_t opaque, bool swap, uint8_t* out) {
  const SMHalfWayBytes& halfWay = smHalfWayBytes();
  const uint32_t w1 = rowWeight, w0 = 256 - w1;
  for (; k < count; ++k) {
    uint32_t word = 0;
    for (int c = 0; c < 4; ++c)
      word |= smWrittenByte(w0 * SMLinearColumnsWeigher::sum(top, count, k, c) +
                                w1 * SMLinearColumnsWeigher::sum(bottom, count, k, c),
                            halfWay)
              << (8 * c);
    storeWord(word, opaque, swap, out + 4 * k);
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

__attribute__((target("avx2"))) inline __m256i loadWords(const void* at) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

// The texels at d (0 … 15) of a window of sixteen, held as two halves.
__attribute__((target("avx2"))) inline __m256i pick(__m256i low, __m256i high, __m256i d, __m256i fromHigh) {
  return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, d), _mm256_permutevar8x32_epi32(high, d), fromHigh);
}

// The same, the half picked by the sign of d.
__attribute__((target("avx2"))) inline __m256i pickBySign(__m256i low, __m256i high, __m256i d) {
  return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, d)),
                                              _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, d)),
                                              _mm256_castsi256_ps(d)));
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
// the sum between k and k + 1) taken down to k where k is at least the
// table's turning point; `downAbove` is that point less 128, as the bytes
// are compared held less 128.
__attribute__((target("avx2"))) inline __m256i takeHalfWaysDown(__m256i bytes, __m256i halfWays, __m256i downAbove) {
  const __m256i down = _mm256_cmpgt_epi8(_mm256_xor_si256(bytes, _mm256_set1_epi8(-128)), downAbove);
  return _mm256_sub_epi8(bytes, _mm256_and_si256(_mm256_and_si256(down, halfWays), _mm256_set1_epi8(1)));
}

// The taps of eight pixels from k on, in a window of sixteen texels from the
// first one's (moved left to stay inside the row near its end), as they lie
// from half size up.
struct Window {
  int32_t base = 0;
  __m256i d0, d1;  // the taps' places in the window
  bool inside = false;
  bool firstHalf = false;  // enlarged: every tap in the window's first eight
};

__attribute__((target("avx2"))) inline Window windowAt(const int32_t* i0s, const int32_t* i1s, int64_t width) {
  Window w;
  w.base = std::min<int32_t>(i0s[0], static_cast<int32_t>(width - 16));
  w.d0 = _mm256_sub_epi32(loadWords(i0s), _mm256_set1_epi32(w.base));
  w.d1 = _mm256_sub_epi32(loadWords(i1s), _mm256_set1_epi32(w.base));
  const __m256i both = _mm256_or_si256(w.d0, w.d1);
  w.inside = _mm256_testz_si256(both, _mm256_set1_epi32(~15));
  w.firstHalf = _mm256_testz_si256(both, _mm256_set1_epi32(~7));
  return w;
}

// The eight texels of a row at taps i, each loaded on its own: for steps
// whose taps lie further apart than a window holds.
__attribute__((target("avx2"))) inline __m256i gatherTexels(const uint8_t* row, __m256i i) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), i, 4);
}

// Whether every tap pair is a texel and the next one, as away from the
// row's edges it is.
__attribute__((target("avx2"))) inline bool neighbours(__m256i i0, __m256i i1) {
  const __m256i apart = _mm256_cmpeq_epi32(_mm256_sub_epi32(i1, i0), _mm256_set1_epi32(1));
  return _mm256_movemask_epi8(apart) == -1;
}

// The eight texels of a row at taps i0s (at0) and the eight after each
// (at1), one load of the two a pixel: where the taps lie too far apart for
// a window, and gathering, which loads the same texels, costs more.
__attribute__((target("avx2"))) inline void texelPairsAt(const uint8_t* row, const int32_t* i0s, __m256i& at0,
                                                         __m256i& at1) {
  const auto pair = [&](int j) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * static_cast<int64_t>(i0s[j])));
  };
  // Pixels (0, 1 | 4, 5) and (2, 3 | 6, 7), each pixel's two texels side by
  // side; the even words of both are the pixels' first texels in order, the
  // odd ones their second.
  const __m256i a = _mm256_setr_m128i(_mm_unpacklo_epi64(pair(0), pair(1)), _mm_unpacklo_epi64(pair(4), pair(5)));
  const __m256i b = _mm256_setr_m128i(_mm_unpacklo_epi64(pair(2), pair(3)), _mm_unpacklo_epi64(pair(6), pair(7)));
  at0 = _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  at1 = _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// The eight texels of a row at taps i0s (at0) and i1s (at1), for steps whose
// taps lie further apart than a window holds: a pixel's pair at a time, or
// gathered where a pair is not two neighbours (at the row's clamped edges).
__attribute__((target("avx2"))) inline void spreadTexelsAt(const uint8_t* row, const int32_t* i0s,
                                                           const int32_t* i1s, __m256i& at0, __m256i& at1) {
  const __m256i i0 = loadWords(i0s), i1 = loadWords(i1s);
  if (neighbours(i0, i1)) {
    texelPairsAt(row, i0s, at0, at1);
    return;
  }
  at0 = gatherTexels(row, i0), at1 = gatherTexels(row, i1);
}

// The eight texels of a row at the window's taps d0 (at0) and d1 (at1).
__attribute__((target("avx2"))) inline void texelsAt(const uint8_t* row, const Window& w, __m256i& at0,
                                                     __m256i& at1) {
  const uint8_t* from = row + 4 * static_cast<int64_t>(w.base);
  const __m256i low = loadWords(from);
  if (w.firstHalf) {
    at0 = _mm256_permutevar8x32_epi32(low, w.d0), at1 = _mm256_permutevar8x32_epi32(low, w.d1);
    return;
  }
  const __m256i high = loadWords(from + 32), seven = _mm256_set1_epi32(7);
  at0 = pick(low, high, w.d0, _mm256_cmpgt_epi32(w.d0, seven));
  at1 = pick(low, high, w.d1, _mm256_cmpgt_epi32(w.d1, seven));
}

// What turns a step's sums into the words written: the rounding's half and
// the signed range's offset back (256 × 32768), the half-way table, alpha
// and the byte order.
struct Rounding {
  __m256i bias, downAbove, opaqueWords, swapOrder;
  bool swap;
};

__attribute__((target("avx2"))) inline Rounding roundingFor(uint32_t opaque, bool swap) {
  Rounding r;
  r.bias = _mm256_set1_epi32(256 * 32768 + 0x8000);
  // From 255 on no byte comes down, which 255 says within a byte.
  const uint32_t downFrom = std::min<uint32_t>(smHalfWayBytes().writtenDownFrom, 255);
  r.downAbove = _mm256_set1_epi8(static_cast<int8_t>(static_cast<int32_t>(downFrom) - 128));
  r.opaqueWords = _mm256_set1_epi32(static_cast<int32_t>(opaque));
  r.swapOrder = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8,
                                 11, 14, 13, 12, 15);
  r.swap = swap;
  return r;
}

// The words of four lanes of sums (each a pixel's four channels, the half
// added): a's pixels first in each half, then b's, c's and d's.
__attribute__((target("avx2"))) inline __m256i wordsOf(__m256i a, __m256i b, __m256i c, __m256i d,
                                                        const Rounding& r) {
  const __m256i ab = _mm256_packus_epi32(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16));
  const __m256i cd = _mm256_packus_epi32(_mm256_srli_epi32(c, 16), _mm256_srli_epi32(d, 16));
  const __m256i bytes = _mm256_packus_epi16(ab, cd);
  // Half-way sums are rare in pictures (a run of one colour sums to whole
  // bytes): the sums' low halves side by side, tested for a zero at once.
  const __m256i lowAB = _mm256_blend_epi16(a, _mm256_slli_epi32(b, 16), 0xAA);
  const __m256i lowCD = _mm256_blend_epi16(c, _mm256_slli_epi32(d, 16), 0xAA);
  const __m256i zeros = _mm256_cmpeq_epi16(_mm256_min_epu16(lowAB, lowCD), _mm256_setzero_si256());
  if (_mm256_testz_si256(zeros, zeros)) return bytes;
  // The half-way lanes' masks packed the same way.
  const __m256i halfWays = _mm256_packs_epi16(_mm256_packs_epi32(halfWayLanes(a), halfWayLanes(b)),
                                              _mm256_packs_epi32(halfWayLanes(c), halfWayLanes(d)));
  return takeHalfWaysDown(bytes, halfWays, r.downAbove);
}

__attribute__((target("avx2"))) inline void storeWords(__m256i words, const Rounding& r, uint8_t* at) {
  words = _mm256_or_si256(words, r.opaqueWords);
  if (r.swap) words = _mm256_shuffle_epi8(words, r.swapOrder);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), words);
}

// Eight pixels a step, the texels picked from a window where a step's taps
// lie in one (as they do from half size up), else as spreadTexelsAt loads
// them; kept out of the loop, no call costs its constants their registers. A
// row of eight or more ends with the step of its last eight pixels, which
// writes some again with the same bytes. Answers the first pixel not drawn.
__attribute__((target("avx2"))) int64_t linearAvx2(const SMLinearRow& r, int64_t count, uint32_t opaque, bool swap,
                                                    uint8_t* out) {
  if (r.width < 16 || count < 8) return 0;
  const __m256i w0 = _mm256_set1_epi16(static_cast<int16_t>(256 - r.rowWeight));
  const __m256i w1 = _mm256_set1_epi16(static_cast<int16_t>(r.rowWeight));
  const Rounding rounding = roundingFor(opaque, swap);
  for (int64_t k = 0; k < count; k += 8) {
    if (k + 8 > count) k = count - 8;
    const Window window = windowAt(r.i0s + k, r.i1s + k, r.width);
    __m256i top0, top1, bottom0, bottom1;
    if (window.inside) {
      texelsAt(r.row0, window, top0, top1);
      texelsAt(r.row1, window, bottom0, bottom1);
    } else {
      spreadTexelsAt(r.row0, r.i0s + k, r.i1s + k, top0, top1);
      spreadTexelsAt(r.row1, r.i0s + k, r.i1s + k, bottom0, bottom1);
    }
    const __m256i v0Low = vertical(top0, bottom0, w0, w1, false), v0High = vertical(top0, bottom0, w0, w1, true);
    const __m256i v1Low = vertical(top1, bottom1, w0, w1, false), v1High = vertical(top1, bottom1, w0, w1, true);
    // Each pixel's (256 − f, f) pair, and its four channels' sums (plus a
    // half) in pixels (0 | 4), (1 | 5), (2 | 6) and (3 | 7).
    const __m256i f = loadWords(r.fs + k);
    const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), f), _mm256_slli_epi32(f, 16));
    const __m256i sumA = _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_unpacklo_epi16(v0Low, v1Low), _mm256_shuffle_epi32(weights, 0x00)), rounding.bias);
    const __m256i sumB = _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_unpackhi_epi16(v0Low, v1Low), _mm256_shuffle_epi32(weights, 0x55)), rounding.bias);
    const __m256i sumC = _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_unpacklo_epi16(v0High, v1High), _mm256_shuffle_epi32(weights, 0xAA)), rounding.bias);
    const __m256i sumD = _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_unpackhi_epi16(v0High, v1High), _mm256_shuffle_epi32(weights, 0xFF)), rounding.bias);
    storeWords(wordsOf(sumA, sumB, sumC, sumD, rounding), rounding, out + 4 * k);
  }
  return count;
}

__attribute__((target("avx2"))) inline __m256i lanes(const void* at) {
  return _mm256_load_si256(static_cast<const __m256i*>(at));
}

// A step's sums from its texels at0 (weighed 256 − f) and at1 (f): each
// texel's even bytes (channels 0 and 2) and odd ones (1 and 3) widened by
// mask and shift, so no bytes move across words, offset as laid out.
struct WeighedStep {
  __m256i even, odd;
};

__attribute__((target("avx2"))) inline WeighedStep weighed(__m256i at0, __m256i at1, __m256i take) {
  const __m256i evenBytes = _mm256_set1_epi16(0xFF);
  const __m256i offset = _mm256_set1_epi16(static_cast<int16_t>(SMLinearColumnsWeigher::kSumOffset));
  const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), take);
  const __m256i even = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(at0, evenBytes), keep),
                                        _mm256_mullo_epi16(_mm256_and_si256(at1, evenBytes), take));
  const __m256i odd = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(at0, 8), keep),
                                       _mm256_mullo_epi16(_mm256_srli_epi16(at1, 8), take));
  return {_mm256_add_epi16(even, offset), _mm256_add_epi16(odd, offset)};
}

__attribute__((target("avx2"))) inline void weighStep(__m256i at0, __m256i at1, __m256i take, uint16_t* out) {
  const WeighedStep w = weighed(at0, at1, take);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), w.even);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), w.odd);
}

// Asks for the texels a row's later steps read: a texture seldom lies in the
// nearer caches, and a row is too short for the processor's own fetching
// ahead to start in time. An address only, which may lie past the row.
inline void prefetchAhead(const uint8_t* from) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(from) + 640), _MM_HINT_T0);
}

// A weigher's steps whose taps lie in a window: each tap's texel picked from
// either half at its place, the half by its sign.
__attribute__((target("avx2"))) void weighWindowStepsAvx2(const uint8_t* texels,
                                                          const SMLinearColumnsWeigher::Step* steps, size_t count,
                                                          uint16_t* out) {
  for (const SMLinearColumnsWeigher::Step* step = steps; step < steps + count; ++step) {
    const uint8_t* from = texels + 4 * static_cast<int64_t>(step->base);
    prefetchAhead(from);
    const __m256i low = loadWords(from), high = loadWords(from + 32);
    weighStep(pickBySign(low, high, lanes(step->d0)), pickBySign(low, high, lanes(step->d1)), lanes(step->take),
              out + 4 * step->first);
  }
}

// The same with AVX-512's two-table permute, which picks from all sixteen
// texels at once (on 256-bit registers, which keep the clock up).
__attribute__((target("avx2,avx512f,avx512vl"))) void weighWindowStepsAvx512(const uint8_t* texels,
                                                                             const SMLinearColumnsWeigher::Step* steps,
                                                                             size_t count, uint16_t* out) {
  for (const SMLinearColumnsWeigher::Step* step = steps; step < steps + count; ++step) {
    const uint8_t* from = texels + 4 * static_cast<int64_t>(step->base);
    prefetchAhead(from);
    const __m256i low = loadWords(from), high = loadWords(from + 32);
    weighStep(_mm256_permutex2var_epi32(low, lanes(step->d0), high),
              _mm256_permutex2var_epi32(low, lanes(step->d1), high), lanes(step->take), out + 4 * step->first);
  }
}

// A weigher's steps whose taps lie further apart, loaded as spreadTexelsAt
// loads them.
__attribute__((target("avx2"))) void weighSpreadStepsAvx2(const uint8_t* texels,
                                                          const SMLinearColumnsWeigher::Step* steps, size_t count,
                                                          uint16_t* out) {
  for (const SMLinearColumnsWeigher::Step* step = steps; step < steps + count; ++step) {
    __m256i at0, at1;
    spreadTexelsAt(texels, step->d0, step->d1, at0, at1);
    weighStep(at0, at1, lanes(step->take), out + 4 * step->first);
  }
}

// The 32-bit lanes below `lanes`, for the masked loads and stores of a
// row's last pixels.
__attribute__((target("avx2"))) inline __m256i lanesBelow(int64_t lanes) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(lanes)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

__attribute__((target("avx2"))) inline __m256i maskedLoad(const uint16_t* at, __m256i mask) {
  return _mm256_maskload_epi32(reinterpret_cast<const int*>(at), mask);
}

// The pixels after a row's whole eights, from its last eight pixels' step:
// the last `rest` of them moved down and written as their layout has them.
__attribute__((target("avx2"))) void weighTailAvx2(const uint8_t* texels, const SMLinearColumnsWeigher::Step& step,
                                                   bool spread, int64_t rest, uint16_t* out) {
  __m256i at0, at1;
  if (spread) {
    spreadTexelsAt(texels, step.d0, step.d1, at0, at1);
  } else {
    const uint8_t* from = texels + 4 * static_cast<int64_t>(step.base);
    const __m256i low = loadWords(from), high = loadWords(from + 32);
    at0 = pickBySign(low, high, lanes(step.d0)), at1 = pickBySign(low, high, lanes(step.d1));
  }
  const WeighedStep w = weighed(at0, at1, lanes(step.take));
  const __m256i down = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(8 - rest)),
                                        _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i mask = lanesBelow(rest);
  _mm256_maskstore_epi32(reinterpret_cast<int*>(out), mask, _mm256_permutevar8x32_epi32(w.even, down));
  _mm256_maskstore_epi32(reinterpret_cast<int*>(out + 2 * rest), mask, _mm256_permutevar8x32_epi32(w.odd, down));
}

__attribute__((target("avx2"))) inline void store(void* at, __m256i value) {
  _mm256_store_si256(static_cast<__m256i*>(at), value);
}

// The weigher's steps over the whole eights of pixels: those whose taps lie
// in a window, and the others, spread further apart; and the last eight
// pixels' for those after the whole eights; none for a texture narrower
// than a window or a row shorter than a step.
__attribute__((target("avx2"))) void findStepsAvx2(const SMLinearColumns& c, int64_t count,
                                                   std::vector<SMLinearColumnsWeigher::Step>& steps,
                                                   std::vector<SMLinearColumnsWeigher::Step>& spread,
                                                   std::vector<SMLinearColumnsWeigher::Step>& tail, bool& tailSpread) {
  if (c.width < 16 || count < 8) return;
  for (int64_t k = 0; k < count; k += 8) {
    const bool last = k + 8 > count;
    if (last) k = count - 8;
    const Window window = windowAt(c.i0s + k, c.i1s + k, c.width);
    if (last) tailSpread = !window.inside;
    SMLinearColumnsWeigher::Step& step = (last ? tail : window.inside ? steps : spread).emplace_back();
    step.first = k;
    if (window.inside) {
      step.base = window.base;
      store(step.d0, _mm256_or_si256(window.d0, _mm256_slli_epi32(window.d0, 28)));
      store(step.d1, _mm256_or_si256(window.d1, _mm256_slli_epi32(window.d1, 28)));
    } else {
      store(step.d0, loadWords(c.i0s + k)), store(step.d1, loadWords(c.i1s + k));
    }
    const __m256i f = loadWords(c.fs + k);
    store(step.take, _mm256_or_si256(f, _mm256_slli_epi32(f, 16)));
  }
}

// The channels `top` and `bottom` hold in one vector of a step, top weighed
// by the low word of `weights` and bottom by the high one: (top, bottom)
// pairs in one multiply-add, which gives each sum with the rounding's half
// in, less 128 × 65536. The sums of the pairs from the low and high halves
// of each 128-bit lane, and their rounded bytes less 128 in 16-bit words.
struct BlendedHalf {
  __m256i bytes, low, high;
};

__attribute__((target("avx2"))) inline BlendedHalf blendHalf(__m256i t, __m256i b, __m256i weights) {
  BlendedHalf h;
  h.low = _mm256_madd_epi16(_mm256_unpacklo_epi16(t, b), weights);
  h.high = _mm256_madd_epi16(_mm256_unpackhi_epi16(t, b), weights);
  // Packing the pairs' sums undoes the unpacking's order.
  h.bytes = _mm256_packs_epi32(_mm256_srai_epi32(h.low, 16), _mm256_srai_epi32(h.high, 16));
  return h;
}

// The bytes of h with each half-way sum's (k + 1 for the sum between k and
// k + 1) taken down to k where k is at least the table's turning point;
// `downAbove` is that point less 128, as the bytes are held.
__attribute__((target("avx2"))) inline __m256i halfWaysTakenDown(const BlendedHalf& h, __m256i downAbove) {
  const __m256i lowHalves = _mm256_set1_epi32(0xFFFF);
  const __m256i halfWays = _mm256_cmpeq_epi16(
      _mm256_packus_epi32(_mm256_and_si256(h.low, lowHalves), _mm256_and_si256(h.high, lowHalves)),
      _mm256_setzero_si256());
  return _mm256_add_epi16(h.bytes, _mm256_and_si256(halfWays, _mm256_cmpgt_epi16(h.bytes, downAbove)));
}

// A step's words from its even and odd channels' sums: half-way sums (rare
// in most rows, as a run of one colour sums to whole bytes) found by the
// four vectors' low halves tested for a zero at once, and each word's even
// byte and odd one with their 128s back (the two lie apart, so adding is
// ORing), with alpha and in the target's order.
__attribute__((target("avx2"))) inline __m256i stepWords(BlendedHalf even, BlendedHalf odd, __m256i downAbove,
                                                          const Rounding& r) {
  const __m256i lows = _mm256_min_epu16(_mm256_min_epu16(even.low, even.high), _mm256_min_epu16(odd.low, odd.high));
  if (!_mm256_testz_si256(_mm256_cmpeq_epi16(lows, _mm256_setzero_si256()), _mm256_set1_epi32(0xFFFF))) {
    even.bytes = halfWaysTakenDown(even, downAbove);
    odd.bytes = halfWaysTakenDown(odd, downAbove);
  }
  __m256i words = _mm256_add_epi16(_mm256_add_epi16(even.bytes, _mm256_slli_epi16(odd.bytes, 8)),
                                   _mm256_set1_epi16(static_cast<int16_t>(0x8080)));
  words = _mm256_or_si256(words, r.opaqueWords);
  return r.swap ? _mm256_shuffle_epi8(words, r.swapOrder) : words;
}

// Eight pixels' words to `at`, past the caches with `stream` (at on a
// 32-byte boundary).
__attribute__((target("avx2"))) inline void putWords(uint8_t* at, __m256i words, bool stream) {
  if (stream)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(at), words);
  else
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), words);
}

// Two rows of sums weighed together into words, eight pixels a step, and
// the pixels after the whole eights in one masked step. Answers the first
// pixel not drawn.
__attribute__((target("avx2"))) int64_t blendAvx2(const uint16_t* top, const uint16_t* bottom, uint32_t rowWeight,
                                                  int64_t count, uint32_t opaque, bool swap, uint8_t* out,
                                                  bool stream) {
  if (count < 8) return 0;
  const __m256i weights = _mm256_set1_epi32(static_cast<int32_t>((256 - rowWeight) | rowWeight << 16));
  const __m256i downAbove = _mm256_set1_epi16(static_cast<int16_t>(smHalfWayBytes().writtenDownFrom) - 128);
  const Rounding rounding = roundingFor(opaque, swap);
  const bool streamed = stream && smStreamsBlendedRow(out);
  int64_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const BlendedHalf even = blendHalf(loadWords(top + 4 * k), loadWords(bottom + 4 * k), weights);
    const BlendedHalf odd = blendHalf(loadWords(top + 4 * k + 16), loadWords(bottom + 4 * k + 16), weights);
    putWords(out + 4 * k, stepWords(even, odd, downAbove, rounding), streamed);
  }
  if (const int64_t rest = count - k) {
    const __m256i mask = lanesBelow(rest);
    const BlendedHalf even = blendHalf(maskedLoad(top + 4 * k, mask), maskedLoad(bottom + 4 * k, mask), weights);
    const BlendedHalf odd = blendHalf(maskedLoad(top + 4 * k + 2 * rest, mask),
                                      maskedLoad(bottom + 4 * k + 2 * rest, mask), weights);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + 4 * k), mask, stepWords(even, odd, downAbove, rounding));
  }
  return count;
}

// Pixels [k, …) eight at a time while eight remain, streamed (out + 4k on
// a 32-byte boundary) or not; answers the first pixel not copied.
template <bool kStream>
__attribute__((target("avx2"))) int64_t copyAvx2(const uint8_t* source, uint8_t* out, int64_t k, int64_t count,
                                                 uint32_t opaque) {
  const __m256i opaqueWords = _mm256_set1_epi32(static_cast<int32_t>(opaque));
  for (; k + 8 <= count; k += 8) putWords(out + 4 * k, _mm256_or_si256(loadWords(source + 4 * k), opaqueWords), kStream);
  return k;
}

// The same with the 32-byte blocks from out's first boundary on streamed,
// the pixels before it copied one by one. Pixels lie whole on 4-byte
// boundaries, or none is streamed.
__attribute__((target("avx2"))) int64_t streamAvx2(const uint8_t* source, uint8_t* out, int64_t count,
                                                   uint32_t opaque) {
  const auto address = reinterpret_cast<uintptr_t>(out);
  if (address % 4 != 0) return copyAvx2<false>(source, out, 0, count, opaque);
  const auto head = std::min<int64_t>(count, static_cast<int64_t>((32 - address % 32) % 32 / 4));
  copyPixels(source, out, 0, head, opaque);
  return copyAvx2<true>(source, out, head, count, opaque);
}
#endif

}  // namespace

void smLinearRow(const SMLinearRow& row, int64_t count, uint32_t opaque, bool swap, uint8_t* out, bool vector) {
  int64_t k = 0;
#if defined(SM_TEXTURED_AVX2)
  if (vector && zCPUHasAVX2()) k = linearAvx2(row, count, opaque, swap, out);
#else
  (void)vector;
#endif
  linearPixels(row, k, count, opaque, swap, out);
}

void SMLinearColumnsWeigher::prepare(const SMLinearColumns& columns, int64_t count) {
  m_columns = columns;
  m_count = count;
  m_steps.clear();
  m_spreadSteps.clear();
  m_tail.clear();
#if defined(SM_TEXTURED_AVX2)
  if (zCPUHasAVX2()) findStepsAvx2(columns, count, m_steps, m_spreadSteps, m_tail, m_tailSpread);
#endif
}

void SMLinearColumnsWeigher::weigh(const uint8_t* texels, uint16_t* out, SMRowSteps steps) const {
  SMLinearColumns columns = m_columns;
  columns.texels = texels;
  int64_t k = 0;
#if defined(SM_TEXTURED_AVX2)
  if (steps != SMRowSteps::Scalar && zCPUHasAVX2()) {
    if (steps == SMRowSteps::Widest && zCPUHasAVX512BW())
      weighWindowStepsAvx512(texels, m_steps.data(), m_steps.size(), out);
    else
      weighWindowStepsAvx2(texels, m_steps.data(), m_steps.size(), out);
    weighSpreadStepsAvx2(texels, m_spreadSteps.data(), m_spreadSteps.size(), out);
    // The steps cover every pixel, or there are none.
    if (!m_steps.empty() || !m_spreadSteps.empty()) k = m_count & ~int64_t{7};
    if (!m_tail.empty()) weighTailAvx2(texels, m_tail.front(), m_tailSpread, m_count - k, out + 4 * k), k = m_count;
  }
#else
  (void)steps;
#endif
  columnPixels(columns, k, m_count, out);
}

void smLinearBlendRows(const uint16_t* top, const uint16_t* bottom, uint32_t rowWeight, int64_t count, uint32_t opaque,
                       bool swap, uint8_t* out, bool vector, bool stream) {
  int64_t k = 0;
#if defined(SM_TEXTURED_AVX2)
  if (vector && zCPUHasAVX2()) k = blendAvx2(top, bottom, rowWeight, count, opaque, swap, out, stream);
#else
  (void)vector, (void)stream;
#endif
  blendPixels(top, bottom, rowWeight, k, count, opaque, swap, out);
}

void smOpaqueCopyRow(const uint8_t* source, uint8_t* out, int64_t count, uint32_t opaque, bool vector, bool stream) {
#if defined(SM_TEXTURED_AVX2)
  if (vector && (stream || opaque) && zCPUHasAVX2()) {
    const int64_t k = stream ? streamAvx2(source, out, count, opaque) : copyAvx2<false>(source, out, 0, count, opaque);
    copyPixels(source, out, k, count, opaque);
    return;
  }
#else
  (void)vector, (void)stream;
#endif
  if (opaque)
    copyPixels(source, out, 0, count, opaque);
  else
    std::memcpy(out, source, static_cast<size_t>(count) * 4);
}

void smFenceStreamedStores() {
#if defined(SM_TEXTURED_AVX2)
  _mm_sfence();
#endif
}
