#include "app/vnc/RFBZlibStream.h"

#include <algorithm>
#include <limits>

#include "app/vnc/RFBNetworkSource.h"
#include "app/vnc/RFBWire.h"
#include "network/ZNetworkResults.h"

namespace {

constexpr int32_t kMalformed = -1;
constexpr uint32_t kSinkSize = 256;

}  // namespace

int32_t RFBZlibStream::readCompressed(RFBNetworkSource* source, uint64_t largest, uint32_t* length) {
  uint8_t field[4];
  if (const int32_t result = source->readExactly(field, 4); result != 0) return result;
  *length = rfbBE32(field);
  if (*length > largest) return kMalformed;
  return source->readIntoInputBuffer(*length, true);
}

int32_t RFBZlibStream::stepToEnd(const uint8_t** input, uint32_t* length, uint8_t** output, uint32_t* space) {
  return m_helper->decompressBufferPart(input, length, output, space, true, kZLibFormatZLib);
}

int32_t RFBZlibStream::step(const uint8_t** input, uint32_t* length, uint8_t** output, uint32_t* space) {
  const int32_t result = stepToEnd(input, length, output, space);
  // The stream's end comes in no encoding that uses it: the stream is then
  // as unusable as after bad data.
  return result == kZResultEndOfStream ? kZResultZLibError : result;
}

int32_t RFBZlibStream::inflate(const uint8_t* input, uint32_t length, uint8_t* output, uint64_t capacity,
                               uint64_t* produced) {
  *produced = 0;
  uint32_t left = length;
  uint8_t* to = output;
  // zlib counts its output in 32 bits; no caller's destination comes near.
  uint32_t space = static_cast<uint32_t>(std::min<uint64_t>(capacity, std::numeric_limits<uint32_t>::max()));
  bool overflow = false;
  uint64_t sunk = 0;
  uint8_t sink[kSinkSize];
  while (left > 0) {
    uint8_t* target = space > 0 ? to : sink;
    uint32_t targetSpace = space > 0 ? space : kSinkSize;
    const uint32_t before = targetSpace;
    const int32_t result = step(&input, &left, &target, &targetSpace);
    const uint32_t made = before - targetSpace;
    if (space > 0) {
      to += made;
      space -= made;
      *produced += made;
    } else if (made > 0) {
      // More pixels than the destination holds: the rectangle is bad, but
      // the rest of its bytes still belong to the stream. A stream that keeps
      // producing is cut off, so a few bytes cannot make it work forever.
      overflow = true;
      sunk += made;
      if (sunk > capacity) return kMalformed;
    }
    if (result == kZResultZLibNoProgress) break;
    if (result != 0) return result;
  }
  return overflow ? kMalformed : 0;
}
