#pragma once
// The plain records that graphics, viewer and protocol code pass by value, and
// the few operations the foundation offers on them. No object header: they are
// copied as they are.

#include <cstdint>
#include <limits>
#include <type_traits>

#include "foundation/ZRange.h"

// Truncates toward zero and saturates at the limits of I; NaN gives 0. A plain
// cast of a double outside I's range is undefined behaviour, and numbers and
// coordinates that come from files or peers can be anything.
template <class I>
constexpr I zTruncateToInteger(double value) {
  static_assert(std::is_integral_v<I>);
  using Limits = std::numeric_limits<I>;
  // Powers of two are exact in a double, the limits themselves are not.
  constexpr double upper = 2.0 * static_cast<double>(I{1} << (Limits::digits - 1));
  constexpr double lower = std::is_signed_v<I> ? -upper : 0.0;
  if (value != value) return 0;  // NaN
  if (value >= upper) return Limits::max();
  if (value <= lower) return Limits::min();
  return static_cast<I>(value);
}

struct ZPoint {
  double x = 0;
  double y = 0;
};

struct ZSize {
  double width = 0;
  double height = 0;
};

struct ZRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static constexpr bool isEqual(const ZRect& a, const ZRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }
  // The far edges are outside, so rectangles that share an edge never both
  // contain a point on it.
  static constexpr bool containsPoint(const ZRect& rect, const ZPoint& point) {
    return rect.x <= point.x && point.x < rect.x + rect.width && rect.y <= point.y && point.y < rect.y + rect.height;
  }
};

struct ZIntPoint {
  int64_t x = 0;
  int64_t y = 0;
  friend constexpr bool operator==(const ZIntPoint&, const ZIntPoint&) = default;
};

struct ZIntSize {
  int64_t width = 0;
  int64_t height = 0;
  friend constexpr bool operator==(const ZIntSize&, const ZIntSize&) = default;
};

struct ZIntRect {
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;
  friend constexpr bool operator==(const ZIntRect&, const ZIntRect&) = default;

  static constexpr ZIntRect fromCorners(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return {left, top, right - left, bottom - top};
  }

  // Empty rectangles take part like any other. A union wider than 64 bits
  // can describe is cut at the largest width.
  static constexpr ZIntRect unionRect(const ZIntRect& a, const ZIntRect& b) {
    const int64_t left = a.x < b.x ? a.x : b.x;
    const int64_t top = a.y < b.y ? a.y : b.y;
    const __int128 right = end(a.x, a.width) > end(b.x, b.width) ? end(a.x, a.width) : end(b.x, b.width);
    const __int128 bottom = end(a.y, a.height) > end(b.y, b.height) ? end(a.y, a.height) : end(b.y, b.height);
    return {left, top, saturated(right - left), saturated(bottom - top)};
  }

  // All zero when the two do not overlap (touching edges do not overlap).
  static constexpr ZIntRect intersection(const ZIntRect& a, const ZIntRect& b) {
    const int64_t left = a.x > b.x ? a.x : b.x;
    const int64_t top = a.y > b.y ? a.y : b.y;
    const __int128 right = end(a.x, a.width) < end(b.x, b.width) ? end(a.x, a.width) : end(b.x, b.width);
    const __int128 bottom = end(a.y, a.height) < end(b.y, b.height) ? end(a.y, a.height) : end(b.y, b.height);
    // Each side lies within one of the two, so the sizes fit 64 bits.
    if (right > left && bottom > top)
      return {left, top, static_cast<int64_t>(right - left), static_cast<int64_t>(bottom - top)};
    return {};
  }

  static constexpr bool intersects(const ZIntRect& a, const ZIntRect& b) {
    return a.x < end(b.x, b.width) && b.x < end(a.x, a.width) && a.y < end(b.y, b.height) && b.y < end(a.y, a.height);
  }

  // Scales a point from one rectangle's coordinates into another's, to the
  // closest integer with halves away from zero. A source without width or
  // height maps everything to the target's origin.
  static constexpr ZIntPoint mapPoint(const ZIntRect& from, int64_t x, int64_t y, const ZIntRect& to) {
    if (from.width == 0 || from.height == 0) return {to.x, to.y};
    return {mapCoordinate(x, from.x, from.width, to.x, to.width),
            mapCoordinate(y, from.y, from.height, to.y, to.height)};
  }

 private:
  // Rectangles come from peers: an origin near the 64-bit limit plus a size
  // passes it, so edges are worked out in 128 bits.
  static constexpr __int128 end(int64_t origin, int64_t size) { return static_cast<__int128>(origin) + size; }
  static constexpr int64_t saturated(__int128 value) {
    constexpr __int128 max = INT64_MAX;
    return static_cast<int64_t>(value > max ? max : value);
  }

  // 128-bit intermediates: the product of a distance and a size overflows 64
  // bits long before either does.
  static constexpr int64_t mapCoordinate(int64_t value, int64_t fromOrigin, int64_t fromSize, int64_t toOrigin,
                                         int64_t toSize) {
    __int128 scaled = (static_cast<__int128>(value) - fromOrigin) * toSize;
    const __int128 half = (fromSize < 0 ? -static_cast<__int128>(fromSize) : fromSize) / 2;
    scaled += scaled < 0 ? -half : half;
    return static_cast<int64_t>(scaled / fromSize + toOrigin);
  }
};

// Each coordinate truncated toward zero (saturating, like every conversion of
// a double to an integer here).
constexpr ZIntPoint zIntPointFromPoint(double x, double y) {
  return {zTruncateToInteger<int64_t>(x), zTruncateToInteger<int64_t>(y)};
}
