// The Tight decoder on a hostile server's bytes: every rectangle ends with a
// result code, nothing is read or written outside the buffers and the frame
// buffer (the sanitizers watch), zlib bombs stop at the rectangle's height,
// and the same bytes cut into other read sizes draw the same picture with
// the same codes. With the lanes on, a run whose serial decode succeeds must
// succeed and draw the same picture.
//
// Input: byte 0 picks the pixel size (low two bits: 8, 16, 32, 32 at depth
// 16) and whether the lanes also run (bit 2); bytes 1-8 seed the read sizes;
// then rectangles, each 8 bytes (x, y, width, height as BE16) followed by
// its payload, until a decode fails. The zlib streams carry over from one
// rectangle to the next, as in a session.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzRectDecoding.h"
#include "app/vnc/RFBDecoderTight.h"

namespace {

// Wide enough for rectangles above the decoder's inline size, which only
// the drawing lanes decode.
constexpr int64_t kSide = 96;

void check(bool condition) {
  if (!condition) std::abort();
}

using Outcome = FuzzDecodeOutcome;

Outcome run(uint8_t choice, const std::string& wire, uint64_t seed, int lanes) {
  RFBPixelFormat format;
  switch (choice & 3) {
    case 0:
      format.bitsPerPixel = 8;
      format.depth = 8;
      break;
    case 1:
      format.bitsPerPixel = 16;
      format.depth = 16;
      break;
    case 3: format.depth = 16; break;
    default: break;
  }
  ZSmartPtr<RFBDecoderTight> decoder(new RFBDecoderTight());
  decoder->setJpegLanes(lanes);
  return fuzzDecodeRectangles(decoder.get(), format,
                              format.bitsPerPixel == 16 ? kZBitmapFormatRGB565 : kZBitmapFormatBGRA32, kSide, wire,
                              seed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRectInput input;
  if (!fuzzRectInput(data, size, &input)) return 0;
  const Outcome first = run(input.choice, input.wire, input.seed, 0);
  check(first == run(input.choice, input.wire, ~input.seed, 0));
  if (input.choice & 4) {
    const Outcome parallel = run(input.choice, input.wire, input.seed, 2);
    if (first.succeeded()) check(parallel == first);
  }
  return 0;
}
