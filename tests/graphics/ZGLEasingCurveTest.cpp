#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "graphics/ZGLEasingCurve.h"

namespace {

ZGLEasingCurve curve(int32_t type, float parameter = 1.0f) {
  ZGLEasingCurve result;
  result.type = type;
  result.parameter = parameter;
  return result;
}

struct Case {
  ZGLEasingCurve curve;
  float a;
  float b;
  float t;
  float expected;
};

void expectCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.curve.interpolate(c.a, c.b, c.t), c.expected)
        << "type " << c.curve.type << " a " << c.a << " b " << c.b << " t " << c.t;
  }
}

}  // namespace

TEST(ZGLEasingCurveTest, DefaultIsLerpWithParameterOneInEightBytes) {
  const ZGLEasingCurve defaults;
  EXPECT_EQ(defaults.type, ZGLEasingCurve::kLerp);
  EXPECT_EQ(defaults.parameter, 1.0f);
  const uint8_t expected[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F};
  uint8_t bytes[8];
  std::memcpy(bytes, &defaults, sizeof(bytes));
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof(bytes)), 0);
}

TEST(ZGLEasingCurveTest, LerpRunsFromStartToEnd) {
  expectCases({
      {curve(0), 10, 20, 0, 10},
      {curve(0), 10, 20, 1, 20},
      {curve(0), 10, 20, 0.25f, 12.5f},
      {curve(0), 20, 10, 0.5f, 15},
      // Progress is not clamped.
      {curve(0), 10, 20, 1.5f, 25},
  });
}

TEST(ZGLEasingCurveTest, PowerRaisesProgressToTheParameter) {
  expectCases({
      {curve(1, 2), 0, 1, 0.5f, 0.25f},
      {curve(1, 3), 2, 6, 0.5f, 2.5f},
      {curve(1, 0.5f), 0, 8, 0.25f, 4},
      {curve(1, 2), 10, 20, 1, 20},
  });
  // The power is taken in double precision and then rounded to float.
  const float t = 0.3f;
  const float p = 2.7f;
  const float power = static_cast<float>(std::pow(static_cast<double>(t), static_cast<double>(p)));
  EXPECT_EQ(curve(1, p).interpolate(0, 1, t), power);
}

TEST(ZGLEasingCurveTest, QuadraticBezierTakesTheParameterAsAnAbsoluteControlValue) {
  expectCases({
      {curve(2, 10), 0, 0, 0.5f, 5},
      // 0.25·10 + 0.5·0 + 0.25·20: the control value 0 is not relative to a.
      {curve(2, 0), 10, 20, 0.5f, 7.5f},
      {curve(2, 100), 10, 20, 0, 10},
      {curve(2, 100), 10, 20, 1, 20},
  });
}

TEST(ZGLEasingCurveTest, CubicEaseReachesFiveFivesAtHalfwayAndOvershootsBeforeTheEnd) {
  expectCases({
      {curve(3), 10, 20, 0, 10},
      {curve(3), 10, 20, 1, 20},
      {curve(3), 0, 1, 0.5f, 0.5555f},
      {curve(3), 10, 20, 0.5f, 10 + 0.5555f * 10},
      {curve(3), 20, 10, 0.5f, 20 - 0.5555f * 10},
  });
  float highest = 0;
  float highestAt = 0;
  for (int step = 0; step <= 1000; ++step) {
    const float t = static_cast<float>(step) / 1000;
    const float value = curve(3).interpolate(0, 1, t);
    if (value > highest) {
      highest = value;
      highestAt = t;
    }
  }
  EXPECT_NEAR(highest, 1.0056f, 0.0001f);
  EXPECT_NEAR(highestAt, 0.958f, 0.002f);
}

TEST(ZGLEasingCurveTest, PulseKeepsItsThresholdsInTheParameterBytes) {
  const ZGLEasingCurve pulse = ZGLEasingCurve::makePulse(0x1234, 0xABCD);
  EXPECT_EQ(pulse.type, ZGLEasingCurve::kPulse);
  EXPECT_EQ(pulse.firstThreshold(), 0x1234);
  EXPECT_EQ(pulse.secondThreshold(), 0xABCD);
  // The first threshold sits at the lower address.
  const uint16_t expected[2] = {0x1234, 0xABCD};
  EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&pulse) + 4, expected, 4), 0);
}

TEST(ZGLEasingCurveTest, PulseWithZeroThresholdsIsAStraightRamp) {
  const ZGLEasingCurve pulse = ZGLEasingCurve::makePulse(0, 0);
  for (const float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f}) {
    EXPECT_FLOAT_EQ(pulse.interpolate(10, 20, t), 10 + 10 * t) << t;
  }
}

TEST(ZGLEasingCurveTest, PulseStartsAtTheEndHoldsTheStartAndReturnsToTheEnd) {
  // A blinking notifier: opacity from 1 to 0, fade in 0.25 s, hold 0.5 s, fade
  // out 0.25 s; thresholds are the fractions times 65535, truncated.
  const auto e1 = static_cast<uint16_t>(0.25 * 65535);
  const auto e2 = static_cast<uint16_t>(0.75 * 65535);
  ASSERT_EQ(e1, 16383);
  ASSERT_EQ(e2, 49151);
  const ZGLEasingCurve pulse = ZGLEasingCurve::makePulse(e1, e2);
  const float first = e1 / 65535.0f;
  const float second = e2 / 65535.0f;
  expectCases({
      {pulse, 1, 0, 0, 0},
      {pulse, 1, 0, first / 2, 0.5f},
      {pulse, 1, 0, first, 1},
      {pulse, 1, 0, 0.5f, 1},
      {pulse, 1, 0, second, 1},
      {pulse, 1, 0, (second + 1) / 2, 0.5f},
      {pulse, 1, 0, 1, 0},
  });
  EXPECT_EQ(pulse.interpolate(1, 0, std::nextafter(second, 0.0f)), 1);
  // A first threshold above 0 starts at the end value.
  EXPECT_EQ(ZGLEasingCurve::makePulse(1, 2).interpolate(10, 20, 0), 20);
}

TEST(ZGLEasingCurveTest, PulseEndingOnTheLastThresholdArrivesAtTheEndValue) {
  // The last ramp has no length: at the end of the animation the value is the
  // end value, not 0 divided by 0.
  const ZGLEasingCurve pulse = ZGLEasingCurve::makePulse(0, 65535);
  EXPECT_EQ(pulse.interpolate(10, 20, 1), 20);
  EXPECT_EQ(pulse.interpolate(10, 20, 0.99f), 10);
  EXPECT_EQ(ZGLEasingCurve::makePulse(65535, 65535).interpolate(10, 20, 1), 20);
}

TEST(ZGLEasingCurveTest, UnknownTypesGiveZero) {
  for (const int32_t type : {5, -1, 100, std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(curve(type).interpolate(10, 20, 0.5f), 0) << type;
    EXPECT_EQ(curve(type).interpolate(-3, 7, 1), 0) << type;
  }
}
