#include "foundation/ZByteReader.h"

#include "foundation/ZResultCodes.h"
#include "foundation/ZVarInt.h"

int32_t ZByteReader::readVarInt(int64_t* value) {
  if (m_position >= m_length) return kZResultInsufficientData;
  const uint8_t* bytes = m_bytes + m_position;
  const uint64_t available = m_length - m_position;
  const uint64_t limit = available < kZVarIntMaxLength ? available : kZVarIntMaxLength;
  uint64_t decoded = 0;
  for (uint64_t index = 0; index < limit; ++index) {
    const uint8_t byte = bytes[index];
    decoded |= static_cast<uint64_t>(byte & 0x7F) << (7 * index);
    if (!(byte & 0x80)) {
      // The tenth byte holds bit 63 alone: anything more would be dropped
      // from the value, so such a varint is refused rather than read wrong.
      if (index == kZVarIntMaxLength - 1 && byte > 1) return kZResultOverflow;
      m_position += index + 1;
      if (value) *value = zZigZagDecode(decoded);
      return 0;
    }
  }
  // Ten bytes that all say more follows carry more than 64 bits.
  return limit == kZVarIntMaxLength ? kZResultOverflow : kZResultInsufficientData;
}

int32_t ZByteReader::readVarUInt32(uint32_t* value) {
  int64_t decoded = 0;
  const int32_t result = readVarInt(&decoded);
  if (result < 0) return result;
  if (decoded < 0 || decoded > 0xFFFFFFFF) return kZResultOverflow;
  if (value) *value = static_cast<uint32_t>(decoded);
  return 0;
}

int32_t ZByteReader::readVarUInt64(uint64_t* value) {
  int64_t decoded = 0;
  const int32_t result = readVarInt(&decoded);
  if (result < 0) return result;
  if (decoded < 0) return kZResultOverflow;
  if (value) *value = static_cast<uint64_t>(decoded);
  return 0;
}
