// The system sounds' AIFF reader on any bytes: it never reads outside them,
// and a file it takes has its samples inside the input, as many as its COMM
// chunk says.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/UIKit/UISystemSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UIAIFFInfo info;
  if (uisystemsound::parseAIFF(data, size, &info) != uisystemsound::kNoError) return 0;
  const uint64_t frameBytes = uint64_t(info.channels) * ((info.bitsPerSample + 7) / 8);
  if (info.samplesOffset > size || info.samplesLength > size - info.samplesOffset ||
      uint64_t(info.frames) * frameBytes > info.samplesLength || info.channels == 0 || !(info.sampleRate > 0)) {
    std::abort();
  }
  return 0;
}
