#include <gtest/gtest.h>

#include "foundation/ZNumber.h"
#include "graphics/ZGLBBoxValue.h"
#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLStateTransactionEntry.h"
#include "graphics/ZGLTransformValue.h"
#include "graphics/ZGLZIntRectValue.h"
#include "graphics/ZGLZPointValue.h"
#include "graphics2d/ZColor.h"

namespace {

ZGLEasingCurve curveOfType(int32_t type) {
  ZGLEasingCurve curve;
  curve.type = type;
  return curve;
}

// An entry carrying nothing but the curve that interpolation reads.
ZSmartPtr<ZGLStateTransactionEntry> entryWith(const ZGLEasingCurve& curve) {
  return ZGLStateTransactionEntry::createAnimatedWithCurve(nullptr, nullptr, nullptr, 1, false, false, curve, 1, 0);
}

TEST(ZGLAnimatedValue, ANumberIsEasedAsAFloat) {
  const auto entry = entryWith(curveOfType(ZGLEasingCurve::kLerp));
  const auto value = zCast<ZNumber>(
      entry->interpolate(ZNumber::numberWithInt(0).get(), ZNumber::numberWithInt(10).get(), 0.25f).get());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->type(), kZNumberFloat);
  EXPECT_EQ(value->floatValue(), 2.5f);
}

TEST(ZGLAnimatedValue, AColourTruncatesEachChannel) {
  const auto entry = entryWith(curveOfType(ZGLEasingCurve::kLerp));
  const auto value = zCast<ZColor>(
      entry->interpolate(ZColor::create(0, 0, 0, 255).get(), ZColor::create(255, 255, 255, 255).get(), 0.5f).get());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->red(), 127);
  EXPECT_EQ(value->green(), 127);
  EXPECT_EQ(value->blue(), 127);
  EXPECT_EQ(value->alpha(), 255);
}

TEST(ZGLAnimatedValue, GeometryIsEasedComponentByComponent) {
  const auto entry = entryWith(curveOfType(ZGLEasingCurve::kLerp));
  const auto rect = zCast<ZGLRectValue>(entry
                                            ->interpolate(ZGLRectValue::create({0, 0, 100, 100}).get(),
                                                          ZGLRectValue::create({100, 0, 100, 100}).get(), 0.5f)
                                            .get());
  ASSERT_NE(rect, nullptr);
  EXPECT_TRUE(ZRect::isEqual(rect->value(), ZRect{50, 0, 100, 100}));

  const auto point = zCast<ZGLZPointValue>(
      entry->interpolate(ZGLZPointValue::create({2, -4}).get(), ZGLZPointValue::create({4, 4}).get(), 0.25f).get());
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->value().x, 2.5);
  EXPECT_EQ(point->value().y, -2);

  const auto box = zCast<ZGLBBoxValue>(entry
                                           ->interpolate(ZGLBBoxValue::create({0, 0, 0, 10, 10, 10}).get(),
                                                         ZGLBBoxValue::create({2, 4, 6, 20, 30, 40}).get(), 0.5f)
                                           .get());
  ASSERT_NE(box, nullptr);
  const ZGLBBox& b = box->value();
  EXPECT_EQ(b.x, 1);
  EXPECT_EQ(b.y, 2);
  EXPECT_EQ(b.z, 3);
  EXPECT_EQ(b.width, 15);
  EXPECT_EQ(b.height, 20);
  EXPECT_EQ(b.depth, 25);
}

TEST(ZGLAnimatedValue, IntermediateGeometryHasTheFloatsPrecision) {
  const auto entry = entryWith(curveOfType(ZGLEasingCurve::kLerp));
  const auto point = zCast<ZGLZPointValue>(
      entry->interpolate(ZGLZPointValue::create({0.1, 0}).get(), ZGLZPointValue::create({0.1, 0}).get(), 0.5f).get());
  EXPECT_EQ(point->value().x, static_cast<double>(0.1f));
}

TEST(ZGLAnimatedValue, ATransformWithTheCubicCurveOvershootsBeforeItSettles) {
  const auto entry = entryWith(curveOfType(ZGLEasingCurve::kCubicEase));
  const auto from = ZGLTransformValue::create(makeIdentityMatrix4());
  const auto to = ZGLTransformValue::create(makeScaleMatrix4(2, 2, 1));
  float largest = 0;
  for (int step = 0; step < 100; ++step) {
    const auto value = zCast<ZGLTransformValue>(entry->interpolate(from.get(), to.get(), step / 100.0f).get());
    ASSERT_NE(value, nullptr);
    largest = std::max(largest, value->value().m[0]);
    EXPECT_EQ(value->value().m[0], value->value().m[5]);
    EXPECT_EQ(value->value().m[10], 1.0f);
  }
  EXPECT_GT(largest, 2.0f) << "the scale passes its end size";
  EXPECT_LT(largest, 2.02f);
}

