#pragma once
// What both directions of Apple stream encryption share: the digest that
// closes each frame's plain block, over the frame's sequence number and the
// block before the digest, and the frame length for a payload.

#include <cstdint>

#include "foundation/ZData.h"
#include "security/ZSHA.h"

inline constexpr uint32_t kRFBAppleFrameDigestLength = 20;

// The smallest whole number of cipher blocks that holds the payload's length
// field, the payload and the digest.
constexpr uint32_t rfbAppleFrameBlockLength(uint32_t payloadLength) { return (payloadLength + 37) / 16 * 16; }

// SHA-1 of the sequence number (4 bytes, big-endian) and the first
// blockLength - 20 bytes of the plain block; null when the hasher fails.
inline ZSmartPtr<ZMutableData> rfbAppleFrameDigest(ZSHA* hasher, uint32_t sequence, const uint8_t* block,
                                                    uint32_t blockLength) {
  const uint8_t counter[4] = {static_cast<uint8_t>(sequence >> 24), static_cast<uint8_t>(sequence >> 16),
                              static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence)};
  hasher->reset();
  if (hasher->update(counter, sizeof counter) < 0 ||
      hasher->update(block, blockLength - kRFBAppleFrameDigestLength) < 0)
    return nullptr;
  return hasher->finish();
}
