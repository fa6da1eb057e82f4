// The pixel stage of the MVS codec: dequantisation, the 16-bit fixed-point
// inverse DCT, YCbCr to RGB and the writers of each frame-buffer format.
//
// The arithmetic is exact 16-bit integer work (saturating where marked,
// modulo 2^16 elsewhere), so the vector form and the scalar form give the
// same bytes. Products are the doubling high-half multiply with Q15
// constants: M(a, c) = floor(a·c / 32768).

#include <cstring>

#include "app/vnc/CYDecoderMVS.h"
#include "app/vnc/CYDecoderMVSTransform.h"
#include "foundation/ZCPUFeatures.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// floor((t + 32) / 64) of t = value + 32, clamped to a byte.
uint32_t channelByte(int16_t value) {
  const int32_t t = wrap(int32_t{value} + 32);
  const int32_t byte = (t + 32) >> 6;
  return static_cast<uint32_t>(byte < 0 ? 0 : byte > 255 ? 255 : byte);
}

struct RGB {
  uint32_t r, g, b;
};

RGB pixelAt(const CYDecoderMVS::Plane* samples, int i) {
  const int16_t y = wrap(int32_t{samples[0].v[i]} + kSampleBias);
  const int16_t cb = samples[1].v[i];
  const int16_t cr = samples[2].v[i];
  const int16_t blue = wrap(int32_t{y} + cb + cb + mul(cb, kCbToBlue));
  const int16_t green = wrap(int32_t{y} + mul(cb, kCbToGreen) + sat(int32_t{mul(cr, kCrToGreen)} - cr));
  const int16_t red = wrap(int32_t{y} + cr + mul(cr, kCrToRed));
  return {channelByte(red), channelByte(green), channelByte(blue)};
}

template <class Store>
void scalarPixels(const CYDecoderMVS::Plane* samples, Store&& store) {
  for (int i = 0; i < 64; ++i) store(i, pixelAt(samples, i));
}

void storeLE16(uint8_t* to, uint32_t v) {
  to[0] = static_cast<uint8_t>(v);
  to[1] = static_cast<uint8_t>(v >> 8);
}

#if defined(__SSE2__)

struct VectorOps {
  using V = __m128i;
  static V adds(V a, V b) { return _mm_adds_epi16(a, b); }
  static V subs(V a, V b) { return _mm_subs_epi16(a, b); }
  static V add(V a, V b) { return _mm_add_epi16(a, b); }
  static V sub(V a, V b) { return _mm_sub_epi16(a, b); }
  // 2·high half plus the top bit of the low half: floor(a·c / 32768). No
  // constant is -32768, so the one case that needs saturating never occurs.
  static V mulq(V a, int16_t c) {
    const V k = _mm_set1_epi16(c);
    return _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(a, k), 1), _mm_srli_epi16(_mm_mullo_epi16(a, k), 15));
  }
  static V lo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static V hi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  static V lo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
  static V hi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
  static V lo64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
  static V hi64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
};

// The clamped channel words of one row of 8 pixels, as 16-bit lanes 0..255.
struct RowChannels {
  __m128i r, g, b;
};

__m128i channelLanes(__m128i value) {
  const __m128i t = _mm_add_epi16(value, _mm_set1_epi16(32));
  // floor((t + 32) / 64) = floor((floor(t / 32) + 1) / 2), without overflow.
  const __m128i rounded = _mm_srai_epi16(_mm_add_epi16(_mm_srai_epi16(t, 5), _mm_set1_epi16(1)), 1);
  return _mm_min_epi16(_mm_max_epi16(rounded, _mm_setzero_si128()), _mm_set1_epi16(255));
}

RowChannels rowChannels(const CYDecoderMVS::Plane* samples, int row) {
  const __m128i y = _mm_add_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(samples[0].v + row * 8)),
                                  _mm_set1_epi16(kSampleBias));
  const __m128i cb = _mm_load_si128(reinterpret_cast<const __m128i*>(samples[1].v + row * 8));
  const __m128i cr = _mm_load_si128(reinterpret_cast<const __m128i*>(samples[2].v + row * 8));
  const __m128i blue = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(y, cb), cb), VectorOps::mulq(cb, kCbToBlue));
  const __m128i green = _mm_add_epi16(_mm_add_epi16(y, VectorOps::mulq(cb, kCbToGreen)),
                                      _mm_subs_epi16(VectorOps::mulq(cr, kCrToGreen), cr));
  const __m128i red = _mm_add_epi16(_mm_add_epi16(y, cr), VectorOps::mulq(cr, kCrToRed));
  return {channelLanes(red), channelLanes(green), channelLanes(blue)};
}

// Eight 32-bit pixels with `first` in byte 0, green in byte 1, `third` in
// byte 2 and 0 in byte 3, stored unaligned at `to`.
void storeRow32(uint8_t* to, __m128i first, __m128i green, __m128i third) {
  const __m128i low = _mm_or_si128(first, _mm_slli_epi16(green, 8));
  const __m128i high = third;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(low, high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_unpackhi_epi16(low, high));
}

