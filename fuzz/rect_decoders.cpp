// The plain rectangle decoders on a hostile server's bytes: every rectangle
// ends with a result code, nothing is read or written outside the buffers and
// the frame buffer (the sanitizers watch), and the same bytes cut into other
// read sizes draw the same picture with the same codes.
//
// Input: byte 0 picks the decoder (low two bits: Raw, RRE, CoRRE, Hextile)
// and the pixel size (bits 2-3: 8, 16, 32, or 24, which is refused); bytes
// 1-8 seed the read sizes; then rectangles, each 8 bytes (x, y, width,
// height as BE16) followed by its payload, until a decode fails.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzRectDecoding.h"
#include "app/vnc/RFBDecoderHextile.h"
#include "app/vnc/RFBDecoderRRE.h"
#include "app/vnc/RFBDecoderRaw.h"

namespace {

constexpr int64_t kSide = 48;

void check(bool condition) {
  if (!condition) std::abort();
}

using Outcome = FuzzDecodeOutcome;

ZSmartPtr<RFBDecoder> decoderFor(uint8_t choice) {
  switch (choice & 3) {
    case 0: return ZSmartPtr<RFBDecoder>(new RFBDecoderRaw());
    case 1: return ZSmartPtr<RFBDecoder>(new RFBDecoderRRE());
    case 2: return ZSmartPtr<RFBDecoder>(new RFBDecoderCoRRE());
    default: return ZSmartPtr<RFBDecoder>(new RFBDecoderHextile());
  }
}

Outcome run(uint8_t choice, const std::string& wire, uint64_t seed) {
  static constexpr uint8_t kBits[] = {8, 16, 32, 24};
  RFBPixelFormat format;
  format.bitsPerPixel = kBits[(choice >> 2) & 3];
  ZSmartPtr<RFBDecoder> decoder = decoderFor(choice);
  return fuzzDecodeRectangles(decoder.get(), format,
                              format.bitsPerPixel == 32 ? kZBitmapFormatBGRA32 : kZBitmapFormatRGB565, kSide, wire,
                              seed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check(fuzzSameForTwoCuttings(data, size, run));
  return 0;
}
