#pragma once
// The base of the rectangle decoders. The engine keeps one decoder per
// encoding for the client's life, attaches it once to the input source and
// the frame buffer, and hands it every rectangle of that encoding.
// A decoder reads the rectangle's payload and draws it; it never marks
// anything dirty (the engine does, after success).
//
// Rectangles and counts come from the server. Before any byte is read a
// rectangle must lie inside the frame buffer, and a payload must stay under
// kMaxPayloadBytes, so that no count can wrap or make a buffer grow without
// bound; both are refused with -1.

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/RFBDecodeResults.h"
#include "app/vnc/RFBNetworkSource.h"
#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

// The 16 bytes of SetPixelFormat, as sent.
struct RFBPixelFormat {
  uint8_t bitsPerPixel = 32;
  uint8_t depth = 24;
  uint8_t bigEndian = 0;
  uint8_t trueColour = 1;
  uint8_t redMax[2] = {0, 255};
  uint8_t greenMax[2] = {0, 255};
  uint8_t blueMax[2] = {0, 255};
  uint8_t redShift = 16;
  uint8_t greenShift = 8;
  uint8_t blueShift = 0;
  uint8_t padding[3] = {};
};
static_assert(sizeof(RFBPixelFormat) == 16);

class RFBDecoder : public ZObject, public RFBDecodeResults {
 public:
  static constexpr char kClassName[] = "RFBDecoder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoder, ZObject>(this, name); }

  // More than a full 8K screen of 32-bit pixels; no rectangle payload of the
  // plain encodings is larger.
  static constexpr uint64_t kMaxPayloadBytes = uint64_t{1} << 28;

  RFBDecoder() = default;

  virtual int32_t decode8(const ZIntRect& rect, const RFBPixelFormat& format) { return kUnsupported; }
  virtual int32_t decode16(const ZIntRect& rect, const RFBPixelFormat& format) { return kUnsupported; }
  virtual int32_t decode32(const ZIntRect& rect, const RFBPixelFormat& format) { return kUnsupported; }
  // Keeps the source and the frame buffer, replacing what an earlier attach
  // kept. 0.
  virtual int32_t attach(RFBNetworkSource* source, RFBFramebuffer* frameBuffer);
  // By bits per pixel to decode8, decode16 or decode32; -1000 for any other
  // size, -1 for a rectangle outside the frame buffer, neither reading.
  virtual int32_t decode(const ZIntRect& rect, const RFBPixelFormat& format);
  // Waits until every rectangle handed to decode is in the frame buffer:
  // 0, or the code of one that failed after decode returned. The engine
  // calls it before anything else reads or changes the frame buffer.
  virtual int32_t finish() { return 0; }

