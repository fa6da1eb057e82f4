#pragma once
// A rectangle decoder on a hostile server's bytes: a square frame buffer
// cleared to zero, the wire in pieces of random size, and rectangles of
// 8 bytes each (x, y, width, height as BE16) followed by their payload until
// a decode fails; then the decoder finishes. Every result must be a code
// (0 or negative), or the target aborts.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzWire.h"
#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/RFBDecoder.h"
#include "graphics2d/ZBitmap.h"

// A target's input: byte 0 chooses what to decode, bytes 1-8 seed the read
// sizes, the rest is the wire.
struct FuzzRectInput {
  uint8_t choice = 0;
  uint64_t seed = 0;
  std::string wire;
};

// False for an input too short to hold the choice and the seed.
inline bool fuzzRectInput(const uint8_t* data, size_t size, FuzzRectInput* input) {
  if (size < 9) return false;
  input->choice = data[0];
  input->seed = fuzzSeedOf(data + 1);
  input->wire.assign(reinterpret_cast<const char*>(data) + 9, size - 9);
  return true;
}

struct FuzzDecodeOutcome {
  std::vector<int32_t> results;
  std::vector<uint8_t> picture;
  bool operator==(const FuzzDecodeOutcome&) const = default;
  bool succeeded() const {
    for (int32_t result : results)
      if (result != 0) return false;
    return true;
  }
};

inline FuzzDecodeOutcome fuzzDecodeRectangles(RFBDecoder* decoder, const RFBPixelFormat& format,
                                              ZBitmapFormat bitmapFormat, int64_t side, const std::string& wire,
                                              uint64_t seed) {
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  frameBuffer->setPixelFormat(bitmapFormat);
  frameBuffer->resize(side, side);
  const uint32_t start = 0;
  frameBuffer->fillRect(&start, {0, 0, side, side});
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create(fuzzPiecesOf(wire, seed, 64));
  input->setTimeout(1);
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(input.get()));
  decoder->attach(source.get(), frameBuffer.get());
  FuzzDecodeOutcome outcome;
  for (;;) {
    uint8_t header[8];
    if (source->readExactly(header, sizeof header) != 0) break;
    auto field = [&](int i) { return int64_t{header[2 * i]} << 8 | header[2 * i + 1]; };
    const int32_t result = decoder->decode({field(0), field(1), field(2), field(3)}, format);
    outcome.results.push_back(result);
    if (result > 0) std::abort();
    if (result != 0) break;
  }
  outcome.results.push_back(decoder->finish());
  if (outcome.results.back() > 0) std::abort();
  ZBitmap* bitmap = frameBuffer->bitmap();
  const int64_t rowBytes = side * zBitmapBytesPerPixel(bitmapFormat);
  for (int64_t y = 0; y < side; ++y) {
    const uint8_t* row = bitmap->rowPointer(y);
    outcome.picture.insert(outcome.picture.end(), row, row + rowBytes);
  }
  return outcome;
}
