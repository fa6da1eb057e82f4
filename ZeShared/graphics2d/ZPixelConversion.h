#pragma once
// The channel rules every converting operation shares (canvas runs, blits,
// image export), as plain inline functions so the pixel loops that use them
// inline and vectorise. Words are little-endian 32-bit values: an RGBA word has
// red in bits 0-7 and alpha in bits 24-31, a BGRA word blue in bits 0-7.
//
// Narrowing keeps the top bits (no rounding, no dithering) and drops alpha.
// RGB565 widens by replicating the top bits into the low ones, RGB555 by
// shifting alone (31 widens to 248). A widened pixel is opaque.

#include <cstdint>
#include <cstring>

// Pixel format codes of a bitmap. Any other code is unknown: it has no name,
// no image, and the canvas writes nothing into it.
using ZBitmapFormat = int32_t;
inline constexpr ZBitmapFormat kZBitmapFormatRGBA32 = 0;
inline constexpr ZBitmapFormat kZBitmapFormatRGB555 = 1;
inline constexpr ZBitmapFormat kZBitmapFormatBGRA32 = 2;
inline constexpr ZBitmapFormat kZBitmapFormatRGB565 = 3;

// Codes 1 and 3 (and only they) have 2 bytes a pixel; every other code 4.
constexpr int64_t zBitmapBytesPerPixel(ZBitmapFormat format) { return (format & ~2) == 1 ? 2 : 4; }

inline constexpr uint32_t kZOpaqueAlpha = 0xFF000000u;

// Converting between the two 32-bit orders swaps bytes 0 and 2.
constexpr uint32_t zSwapRedBlue(uint32_t word) {
  return (word & 0xFF00FF00u) | (word >> 16 & 0xFFu) | (word & 0xFFu) << 16;
}

// --- Widening. Both results are RGBA words; swap for BGRA.
constexpr uint32_t zWidenRGB565(uint16_t v) {
  const uint32_t red = (v >> 8 & 0xF8u) | v >> 13;
  const uint32_t green = (v >> 3 & 0xFCu) | (v >> 9 & 3u);
  const uint32_t blue = (v << 3 & 0xF8u) | (v >> 2 & 7u);
  return red | green << 8 | blue << 16 | kZOpaqueAlpha;
}
constexpr uint32_t zWidenRGB555(uint16_t v) {
  const uint32_t red = v >> 7 & 0xF8u;
  const uint32_t green = v >> 2 & 0xF8u;
  const uint32_t blue = v << 3 & 0xF8u;
  return red | green << 8 | blue << 16 | kZOpaqueAlpha;
}

// --- Narrowing from either 32-bit order.
constexpr uint16_t zNarrowRGBAToRGB565(uint32_t rgba) {
  return static_cast<uint16_t>((rgba << 8 & 0xF800u) | (rgba >> 5 & 0x07E0u) | (rgba >> 19 & 0x001Fu));
}
constexpr uint16_t zNarrowRGBAToRGB555(uint32_t rgba) {
  return static_cast<uint16_t>((rgba << 7 & 0x7C00u) | (rgba >> 6 & 0x03E0u) | (rgba >> 19 & 0x001Fu));
}
constexpr uint16_t zNarrowBGRAToRGB565(uint32_t bgra) { return zNarrowRGBAToRGB565(zSwapRedBlue(bgra)); }
constexpr uint16_t zNarrowBGRAToRGB555(uint32_t bgra) { return zNarrowRGBAToRGB555(zSwapRedBlue(bgra)); }

// --- The 8-bit rule (BGR233: red bits 0-2, green 3-5, blue 6-7): each channel
// lands in the top bits of its field, the low bits zero.
constexpr uint32_t zColor8ToRGBA(uint8_t c) {
  const uint32_t red = c & 7u, green = c >> 3 & 7u, blue = c >> 6 & 3u;
  return red << 5 | green << 13 | blue << 22 | kZOpaqueAlpha;
}
constexpr uint16_t zColor8ToRGB555(uint8_t c) {
  const uint32_t red = c & 7u, green = c >> 3 & 7u, blue = c >> 6 & 3u;
  return static_cast<uint16_t>(red << 12 | green << 7 | blue << 3);
}
constexpr uint16_t zColor8ToRGB565(uint8_t c) {
  const uint32_t red = c & 7u, green = c >> 3 & 7u, blue = c >> 6 & 3u;
  return static_cast<uint16_t>(red << 13 | green << 8 | blue << 3);
}

// --- A 4-bit grey level n is n × 16 in every channel.
constexpr uint32_t zGrey4ToRGBA(uint32_t n) { return (n & 15u) * 0x101010u | kZOpaqueAlpha; }
constexpr uint16_t zGrey4ToRGB555(uint32_t n) {
  const uint32_t v = (n & 15u) << 1;
  return static_cast<uint16_t>(v << 10 | v << 5 | v);
}
constexpr uint16_t zGrey4ToRGB565(uint32_t n) {
  const uint32_t v = (n & 15u) << 1;
  return static_cast<uint16_t>(v << 11 | v << 6 | v);
}

// --- Loads and stores of words at any address: protocol buffers and strides
// carry no alignment promise. They compile to plain moves.
inline uint16_t zLoad16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline uint32_t zLoad32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void zStore16(void* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void zStore32(void* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
