// The cursor decoders on a hostile server's bytes: every cursor ends with a
// result code, nothing is read or written outside the buffers and the cursor
// bitmap (the sanitizers watch), the hot spot lies inside the cursor, and the
// same bytes cut into other read sizes give the same cursors and codes.
//
// Input: byte 0 picks the decoder (bit 0: rich or Apple) and the pixel size
// (bits 1-2: 8, 16, 32, or 24, which is refused); bytes 1-8 seed the read
// sizes; then cursors, each 8 bytes (x, y, width, height as BE16) followed by
// its payload, until a decode fails.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzWire.h"
#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/RFBDecoderCursor.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Outcome {
  std::vector<int32_t> results;
  std::vector<int64_t> shapes;
  std::vector<uint8_t> pixels;
  bool operator==(const Outcome&) const = default;
};

void note(Outcome& outcome, ZBitmap* bitmap, const ZIntPoint& hotSpot) {
  const ZIntSize size = bitmap->size();
  check(size.width <= RFBCursorImage::kLargestSide && size.height <= RFBCursorImage::kLargestSide);
  if (size.width > 0 && size.height > 0) {
    check(hotSpot.x >= 0 && hotSpot.x < size.width && hotSpot.y >= 0 && hotSpot.y < size.height);
  }
  outcome.shapes.insert(outcome.shapes.end(), {size.width, size.height, hotSpot.x, hotSpot.y});
  for (int64_t y = 0; y < size.height; ++y) {
    const uint8_t* row = bitmap->rowPointer(y);
    outcome.pixels.insert(outcome.pixels.end(), row, row + 4 * size.width);
  }
}

Outcome run(uint8_t choice, const std::string& wire, uint64_t seed) {
  static constexpr uint8_t kBits[] = {8, 16, 32, 24};
  RFBPixelFormat format;
  format.bitsPerPixel = kBits[(choice >> 1) & 3];
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  frameBuffer->setPixelFormat(format.bitsPerPixel == 32 ? kZBitmapFormatBGRA32 : kZBitmapFormatRGB565);
  frameBuffer->resize(16, 16);
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create(fuzzPiecesOf(wire, seed, 64));
  input->setTimeout(1);
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(input.get()));
  ZSmartPtr<RFBDecoderCursor> rich(new RFBDecoderCursor(kZBitmapFormatBGRA32));
  ZSmartPtr<RFBDecoderAppleCursor> apple(new RFBDecoderAppleCursor(kZBitmapFormatBGRA32));
  rich->attach(source.get(), frameBuffer.get());
  apple->attach(source.get(), frameBuffer.get());
  const bool isApple = choice & 1;
  Outcome outcome;
  for (;;) {
    uint8_t header[8];
    if (source->readExactly(header, sizeof header) != 0) break;
    auto field = [&](int i) { return int64_t{header[2 * i]} << 8 | header[2 * i + 1]; };
    const ZIntRect rect{field(0), field(1), field(2), field(3)};
    const int32_t result = isApple ? apple->decode(rect, format) : rich->decode(rect, format);
    outcome.results.push_back(result);
    check(result <= 0);
    if (result != 0) break;
    if (isApple) {
      note(outcome, apple->bitmap().get(), apple->hotSpot());
      check(apple->cachedCursors() <= RFBDecoderAppleCursor::kCacheEntries);
    } else {
      note(outcome, rich->bitmap().get(), rich->hotSpot());
    }
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check(fuzzSameForTwoCuttings(data, size, run));
  return 0;
}
