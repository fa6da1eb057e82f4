#pragma once
// A frame buffer and an MVS codec drawing into it, and the
// helpers the codec tests share: payloads written field by field and blocks
// compared with the reference decoder's rendering of their levels.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/CYDecoderMVS.h"
#include "graphics2d/ZBitmap.h"
#include "tests/fakerfb/FakeMVSEncoder.h"
#include "tests/mvs/MVSReference.h"

namespace mvs_test {

using Payload = std::vector<uint8_t>;

// The colours of the top-left width × height of a 32-bit frame buffer, as
// the reference decoder holds them.
inline std::vector<uint32_t> frameColours(RFBFramebuffer* frameBuffer, int64_t width, int64_t height) {
  ZBitmap* bitmap = frameBuffer->bitmap();
  std::vector<uint32_t> out;
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      uint32_t word = 0;
      std::memcpy(&word, bitmap->rowPointer(y) + x * 4, 4);
      out.push_back(word & 0xFFFFFF);
    }
  }
  return out;
}

class Target {
 public:
  Target(int64_t width, int64_t height, ZBitmapFormat format = kZBitmapFormatBGRA32)
      : width(width), height(height) {
    frameBuffer = ZSmartPtr<RFBFramebuffer>(new RFBFramebuffer(0));
    frameBuffer->setPixelFormat(format);
    frameBuffer->resize(width, height);
    codec = ZSmartPtr<CYDecoderMVS>(new CYDecoderMVS());
    // A known picture to start from.
    const uint32_t start = 0xFF5A3C1E;
    frameBuffer->fillRectDirect(&start, {0, 0, width, height});
  }

  int32_t decode(const ZIntRect& rect, const Payload& payload) {
    return codec->decode(rect, payload.data(), payload.size(), frameBuffer.get());
  }
  int32_t decode(int64_t x, int64_t y, int64_t w, int64_t h, const Payload& payload) {
    return decode(ZIntRect{x, y, w, h}, payload);
  }

  // The 32-bit word (or 16-bit value) at (x, y).
  uint32_t at(int64_t x, int64_t y) const {
    ZBitmap* bitmap = frameBuffer->bitmap();
    uint32_t value = 0;
    std::memcpy(&value, bitmap->rowPointer(y) + x * bitmap->bytesPerPixel(), static_cast<size_t>(bitmap->bytesPerPixel()));
    return value;
  }
  std::vector<uint32_t> pixels() const {
    std::vector<uint32_t> out;
    for (int64_t y = 0; y < height; ++y)
      for (int64_t x = 0; x < width; ++x) out.push_back(at(x, y));
    return out;
  }
  // The 8×8 block at (x, y), clipped to w×h, compared with `words`.
  void expectBlock(int64_t x, int64_t y, const std::vector<uint32_t>& words, int64_t w = 8, int64_t h = 8) const {
    int wrong = 0;
    for (int64_t j = 0; j < h; ++j) {
      for (int64_t i = 0; i < w; ++i) {
        const uint32_t want = words[static_cast<size_t>(j * 8 + i)];
        if (at(x + i, y + j) != want && wrong++ < 4)
          ADD_FAILURE() << "pixel (" << x + i << ", " << y + j << ") is " << std::hex << at(x + i, y + j) << ", want "
                        << want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  int64_t width;
  int64_t height;
  ZSmartPtr<RFBFramebuffer> frameBuffer;
  ZSmartPtr<CYDecoderMVS> codec;
};

// A block of levels in natural order.
struct Levels {
  int16_t y[64] = {};
  int16_t cb[64] = {};
  int16_t cr[64] = {};
  std::vector<uint32_t> pixels() const { return MVSReference::blockPixels(y, cb, cr); }
};

inline std::vector<uint32_t> solid(uint32_t word) { return std::vector<uint32_t>(64, word); }

// A base payload from its two streams.
inline Payload basePayload(uint8_t t0, uint8_t t1, FakeMVSBitWriter commands, FakeMVSBitWriter data) {
  const Payload c = commands.finish();
  const Payload d = data.finish();
  const auto offset = static_cast<uint32_t>(6 + c.size());
  Payload out = {0, t0, t1, static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8),
                 static_cast<uint8_t>(offset)};
  out.insert(out.end(), c.begin(), c.end());
  out.insert(out.end(), d.begin(), d.end());
  return out;
}

// A refinement payload; the three closing bytes are added.
inline Payload refinementPayload(uint8_t crCount, uint8_t cbCount, FakeMVSBitWriter stream) {
  stream.bits(0, 24);
  const Payload s = stream.finish();
  Payload out = {1, crCount, cbCount};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

// A command stream: the ignored first bit, then commands of one block each.
inline FakeMVSBitWriter commandsOf(std::initializer_list<uint32_t> types) {
  FakeMVSBitWriter w;
  w.bit(0);
  for (uint32_t type : types) {
    w.bits(type, 3);
    w.bit(0);
  }
  return w;
}

// The start of a coded DCT block: repeat clear, f, chroma differences and dY.
inline void dctStart(FakeMVSBitWriter& data, uint32_t f, int32_t dCb, int32_t dCr, int32_t dY) {
  data.bit(0);
  data.bits(f, 2);
  if (!(f & 2)) {
    data.level(dCb);
    data.level(dCr);
  }
  data.level(dY);
}
inline void dctEnd(FakeMVSBitWriter& data) { data.bits(2, 4); }

// Peak signal-to-noise ratio of BGRA words against 0xRRGGBB source pixels.
inline double psnr(const std::vector<uint32_t>& decoded, const std::vector<uint32_t>& source) {
  double sum = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    const int dr = static_cast<int>((decoded[i] >> 16) & 255) - static_cast<int>((source[i] >> 16) & 255);
    const int dg = static_cast<int>((decoded[i] >> 8) & 255) - static_cast<int>((source[i] >> 8) & 255);
    const int db = static_cast<int>(decoded[i] & 255) - static_cast<int>(source[i] & 255);
    sum += dr * dr + dg * dg + db * db;
  }
  const double mse = sum / (3.0 * static_cast<double>(source.size()));
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

constexpr uint32_t kGrey = 0x00818181;

}  // namespace mvs_test