template <bool redFirst>
void vectorRows32(const CYDecoderMVS::Plane* samples, uint8_t* base, int64_t bytesPerRow) {
  for (int row = 0; row < 8; ++row) {
    const RowChannels c = rowChannels(samples, row);
    if (redFirst)
      storeRow32(base + row * bytesPerRow, c.r, c.g, c.b);
    else
      storeRow32(base + row * bytesPerRow, c.b, c.g, c.r);
  }
}

#endif

}  // namespace

void CYDecoderMVS::inverseDCTScalar(const uint16_t* factors, const int16_t* levels, int16_t* samples) {
  int16_t work[64];
  for (int i = 0; i < 64; ++i) work[i] = wrap(int32_t{levels[i]} * factors[i]);
  int16_t rows[64];
  for (int v = 0; v < 8; ++v) {
    int16_t out[8];
    transform8<ScalarOps, true>(work + v * 8, out);
    // Horizontal position h of row v, kept column-wise for the next pass.
    for (int h = 0; h < 8; ++h) rows[h * 8 + v] = out[h];
  }
  for (int h = 0; h < 8; ++h) {
    int16_t out[8];
    transform8<ScalarOps, false>(rows + h * 8, out);
    for (int j = 0; j < 8; ++j) samples[j * 8 + h] = out[j];
  }
}

void CYDecoderMVS::inverseDCTVector(const uint16_t* factors, const int16_t* levels, int16_t* samples) {
#if defined(__SSE2__)
  __m128i r[8];
  for (int v = 0; v < 8; ++v) {
    const __m128i level = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + v * 8));
    const __m128i factor = _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors + v * 8));
    r[v] = _mm_mullo_epi16(level, factor);
  }
  // Lane v of x[u] is row v's value at u: eight rows transformed at once.
  transpose8<VectorOps>(r);
  __m128i y[8];
  transform8<VectorOps, true>(r, y);
  // Lane h of y[k] is row k's output at h; the columns need lane h, index v.
  transpose8<VectorOps>(y);
  __m128i out[8];
  transform8<VectorOps, false>(y, out);
  for (int j = 0; j < 8; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + j * 8), out[j]);
#else
  inverseDCTScalar(factors, levels, samples);
#endif
}

namespace {

// 8 rows of 32-bit pixels `bytesPerRow` apart: bytes R, G, B, 0 when red
// comes first, else B, G, R, 0.
template <bool redFirst>
void scalarRows32(const CYDecoderMVS::Plane* samples, uint8_t* to, int64_t bytesPerRow) {
  scalarPixels(samples, [&](int i, RGB c) {
    const uint32_t word = redFirst ? c.r | c.g << 8 | c.b << 16 : c.b | c.g << 8 | c.r << 16;
    std::memcpy(to + (i / 8) * bytesPerRow + (i % 8) * 4, &word, 4);
  });
}

template <bool redFirst>
void rows32(const CYDecoderMVS::Plane* samples, uint8_t* to, int64_t bytesPerRow) {
#if defined(__SSE2__)
  if (zCPUHasAVX2())
    mvsRows32AVX2(samples, to, bytesPerRow, redFirst);
  else
    vectorRows32<redFirst>(samples, to, bytesPerRow);
#else
  scalarRows32<redFirst>(samples, to, bytesPerRow);
#endif
}

// 8 rows of 16-bit pixels, each `pack` of the channel bytes.
template <class Pack>
void rows16(const CYDecoderMVS::Plane* samples, uint8_t* to, int64_t bytesPerRow, Pack&& pack) {
  scalarPixels(samples, [&](int i, RGB c) { storeLE16(to + (i / 8) * bytesPerRow + (i % 8) * 2, pack(c)); });
}

uint8_t* pixelAddress(uint8_t* base, uint32_t bytesPerRow, uint16_t x, uint16_t y, int64_t bytesPerPixel) {
  return base + int64_t{y} * bytesPerRow + int64_t{x} * bytesPerPixel;
}

}  // namespace

void CYDecoderMVS::convertBlockRGBXScalar(const Plane* samples, uint32_t* block) {
  scalarRows32<true>(samples, reinterpret_cast<uint8_t*>(block), 32);
}

void CYDecoderMVS::convertBlockBGRXScalar(const Plane* samples, uint32_t* block) {
  scalarRows32<false>(samples, reinterpret_cast<uint8_t*>(block), 32);
}

void CYDecoderMVS::convertBlockRGBX(const Plane* samples, uint32_t* block) {
  rows32<true>(samples, reinterpret_cast<uint8_t*>(block), 32);
}

void CYDecoderMVS::convertBlockBGRX(const Plane* samples, uint32_t* block) {
  rows32<false>(samples, reinterpret_cast<uint8_t*>(block), 32);
}

void CYDecoderMVS::writeBlockRGBX(const Plane* samples, uint8_t* base, uint32_t bytesPerRow, uint16_t x,
                                  uint16_t y) {
  rows32<true>(samples, pixelAddress(base, bytesPerRow, x, y, 4), bytesPerRow);
}

