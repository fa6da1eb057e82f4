#pragma once
// The easing record carried by every animated property write: it turns an
// animation's progress into a value between the start and the end value.
//
// Eight bytes, copied by value: a type and one 32-bit parameter. The pulse
// keeps two 16-bit thresholds in the parameter's four bytes instead of a
// float, the first at the lower address, each read as threshold / 65535.

#include <cmath>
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
  // unknown type gives 0. Inline, since an animated matrix evaluates it
  // sixteen times a frame.
  float interpolate(float a, float b, float t) const;
  // The time into an animation of d seconds from a to b at which a straight
  // run reaches v: where an animation that starts from a property's current
  // value v picks up. The pulse starts with its run from b back to a, so v at
  // a lies at the end of that phase. The other shapes are not inverted. A run
  // whose ends lie within 1e-5 of each other gives 0.
  float timeOffset(float a, float v, float b, float d) const;

 private:
  // Single-precision, as the curves compute in float.
  static constexpr float kThresholdScale = 65535.0f;
  static constexpr float kCubicFirst = 0.058f;
  static constexpr float kCubicSecond = 1.09f;

  static float pulse(float a, float b, float t, float e1, float e2);
};

static_assert(sizeof(ZGLEasingCurve) == 8);
static_assert(std::is_trivially_copyable_v<ZGLEasingCurve> && std::is_standard_layout_v<ZGLEasingCurve>);

inline float ZGLEasingCurve::pulse(float a, float b, float t, float e1, float e2) {
  if (t < e1) return b + (a - b) * (t / e1);
  if (t < e2) return a;
  // A second threshold at the very end leaves no time for the last ramp: the
  // pulse has arrived at the end value rather than dividing zero by zero.
  if (e2 >= 1.0f) return b;
  return a + (b - a) * (t - e2) / (1.0f - e2);
}

inline float ZGLEasingCurve::interpolate(float a, float b, float t) const {
  switch (type) {
    case kLerp: return a + (b - a) * t;
    case kPower:
      return a + (b - a) * static_cast<float>(std::pow(static_cast<double>(t), static_cast<double>(parameter)));
    case kQuadraticBezier: {
      const float u = 1.0f - t;
      return u * u * a + 2.0f * t * u * parameter + t * t * b;
    }
    case kCubicEase: {
      const float u = 1.0f - t;
      const float eased = 3.0f * t * u * u * kCubicFirst + 3.0f * t * t * u * kCubicSecond + t * t * t;
      return a * (1.0f - eased) + b * eased;
    }
    case kPulse:
      return pulse(a, b, t, static_cast<float>(firstThreshold()) / kThresholdScale,
                   static_cast<float>(secondThreshold()) / kThresholdScale);
    default: return 0.0f;
  }
}
