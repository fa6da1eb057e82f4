#pragma once
// A cursor over received bytes, built as {bytes, length, position} by the
// message parsers. The readers never look past the length, and leave the
// position unchanged when they fail on malformed input.

#include <cstdint>

struct ZByteReader {
  const uint8_t* m_bytes = nullptr;
  uint64_t m_length = 0;
  // The offset of the next byte to read.
  uint64_t m_position = 0;

  // Reads a zigzag varint (ZVarInt.h) and moves past it; the value is stored
  // when asked for. -10 when the bytes end inside the varint; -4 when it
  // carries more than 64 bits (a tenth byte above 1, or an eleventh byte).
  int32_t readVarInt(int64_t* value);
  // A varint whose value must fit: -4 for a negative value or one above
  // 0xFFFFFFFF (the position has then moved past the well-formed varint and
  // nothing is stored).
  int32_t readVarUInt32(uint32_t* value);
  // -4 for a negative value.
  int32_t readVarUInt64(uint64_t* value);
};
