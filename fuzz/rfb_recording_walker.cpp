// The recorder's message walker on arbitrary server bytes: it answers a
// length inside the bytes, "more needed" or "unknown", never reads past the
// end (the sanitizers watch), and a length it gives is one the rectangle list
// of the same bytes agrees with.
//
// Input: byte 0 picks the pixel format (32, 16 or 8 bits), the rest is the
// server's stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/rfbrec/RFBRecording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* formats[] = {rfbrec::kPixelFormat32, rfbrec::kPixelFormat16, rfbrec::kPixelFormat8};
  const uint8_t* format = formats[data[0] % 3];
  const std::vector<uint8_t> stream(data + 1, data + size);
  const int64_t length = rfbrec::serverMessageLength(stream.data(), stream.size(), format);
  if (length < -1 || length > static_cast<int64_t>(stream.size())) std::abort();
  if (length > 0 && stream[0] == 0) {
    const rfbrec::Bytes update(stream.begin(), stream.begin() + length);
    std::vector<rfbrec::RectangleHeader> rectangles;
    if (!rfbrec::rectanglesOf(update, format, &rectangles)) std::abort();
  }
  return 0;
}
