// The touch-counted recognizer's counting rule and the pan recognizer's state
// machine, fed with touch events the way the producer builds them and timed
// by the fake engine clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/ZArray.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLPanRecognizer.h"
#include "graphics/ZGLTouch.h"
#include "graphics/ZGLTouchCountedRecognizer.h"
#include "tests/events/EventTestSupport.h"

namespace event_test {
namespace {

constexpr int32_t kPossible = ZGLGestureRecognizer::kStatePossible;
constexpr int32_t kTracking = ZGLGestureRecognizer::kStateTracking;
constexpr int32_t kRecognized = ZGLGestureRecognizer::kStateRecognized;
constexpr int32_t kFailed = ZGLGestureRecognizer::kStateFailed;

// The fingers on the screen, as the producer keeps them: every event holds
// every finger that is down, a finger that did not move is reported moved,
// and a lifted finger is in one last event.
class Fingers {
 public:
  // A new finger; its index in the events is its place among those down.
  ZGLTouch* down(double x, double y) {
    m_touches.push_back(ZGLTouch::create(ZGLTouch::kPhaseBegan, x, y));
    return m_touches.back().get();
  }
  void move(size_t finger, double x, double y) { moveTouch(m_touches.at(finger).get(), ZGLTouch::kPhaseMoved, x, y); }
  void lift(size_t finger) {
    ZGLTouch* touch = m_touches.at(finger).get();
    moveTouch(touch, ZGLTouch::kPhaseEnded, touch->location().x, touch->location().y);
  }
  void liftAll() {
    for (size_t i = 0; i < m_touches.size(); ++i) lift(i);
  }
  ZGLTouch* touch(size_t finger) const { return m_touches.at(finger).get(); }

  // The event of this callback; afterwards the lifted fingers are forgotten
  // and the others count as moved until they do something else.
  ZSmartPtr<ZGLMultiTouchEvent> event() {
    const ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
    for (const auto& touch : m_touches) array->addObject(touch);
    const ZSmartPtr<ZGLMultiTouchEvent> built = ZGLMultiTouchEvent::createWithTouches(array.get());
    std::erase_if(m_touches, [](const ZSmartPtr<ZGLTouch>& t) { return t->phase() == ZGLTouch::kPhaseEnded; });
    for (const auto& touch : m_touches) touch->setPhase(ZGLTouch::kPhaseMoved);
    return built;
  }

 private:
  std::vector<ZSmartPtr<ZGLTouch>> m_touches;
};

class PanTest : public ClockTest {
 protected:
  void SetUp() override {
    ClockTest::SetUp();
    m_fingers = Fingers();
    m_node = RecordingNode::create();
    m_pan = ZGLPanRecognizer::create();
    m_node->addGestureRecognizer(m_pan.get());
  }

  // One-finger panning, as the viewer sets it up.
  void oneFinger() {
    m_pan->setMinimumTouches(1);
    m_pan->setMaximumTouches(1);
  }

  int32_t feed() { return m_pan->handleTouches(m_fingers.event().get()); }

  // One finger down at (x, y) and moved far enough that the pan begins.
  void recognizeAt(double x, double y) {
    m_fingers.down(x, y);
    ASSERT_EQ(feed(), kTracking);
    m_fingers.move(0, x + 20, y);
    ASSERT_EQ(feed(), kRecognized);
  }

  const ZGLPanEvent* pan(size_t index) const {
    return index < m_node->events().size() ? zCastBorrowed<ZGLPanEvent>(m_node->events()[index].get()) : nullptr;
  }
  const ZGLPanEvent* lastPan() const { return m_node->events().empty() ? nullptr : pan(m_node->events().size() - 1); }

