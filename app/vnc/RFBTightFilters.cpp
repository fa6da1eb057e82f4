#include "app/vnc/RFBTightFilters.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "app/vnc/RFBDecoderTight.h"
#include "foundation/ZCPUFeatures.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZPixelConversion.h"

RFBTightFrameRows::RFBTightFrameRows(RFBFramebuffer& frameBuffer, const ZIntRect& rect) : m_lock(frameBuffer) {
  const ZBitmap* bitmap = frameBuffer.bitmap();
  if (!bitmap || bitmap->pixelFormat() != kZBitmapFormatBGRA32 || bitmap->bytesPerPixel() != 4) return;
  uint8_t* data = bitmap->data();
  const int64_t stride = bitmap->bytesPerRow();
  const ZIntSize size = bitmap->size();
  // The canvas's own test for a run it may write, and 32-bit alignment for
  // the filters' stores.
  if (!data || rect.width < 1 || rect.height < 1 || rect.x < 0 || rect.y < 0 || rect.x > size.width - rect.width ||
      rect.y > size.height - rect.height || size.width * 4 > stride || reinterpret_cast<uintptr_t>(data) % 4 != 0 ||
      stride % 4 != 0) {
    return;
  }
  m_first = data + rect.y * stride + rect.x * 4;
  m_stride = stride;
}

// --- The filters.

namespace {

constexpr uint32_t rgba(uint32_t red, uint32_t green, uint32_t blue) {
  return red | green << 8 | blue << 16 | kZOpaqueAlpha;
}

// An opaque colour red first, or blue first with bgra.
constexpr uint32_t packed(uint32_t red, uint32_t green, uint32_t blue, bool bgra) {
  return bgra ? blue | green << 8 | red << 16 | kZOpaqueAlpha : rgba(red, green, blue);
}
constexpr uint32_t inOrder(uint32_t rgbaWord, bool bgra) { return bgra ? zSwapRedBlue(rgbaWord) : rgbaWord; }

// The gradient prediction of one component.
inline uint32_t predicted(int32_t left, int32_t above, int32_t aboveLeft, int32_t maximum) {
  return static_cast<uint32_t>(std::clamp(left + above - aboveLeft, 0, maximum));
}

template <int kStep, bool kBGRA>
void copyThree(const uint8_t* in, uint32_t* out, int64_t n) {
  for (int64_t i = 0; i < n; ++i, in += kStep) out[i] = packed(in[0], in[1], in[2], kBGRA);
}

#if defined(__x86_64__) || defined(__i386__)
// Four 3-byte pixels a shuffle, eight a step; the loads read 16 bytes, so the
// last pixels, whose 16 bytes would pass the data, take the scalar rule.
template <bool kBGRA>
[[gnu::target("ssse3")]] void copyThreeSSSE3(const uint8_t* in, uint32_t* out, int64_t n) {
  const __m128i order = kBGRA ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                              : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(kZOpaqueAlpha));
  int64_t i = 0;
  for (; i + 10 <= n; i += 8, in += 24) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_shuffle_epi8(low, order), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_or_si128(_mm_shuffle_epi8(high, order), alpha));
  }
  copyThree<3, kBGRA>(in, out + i, n - i);
}
#endif

template <bool kBGRA>
void copyPacked24(const uint8_t* in, uint32_t* out, int64_t n) {
#if defined(__x86_64__) || defined(__i386__)
  if (zCPUHasSSSE3()) return copyThreeSSSE3<kBGRA>(in, out, n);
#endif
  copyThree<3, kBGRA>(in, out, n);
}

// Rows of the frame buffer are a frame's width apart, a step the hardware's
// prefetch does not follow, so a narrow rectangle's stores would each wait
// for their line: the lines of the row this far ahead are asked for while a
// row is written.
constexpr int64_t kRowsAhead = 2;

