// The viewer's recognizers: the two-finger scroll told from a pinch, and the
// force the tap and the long press report.
#include <gtest/gtest.h>

#include "app/viewer/CYScrollGestureRecognizer.h"
#include "app/viewer/CYTapGestureRecognizer.h"
#include "tests/viewerinput/GestureTestSupport.h"

namespace viewer_input {
namespace {

using S = UIGestureRecognizerState;

class ScrollRecognizerTest : public GestureTest {
 protected:
  void SetUp() override {
    GestureTest::SetUp();
    m_scroll = add(CYScrollGestureRecognizer::create(m_log->action()));
  }
  ZSmartPtr<CYScrollGestureRecognizer> m_scroll;
};

TEST_F(ScrollRecognizerTest, TwoFingersMovingTogetherBeyondTenPointsBeginAScroll) {
  struct Case {
    double travel;
    S state;
  } cases[] = {{9, kUIGestureRecognizerStatePossible},
               {10, kUIGestureRecognizerStatePossible},
               {11, kUIGestureRecognizerStateBegan}};
  int64_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.travel);
    const int64_t a = id++, b = id++;
    twoDown(a, {200, 200}, b, {260, 200});
    twoMove(a, {200, 200 + c.travel}, b, {260, 200 + c.travel});
    EXPECT_EQ(m_scroll->state(), c.state);
    m_driver.touches({{a, kUITouchTypeDirect, {kUITouchPhaseEnded, {200, 200}}},
                      {b, kUITouchTypeDirect, {kUITouchPhaseEnded, {260, 200}}}});
    m_log->lines.clear();
  }
}

// The pinch is left out: without a delegate letting the two recognize
// together, a pinch that began would fail the scroll itself.
TEST_F(ScrollRecognizerTest, SpreadingByFifteenPointsFailsIt) {
  struct Case {
    double spread;
    bool fails;
  } cases[] = {{14.5, false}, {15, true}, {40, true}, {-15, true}};
  int64_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spread);
    const int64_t a = id++, b = id++;
    twoDown(a, {200, 200}, b, {300, 200});
    twoMove(a, {200, 200}, b, {300 + c.spread, 200});
    EXPECT_EQ(m_scroll->state(), kUIGestureRecognizerStatePossible) << "reset after failing, or still possible";
    twoMove(a, {200, 220}, b, {300 + c.spread, 220});
    EXPECT_EQ(m_scroll->state(), c.fails ? kUIGestureRecognizerStatePossible : kUIGestureRecognizerStateBegan)
        << "a failed scroll sees no more of these fingers";
    m_driver.touches({{a, kUITouchTypeDirect, {kUITouchPhaseEnded, {200, 220}}},
                      {b, kUITouchTypeDirect, {kUITouchPhaseEnded, {300, 220}}}});
  }
}

TEST_F(ScrollRecognizerTest, AThirdFingerStopsItFromLookingAtMoves) {
  twoDown(1, {200, 200}, 2, {260, 200});
  m_driver.touch(3, kUITouchPhaseBegan, {400, 300});
  EXPECT_EQ(m_scroll->trackedTouchCount(), 3);
  m_driver.advance(UIDriver::kFrame);
  m_driver.touches({{1, kUITouchTypeDirect, {kUITouchPhaseMoved, {200, 240}}},
                    {2, kUITouchTypeDirect, {kUITouchPhaseMoved, {260, 240}}},
                    {3, kUITouchTypeDirect, {kUITouchPhaseMoved, {400, 340}}}});
  EXPECT_EQ(m_scroll->state(), kUIGestureRecognizerStatePossible);
  EXPECT_TRUE(m_log->lines.empty());
}

TEST_F(ScrollRecognizerTest, TheFirstMoveAfterBeginningSetsTheStartOfTheTravel) {
  twoDown(1, {200, 200}, 2, {260, 200});
  twoMove(1, {200, 212}, 2, {260, 212});
  ASSERT_EQ(m_scroll->state(), kUIGestureRecognizerStateBegan);
  twoMove(1, {200, 215}, 2, {260, 215});
  EXPECT_EQ(m_scroll->state(), kUIGestureRecognizerStateChanged);
  EXPECT_EQ(m_scroll->distanceInView(m_view.get()).y, 0) << "measured from this move";
  twoMove(1, {203, 225}, 2, {263, 225});
  EXPECT_EQ(m_scroll->distanceInView(m_view.get()).x, 3);
  EXPECT_EQ(m_scroll->distanceInView(m_view.get()).y, 10);
  EXPECT_EQ(m_scroll->locationInView(m_view.get()).x, 233);
  EXPECT_NEAR(m_scroll->velocityInView(m_view.get()).y, 600, 1e-6) << "10 points in a frame";
  m_driver.touches({{1, kUITouchTypeDirect, {kUITouchPhaseEnded, {203, 225}}},
                    {2, kUITouchTypeDirect, {kUITouchPhaseEnded, {263, 225}}}});
  EXPECT_EQ(m_log->states(), (std::vector<S>{kUIGestureRecognizerStateBegan, kUIGestureRecognizerStateChanged,
                                             kUIGestureRecognizerStateChanged, kUIGestureRecognizerStateEnded}));
  EXPECT_EQ(m_scroll->trackedTouchCount(), 0) << "reset";
}