  ZSmartPtr<RecordingNode> m_node;
  ZSmartPtr<ZGLPanRecognizer> m_pan;
  Fingers m_fingers;
};

void expectPoint(const ZPoint& point, double x, double y) {
  EXPECT_DOUBLE_EQ(point.x, x);
  EXPECT_DOUBLE_EQ(point.y, y);
}

// --- The touch-counted base.

class CountedRecognizer final : public ZGLTouchCountedRecognizer {
 public:
  static ZSmartPtr<CountedRecognizer> create() { return ZSmartPtr<CountedRecognizer>(new CountedRecognizer()); }
};

TEST_F(PanTest, ATouchCountsWhileDownAndOwnedByNobodyButTheTarget) {
  const ZSmartPtr<CountedRecognizer> counted = CountedRecognizer::create();
  const ZSmartPtr<RecordingNode> other = RecordingNode::create();
  m_node->addGestureRecognizer(counted.get());
  struct Case {
    int32_t phase;
    ZGLSceneObject* owner;
    bool counts;
  };
  const Case cases[] = {
      {ZGLTouch::kPhaseBegan, nullptr, true},       {ZGLTouch::kPhaseMoved, nullptr, true},
      {ZGLTouch::kPhaseEnded, nullptr, false},      {ZGLTouch::kPhaseMoved, m_node.get(), true},
      {ZGLTouch::kPhaseEnded, m_node.get(), false}, {ZGLTouch::kPhaseMoved, other.get(), false},
      {ZGLTouch::kPhaseBegan, other.get(), false},
  };
  for (const Case& c : cases) {
    const ZSmartPtr<ZGLTouch> touch = ZGLTouch::create(c.phase, 0, 0);
    touch->setOwner(c.owner);
    EXPECT_EQ(counted->countsTouch(touch.get()), c.counts) << c.phase;
  }
  EXPECT_FALSE(counted->countsTouch(nullptr));
}

TEST_F(PanTest, TheCountedBaseFailsEveryEventAndRanksBelowThePan) {
  const ZSmartPtr<CountedRecognizer> counted = CountedRecognizer::create();
  EXPECT_EQ(counted->priority(), 0);
  EXPECT_EQ(m_pan->priority(), 1);
  EXPECT_EQ(counted->minimumTouches(), 1);
  EXPECT_EQ(counted->maximumTouches(), 100500);
  EXPECT_EQ(counted->state(), kPossible);
  EXPECT_EQ(counted->handleTouches(m_fingers.event().get()), kFailed);
  EXPECT_EQ(counted->state(), kFailed);
  counted->reset();
  EXPECT_EQ(counted->state(), kPossible);
}

// --- Beginning.

TEST_F(PanTest, ThePanBeginsOnlyBeyondFifteenPoints) {
  struct Case {
    // Engine coordinates, y up: (0, -15) is 15 points down the screen.
    double dx;
    double dy;
    int32_t state;
  };
  const Case cases[] = {
      {15.0, 0, kTracking},  {15.01, 0, kRecognized}, {-15.0, 0, kTracking}, {-15.01, 0, kRecognized},
      {0, -15.0, kTracking}, {0, 15.01, kRecognized}, {9, 12, kTracking},    {9, 12.01, kRecognized},
      {0, 0, kTracking},     {3, 4, kTracking},       {100, 0, kRecognized},
  };
  for (const Case& c : cases) {
    SetUp();
    oneFinger();
    m_fingers.down(100, 200);
    ASSERT_EQ(feed(), kTracking);
    m_fingers.move(0, 100 + c.dx, 200 + c.dy);
    EXPECT_EQ(feed(), c.state) << c.dx << ", " << c.dy;
    if (c.state == kTracking) {
      EXPECT_TRUE(m_node->events().empty());
      continue;
    }
    ASSERT_EQ(m_node->events().size(), 1u);
    const ZGLPanEvent* began = pan(0);
    ASSERT_NE(began, nullptr);
    EXPECT_EQ(began->state(), ZGLHiLevelEvent::kStateBegan);
    EXPECT_EQ(began->touchCount(), 1);
    expectPoint(began->location(), 100 + c.dx, 200 + c.dy);
    expectPoint(began->translation(), 0, 0);
    expectPoint(began->velocity(), 0, 0);
  }
}

TEST_F(PanTest, TheTranslationGrowsDownwardsWhileTheLocationFalls) {
  oneFinger();
  recognizeAt(100, 200);
  m_fingers.move(0, 120, 170);
  EXPECT_EQ(feed(), kRecognized);
  const ZGLPanEvent* changed = lastPan();
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->state(), ZGLHiLevelEvent::kStateChanged);
  expectPoint(changed->location(), 120, 170);
  // Against the pan's start (120, 200), not the finger's.
  expectPoint(changed->translation(), 0, 30);
  EXPECT_GT(changed->translation().y, 0);
}

TEST_F(PanTest, TrackingGoesBackToPossibleWhenTheFingerLifts) {
  oneFinger();
  m_fingers.down(0, 0);
  ASSERT_EQ(feed(), kTracking);
  m_fingers.lift(0);
  EXPECT_EQ(feed(), kPossible);
  EXPECT_TRUE(m_node->events().empty());
  // With nothing down it stays possible.
  EXPECT_EQ(feed(), kPossible);
}

// --- Counting fingers.

TEST_F(PanTest, TwoFingersFailAOneFingerPanUntilBothAreUp) {
  struct Case {
    // The second finger comes down with the first, or one event later.
    bool together;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    SetUp();
    oneFinger();
    m_fingers.down(0, 0);
    if (!c.together) {
      ASSERT_EQ(feed(), kTracking);
    }
    m_fingers.down(50, 50);
    EXPECT_EQ(feed(), kFailed);
    m_fingers.move(0, 40, 0);
    EXPECT_EQ(feed(), kFailed);
    m_fingers.lift(0);
    EXPECT_EQ(feed(), kFailed);
    m_fingers.move(0, 90, 50);
    EXPECT_EQ(feed(), kFailed);
    m_fingers.lift(0);
    EXPECT_EQ(feed(), kPossible);
    EXPECT_TRUE(m_node->events().empty());
  }
}

TEST_F(PanTest, AFingerOwnedByAnotherNodeNeitherStartsNorBreaksThePan) {
  const ZSmartPtr<RecordingNode> control = RecordingNode::create();
  oneFinger();
  m_fingers.down(0, 0);
  m_fingers.down(300, 300)->setOwner(control.get());
  ASSERT_EQ(feed(), kTracking);
  // The other node's finger moving far starts nothing.
  m_fingers.move(1, 400, 300);
  EXPECT_EQ(feed(), kTracking);
  m_fingers.move(0, 20, 0);
  ASSERT_EQ(feed(), kRecognized);
  EXPECT_EQ(pan(0)->touchCount(), 1);
  // Nor does a new one of its fingers break the running pan.
  m_fingers.down(500, 500)->setOwner(control.get());
  m_fingers.move(0, 30, 0);
  EXPECT_EQ(feed(), kRecognized);
  EXPECT_EQ(lastPan()->state(), ZGLHiLevelEvent::kStateChanged);
  expectPoint(lastPan()->translation(), 10, 0);
}

TEST_F(PanTest, AFingerOwnedByTheTargetCounts) {
  oneFinger();
  m_fingers.down(0, 0);
  m_fingers.down(50, 50)->setOwner(m_node.get());
  EXPECT_EQ(feed(), kFailed);
}

TEST_F(PanTest, ACountLeavingTheLimitsEndsThePanAtTheFirstStartPoint) {
  struct Case {
    const char* name;
    // What happens to the fingers once the pan runs.
    void (*change)(Fingers&, ZGLSceneObject* other);
  };
  const Case cases[] = {
      {"a second finger comes down", [](Fingers& f, ZGLSceneObject*) { f.down(400, 400); }},
      {"the finger is taken by another node", [](Fingers& f, ZGLSceneObject* other) { f.touch(0)->setOwner(other); }},
  };
  const ZSmartPtr<RecordingNode> other = RecordingNode::create();
  for (const Case& c : cases) {
    SetUp();
    oneFinger();
    recognizeAt(100, 200);
    m_fingers.move(0, 150, 180);
    ASSERT_EQ(feed(), kRecognized);
    m_fingers.move(0, 160, 170);
    c.change(m_fingers, other.get());
    EXPECT_EQ(feed(), kPossible) << c.name;
    const ZGLPanEvent* ended = lastPan();
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->state(), ZGLHiLevelEvent::kStateEnded) << c.name;
    // Where the finger first came down, not where it is.
    expectPoint(ended->location(), 100, 200);
    // The translation of the last changed event, without velocity.
    expectPoint(ended->translation(), 30, 20);
    expectPoint(ended->velocity(), 0, 0);
  }
}

