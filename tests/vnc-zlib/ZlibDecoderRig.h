#pragma once
// One decoder over a frame buffer of a chosen format, fed payloads from a
// scripted stream. Each payload is followed by a sentinel byte, so a test
// sees whether the decoder took exactly its rectangle's bytes. The frame
// buffer starts as one known colour, so untouched pixels show.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/RFBDecoder.h"
#include "app/vnc/RFBNetworkSource.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZPixelConversion.h"
#include "tests/fakerfb/FakeRFBZlibEncoders.h"
#include "tests/foundation/StreamTestSupport.h"

namespace zlib_decoder_test {

using fakerfb::Bytes;

inline constexpr uint8_t kSentinel = 0xA5;
inline constexpr uint32_t kStart32 = 0x00123456;
inline constexpr uint16_t kStart16 = 0x1234;

// A BGR233 byte as an RGB565 frame buffer keeps it: each channel in the top
// bits of its field.
inline uint16_t rgb565Of8(uint8_t b) {
  return static_cast<uint16_t>((b & 7) << 13 | ((b >> 3) & 7) << 8 | (b >> 6) << 3);
}

class DecoderRig {
 public:
  DecoderRig(RFBDecoder* decoder, ZBitmapFormat format, uint8_t bitsPerPixel, int64_t width = 100,
             int64_t height = 70)
      : m_decoder(decoder), m_bytes(zBitmapBytesPerPixel(format)), m_width(width), m_height(height) {
    m_frameBuffer = ZSmartPtr<RFBFramebuffer>(new RFBFramebuffer(0));
    m_frameBuffer->setPixelFormat(format);
    m_frameBuffer->resize(width, height);
    m_format.bitsPerPixel = bitsPerPixel;
    for (int64_t y = 0; y < height; ++y)
      for (int64_t x = 0; x < width; ++x) setStored(x, y, m_bytes == 4 ? kStart32 : kStart16);
  }

  int32_t decode(const Bytes& payload, const ZIntRect& rect) {
    std::string bytes(payload.begin(), payload.end());
    bytes.push_back(static_cast<char>(kSentinel));
    ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create({{0, bytes}, {-103, ""}});
    stream->setTimeout(1);
    m_source = ZSmartPtr<RFBNetworkSource>(new RFBNetworkSource(stream.get()));
    m_decoder->attach(m_source.get(), m_frameBuffer.get());
    return m_decoder->decode(rect, m_format);
  }
  bool sentinelIsNext() {
    uint8_t next = 0;
    return m_source->readExactly(&next, 1) == 0 && next == kSentinel;
  }

  // The pixel as the bitmap holds it (16 bits or a whole word).
  uint32_t stored(int64_t x, int64_t y) const {
    uint32_t value = 0;
    std::memcpy(&value, m_frameBuffer->bitmap()->rowPointer(y) + x * m_bytes, m_bytes);
    return value;
  }
  // 0xRRGGBB of a 32-bit frame buffer's pixel.
  uint32_t rgb(int64_t x, int64_t y) const { return stored(x, y) & 0xFFFFFF; }
  uint32_t untouched() const { return m_bytes == 4 ? kStart32 : kStart16; }

  // Counts the pixels that differ from `want(x, y)` inside the rectangle,
  // reporting the first few.
  template <class Want>
  int64_t mismatches(const ZIntRect& rect, Want want, uint32_t mask = 0xFFFFFFFF) const {
    int64_t wrong = 0;
    for (int64_t y = rect.y; y < rect.y + rect.height; ++y) {
      for (int64_t x = rect.x; x < rect.x + rect.width; ++x) {
        const uint32_t actual = stored(x, y) & mask;
        const uint32_t expected = want(x, y) & mask;
        if (actual != expected && wrong++ < 4)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << actual << ", want " << expected;
      }
    }
    return wrong;
  }

  RFBDecoder* decoder() const { return m_decoder.get(); }
  RFBNetworkSource* source() const { return m_source.get(); }
  RFBFramebuffer* frameBuffer() const { return m_frameBuffer.get(); }
  int64_t width() const { return m_width; }
  int64_t height() const { return m_height; }

 private:
  void setStored(int64_t x, int64_t y, uint32_t value) {
    std::memcpy(m_frameBuffer->bitmap()->rowPointer(y) + x * m_bytes, &value, m_bytes);
  }

  ZSmartPtr<RFBDecoder> m_decoder;
  const int64_t m_bytes;
  const int64_t m_width;
  const int64_t m_height;
  ZSmartPtr<RFBFramebuffer> m_frameBuffer;
  ZSmartPtr<RFBNetworkSource> m_source;
  RFBPixelFormat m_format;
};

// A different value at every position.
inline uint32_t patternAt(int64_t x, int64_t y, uint32_t seed = 0) {
  return static_cast<uint32_t>((x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ (seed * 0x27D4EB2Fu) ^ 0x3C);
}

inline Bytes wirePixels(const ZIntRect& rect, uint32_t bytesPerPixel, uint32_t seed) {
  Bytes out;
  for (int64_t y = rect.y; y < rect.y + rect.height; ++y)
    for (int64_t x = rect.x; x < rect.x + rect.width; ++x)
      for (uint32_t i = 0; i < bytesPerPixel; ++i) out.push_back(static_cast<uint8_t>(patternAt(x, y, seed) >> (8 * i)));
  return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline uint32_t wireMask(uint32_t bytesPerPixel) {
  return bytesPerPixel == 4 ? 0xFFFFFFFFu : (1u << (8 * bytesPerPixel)) - 1;
}

}  // namespace zlib_decoder_test
