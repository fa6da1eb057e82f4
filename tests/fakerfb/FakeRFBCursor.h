#pragma once
// Cursor rectangles as a server writes them: the rich cursor (-239) with its
// bit mask, and the Apple cursor (1104): a predefined id, a new cursor with
// its pixels and alpha deflated, or a request for a cursor sent before.

#include <cstdint>
#include <vector>

#include "tests/fakerfb/FakeRFBMessages.h"

namespace fakerfb {

// A cursor as the server holds it: 32-bit pixels in the client's byte order,
// whose fourth byte is not sent, and one alpha byte per pixel.
struct CursorPicture {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> alpha;
};

// The rectangle with the hot spot as its position: wire pixels of
// `pixelBytes` each (little-endian values), then the mask built from
// `visible`, rows padded to whole bytes, the leftmost pixel in the top bit.
Bytes richCursorRect(uint16_t hotSpotX, uint16_t hotSpotY, uint16_t width, uint16_t height, uint32_t pixelBytes,
                     const std::vector<uint32_t>& pixels, const std::vector<bool>& visible);

// An all-zero rectangle with the id and nothing else: a predefined cursor
// (ids below 1000) or a cursor sent before.
Bytes appleCursorId(uint32_t id);
// A new cursor: the rectangle at the hot spot with the cursor's size, the id,
// the compressed length, then the pixels with their fourth bytes set to
// `junk` followed by the alpha bytes, deflated with a sync flush (or
// finished).
Bytes appleCursorRect(uint32_t id, uint16_t hotSpotX, uint16_t hotSpotY, const CursorPicture& picture,
                      bool finish = false, uint8_t junk = 0x5A);
// The rectangle, the id and an arbitrary compressed block with its length.
Bytes appleCursorRaw(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint32_t id, const Bytes& block);

}  // namespace fakerfb