TEST(ZGLAnimatedValue, ValuesThatCannotMixGiveTheEndOrStayAtTheStart) {
  const auto entry = entryWith(curveOfType(ZGLEasingCurve::kLerp));
  const auto number = ZNumber::numberWithInt(1);
  const auto color = ZColor::create(1, 2, 3, 4);
  const auto rect = ZGLRectValue::create({1, 2, 3, 4});
  const auto point = ZGLZPointValue::create({1, 2});
  const auto intRect = ZGLZIntRectValue::create({1, 2, 3, 4});
  const auto intRectEnd = ZGLZIntRectValue::create({5, 6, 7, 8});
  struct Case {
    const char* name;
    ZObject* start;
    ZObject* end;
    ZObject* expected;
  };
  for (const Case& c : {Case{"null start", nullptr, number.get(), number.get()},
                        Case{"number to colour", number.get(), color.get(), color.get()},
                        Case{"colour to number", color.get(), number.get(), number.get()},
                        Case{"number to nothing", number.get(), nullptr, nullptr},
                        Case{"rectangle to point", rect.get(), point.get(), point.get()},
                        Case{"integer rectangles do not animate", intRect.get(), intRectEnd.get(), intRect.get()}}) {
    EXPECT_EQ(entry->interpolate(c.start, c.end, 0.5f).get(), c.expected) << c.name;
  }
}

TEST(ZGLAnimatedValue, TheTimeAlreadyCoveredFollowsAStraightRunOrThePulsesFirstPhase) {
  const auto n = [](float v) { return ZNumber::numberWithFloat(v); };
  const auto c = [](int32_t v) { return ZColor::create(v, v / 2, 0, 255); };
  struct Case {
    const char* name;
    ZGLEasingCurve curve;
    ZSmartPtr<ZObject> start;
    ZSmartPtr<ZObject> current;
    ZSmartPtr<ZObject> end;
    float duration;
    float expected;
  };
  const ZGLEasingCurve pulse = ZGLEasingCurve::makePulse(16384, 32768);
  const Case cases[] = {
      {"number halfway", curveOfType(ZGLEasingCurve::kLerp), n(0), n(5), n(10), 2, 1},
      {"a curve shape is not inverted", curveOfType(ZGLEasingCurve::kCubicEase), n(0), n(5), n(10), 2, 1},
      {"pulse at its start value", pulse, n(0), n(0), n(10), 4, 16384.0f / 65535.0f * 4},
      {"pulse on its way back", pulse, n(0), n(5), n(10), 4, 16384.0f / 65535.0f * 4 * 0.5f},
      {"pulse with equal ends", pulse, n(3), n(5), n(3), 4, 0},
      {"equal ends", curveOfType(ZGLEasingCurve::kLerp), n(3), n(5), n(3), 4, 0},
      {"colour: the largest channel", curveOfType(ZGLEasingCurve::kLerp), c(0), c(200), c(100), 1, 2},
      {"rectangle: the largest component", curveOfType(ZGLEasingCurve::kLerp), ZGLRectValue::create({0, 0, 10, 10}),
       ZGLRectValue::create({1, 5, 10, 10}), ZGLRectValue::create({10, 10, 10, 10}), 2, 1},
      {"kinds differ", curveOfType(ZGLEasingCurve::kLerp), n(0), c(5), n(10), 2, 0},
      {"no current value", curveOfType(ZGLEasingCurve::kLerp), n(0), nullptr, n(10), 2, 0},
      {"current of another class", curveOfType(ZGLEasingCurve::kLerp), ZGLRectValue::create({0, 0, 0, 0}),
       ZGLZPointValue::create({1, 1}), ZGLRectValue::create({2, 2, 2, 2}), 2, 0},
  };
  for (const Case& test : cases) {
    const auto entry = entryWith(test.curve);
    EXPECT_FLOAT_EQ(entry->timeOffsetFromCurrent(test.start.get(), test.current.get(), test.end.get(), test.duration),
                    test.expected)
        << test.name;
  }
}

TEST(ZGLAnimatedValue, ValuesCastToTheirInterfaceAndKeepIdentityEquality) {
  const auto rect = ZGLRectValue::create({1, 2, 3, 4});
  EXPECT_NE(zCastBorrowed<MGLInterpolatable>(rect.get()), nullptr);
  EXPECT_NE(rect->castTo(MObject::kClassName), nullptr);
  EXPECT_EQ(zCastBorrowed<MGLInterpolatable>(ZGLZIntRectValue::create({}).get()), nullptr);
  EXPECT_FALSE(rect->isEqual(ZGLRectValue::create({1, 2, 3, 4}).get()));
  EXPECT_EQ(rect->copy(), nullptr);
}

}  // namespace