TEST_F(PanTest, ThePansTouchCountIsFixedWhenItIsRecognized) {
  m_fingers.down(0, 0);
  m_fingers.down(10, 0);
  ASSERT_EQ(feed(), kTracking);
  m_fingers.move(0, 0, -20);
  m_fingers.move(1, 10, -20);
  ASSERT_EQ(feed(), kRecognized);
  EXPECT_EQ(pan(0)->touchCount(), 2);
  m_fingers.down(50, 50);
  m_fingers.move(0, 0, -30);
  EXPECT_EQ(feed(), kRecognized);
  EXPECT_EQ(lastPan()->touchCount(), 2);
}

// --- Fingers moving in different directions.

TEST_F(PanTest, FingersMovingApartInDirectionFailTheMeasurement) {
  // The first finger moves 10 points right; the second 20 points at the
  // given cosine to it. Too little for the first alone to begin the pan.
  struct Case {
    double cosine;
    // The second finger's move, screen axes (y down).
    double x;
    double y;
    int32_t state;
  };
  const Case cases[] = {
      // Values whose computed cosine is exactly the one named.
      {0.6426, 12.851999999999999, 15.324036543939721, kFailed},
      {0.65, 13, 15.198684153570664, kRecognized},
      {0, 0, 20, kFailed},
      {-1, -20, 0, kFailed},
      {1, 20, 0, kRecognized},
      // A finger that has not moved has no direction to compare.
      {0, 0, 0, kTracking},
  };
  for (const Case& c : cases) {
    SetUp();
    m_fingers.down(0, 0);
    m_fingers.down(0, 0);
    ASSERT_EQ(feed(), kTracking);
    m_fingers.move(0, 10, 0);
    m_fingers.move(1, c.x, -c.y);
    EXPECT_EQ(feed(), c.state) << c.cosine;
  }
}

