#pragma once
// Big-endian fields of the RFB wire, read from a byte pointer.

#include <cstdint>

inline uint32_t rfbBE16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
inline uint32_t rfbBE32(const uint8_t* p) { return rfbBE16(p) << 16 | rfbBE16(p + 2); }
