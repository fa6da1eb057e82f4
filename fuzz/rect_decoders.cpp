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

#include "FuzzWire.h"
#include "app/vnc/RFBDecoderHextile.h"
#include "app/vnc/RFBDecoderRRE.h"
#include "app/vnc/RFBDecoderRaw.h"
#include "app/viewer-scene/CYGLFrameBufferLayer.h"

namespace {

constexpr int64_t kSide = 48;

void check(bool condition) {
  if (!condition) std::abort();
}

struct Outcome {
  std::vector<int32_t> results;
  std::vector<uint8_t> picture;
  bool operator==(const Outcome&) const = default;
};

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
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  frameBuffer->setPixelFormat(format.bitsPerPixel == 32 ? kZBitmapFormatBGRA32 : kZBitmapFormatRGB565);
  frameBuffer->resize(kSide, kSide);
  const uint32_t start = 0;
  frameBuffer->fillRect(&start, {0, 0, kSide, kSide});
  ZSmartPtr<CYGLFrameBufferLayer> layer = CYGLFrameBufferLayer::create(frameBuffer.get());
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create(fuzzPiecesOf(wire, seed, 64));
  input->setTimeout(1);
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(input.get()));
  ZSmartPtr<RFBDecoder> decoder = decoderFor(choice);
  decoder->attach(source.get(), layer.get());
  Outcome outcome;
  for (;;) {
    uint8_t header[8];
    if (source->readExactly(header, sizeof header) != 0) break;
    auto field = [&](int i) { return int64_t{header[2 * i]} << 8 | header[2 * i + 1]; };
    const int32_t result = decoder->decode({field(0), field(1), field(2), field(3)}, format);
    outcome.results.push_back(result);
    check(result <= 0);
    if (result != 0) break;
  }
  ZBitmap* bitmap = frameBuffer->bitmap();
  const int64_t rowBytes = kSide * (format.bitsPerPixel == 32 ? 4 : 2);
  for (int64_t y = 0; y < kSide; ++y) {
    const uint8_t* row = bitmap->rowPointer(y);
    outcome.picture.insert(outcome.picture.end(), row, row + rowBytes);
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check(fuzzSameForTwoCuttings(data, size, run));
  return 0;
}
