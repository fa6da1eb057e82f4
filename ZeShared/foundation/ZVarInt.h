#pragma once
// The zigzag varint: the one integer encoding of the transport messages, the
// keychain files and the file-transfer messages. A signed 64-bit value v is
// mapped to u = (v << 1) XOR (v >> 63), so 0, -1, 1, -2, 2 ... become
// 0, 1, 2, 3, 4 ..., and u is written 7 bits per byte, least significant group
// first, bit 7 set on every byte but the last: 1 to 10 bytes. Unsigned
// quantities use the same signed form.

#include <cstdint>

inline constexpr int kZVarIntMaxLength = 10;

constexpr uint64_t zZigZagEncode(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

constexpr int64_t zZigZagDecode(uint64_t value) { return static_cast<int64_t>((value >> 1) ^ (0 - (value & 1))); }

// Writes the varint of the value into out, which has room for
// kZVarIntMaxLength bytes; returns its length.
constexpr int zEncodeVarInt(int64_t value, uint8_t* out) {
  uint64_t rest = zZigZagEncode(value);
  int length = 0;
  while (rest >= 0x80) {
    out[length++] = static_cast<uint8_t>(rest | 0x80);
    rest >>= 7;
  }
  out[length++] = static_cast<uint8_t>(rest);
  return length;
}