// Asks for the lines of row y + kRowsAhead of the `rows` rows at `out`.
inline void prefetchAhead(const uint32_t* out, int64_t outStride, int64_t y, int64_t rows, int64_t width) {
  if (y + kRowsAhead >= rows) return;
  const auto first = reinterpret_cast<uintptr_t>(out + (y + kRowsAhead) * outStride);
  const uintptr_t last = first + static_cast<uintptr_t>(width) * 4 - 1;
  for (uintptr_t line = first & ~uintptr_t{63}; line <= last; line += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
}

// The first rows' lines, before row 0 is written.
inline void prefetchFirst(const uint32_t* out, int64_t outStride, int64_t rows, int64_t width) {
  for (int64_t y = -kRowsAhead; y < 0; ++y) prefetchAhead(out, outStride, y, rows, width);
}

// Calls kernel(in, out, n) for each of `rows` rows of `width` pixels, of
// `inBytes` bytes a pixel in, `outStride` words apart out: once for them all
// when the out rows follow each other.
template <class Kernel>
void eachRow(const uint8_t* in, int64_t inBytes, uint32_t* out, int64_t outStride, int64_t rows, int64_t width,
             const Kernel& kernel) {
  if (outStride == width) return kernel(in, out, rows * width);
  prefetchFirst(out, outStride, rows, width);
  for (int64_t y = 0; y < rows; ++y) {
    prefetchAhead(out, outStride, y, rows, width);
    kernel(in + y * width * inBytes, out + y * outStride, width);
  }
}

}  // namespace

void RFBDecoderTight::copyFilter8(const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows, int64_t width,
                                  bool bgra) {
  eachRow(in, 1, out, outStride, rows, width, [bgra](const uint8_t* from, uint32_t* to, int64_t n) {
    for (int64_t i = 0; i < n; ++i) to[i] = inOrder(zColor8ToRGBA(from[i]), bgra);
  });
}

void RFBDecoderTight::copyFilter16(const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows, int64_t width,
                                   bool is555, bool bgra) {
  eachRow(in, 2, out, outStride, rows, width, [is555, bgra](const uint8_t* from, uint32_t* to, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
      const auto v = static_cast<uint16_t>(from[2 * i] | from[2 * i + 1] << 8);
      to[i] = inOrder(is555 ? zWidenRGB555(v) : zWidenRGB565(v), bgra);
    }
  });
}

void RFBDecoderTight::copyFilter24(const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows, int64_t width,
                                   bool bgra) {
  bgra ? eachRow(in, 3, out, outStride, rows, width, copyPacked24<true>)
       : eachRow(in, 3, out, outStride, rows, width, copyPacked24<false>);
}

void RFBDecoderTight::copyFilter32(const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows, int64_t width,
                                   bool bgra) {
  bgra ? eachRow(in, 4, out, outStride, rows, width, copyThree<4, true>)
       : eachRow(in, 4, out, outStride, rows, width, copyThree<4, false>);
}

namespace {

// The palette filters store four pixels at a time: a store a pixel fills
// the processor's store queue with frame-buffer lines not yet in cache, and
// the look-ups wait on it.
#if defined(__SSE2__)
inline void lookUpFour(const uint32_t* palette, const uint8_t* in, uint32_t* out) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_setr_epi32(static_cast<int>(palette[in[0]]), static_cast<int>(palette[in[1]]),
                                  static_cast<int>(palette[in[2]]), static_cast<int>(palette[in[3]])));
}
#else
inline void lookUpFour(const uint32_t* palette, const uint8_t* in, uint32_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = palette[in[i]];
}
#endif

void lookUp(const uint32_t* palette, const uint8_t* in, uint32_t* out, int64_t n) {
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) lookUpFour(palette, in + i, out + i);
  for (; i < n; ++i) out[i] = palette[in[i]];
}

