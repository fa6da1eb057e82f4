#pragma once

#include <cstdint>

// A location and a length, counted in elements (UTF-16 units for strings).
struct ZRange {
  static constexpr int64_t kNotFound = 0x7FFFFFFFFFFFFFFF;

  int64_t location = 0;
  int64_t length = 0;

  constexpr bool found() const { return location != kNotFound; }
  static constexpr ZRange notFound() { return {kNotFound, 0}; }
  friend constexpr bool operator==(const ZRange&, const ZRange&) = default;
};
