#pragma once
// The result codes of the rectangle decoders and the codecs beneath them,
// one set of names for them all. The values are those the engine and its
// callers have always seen: the engine passes a decoder's code on as the
// update's.

#include <cstdint>

struct RFBDecodeResults {
  // What the wire may not say, refused before it is drawn: a rectangle
  // outside the frame buffer (or no frame buffer to draw it in), a
  // subrectangle past its tile or rectangle, a count or size past what is
  // allowed, a payload cut short of what it states.
  static constexpr int32_t kMalformed = -1;
  // A pixel size the decoder has no form for.
  static constexpr int32_t kUnsupported = -1000;
  // Coded data that does not decode: Tight's controls, filters, palettes,
  // lengths and row counts, JPEG images, and MVS payloads.
  static constexpr int32_t kBadData = -1001;
  // A zlib stream that failed, now or before.
  static constexpr int32_t kZLibFailed = -130;
};