#if defined(__x86_64__) || defined(__i386__)
// Palettes of 17 to 64 colours: eight pixels a step, each looked up by
// permutations across pairs of registers of 16 entries, the pair chosen by
// the index's bits 4 and 5 (the table's entries past the palette are black).
// A step with an index past 63 takes the table. 256-bit registers: on
// 512-bit ones the core's clock drops for what follows on it.
[[gnu::target("avx512f,avx512vl,avx2")]] void lookUpMediumAVX512VL(const uint32_t* palette, const uint8_t* in,
                                                                   uint32_t* out, int64_t n) {
  const auto* entries = reinterpret_cast<const __m256i*>(palette);
  const __m256i t0 = _mm256_loadu_si256(entries), t1 = _mm256_loadu_si256(entries + 1);
  const __m256i t2 = _mm256_loadu_si256(entries + 2), t3 = _mm256_loadu_si256(entries + 3);
  const __m256i t4 = _mm256_loadu_si256(entries + 4), t5 = _mm256_loadu_si256(entries + 5);
  const __m256i t6 = _mm256_loadu_si256(entries + 6), t7 = _mm256_loadu_si256(entries + 7);
  const __m256i bit4 = _mm256_set1_epi32(16), bit5 = _mm256_set1_epi32(32);
  const __m256i largest = _mm256_set1_epi32(63);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i indices = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i)));
    if (_mm256_cmpgt_epu32_mask(indices, largest) != 0) {
      lookUpFour(palette, in + i, out + i);
      lookUpFour(palette, in + i + 4, out + i + 4);
      continue;
    }
    const __mmask8 high16 = _mm256_test_epi32_mask(indices, bit4);
    const __m256i low = _mm256_mask_mov_epi32(_mm256_permutex2var_epi32(t0, indices, t1), high16,
                                              _mm256_permutex2var_epi32(t2, indices, t3));
    const __m256i high = _mm256_mask_mov_epi32(_mm256_permutex2var_epi32(t4, indices, t5), high16,
                                               _mm256_permutex2var_epi32(t6, indices, t7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_mask_mov_epi32(low, _mm256_test_epi32_mask(indices, bit5), high));
  }
  lookUp(palette, in + i, out + i, n - i);
}

// Palettes of up to 16 colours: each byte of the colours is looked up by a
// shuffle of that byte of the first 16 entries, sixteen pixels a step. A
// step with an index past 15 takes the table (whose entries past the palette
// are black).
[[gnu::target("ssse3")]] void lookUpSmallSSSE3(const uint32_t* palette, const uint8_t* in, uint32_t* out,
                                               int64_t outStride, int64_t rows, int64_t width) {
  // The first 16 entries turned into four rows of one byte each.
  const __m128i byByte = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m128i* entries = reinterpret_cast<const __m128i*>(palette);
  const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(entries), byByte);
  const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(entries + 1), byByte);
  const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(entries + 2), byByte);
  const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(entries + 3), byByte);
  const __m128i ab01 = _mm_unpacklo_epi32(a, b), ab23 = _mm_unpackhi_epi32(a, b);
  const __m128i cd01 = _mm_unpacklo_epi32(c, d), cd23 = _mm_unpackhi_epi32(c, d);
  const __m128i byte0 = _mm_unpacklo_epi64(ab01, cd01), byte1 = _mm_unpackhi_epi64(ab01, cd01);
  const __m128i byte2 = _mm_unpacklo_epi64(ab23, cd23), byte3 = _mm_unpackhi_epi64(ab23, cd23);
  const __m128i largest = _mm_set1_epi8(15);
  // eachRow's rule written out: a lambda would not take this function's
  // instruction set.
  const bool joined = outStride == width;
  const int64_t n = joined ? rows * width : width;
  if (!joined) prefetchFirst(out, outStride, rows, width);
  for (int64_t y = 0, count = joined ? 1 : rows; y < count; ++y) {
    if (!joined) prefetchAhead(out, outStride, y, rows, width);
    const uint8_t* from = in + y * width;
    uint32_t* into = out + y * outStride;
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
      const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(indices, largest), largest)) != 0xFFFF) {
        for (int64_t j = 0; j < 16; j += 4) lookUpFour(palette, from + i + j, into + i + j);
        continue;
      }
      const __m128i low = _mm_shuffle_epi8(byte0, indices), green = _mm_shuffle_epi8(byte1, indices);
      const __m128i high = _mm_shuffle_epi8(byte2, indices), top = _mm_shuffle_epi8(byte3, indices);
      const __m128i lowPairs0 = _mm_unpacklo_epi8(low, green), lowPairs1 = _mm_unpackhi_epi8(low, green);
      const __m128i highPairs0 = _mm_unpacklo_epi8(high, top), highPairs1 = _mm_unpackhi_epi8(high, top);
      auto* to = reinterpret_cast<__m128i*>(into + i);
      _mm_storeu_si128(to, _mm_unpacklo_epi16(lowPairs0, highPairs0));
      _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(lowPairs0, highPairs0));
      _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(lowPairs1, highPairs1));
      _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(lowPairs1, highPairs1));
    }
    lookUp(palette, from + i, into + i, n - i);
  }
}
#endif

