#pragma once
// Sizes, offsets and strides for fuzz targets of uploads: a selector byte
// below 24 picks one of the values that break arithmetic (signs, the
// device's side limit, the ends of int64, 32-bit wrap), otherwise the target
// draws a small one of its own.

#include <cstdint>
#include <limits>

inline bool fuzzPicksSpecialSize(uint8_t selector, int64_t* size) {
  static const int64_t kSpecial[] = {0,
                                     -1,
                                     1,
                                     2,
                                     16384,
                                     16385,
                                     std::numeric_limits<int64_t>::max(),
                                     std::numeric_limits<int64_t>::min(),
                                     int64_t{1} << 32,
                                     -(int64_t{1} << 31),
                                     255,
                                     256};
  if (selector >= 24) return false;
  *size = kSpecial[selector % 12];
  return true;
}