TEST_F(PanTest, TogetherTheFingersBeginWithThePerAxisLargestMove) {
  // Neither finger alone has moved 15 points along an axis, but the first's
  // x and the second's y together have.
  m_fingers.down(0, 0);
  m_fingers.down(0, 0);
  ASSERT_EQ(feed(), kTracking);
  m_fingers.move(0, 12, -10);
  m_fingers.move(1, 10, -12);
  EXPECT_EQ(feed(), kRecognized);
  // The pan starts where the first finger is.
  expectPoint(pan(0)->location(), 12, -10);
}

// --- Velocity and ending.

TEST_F(PanTest, VelocityIsSampledAtMostEverySixtiethOfASecond) {
  oneFinger();
  m_fingers.down(0, 0);
  ASSERT_EQ(feed(), kTracking);
  m_fingers.move(0, 16, 0);
  ASSERT_EQ(feed(), kRecognized);
  struct Step {
    // Binary fractions of a second, so the clock adds up exactly.
    double wait;
    double x;
    double y;
    double velocityX;
    double velocityY;
  };
  const Step steps[] = {
      // 1/128 s since the sample: too soon, the last velocity stays.
      {1.0 / 128, 20, 0, 0, 0},
      // 3/128 s: from the start (the first sample counts the move that began
      // the pan), whole points only: trunc(30.75) = 30, trunc(-20.5) = -20.
      {1.0 / 64, 30.75, 20.5, 30 * 128.0 / 3, -20 * 128.0 / 3},
      {1.0 / 128, 40, 0, 30 * 128.0 / 3, -20 * 128.0 / 3},
      // 1/32 s after that sample: trunc(50.25 - 30.75) = 19,
      // trunc(20.5 - 10.25) = 10.
      {3.0 / 128, 50.25, 10.25, 19 * 32.0, 10 * 32.0},
  };
  for (const Step& s : steps) {
    advance(s.wait);
    m_fingers.move(0, s.x, s.y);
    ASSERT_EQ(feed(), kRecognized);
    const ZGLPanEvent* changed = lastPan();
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->state(), ZGLHiLevelEvent::kStateChanged);
    EXPECT_DOUBLE_EQ(changed->velocity().x, s.velocityX) << s.x;
    EXPECT_DOUBLE_EQ(changed->velocity().y, s.velocityY) << s.x;
  }
  advance(1);
  m_fingers.move(0, 60, 0);
  m_fingers.lift(0);
  EXPECT_EQ(feed(), kPossible);
  const ZGLPanEvent* ended = lastPan();
  ASSERT_NE(ended, nullptr);
  EXPECT_EQ(ended->state(), ZGLHiLevelEvent::kStateEnded);
  // At the lifted finger, with the last changed event's translation.
  expectPoint(ended->location(), 60, 0);
  expectPoint(ended->translation(), 34.25, -10.25);
  expectPoint(ended->velocity(), 0, 0);
}