// One row of 1-bit indices, most significant bit first.
void lookUpBits(const uint32_t (&colours)[2], const uint8_t* in, uint32_t* out, int64_t width) {
  const int64_t whole = width & ~int64_t{7};
  int64_t x = 0;
#if defined(__SSE2__)
  // Each pixel's bit selects between the colours: the first, with the bits
  // where they differ flipped where the pixel's bit is set.
  const __m128i first = _mm_set1_epi32(static_cast<int>(colours[0]));
  const __m128i flip = _mm_set1_epi32(static_cast<int>(colours[0] ^ colours[1]));
  const __m128i left = _mm_setr_epi32(0x80, 0x40, 0x20, 0x10);
  const __m128i right = _mm_setr_epi32(0x08, 0x04, 0x02, 0x01);
  for (; x < whole; x += 8) {
    const __m128i bits = _mm_set1_epi32(in[x >> 3]);
    const __m128i setLeft = _mm_cmpeq_epi32(_mm_and_si128(bits, left), left);
    const __m128i setRight = _mm_cmpeq_epi32(_mm_and_si128(bits, right), right);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_xor_si128(first, _mm_and_si128(setLeft, flip)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_xor_si128(first, _mm_and_si128(setRight, flip)));
  }
#else
  for (; x < whole; x += 8) {
    const uint32_t bits = in[x >> 3];
    for (int b = 0; b < 8; ++b) out[x + b] = colours[(bits >> (7 - b)) & 1];
  }
#endif
  for (; x < width; ++x) out[x] = colours[(in[x >> 3] >> (7 - (x & 7))) & 1];
}

}  // namespace

