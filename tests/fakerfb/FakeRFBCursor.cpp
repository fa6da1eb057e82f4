#include "tests/fakerfb/FakeRFBCursor.h"

#include <cstring>

namespace fakerfb {

namespace {

constexpr int32_t kRichCursor = -239;
constexpr int32_t kAppleCursor = 1104;

}  // namespace

Bytes richCursorRect(uint16_t hotSpotX, uint16_t hotSpotY, uint16_t width, uint16_t height, uint32_t pixelBytes,
                     const std::vector<uint32_t>& pixels, const std::vector<bool>& visible) {
  Writer out;
  out.bytes = rectHead(hotSpotX, hotSpotY, width, height, kRichCursor);
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    for (uint32_t b = 0; b < pixelBytes; ++b) out.u8(pixels[i] >> (8 * b));
  }
  const size_t rowBytes = (width + 7) / 8;
  for (size_t y = 0; y < height; ++y) {
    std::vector<uint8_t> row(rowBytes, 0);
    for (size_t x = 0; x < width; ++x) {
      if (visible[y * width + x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    out.bytes.insert(out.bytes.end(), row.begin(), row.end());
  }
  return out.bytes;
}

Bytes appleCursorId(uint32_t id) {
  Writer out;
  out.bytes = rectHead(0, 0, 0, 0, kAppleCursor);
  out.u32(id);
  return out.bytes;
}

Bytes appleCursorRect(uint32_t id, uint16_t hotSpotX, uint16_t hotSpotY, const CursorPicture& picture, bool finish,
                      uint8_t junk) {
  const size_t n = picture.pixels.size();
  Bytes plain(n * 4);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t word = (picture.pixels[i] & 0x00FFFFFFu) | uint32_t{junk} << 24;
    std::memcpy(&plain[i * 4], &word, 4);
  }
  plain.insert(plain.end(), picture.alpha.begin(), picture.alpha.end());
  return appleCursorRaw(hotSpotX, hotSpotY, picture.width, picture.height, id, zlibStream(plain, finish));
}

Bytes appleCursorRaw(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint32_t id, const Bytes& block) {
  Writer out;
  out.bytes = rectHead(x, y, width, height, kAppleCursor);
  out.u32(id).u32(block.size());
  out.bytes.insert(out.bytes.end(), block.begin(), block.end());
  return out.bytes;
}

}  // namespace fakerfb
