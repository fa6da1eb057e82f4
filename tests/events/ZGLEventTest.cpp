// The event classes: their casts by name, what the creators fill in, the
// touch record and the multi-touch queries.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLTouch.h"
#include "tests/events/EventTestSupport.h"

namespace event_test {
namespace {

using EventTest = ClockTest;

// Every name a cast may be asked for, root first.
const std::vector<ZClassName>& allNames() {
  static const std::vector<ZClassName> names = {
      ZGLEvent::kClassName,
      ZGLLocatedEvent::kClassName,
      ZGLMouseEvent::kClassName,
      ZGLHiLevelEvent::kClassName,
      ZGLHoverEvent::kClassName,
      ZGLMouseOverWindowEvent::kClassName,
      ZGLTouchHiLevelEvent::kClassName,
      ZGLPanEvent::kClassName,
      ZGLZoomEvent::kClassName,
      ZGLTapEvent::kClassName,
      ZGLLongPressEvent::kClassName,
      ZGLMultiTouchEvent::kClassName,
      ZGLKeyboardEvent::kClassName,
      ZGLTabletEvent::kClassName,
      ZGLTabletPointEvent::kClassName,
      ZGLTabletProximityEvent::kClassName,
      ZGLTouch::kClassName,
  };
  return names;
}

TEST_F(EventTest, EachClassCastsToItsOwnNameAndEveryNameAboveItOnly) {
  struct Case {
    ZSmartPtr<ZObject> object;
    std::vector<ZClassName> accepted;
  };
  const ZClassName event = ZGLEvent::kClassName;
  const ZClassName located = ZGLLocatedEvent::kClassName;
  const ZClassName hiLevel = ZGLHiLevelEvent::kClassName;
  const ZClassName touchHiLevel = ZGLTouchHiLevelEvent::kClassName;
  const ZClassName tablet = ZGLTabletEvent::kClassName;
  const Case cases[] = {
      {ZGLMouseEvent::createMove(1, 2), {event, located, ZGLMouseEvent::kClassName}},
      {ZGLHoverEvent::create(0, 1, 2), {event, located, hiLevel, ZGLHoverEvent::kClassName}},
      {ZGLMouseOverWindowEvent::create(0, 1, 2), {event, located, hiLevel, ZGLMouseOverWindowEvent::kClassName}},
      {ZGLPanEvent::create(0, 1, 1, 2, 0, 0, 0, 0), {event, located, hiLevel, touchHiLevel, ZGLPanEvent::kClassName}},
      {ZGLZoomEvent::create(0, 2, 1, 2, 1, 0), {event, located, hiLevel, touchHiLevel, ZGLZoomEvent::kClassName}},
      {ZGLTapEvent::create(1, 1, 1, 2), {event, located, hiLevel, touchHiLevel, ZGLTapEvent::kClassName}},
      {ZGLLongPressEvent::create(0, 1, 1, 2, 0, 0),
       {event, located, hiLevel, touchHiLevel, ZGLLongPressEvent::kClassName}},
      {ZGLMultiTouchEvent::createWithTouches(nullptr), {event, ZGLMultiTouchEvent::kClassName}},
      {ZGLKeyboardEvent::create(), {event, ZGLKeyboardEvent::kClassName}},
      {ZGLTabletPointEvent::create(1, 2, true), {event, tablet, ZGLTabletPointEvent::kClassName}},
      {ZGLTabletProximityEvent::create(1, 2, false), {event, tablet, ZGLTabletProximityEvent::kClassName}},
      {ZGLTouch::create(0, 1, 2), {ZGLTouch::kClassName}},
  };
  for (const Case& c : cases) {
    EXPECT_NE(c.object->castTo(ZObject::kClassName), nullptr);
    for (ZClassName name : allNames()) {
      const bool accepted = std::find(c.accepted.begin(), c.accepted.end(), name) != c.accepted.end();
      EXPECT_EQ(c.object->castTo(name) != nullptr, accepted) << c.object->className() << " as " << name;
    }
  }
}

TEST_F(EventTest, NewEventsAreOwnedOnceAndNeitherIgnoredNorQueued) {
  const ZSmartPtr<ZGLPanEvent> pan = ZGLPanEvent::create(1, 1, 5, 6, 0, 0, 0, 0);
  EXPECT_EQ(pan->retainCount(), 1);
  EXPECT_FALSE(pan->isIgnored());
  EXPECT_FALSE(pan->ignoresLocation());
  EXPECT_FALSE(pan->isQueued());
  EXPECT_EQ(pan->pressure(), 0.0f);
  EXPECT_EQ(pan->maximumPressure(), 0.0f);
  pan->setIgnored(true);
  EXPECT_TRUE(pan->isIgnored());
}

TEST_F(EventTest, MouseCreatorsFillTypeButtonPressAndDelta) {
  struct Case {
    ZSmartPtr<ZGLMouseEvent> event;
    int32_t type;
    int32_t button;
    bool pressed;
    float delta;
    ZPoint location;
  };
  const Case cases[] = {
      {ZGLMouseEvent::createMove(3, 4), ZGLMouseEvent::kTypeMoved, 0, false, 0, {3, 4}},
      {ZGLMouseEvent::createButton(ZGLMouseEvent::kButtonPrimary, true, 5, 6),
       ZGLMouseEvent::kTypeButton,
       1,
       true,
       0,
       {5, 6}},
      {ZGLMouseEvent::createButton(ZGLMouseEvent::kButtonSecondary, false, -1, 0.5),
       ZGLMouseEvent::kTypeButton,
       3,
       false,
       0,
       {-1, 0.5}},
      {ZGLMouseEvent::createButton(5, true, 0, 0), ZGLMouseEvent::kTypeButton, 5, true, 0, {0, 0}},
      {ZGLMouseEvent::createWheel(false, 1.5f, 7, 8), ZGLMouseEvent::kTypeWheel, 0, false, 1.5f, {7, 8}},
      {ZGLMouseEvent::createWheel(true, -2.25f, 9, -1), ZGLMouseEvent::kTypeWheelOtherAxis, 0, false, -2.25f, {9, -1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.event->type(), c.type);
    EXPECT_EQ(c.event->button(), c.button);
    EXPECT_EQ(c.event->isPressed(), c.pressed);
    EXPECT_EQ(c.event->delta(), c.delta);
    EXPECT_EQ(c.event->location().x, c.location.x);
    EXPECT_EQ(c.event->location().y, c.location.y);
  }
}

TEST_F(EventTest, GestureCreatorsFillTheirFields) {
  const ZSmartPtr<ZGLPanEvent> pan = ZGLPanEvent::create(1, 2, 10, 20, 3, -4, 50, 60);
  EXPECT_EQ(pan->state(), ZGLHiLevelEvent::kStateChanged);
  EXPECT_EQ(pan->touchCount(), 2);
  EXPECT_EQ(pan->location().x, 10);
  EXPECT_EQ(pan->location().y, 20);
  EXPECT_EQ(pan->translation().x, 3);
  EXPECT_EQ(pan->translation().y, -4);
  EXPECT_EQ(pan->velocity().x, 50);
  EXPECT_EQ(pan->velocity().y, 60);

  const ZSmartPtr<ZGLZoomEvent> zoom = ZGLZoomEvent::create(0, 2, 7, 8, 1.5f, -0.25f);
  EXPECT_EQ(zoom->state(), ZGLHiLevelEvent::kStateBegan);
  EXPECT_EQ(zoom->touchCount(), 2);
  EXPECT_EQ(zoom->scale(), 1.5f);
  EXPECT_EQ(zoom->velocity(), -0.25f);

  const ZSmartPtr<ZGLHoverEvent> hover = ZGLHoverEvent::create(2, 1, 1);
  EXPECT_EQ(hover->state(), ZGLHiLevelEvent::kStateEnded);

  const ZSmartPtr<ZGLMouseOverWindowEvent> over = ZGLMouseOverWindowEvent::create(0, 4, 5);
  EXPECT_EQ(over->state(), 0);
  EXPECT_EQ(over->location().x, 4);

  const ZSmartPtr<ZGLLongPressEvent> press = ZGLLongPressEvent::create(0, 1, 2, 3, 0.75f, 6.5f);
  EXPECT_EQ(press->touchCount(), 1);
  EXPECT_EQ(press->pressure(), 0.75f);
  EXPECT_EQ(press->maximumPressure(), 6.5f);
}

TEST_F(EventTest, ATapIsAlwaysEndedAndKeepsFingersApartFromTaps) {
  struct Case {
    int64_t touchCount;
    int64_t tapCount;
  };
  // A two-finger tap, a double tap, a two-finger double tap.
  for (const Case c : {Case{2, 1}, Case{1, 2}, Case{2, 2}}) {
    const ZSmartPtr<ZGLTapEvent> tap = ZGLTapEvent::create(c.touchCount, c.tapCount, 1, 2);
    EXPECT_EQ(tap->state(), ZGLHiLevelEvent::kStateEnded);
    EXPECT_EQ(tap->touchCount(), c.touchCount);
    EXPECT_EQ(tap->tapCount(), c.tapCount);
  }
}

TEST_F(EventTest, TabletEventsAnswerTheirPointAndPress) {
  const ZSmartPtr<ZGLTabletPointEvent> point = ZGLTabletPointEvent::create(12, 34, true);
  ZGLTabletEvent* tablet = zCastBorrowed<ZGLTabletEvent>(point.get());
  ASSERT_NE(tablet, nullptr);
  EXPECT_EQ(tablet->location().x, 12);
  EXPECT_EQ(tablet->location().y, 34);
  EXPECT_TRUE(tablet->isPressed());
  EXPECT_FALSE(ZGLTabletProximityEvent::create(0, 0, false)->isPressed());
}

// --- Touches.

TEST_F(EventTest, ANewTouchStartsWhereItIsNowOnTheEngineClock) {
  advance(3.5);
  const double now = ZGLEngineClock::now();
  const ZSmartPtr<ZGLTouch> touch = ZGLTouch::create(ZGLTouch::kPhaseBegan, 7, 9);
  EXPECT_EQ(touch->phase(), ZGLTouch::kPhaseBegan);
  EXPECT_EQ(touch->location().x, 7);
  EXPECT_EQ(touch->location().y, 9);
  EXPECT_EQ(touch->startLocation().x, 7);
  EXPECT_EQ(touch->startLocation().y, 9);
  EXPECT_EQ(touch->startTime(), now);
  EXPECT_EQ(touch->distanceTravelled(), 0.0f);
  EXPECT_EQ(touch->lastMove().x, 0);
  EXPECT_EQ(touch->lastMove().y, 0);
  EXPECT_EQ(touch->owner(), nullptr);
}

TEST_F(EventTest, MovesAddUpTheirLengthsAndKeepTheStart) {
  const ZSmartPtr<ZGLTouch> touch = ZGLTouch::create(ZGLTouch::kPhaseBegan, 10, 20);
  const double started = touch->startTime();
  advance(1);
  touch->moveTo(13, 24);
  EXPECT_EQ(touch->distanceTravelled(), 5.0f);
  EXPECT_EQ(touch->lastMove().x, 3);
  EXPECT_EQ(touch->lastMove().y, 4);
  touch->moveTo(10, 20);
  EXPECT_EQ(touch->distanceTravelled(), 10.0f);
  EXPECT_EQ(touch->lastMove().x, -3);
  EXPECT_EQ(touch->lastMove().y, -4);
  EXPECT_EQ(touch->location().x, touch->startLocation().x);
  EXPECT_EQ(touch->location().y, touch->startLocation().y);
  // The caller sets the phase; the start stays.
  EXPECT_EQ(touch->phase(), ZGLTouch::kPhaseBegan);
  EXPECT_EQ(touch->startTime(), started);
}

TEST_F(EventTest, ATouchKeepsItsOwnerAliveUntilCleared) {
  const ZSmartPtr<RecordingNode> node = RecordingNode::create();
  const ZSmartPtr<ZGLTouch> touch = ZGLTouch::create(ZGLTouch::kPhaseBegan, 0, 0);
  const int32_t before = node->retainCount();
  touch->setOwner(node.get());
  EXPECT_EQ(touch->owner(), node.get());
  EXPECT_EQ(node->retainCount(), before + 1);
  touch->setOwner(nullptr);
  EXPECT_EQ(touch->owner(), nullptr);
  EXPECT_EQ(node->retainCount(), before);
}

// --- Multi-touch events.

TEST_F(EventTest, OneTouchOfALargerEventKeepsThatEventsCount) {
  const ZSmartPtr<ZGLTouch> touch = ZGLTouch::create(ZGLTouch::kPhaseMoved, 1, 1);
  const ZSmartPtr<ZGLMultiTouchEvent> event = ZGLMultiTouchEvent::createWithTouch(touch.get(), 3);
  EXPECT_EQ(event->touchCount(), 3);
  ASSERT_EQ(event->touches()->count(), 1u);
  EXPECT_EQ(event->touches()->objectAtIndexNoRetain(0), touch.get());
}

TEST_F(EventTest, AnEventOverAnArrayKeepsThatArrayAndCountsIt) {
  const ZSmartPtr<ZGLTouch> a = ZGLTouch::create(ZGLTouch::kPhaseBegan, 1, 1);
  const ZSmartPtr<ZGLTouch> b = ZGLTouch::create(ZGLTouch::kPhaseBegan, 2, 2);
  const ZSmartPtr<ZArray> touches = ZArray::createWithObjects(a.get(), b.get());
  const ZSmartPtr<ZGLMultiTouchEvent> event = ZGLMultiTouchEvent::createWithTouches(touches.get());
  EXPECT_EQ(event->touches(), touches.get());
  EXPECT_EQ(event->touchCount(), 2);
  const ZSmartPtr<ZGLMultiTouchEvent> empty = ZGLMultiTouchEvent::createWithTouches(nullptr);
  EXPECT_EQ(empty->touchCount(), 0);
  EXPECT_EQ(empty->touches()->count(), 0u);
}

TEST_F(EventTest, AllTouchesEndedOnlyWhenEveryPhaseIsEnded) {
  struct Case {
    std::vector<int32_t> phases;
    bool ended;
  };
  const Case cases[] = {
      {{}, true}, {{2}, true}, {{2, 2, 2}, true}, {{0}, false}, {{1}, false}, {{2, 1}, false}, {{2, 2, 0}, false},
  };
  for (const Case& c : cases) {
    const ZSmartPtr<ZMutableArray> touches = ZMutableArray::create();
    for (int32_t phase : c.phases) touches->addObject(ZGLTouch::create(phase, 0, 0));
    EXPECT_EQ(ZGLMultiTouchEvent::createWithTouches(touches.get())->allTouchesEnded(), c.ended)
        << testing::PrintToString(c.phases);
  }
}

TEST_F(EventTest, IndexOfTouchHittingIsTheFirstTouchTheNodeTakes) {
  const ZSmartPtr<RecordingNode> node = RecordingNode::create({0, 0, 10, 10});
  const ZSmartPtr<ZGLTouch> outside = ZGLTouch::create(0, 50, 50);
  const ZSmartPtr<ZGLTouch> inside = ZGLTouch::create(0, 5, 5);
  const ZSmartPtr<ZGLTouch> alsoInside = ZGLTouch::create(0, 1, 1);
  struct Case {
    std::vector<ZGLTouch*> touches;
    int64_t index;
  };
  const Case cases[] = {
      {{}, -1},
      {{outside.get()}, -1},
      {{inside.get()}, 0},
      {{outside.get(), inside.get(), alsoInside.get()}, 1},
      {{alsoInside.get(), inside.get()}, 0},
  };
  for (const Case& c : cases) {
    const ZSmartPtr<ZMutableArray> touches = ZMutableArray::create();
    for (ZGLTouch* touch : c.touches) touches->addObject(touch);
    const ZSmartPtr<ZGLMultiTouchEvent> event = ZGLMultiTouchEvent::createWithTouches(touches.get());
    EXPECT_EQ(event->indexOfTouchHitting(node.get()), c.index);
  }
  EXPECT_EQ(touchEvent({inside.get()})->indexOfTouchHitting(nullptr), -1);
}

}  // namespace
}  // namespace event_test