TEST_F(ScrollRecognizerTest, ACancelledTouchCancelsAScrollUnderWayAndFailsOneNotBegun) {
  for (bool begun : {true, false}) {
    SCOPED_TRACE(begun ? "begun" : "not begun");
    m_log->lines.clear();
    const int64_t a = m_driver.newTouchNumber(), b = m_driver.newTouchNumber();
    twoDown(a, {200, 200}, b, {260, 200});
    if (begun) {
      twoMove(a, {200, 212}, b, {260, 212});
      twoMove(a, {200, 215}, b, {260, 215});
    }
    m_driver.touch(a, kUITouchPhaseCancelled, {200, 215});
    m_driver.touch(b, kUITouchPhaseEnded, {260, 215});
    EXPECT_EQ(m_log->states(), begun ? (std::vector<S>{kUIGestureRecognizerStateBegan, kUIGestureRecognizerStateChanged,
                                                       kUIGestureRecognizerStateCancelled})
                                     : std::vector<S>{});
    EXPECT_EQ(m_scroll->state(), kUIGestureRecognizerStatePossible);
  }
}

TEST(ScrollRecognizerArithmetic, DistancesAndAVelocityWithoutTimeBetween) {
  EXPECT_DOUBLE_EQ(CYScrollGestureRecognizer::distancePoints({0, 0}, {3, 4}), 5);
  ZSmartPtr<ActionLog> log = zNew<ActionLog>();
  ZSmartPtr<CYScrollGestureRecognizer> scroll = CYScrollGestureRecognizer::create(log->action());
  scroll->updateVelocity({0, 0}, {10, 20}, 0.5);
  EXPECT_EQ(scroll->velocityInView(nullptr).x, 20);
  scroll->updateVelocity({0, 0}, {10, 20}, 0);
  EXPECT_EQ(scroll->velocityInView(nullptr).y, 40) << "no time between two samples leaves the velocity";
}

TEST_F(GestureTest, TheTapReportsItsPeakForceAndAStillTapNone) {
  auto tap = add(CYTapGestureRecognizer::create(m_log->action()));
  struct Case {
    const char* name;
    std::vector<double> forces;
    double maximum;
    double expected;
  } cases[] = {{"still", {}, 6.67, 0},
               {"pressed and eased off", {2.0, 5.0, 1.0}, 6.67, 5.0 / 6.67},
               {"a screen measuring no force", {2.0}, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_log->lines.clear();
    const int64_t id = m_driver.newTouchNumber();
    m_driver.touch(id, kUITouchPhaseBegan, {100, 100});
    for (double f : c.forces) m_driver.touch(id, kUITouchPhaseMoved, {100, 100}, kUITouchTypeDirect, f, c.maximum);
    m_driver.touch(id, kUITouchPhaseEnded, {100, 100});
    ASSERT_EQ(m_log->lines.size(), 1u);
    EXPECT_DOUBLE_EQ(tap->force(), c.expected);
    EXPECT_EQ(tap->touchType(), kUITouchTypeDirect);
  }
  const int64_t pen = m_driver.newTouchNumber();
  m_driver.touch(pen, kUITouchPhaseBegan, {100, 100}, kUITouchTypePencil);
  m_driver.touch(pen, kUITouchPhaseEnded, {100, 100}, kUITouchTypePencil);
  EXPECT_EQ(tap->touchType(), kUITouchTypePencil);
}

TEST_F(GestureTest, TheLongPressReportsItsPeakForce) {
  auto press = add(CYLongPressGestureRecognizer::create(m_log->action()));
  press->setMinimumPressDuration(0.4);
  const int64_t id = m_driver.newTouchNumber();
  m_driver.touch(id, kUITouchPhaseBegan, {100, 100});
  m_driver.advance(0.5);
  m_driver.touch(id, kUITouchPhaseMoved, {100, 100}, kUITouchTypeDirect, 3, 4);
  m_driver.touch(id, kUITouchPhaseMoved, {100, 100}, kUITouchTypeDirect, 1, 4);
  m_driver.touch(id, kUITouchPhaseEnded, {100, 100});
  EXPECT_DOUBLE_EQ(press->force(), 0.75);
  m_driver.touch(id + 1000, kUITouchPhaseBegan, {100, 100});
  EXPECT_EQ(press->force(), 0) << "a new press starts from nothing";
  m_driver.touch(id + 1000, kUITouchPhaseEnded, {100, 100});
}

}  // namespace
}  // namespace viewer_input