TEST_F(PanTest, APanEndedRightAfterBeganHasNotMoved) {
  // The stored translation starts again at each pan: without that, this
  // pan's ended event would report the previous pan's last translation.
  oneFinger();
  recognizeAt(0, 0);
  m_fingers.move(0, 50, -40);
  ASSERT_EQ(feed(), kRecognized);
  m_fingers.liftAll();
  ASSERT_EQ(feed(), kPossible);
  expectPoint(lastPan()->translation(), 30, 40);

  recognizeAt(500, 500);
  m_fingers.liftAll();
  ASSERT_EQ(feed(), kPossible);
  ASSERT_EQ(lastPan()->state(), ZGLHiLevelEvent::kStateEnded);
  expectPoint(lastPan()->translation(), 0, 0);
  EXPECT_EQ(m_pan->translation().x, 0);
}

TEST_F(PanTest, AnEventWithoutTouchesEndsThePanAtItsFirstStartPoint) {
  oneFinger();
  recognizeAt(70, 80);
  EXPECT_EQ(m_pan->handleTouches(touchEvent({}).get()), kPossible);
  ASSERT_EQ(lastPan()->state(), ZGLHiLevelEvent::kStateEnded);
  expectPoint(lastPan()->location(), 70, 80);
}

TEST_F(PanTest, TheEndedEventIsAtTheFirstTouchEvenWhenItDoesNotCount) {
  const ZSmartPtr<RecordingNode> other = RecordingNode::create();
  m_fingers.down(300, 300)->setOwner(other.get());
  m_fingers.down(0, 0);
  ASSERT_EQ(feed(), kTracking);
  m_fingers.move(1, 0, 20);
  ASSERT_EQ(feed(), kRecognized);
  m_fingers.liftAll();
  ASSERT_EQ(feed(), kPossible);
  expectPoint(lastPan()->location(), 300, 300);
}

TEST_F(PanTest, AResetPanStartsAfreshWithTheNextTouches) {
  oneFinger();
  recognizeAt(0, 0);
  m_pan->reset();
  EXPECT_EQ(m_pan->state(), kPossible);
  // The finger still down is counted from where it is now.
  m_fingers.move(0, 25, 0);
  EXPECT_EQ(feed(), kTracking);
  m_fingers.move(0, 35, 0);
  EXPECT_EQ(feed(), kTracking);
  m_fingers.move(0, 40.5, 0);
  EXPECT_EQ(feed(), kRecognized);
}

TEST_F(PanTest, WithoutATargetThePanStillRunsAndSendsNothing) {
  m_node->removeGestureRecognizer(m_pan.get());
  EXPECT_EQ(m_pan->target(), nullptr);
  oneFinger();
  m_fingers.down(0, 0);
  ASSERT_EQ(feed(), kTracking);
  m_fingers.move(0, 20, 0);
  EXPECT_EQ(feed(), kRecognized);
  EXPECT_TRUE(m_node->events().empty());
}

}  // namespace
}  // namespace event_test