void RFBDecoderTight::paletteFilter(const Job& job, const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows,
                                    int64_t width) {
  if (job.paletteCount == 2) {
    const int64_t rowBytes = (width + 7) / 8;
    const uint32_t colours[2] = {job.palette[0], job.palette[1]};
    if (outStride != width) prefetchFirst(out, outStride, rows, width);
    for (int64_t y = 0; y < rows; ++y) {
      if (outStride != width) prefetchAhead(out, outStride, y, rows, width);
      lookUpBits(colours, in + y * rowBytes, out + y * outStride, width);
    }
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  if (job.paletteCount <= 16 && zCPUHasSSSE3()) return lookUpSmallSSSE3(job.palette, in, out, outStride, rows, width);
#endif
  const uint32_t* palette = job.palette;
#if defined(__x86_64__) || defined(__i386__)
  if (job.paletteCount <= 64 && zCPUHasAVX512BW()) {
    return eachRow(in, 1, out, outStride, rows, width, [palette](const uint8_t* from, uint32_t* to, int64_t n) {
      lookUpMediumAVX512VL(palette, from, to, n);
    });
  }
#endif
  eachRow(in, 1, out, outStride, rows, width,
          [palette](const uint8_t* from, uint32_t* to, int64_t n) { lookUp(palette, from, to, n); });
}

namespace {

template <bool kBGRA>
void gradient24(uint32_t* previous, const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows, int64_t width) {
  constexpr int kShifts[3] = {kBGRA ? 16 : 0, 8, kBGRA ? 0 : 16};
  for (int64_t y = 0; y < rows; ++y, out += outStride) {
    int32_t left[3] = {0, 0, 0};
    int32_t aboveLeft[3] = {0, 0, 0};
    for (int64_t x = 0; x < width; ++x, in += 3) {
      const uint32_t up = previous[x];
      uint32_t value[3];
      for (int c = 0; c < 3; ++c) {
        const auto above = static_cast<int32_t>(up >> kShifts[c] & 0xFF);
        value[c] = (predicted(left[c], above, aboveLeft[c], 255) + in[c]) & 0xFF;
        left[c] = static_cast<int32_t>(value[c]);
        aboveLeft[c] = above;
      }
      out[x] = previous[x] = packed(value[0], value[1], value[2], kBGRA);
    }
  }
}

}  // namespace

void RFBDecoderTight::gradientFilter24(uint32_t* previous, const uint8_t* in, uint32_t* out, int64_t outStride,
                                       int64_t rows, int64_t width, bool bgra) {
  bgra ? gradient24<true>(previous, in, out, outStride, rows, width)
       : gradient24<false>(previous, in, out, outStride, rows, width);
}

namespace {

// The 16-bit gradients: components of `bits` (red, green, blue) from the
// received value at `shifts`, the decoded colour each component shifted up
// to 8 bits with the low bits zero.
void gradient16(uint32_t* previous, const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows, int64_t width,
                const int (&shifts)[3], const int (&bits)[3], bool bgra) {
  const int wordShifts[3] = {bgra ? 16 : 0, 8, bgra ? 0 : 16};
  int32_t maxima[3];
  for (int c = 0; c < 3; ++c) maxima[c] = (1 << bits[c]) - 1;
  for (int64_t y = 0; y < rows; ++y, out += outStride) {
    int32_t left[3] = {0, 0, 0};
    int32_t aboveLeft[3] = {0, 0, 0};
    for (int64_t x = 0; x < width; ++x, in += 2) {
      const uint32_t received = in[0] | in[1] << 8;
      const uint32_t up = previous[x];
      uint32_t value[3];
      for (int c = 0; c < 3; ++c) {
        const auto above = static_cast<int32_t>((up >> wordShifts[c] & 0xFF) >> (8 - bits[c]));
        const uint32_t component = received >> shifts[c] & static_cast<uint32_t>(maxima[c]);
        value[c] = (predicted(left[c], above, aboveLeft[c], maxima[c]) + component) &
                   static_cast<uint32_t>(maxima[c]);
        left[c] = static_cast<int32_t>(value[c]);
        aboveLeft[c] = above;
      }
      out[x] = previous[x] =
          packed(value[0] << (8 - bits[0]), value[1] << (8 - bits[1]), value[2] << (8 - bits[2]), bgra);
    }
  }
}

}  // namespace

void RFBDecoderTight::gradientFilter565(uint32_t* previous, const uint8_t* in, uint32_t* out, int64_t outStride,
                                        int64_t rows, int64_t width, bool bgra) {
  gradient16(previous, in, out, outStride, rows, width, {11, 5, 0}, {5, 6, 5}, bgra);
}

void RFBDecoderTight::gradientFilter555(uint32_t* previous, const uint8_t* in, uint32_t* out, int64_t outStride,
                                        int64_t rows, int64_t width, bool bgra) {
  gradient16(previous, in, out, outStride, rows, width, {10, 5, 0}, {5, 5, 5}, bgra);
}