  // True when the rectangle has no negative field and ends inside the frame
  // buffer's bitmap (64-bit sums: 16-bit fields cannot wrap them).
  static bool isInside(RFBFramebuffer* frameBuffer, const ZIntRect& rect);
  // True when each of `count` packed Hextile subrectangles, `stride` bytes
  // apart with xy and wh as their last two bytes, ends inside a tile of
  // `width` × `height` (1 to 16 each): the wire may not reach past its tile.
  // Inline: it runs for every tile, beside the loop that reads it.
  static bool tileSubrectsInside(const uint8_t* subrects, uint32_t count, uint32_t stride, int64_t width,
                                 int64_t height) {
    // xy and wh spread over two bytes each (x or w - 1 high, y or h - 1
    // low) and added: each byte holds one side's last column or row, at
    // most 30, and with the bias it reaches 16 exactly when that side
    // passes the tile. One OR a subrectangle, one test for all.
    uint32_t i = 0;
    if (!wordsInsideTile(subrects + stride - 2, count, stride, width, height, &i)) return false;
    const auto bias = static_cast<uint32_t>((16 - width) << 8 | (16 - height));
    const auto spread = [](uint32_t v) { return (v & 0xF0) << 4 | (v & 0x0F); };
    uint32_t passed = 0;
    for (const uint8_t* place = subrects + stride - 2 + size_t{i} * stride; i < count; ++i, place += stride)
      passed |= spread(place[0]) + spread(place[1]) + bias;
    return (passed & 0xF0F0) == 0;
  }
  // The same test over the list's first subrectangles, a 64-bit word at a
  // time where a word covers whole ones: four of an uncoloured list (plain
  // xy wh pairs), or two of a 16- or 32-bit coloured list (a word ending with
  // the second's xy wh, the first's at byte 6 - stride, the pixel bytes
  // masked off). Each pair's nibbles are added in its even byte, biased as
  // above; the odd bytes' sums are masked off. Sets `done` to how many it
  // tested; nothing past the list is read.
  static bool wordsInsideTile(const uint8_t* place, uint32_t count, uint32_t stride, int64_t width, int64_t height,
                              uint32_t* done) {
    if (std::endian::native != std::endian::little || (stride != 2 && stride != 4 && stride != 6)) return true;
    const bool pairs = stride == 2;
    const uint32_t perWord = pairs ? 4 : 2;
    const uint64_t even = pairs ? 0x0001000100010001ull : (1ull << 8 * (6 - stride) | 1ull << 48);
    const uint64_t keep = 0xFFFF * even;
    const uint8_t* from = pairs ? place : place + stride - 6;
    const uint64_t biasX = static_cast<uint64_t>(16 - width) * even;
    const uint64_t biasY = static_cast<uint64_t>(16 - height) * even;
    constexpr uint64_t kNibbles = 0x0F0F0F0F0F0F0F0Full;
    uint64_t passed = 0;
    uint32_t i = 0;
    for (; i + perWord <= count; i += perWord, from += size_t{perWord} * stride) {
      uint64_t word;
      std::memcpy(&word, from, 8);
      word &= keep;
      const uint64_t low = word & kNibbles, high = (word >> 4) & kNibbles;
      passed |= (low + (low >> 8) + biasY) | (high + (high >> 8) + biasX);
    }
    *done = i;
    return (passed & (0xF0 * even)) == 0;
  }

  // Pixels each of the decoder's paths has drawn, for tests that must show
  // which path painted a picture. Path 0 is the plain pixel path (Raw rows,
  // Hextile raw tiles, the RRE background); path 1 the solid fills (Hextile
  // tile backgrounds, RRE subrectangles, clipped or not); the decoders with
  // more paths name theirs. Any thread.
  static constexpr int kPathCount = 6;
  uint64_t paintedPixels(int path) const { return path >= 0 && path < kPathCount ? m_painted[path].load() : 0; }

 protected:
  ~RFBDecoder() override;
  // Reads `count` items of `itemBytes` each into the input buffer in one read:
  // -1 when the block would pass kMaxPayloadBytes, else the read's code.
  int32_t readBlock(uint64_t count, uint64_t itemBytes);
  // Packed rows of `bytesPerPixel`-byte pixels (1, 2 or 4) drawn at the
  // rectangle, and one such pixel filled into it.
  void putPixels(uint32_t bytesPerPixel, const void* pixels, const ZIntRect& rect) {
    m_frameBuffer->putPixels(bytesPerPixel, pixels, rect);
  }
  void fillPixel(uint32_t bytesPerPixel, const void* pixel, const ZIntRect& rect);
  void countPainted(int path, const ZIntRect& rect) {
    m_painted[path].fetch_add(static_cast<uint64_t>(rect.width) * static_cast<uint64_t>(rect.height),
                              std::memory_order_relaxed);
  }

  ZSmartPtr<RFBNetworkSource> m_source;
  ZSmartPtr<RFBFramebuffer> m_frameBuffer;
  std::atomic<uint64_t> m_painted[kPathCount] = {};
};

// The bytes of one pixel at 8, 16 or 32 bits (16 and 32 by name; every other
// size is one byte, as Hextile reads it).
constexpr uint32_t rfbBytesPerPixel(uint8_t bitsPerPixel) {
  return bitsPerPixel == 32 ? 4 : bitsPerPixel == 16 ? 2 : 1;
}
