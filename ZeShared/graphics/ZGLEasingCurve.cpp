#include "graphics/ZGLEasingCurve.h"

#include <cmath>
#include <cstring>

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

float ZGLEasingCurve::timeOffset(float a, float v, float b, float d) const {
  constexpr float kEqual = 1e-5f;
  if (type == kPulse) {
    const float e1 = static_cast<float>(firstThreshold()) / kThresholdScale;
    if (std::fabs(v - a) < kEqual) return e1 * d;
    if (std::fabs(a - b) < kEqual) return 0.0f;
    return e1 * d * (v - b) / (a - b);
  }
  if (std::fabs(b - a) < kEqual) return 0.0f;
  return d * (v - a) / (b - a);
}
