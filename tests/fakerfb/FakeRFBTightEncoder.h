#pragma once
// A Tight encoder as a server writes the encoding: one colour, JPEG, or
// pixels through the copy, palette or gradient filter, deflated on one of the
// four streams that persist from rectangle to rectangle. It works from the
// protocol description alone (zlib and libjpeg for the compression), apart
// from the client's decoder.
//
// Pictures are 0x00RRGGBB words, rows top first. Each call gives one
// rectangle's payload, the part after the 12-byte rectangle header.

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "tests/fakerfb/FakeRFBServer.h"

namespace fakerfb {

class TightEncoder {
 public:
  // The session's pixel size: 32 (with depth 24 and 8-bit maxima: 3-byte
  // pixels red, green, blue), 16 (RGB565, little-endian) or 8 (BGR233).
  explicit TightEncoder(int bitsPerPixel);
  ~TightEncoder();
  TightEncoder(const TightEncoder&) = delete;
  TightEncoder& operator=(const TightEncoder&) = delete;

  enum class Filter { kNone, kCopy, kPalette, kGradient };
  struct Options {
    int stream = 0;
    // Bits 0-3: the streams the client is asked to reset before this
    // rectangle; the encoder restarts its own side of them too.
    uint8_t resets = 0;
    // A zlib level for the data, 0 to 9.
    int level = 6;
  };

  Bytes fill(uint32_t rgb, uint8_t resets = 0);
  // The pixels through the filter. The palette is the picture's own colours
  // in order of first appearance (2 to 256 of them).
  Bytes basic(const std::vector<uint32_t>& pixels, int width, int height, Filter filter, const Options& options);
  // With optimizedTables, Huffman tables made for the image, not the standard ones.
  Bytes jpeg(const std::vector<uint32_t>& pixels, int width, int height, int quality, uint8_t resets = 0,
             bool optimizedTables = false);

  // The filtered bytes basic() would send before compression.
  Bytes filtered(const std::vector<uint32_t>& pixels, int width, int height, Filter filter);
  // The one-to-three-byte length.
  static Bytes compactLength(uint32_t length);
  // A whole update of one Tight rectangle.
  static Bytes update(uint16_t x, uint16_t y, uint16_t width, uint16_t height, const Bytes& payload);

  // The colour as the client should show it: what survives the narrowing to
  // the session's pixels and the widening back.
  // The gradient form of 16-bit pixels leaves the low bits zero; the others
  // widen RGB565 by repeating the top bits.
  uint32_t shown(uint32_t rgb, Filter filter = Filter::kNone) const;

 private:
  Bytes tpixel(uint32_t rgb) const;
  Bytes deflateOn(int stream, const Bytes& plain, int level);
  void restart(int stream);

  int m_bitsPerPixel;
  z_stream m_streams[4] = {};
  bool m_started[4] = {};
};

}  // namespace fakerfb
