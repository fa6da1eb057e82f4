// Varint and zigzag decoding against a reference decoder written from the
// format: every varint in the input is read in turn, by the signed and both
// unsigned readers, and each value decoded is encoded again and read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/ZByteReader.h"
#include "foundation/ZVarInt.h"

namespace {

struct Reference {
  int32_t result = 0;
  uint64_t code = 0;
  uint64_t length = 0;
};

// At most ten 7-bit groups, the tenth holding bit 63 alone.
Reference referenceDecode(const uint8_t* bytes, uint64_t size) {
  Reference reference;
  for (uint64_t index = 0;; ++index) {
    if (index == 10) return {-4, 0, 0};
    if (index >= size) return {-10, 0, 0};
    const uint8_t byte = bytes[index];
    if (index == 9 && (byte & 0x7F) > 1) return {-4, 0, 0};
    reference.code += static_cast<uint64_t>(byte & 0x7F) << (7 * index);
    if (!(byte & 0x80)) {
      reference.length = index + 1;
      return reference;
    }
  }
}

int64_t referenceZigZag(uint64_t code) {
  const int64_t half = static_cast<int64_t>(code >> 1);
  return (code & 1) ? -half - 1 : half;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  // An exact-size copy so the sanitizer sees any read past the end.
  auto* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(bytes, input, size);

  ZByteReader reader{bytes, size, 0};
  for (;;) {
    const uint64_t start = reader.m_position;
    const Reference expected = referenceDecode(bytes + start, size - start);

    ZByteReader unsigned32 = reader;
    ZByteReader unsigned64 = reader;
    int64_t value = 0;
    const int32_t result = reader.readVarInt(&value);
    if (result != expected.result) std::abort();
    if (result < 0) {
      if (reader.m_position != start) std::abort();
      if (unsigned32.readVarUInt32(nullptr) != result || unsigned32.m_position != start) std::abort();
      if (unsigned64.readVarUInt64(nullptr) != result || unsigned64.m_position != start) std::abort();
      break;
    }
    if (reader.m_position != start + expected.length) std::abort();
    if (value != referenceZigZag(expected.code)) std::abort();
    if (zZigZagEncode(value) != expected.code) std::abort();

    uint32_t value32 = 0;
    const int32_t result32 = unsigned32.readVarUInt32(&value32);
    const bool fits32 = value >= 0 && value <= 0xFFFFFFFF;
    if (result32 != (fits32 ? 0 : -4) || (fits32 && value32 != value)) std::abort();
    uint64_t value64 = 0;
    const int32_t result64 = unsigned64.readVarUInt64(&value64);
    if (result64 != (value >= 0 ? 0 : -4) || (value >= 0 && value64 != static_cast<uint64_t>(value))) std::abort();
    if (unsigned32.m_position != reader.m_position || unsigned64.m_position != reader.m_position) std::abort();

    // The canonical form is never longer than what was read, and reads back.
    uint8_t encoded[kZVarIntMaxLength];
    const int length = zEncodeVarInt(value, encoded);
    if (static_cast<uint64_t>(length) > expected.length) std::abort();
    ZByteReader again{encoded, static_cast<uint64_t>(length), 0};
    int64_t decoded = 0;
    if (again.readVarInt(&decoded) != 0 || decoded != value || again.m_position != static_cast<uint64_t>(length))
      std::abort();
  }

  std::free(bytes);
  return 0;
}
