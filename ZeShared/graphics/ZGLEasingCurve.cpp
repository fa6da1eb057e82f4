#include "graphics/ZGLEasingCurve.h"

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
