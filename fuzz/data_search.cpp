// Byte search against a naive search: the input chooses the options, the range
// (in and out of bounds), the needle length and the bytes, which are split into
// needle and haystack.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/ZData.h"

namespace {

bool matchesAt(const uint8_t* haystack, uint64_t at, const uint8_t* needle, uint64_t needleLength) {
  return needleLength == 0 || std::memcmp(haystack + at, needle, needleLength) == 0;
}

ZRange naiveSearch(const uint8_t* haystack, uint64_t dataLength, const uint8_t* needle, uint64_t needleLength,
                   uint32_t options, int64_t location, int64_t length) {
  if (location < 0 || length < 0) return ZRange::notFound();
  const auto start = static_cast<uint64_t>(location);
  const auto count = static_cast<uint64_t>(length);
  if (start > dataLength || count > dataLength - start || count < needleLength) return ZRange::notFound();
  const auto found = [&](uint64_t at) { return ZRange{static_cast<int64_t>(at), static_cast<int64_t>(needleLength)}; };
  if (options & kZDataSearchAnchored) {
    if (matchesAt(haystack, start, needle, needleLength)) return found(start);
    if (matchesAt(haystack, start + count - needleLength, needle, needleLength))
      return found(start + count - needleLength);
    return ZRange::notFound();
  }
  for (uint64_t at = start; at + needleLength <= start + count; ++at)
    if (matchesAt(haystack, at, needle, needleLength)) return found(at);
  return ZRange::notFound();
}

// Reads a signed offset; the top bit of the selector pushes it far out of range.
int64_t readOffset(const uint8_t* in, uint8_t selector) {
  int64_t value = static_cast<int64_t>(in[0]) | static_cast<int64_t>(in[1]) << 8;
  switch (selector & 3) {
    case 0: return value;
    case 1: return -value - 1;
    case 2: return ZRange::kNotFound - value;
    default: return value & 31;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  // options, selectors, location (2), length (2), needle length, then bytes.
  if (size < 7) return 0;
  const uint32_t options = input[0];
  const uint8_t selector = input[1];
  const int64_t location = readOffset(input + 2, selector);
  const int64_t length = readOffset(input + 4, selector >> 2);
  const bool wholeData = selector & 0x10;
  const uint8_t* rest = input + 7;
  const size_t restSize = size - 7;
  const size_t needleLength = restSize == 0 ? 0 : input[6] % (restSize + 1);

  // Exact-size copies so the sanitizer sees any read past either end.
  auto* needle = static_cast<uint8_t*>(std::malloc(needleLength));
  std::memcpy(needle, rest, needleLength);
  ZSmartPtr<ZData> haystack = ZData::createWithBytes(rest + needleLength, restSize - needleLength);
  ZSmartPtr<ZData> needleData = ZData::createWithBytes(needle, needleLength);

  const uint64_t dataLength = haystack->length();
  const int64_t searchLocation = wholeData ? 0 : location;
  const int64_t searchLength = wholeData ? static_cast<int64_t>(dataLength) : length;
  const ZRange expected =
      naiveSearch(haystack->bytes(), dataLength, needle, needleLength, options, searchLocation, searchLength);
  const ZRange got =
      wholeData ? ZData::rangeOfBytes(haystack.get(), needle, needleLength, options)
                : ZData::rangeOfBytes(haystack.get(), needle, needleLength, options, {searchLocation, searchLength});
  if (!(got == expected)) std::abort();
  if (!(ZData::rangeOfData(haystack.get(), needleData.get(), options, {searchLocation, searchLength}) == expected))
    std::abort();
  if (got.found() && !matchesAt(haystack->bytes(), static_cast<uint64_t>(got.location), needle, needleLength))
    std::abort();

  std::free(needle);
  return 0;
}
