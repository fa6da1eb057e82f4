// MVS payloads from a hostile server, one after another into one codec: every
// payload ends with a result code, nothing is read outside the payload (each
// is copied into a buffer of its exact size) or written outside the frame
// buffer, and in the session's format the picture and the codes are those of
// the plain reference decoder.
//
// Input: byte 0 picks the frame-buffer format (low two bits) and whether
// cache references are strict (bit 2); then payloads, each a rectangle (x,
// y, width, height as BE16, taken modulo a little more than the frame
// buffer), a BE16 length and that many bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzBytes.h"
#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/CYDecoderMVS.h"
#include "graphics2d/ZBitmap.h"
#include "tests/mvs/MVSReference.h"

namespace {

constexpr int64_t kWidth = 44;
constexpr int64_t kHeight = 35;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes input(data, size);
  const uint8_t choice = input.byte();
  const ZBitmapFormat format = choice & 3;
  const bool strict = choice & 4;
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  frameBuffer->setPixelFormat(format);
  frameBuffer->resize(kWidth, kHeight);
  // Block copies may reach the rows' padding: it starts as zeros, as the
  // reference's does.
  ZBitmap* bitmap = frameBuffer->bitmap();
  std::memset(bitmap->data(), 0, static_cast<size_t>(bitmap->dataSize()));
  ZSmartPtr<CYDecoderMVS> codec(new CYDecoderMVS());
  codec->setStrictReferences(strict);
  const bool compare = format == kZBitmapFormatBGRA32;
  MVSReference reference(static_cast<int>(kWidth), static_cast<int>(kHeight));
  reference.setStrict(strict);

  for (int count = 0; count < 16 && !input.empty(); ++count) {
    const ZIntRect rect{input.word() % (kWidth + 9), input.word() % (kHeight + 9), input.word() % (kWidth + 9),
                        input.word() % (kHeight + 9)};
    const size_t length = input.word() % 2048;
    std::vector<uint8_t> payload;
    for (size_t i = 0; i < length && !input.empty(); ++i) payload.push_back(input.byte());
    auto* exact = static_cast<uint8_t*>(std::malloc(payload.size() ? payload.size() : 1));
    if (!payload.empty()) std::memcpy(exact, payload.data(), payload.size());
    const int32_t result = codec->decode(rect, exact, payload.size(), frameBuffer.get());
    std::free(exact);
    const bool inside = rect.x + rect.width <= kWidth && rect.y + rect.height <= kHeight;
    check(result == 0 || result == -1 || result == -1001);
    check(inside || result != 0 || (!payload.empty() && payload[0] == 2));
    if (!compare || !inside) continue;
    const int theirs = reference.decode(static_cast<int>(rect.x), static_cast<int>(rect.y),
                                        static_cast<int>(rect.width), static_cast<int>(rect.height), payload);
    check(theirs == result);
    for (int64_t y = 0; y < kHeight; ++y) {
      for (int64_t x = 0; x < kWidth; ++x) {
        uint32_t word = 0;
        std::memcpy(&word, bitmap->rowPointer(y) + x * 4, 4);
        // The buffered path's fourth byte is the canvas's; colours must agree.
        check((word & 0xFFFFFF) == (reference.pixels[static_cast<size_t>(y * kWidth + x)] & 0xFFFFFF));
      }
    }
  }
  return 0;
}
