#pragma once
// Rectangle payloads of the zlib family as a server writes them: a deflate
// stream that runs across rectangles (each piece ending in a sync flush),
// Zlib and the Mac kinds (1-bit, 4-bit grey, big-endian 15-bit colour,
// region lists), ZlibHex tiles and ZRLE tiles. Pixels go in as the wire
// carries them (little-endian, the session's size).

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/fakerfb/FakeRFBServer.h"

namespace fakerfb {

// One deflate stream kept across calls.
class DeflateStream {
 public:
  explicit DeflateStream(int level = 6);
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  // The plain bytes compressed, ending in a sync flush.
  Bytes push(const Bytes& plain);

 private:
  struct State;
  State* m_state;
};

// BE32 length and the bytes: the payload of Zlib and kinds 1000 to 1002.
Bytes lengthPrefixed(const Bytes& compressed);

// Rows of 1-bit pixels (non-zero is white), each row padded to a byte, the
// leftmost pixel in the top bit.
Bytes monoRows(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height);
// Rows of 4-bit grey levels (0 to 15), the left pixel in the high nibble.
Bytes grey4Rows(const std::vector<uint8_t>& levels, uint32_t width, uint32_t height);
// 15-bit colours (red in bits 10-14, green 5-9, blue 0-4), big-endian.
Bytes bigEndian555(const std::vector<uint16_t>& colours);

// One record of a region list (0xFFFF0008). The mask is one bit string,
// bit (row × width + column), least significant bit first, written as
// (width × height + 7) & ~7 bytes.
struct RegionRecord {
  RegionRecord(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint32_t type,
               std::vector<uint32_t> pixels = {}, std::vector<bool> mask = {})
      : x(x), y(y), width(width), height(height), type(type), pixels(std::move(pixels)), mask(std::move(mask)) {}
  uint16_t x, y, width, height;
  uint32_t type;
  std::vector<uint32_t> pixels;  // type 0: every pixel; 2: one per set bit
  std::vector<bool> mask;        // types 2 and 3
  uint32_t colour0 = 0, colour1 = 0;
};
struct RegionList {
  // The rectangle header's fields: x the record count, y and width the
  // inflated size (y + width × 65536).
  uint16_t x = 0, y = 0, width = 0;
  // BE32 length and one complete zlib stream.
  Bytes payload;
};
RegionList regionList(const std::vector<RegionRecord>& records, uint32_t bytesPerPixel);

// ZlibHex tiles, written with the two streams of one rectangle sequence.
class ZlibHexWriter {
 public:
  // Raw pixels, plain (subencoding 1) or compressed (32).
  Bytes rawTile(const std::vector<uint32_t>& pixels, uint32_t bytesPerPixel);
  Bytes compressedRawTile(const std::vector<uint32_t>& pixels, uint32_t bytesPerPixel);
  // A Hextile body: background, optional foreground, subrectangles
  // (coloured when any has a colour), plain or compressed (bit 64).
  struct Subrect {
    uint8_t x, y, width, height;
    bool coloured = false;
    uint32_t colour = 0;
  };
  Bytes hextileTile(bool compressed, const uint32_t* background, const uint32_t* foreground,
                    const std::vector<Subrect>& subrects, uint32_t bytesPerPixel);

 private:
  DeflateStream m_raw;
  DeflateStream m_hextile;
};

// ZRLE tiles, concatenated and then compressed as one rectangle.
namespace zrle {
// CPIXEL bytes of a pixel: 3 low bytes at 4 bytes per pixel.
Bytes cpixel(uint32_t pixel, uint32_t bytesPerPixel);
Bytes raw(const std::vector<uint32_t>& pixels, uint32_t bytesPerPixel);
Bytes solid(uint32_t pixel, uint32_t bytesPerPixel);
// Palette indices packed at the width the palette's size calls for.
Bytes packed(const std::vector<uint32_t>& palette, const std::vector<uint8_t>& indices, uint32_t width,
             uint32_t bytesPerPixel);
// Runs as (pixel, length) pairs.
Bytes plainRuns(const std::vector<std::pair<uint32_t, uint32_t>>& runs, uint32_t bytesPerPixel);
// Runs of palette indices; a length of 1 is written as the single-pixel form.
Bytes paletteRuns(const std::vector<uint32_t>& palette, const std::vector<std::pair<uint8_t, uint32_t>>& runs,
                  uint32_t bytesPerPixel);
// The run length's bytes: 255 while more than 255 is left, then the rest.
Bytes runLength(uint32_t length);
}  // namespace zrle

}  // namespace fakerfb
