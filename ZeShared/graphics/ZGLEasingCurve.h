#pragma once
// The easing record carried by every animated property write: it turns an
// animation's progress into a value between the start and the end value.
//
// Eight bytes, copied by value: a type and one 32-bit parameter. The pulse
// keeps two 16-bit thresholds in the parameter's four bytes instead of a
// float, the first at the lower address, each read as threshold / 65535.

#include <cstdint>
#include <type_traits>

struct ZGLEasingCurve {
  enum Type : int32_t {
    // a + (b - a)·t
    kLerp = 0,
    // a + (b - a)·t^parameter
    kPower = 1,
    // (1 - t)²·a + 2t(1 - t)·parameter + t²·b; the parameter is an absolute
    // control value, not one relative to a and b
    kQuadraticBezier = 2,
    // a fixed ease in and out that overshoots the end by about 0.56 % near
    // t = 0.958 before it settles
    kCubicEase = 3,
    // from the end value to the start value by the first threshold, hold the
    // start value up to the second, then on to the end value
    kPulse = 4,
  };

  int32_t type = kLerp;
  float parameter = 1.0f;

  // A pulse with its two thresholds in 65535ths of the animation.
  static ZGLEasingCurve makePulse(uint16_t firstThreshold, uint16_t secondThreshold);
  uint16_t firstThreshold() const;
  uint16_t secondThreshold() const;

  // The value at progress t from a to b. t is taken as given, not clamped; an
  // unknown type gives 0.
  float interpolate(float a, float b, float t) const;
};

static_assert(sizeof(ZGLEasingCurve) == 8);
static_assert(std::is_trivially_copyable_v<ZGLEasingCurve> && std::is_standard_layout_v<ZGLEasingCurve>);