void CYDecoderMVS::writeBlockBGRX(const Plane* samples, uint8_t* base, uint32_t bytesPerRow, uint16_t x,
                                  uint16_t y) {
  rows32<false>(samples, pixelAddress(base, bytesPerRow, x, y, 4), bytesPerRow);
}

void CYDecoderMVS::writeBlockRGB555(const Plane* samples, uint8_t* base, uint32_t bytesPerRow, uint16_t x,
                                    uint16_t y) {
  rows16(samples, pixelAddress(base, bytesPerRow, x, y, 2), bytesPerRow,
         [](RGB c) { return (c.b >> 3) | (c.g >> 3) << 5 | (c.r >> 3) << 10; });
}

void CYDecoderMVS::writeBlockRGB565(const Plane* samples, uint8_t* base, uint32_t bytesPerRow, uint16_t x,
                                    uint16_t y) {
  rows16(samples, pixelAddress(base, bytesPerRow, x, y, 2), bytesPerRow,
         [](RGB c) { return (c.b >> 3) | (c.g >> 2) << 5 | (c.r >> 3) << 11; });
}

namespace {
uint32_t clampByte(int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
}  // namespace

uint32_t CYDecoderMVS::colourRGBX(uint32_t y, uint32_t cb, uint32_t cr) const {
  const int32_t luma = static_cast<int32_t>(y & 255);
  const uint32_t red = clampByte(luma + m_crToRed[cr & 255]);
  const uint32_t green = clampByte(luma + ((m_cbToGreen[cb & 255] + m_crToGreen[cr & 255]) >> 16));
  const uint32_t blue = clampByte(luma + m_cbToBlue[cb & 255]);
  return red | green << 8 | blue << 16 | kBlack;
}

uint32_t CYDecoderMVS::colourBGRX(uint32_t y, uint32_t cb, uint32_t cr) const {
  return zSwapRedBlue(colourRGBX(y, cb, cr));
}

void CYDecoderMVS::useScalarTransform(bool scalar) { m_transform = scalar ? inverseDCTScalar : inverseDCTVector; }

int32_t CYDecoderMVS::selectPixelPaths() {
  ZBitmap* bitmap = m_frameBuffer ? m_frameBuffer->bitmap() : nullptr;
  // Without pixel memory nothing may be written; the format code alone says
  // nothing then.
  if (!bitmap || !bitmap->data()) return kMalformed;
  m_pixelBase = bitmap->data();
  m_bytesPerRow = static_cast<uint32_t>(bitmap->bytesPerRow());
  switch (m_frameBuffer->pixelFormat()) {
    case kZBitmapFormatRGBA32:
      m_redFirst = true;
      m_converter = convertBlockRGBX;
      m_writer = writeBlockRGBX;
      return 0;
    case kZBitmapFormatRGB555:
      m_redFirst = true;
      m_converter = convertBlockRGBX;
      m_writer = writeBlockRGB555;
      return 0;
    case kZBitmapFormatBGRA32:
      m_redFirst = false;
      m_converter = convertBlockBGRX;
      m_writer = writeBlockBGRX;
      return 0;
    case kZBitmapFormatRGB565:
      m_redFirst = false;
      m_converter = convertBlockBGRX;
      m_writer = writeBlockRGB565;
      return 0;
    default: return kMalformed;
  }
}

void CYDecoderMVS::inverseDCTPair(const uint16_t* factors, const int16_t* first, const int16_t* second,
                                  int16_t* firstSamples, int16_t* secondSamples) {
#if defined(__x86_64__) || defined(__i386__)
  if (zCPUHasAVX2()) {
    mvsInverseDCTPairAVX2(factors, first, second, firstSamples, secondSamples);
    return;
  }
#endif
  inverseDCTVector(factors, first, firstSamples);
  inverseDCTVector(factors, second, secondSamples);
}

void CYDecoderMVS::transformBlock() {
  m_transform(m_lumaFactors, m_levels[0].v, m_samples[0].v);
  if (m_transform == inverseDCTVector) {
    inverseDCTPair(m_chromaFactors, m_levels[1].v, m_levels[2].v, m_samples[1].v, m_samples[2].v);
    return;
  }
  m_transform(m_chromaFactors, m_levels[1].v, m_samples[1].v);
  m_transform(m_chromaFactors, m_levels[2].v, m_samples[2].v);
}

void CYDecoderMVS::writeTransformedBlock(int64_t x, int64_t y, int64_t rw, int64_t rh) {
  if (rw >= 8 && rh >= 8) {
    m_writer(m_samples, m_pixelBase, m_bytesPerRow, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
    return;
  }
  m_converter(m_samples, m_blockBuffer);
  writeBlockBuffer(x, y, rw, rh);
}

void CYDecoderMVS::writeBlockBuffer(int64_t x, int64_t y, int64_t rw, int64_t rh) {
  const ZIntRect rect{x, y, rw < 8 ? rw : 8, rh < 8 ? rh : 8};
  if (m_redFirst)
    m_frameBuffer->drawPixels32WithStride(m_blockBuffer, rect, 8);
  else
    m_frameBuffer->putPixels32WithStride(m_blockBuffer, rect, 8);
}
