#include "graphics/ZGLEasingCurve.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kThresholdScale = 65535.0f;
constexpr float kCubicFirst = 0.058f;
constexpr float kCubicSecond = 1.09f;

float pulse(float a, float b, float t, float e1, float e2) {
  if (t < e1) return b + (a - b) * (t / e1);
  if (t < e2) return a;
  // A second threshold at the very end leaves no time for the last ramp: the
  // pulse has arrived at the end value rather than dividing zero by zero.
  if (e2 >= 1.0f) return b;
  return a + (b - a) * (t - e2) / (1.0f - e2);
}

}  // namespace

ZGLEasingCurve ZGLEasingCurve::makePulse(uint16_t firstThreshold, uint16_t secondThreshold) {
  ZGLEasingCurve curve;
  curve.type = kPulse;
  const uint16_t thresholds[2] = {firstThreshold, secondThreshold};
  std::memcpy(&curve.parameter, thresholds, sizeof(curve.parameter));
  return curve;
}

uint16_t ZGLEasingCurve::firstThreshold() const {
  uint16_t thresholds[2];
  std::memcpy(thresholds, &parameter, sizeof(parameter));
  return thresholds[0];
}

uint16_t ZGLEasingCurve::secondThreshold() const {
  uint16_t thresholds[2];
  std::memcpy(thresholds, &parameter, sizeof(parameter));
  return thresholds[1];
}

float ZGLEasingCurve::interpolate(float a, float b, float t) const {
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
