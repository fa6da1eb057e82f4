#pragma once
// Single DES (FIPS 46-3) in the key convention of VNC: the least significant
// bit of each key byte is taken as its first bit, so a password byte is used
// bit-mirrored compared with standard DES. Kept only for the VNC password and
// Windows logons, which require it.

#include <cstdint>

struct ZDESKeySchedule {
  // Sixteen round keys, two words each: the eight 6-bit groups of a round,
  // the odd-numbered ones in the first word, one group per byte, high first.
  uint32_t m_words[32];
};

inline constexpr int kZDESEncrypt = 0;
inline constexpr int kZDESDecrypt = 1;

// Builds the schedule of an 8-byte key for kZDESEncrypt or kZDESDecrypt (round
// keys in reverse order).
void desSetKey(ZDESKeySchedule* schedule, const uint8_t key[8], int mode);

// One 8-byte block (ECB). Input and output may be the same buffer.
void desCryptBlock(const ZDESKeySchedule* schedule, const uint8_t input[8], uint8_t output[8]);
