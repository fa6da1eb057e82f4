// The toolkit's recognizers and touch delivery: what a view and its
// recognizers see of touches, and the state machines of tap, long press,
// pinch and hover.
#include <gtest/gtest.h>

#include "platform/UIKit/UIPointerInteraction.h"
#include "tests/viewerinput/GestureTestSupport.h"

namespace viewer_input {
namespace {

using S = UIGestureRecognizerState;
constexpr S kBegan = kUIGestureRecognizerStateBegan, kChanged = kUIGestureRecognizerStateChanged,
            kEnded = kUIGestureRecognizerStateEnded, kCancelled = kUIGestureRecognizerStateCancelled;

TEST_F(GestureTest, ATapIsRecognizedOnLiftWithinTheAllowableMovement) {
  struct Case {
    const char* name;
    double moveBy;
    bool recognized;
  } cases[] = {{"still", 0, true}, {"within 10 points", 10, true}, {"beyond 10 points", 10.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tap = add(UITapGestureRecognizer::create(m_log->action()));
    m_log->lines.clear();
    const int64_t id = m_driver.newTouchNumber();
    m_driver.touch(id, kUITouchPhaseBegan, {100, 100});
    m_driver.touch(id, kUITouchPhaseMoved, {100 + c.moveBy, 100});
    m_driver.touch(id, kUITouchPhaseEnded, {100 + c.moveBy, 100});
    EXPECT_EQ(m_log->states(), c.recognized ? std::vector<S>{kEnded} : std::vector<S>{});
    EXPECT_EQ(tap->state(), kUIGestureRecognizerStatePossible) << "reset after the event";
    m_view->removeGestureRecognizer(tap.get());
  }
}

TEST_F(GestureTest, ATwoFingerTapNeedsBothFingersDownTogetherAndFailsWithAThird) {
  auto tap = add(UITapGestureRecognizer::create(m_log->action()));
  tap->setNumberOfTouchesRequired(2);
  m_driver.tap({{100, 100}});
  EXPECT_TRUE(m_log->lines.empty()) << "one finger is not two";
  m_driver.tap({{100, 100}, {150, 100}});
  EXPECT_EQ(m_log->states(), std::vector<S>{kEnded});
  m_log->lines.clear();
  m_driver.tap({{100, 100}, {150, 100}, {200, 100}});
  EXPECT_TRUE(m_log->lines.empty());
}

TEST_F(GestureTest, ADoubleTapNeedsItsSecondTapWithinTheInterval) {
  auto tap = add(UITapGestureRecognizer::create(m_log->action()));
  tap->setNumberOfTapsRequired(2);
  m_driver.tap({{100, 100}});
  m_driver.advance(0.2);
  m_driver.tap({{100, 100}});
  EXPECT_EQ(m_log->states(), std::vector<S>{kEnded});
  m_log->lines.clear();
  m_driver.tap({{100, 100}});
  m_driver.advance(kUITapMaximumInterval + 0.05);
  m_driver.tap({{100, 100}});
  EXPECT_TRUE(m_log->lines.empty()) << "the pause failed the first; the second tap starts afresh";
  m_driver.advance(0.1);
  m_driver.tap({{100, 100}});
  EXPECT_EQ(m_log->states(), std::vector<S>{kEnded});
}

TEST_F(GestureTest, ALongPressBeginsAfterItsDurationChangesAndEnds) {
  auto press = add(UILongPressGestureRecognizer::create(m_log->action()));
  press->setMinimumPressDuration(0.4);
  const int64_t id = m_driver.newTouchNumber();
  m_driver.touch(id, kUITouchPhaseBegan, {100, 100});
  m_driver.advance(0.35);
  EXPECT_TRUE(m_log->lines.empty());
  m_driver.advance(0.1);
  EXPECT_EQ(m_log->states(), std::vector<S>{kBegan});
  m_driver.touch(id, kUITouchPhaseMoved, {160, 100});
  m_driver.touch(id, kUITouchPhaseEnded, {160, 100});
  EXPECT_EQ(m_log->states(), (std::vector<S>{kBegan, kChanged, kEnded}));
}

TEST_F(GestureTest, ALongPressFailsWhenLiftedEarlyOrMovedTooFar) {
  add(UILongPressGestureRecognizer::create(m_log->action()));
  m_driver.longPress({100, 100}, 0.3);
  m_driver.advance(1);
  const int64_t id = m_driver.newTouchNumber();
  m_driver.touch(id, kUITouchPhaseBegan, {100, 100});
  m_driver.touch(id, kUITouchPhaseMoved, {120, 100});
  m_driver.advance(1);
  m_driver.touch(id, kUITouchPhaseEnded, {120, 100});
  EXPECT_TRUE(m_log->lines.empty());
}

TEST_F(GestureTest, APinchScalesAgainstTheFirstSpanAndLosingAFingerKeepsItGoingWithOneTouch) {
  auto pinch = add(UIPinchGestureRecognizer::create(m_log->action()));
  twoDown(1, {200, 200}, 2, {300, 200});
  twoMove(1, {196.5, 200}, 2, {303.5, 200});
  EXPECT_TRUE(m_log->lines.empty()) << "7 points of change is within the hysteresis";
  twoMove(1, {150, 200}, 2, {350, 200});
  EXPECT_EQ(pinch->state(), kBegan);
  EXPECT_DOUBLE_EQ(pinch->scale(), 2.0);
  twoMove(1, {100, 200}, 2, {400, 200});
  EXPECT_DOUBLE_EQ(pinch->scale(), 3.0);
  EXPECT_NEAR(pinch->velocity(), 60.0, 1e-6) << "one more span in one frame";
  m_log->lines.clear();
  m_driver.touch(2, kUITouchPhaseEnded, {400, 200});
  EXPECT_EQ(m_log->lines, (std::vector<std::string>{"UIPinchGestureRecognizer 2 1"}));
  m_log->lines.clear();
  m_driver.touch(1, kUITouchPhaseEnded, {100, 200});
  EXPECT_EQ(m_log->lines, (std::vector<std::string>{"UIPinchGestureRecognizer 3 0"}));
}

TEST_F(GestureTest, APinchIgnoresAThirdFingerAndFailsWhenAFingerLiftsBeforeItBegan) {
  auto pinch = add(UIPinchGestureRecognizer::create(m_log->action()));
  m_driver.touches({{1, kUITouchTypeDirect, {kUITouchPhaseBegan, {200, 200}}},
                    {2, kUITouchTypeDirect, {kUITouchPhaseBegan, {300, 200}}},
                    {3, kUITouchTypeDirect, {kUITouchPhaseBegan, {500, 300}}}});
  EXPECT_EQ(pinch->numberOfTouches(), 2);
  twoMove(1, {150, 200}, 2, {350, 200});
  EXPECT_EQ(pinch->state(), kBegan);
  m_driver.touches({{1, kUITouchTypeDirect, {kUITouchPhaseEnded, {150, 200}}},
                    {2, kUITouchTypeDirect, {kUITouchPhaseEnded, {350, 200}}},
                    {3, kUITouchTypeDirect, {kUITouchPhaseEnded, {500, 300}}}});
  m_log->lines.clear();
  twoDown(4, {200, 200}, 5, {300, 200});
  m_driver.touch(4, kUITouchPhaseEnded, {200, 200});
  m_driver.touch(5, kUITouchPhaseMoved, {100, 200});
  m_driver.touch(5, kUITouchPhaseEnded, {100, 200});
  EXPECT_TRUE(m_log->lines.empty());
}

// Records whether the two may recognize together.
class Simultaneous final : public UIObject, public MUIGestureRecognizerDelegate {
 public:
  static constexpr char kClassName[] = "Simultaneous";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<Simultaneous, UIObject, MUIGestureRecognizerDelegate>(this, name);
  }
  bool gestureRecognizerShouldRecognizeSimultaneously(UIGestureRecognizer*, UIGestureRecognizer*) override {
    return true;
  }
};

TEST_F(GestureTest, ARecognizerThatBeginsFailsTheOthersUnlessADelegateLetsThemRecognizeTogether) {
  for (bool together : {false, true}) {
    SCOPED_TRACE(together ? "together" : "alone");
    auto press = add(UILongPressGestureRecognizer::create(m_log->action()));
    auto tap = add(UITapGestureRecognizer::create(m_log->action()));
    ZSmartPtr<Simultaneous> delegate = zNew<Simultaneous>();
    if (together) tap->setDelegate(delegate.get());
    press->setMinimumPressDuration(0.1);
    const int64_t id = m_driver.newTouchNumber();
    m_driver.touch(id, kUITouchPhaseBegan, {100, 100});
    m_driver.advance(0.15);
    EXPECT_EQ(press->state(), kBegan);
    m_driver.touch(id, kUITouchPhaseEnded, {100, 100});
    const bool tapped =
        std::find(m_log->lines.begin(), m_log->lines.end(), "UITapGestureRecognizer 3 0") != m_log->lines.end();
    EXPECT_EQ(tapped, together) << "the long press began first";
    m_view->removeGestureRecognizer(press.get());
    m_view->removeGestureRecognizer(tap.get());
    m_log->lines.clear();
  }
}

TEST_F(GestureTest, ARecognizerThatCancelsTouchesTellsTheViewAndTheViewSeesNoMoreOfThem) {
  for (bool cancels : {true, false}) {
    SCOPED_TRACE(cancels ? "cancels" : "leaves the touches");
    m_view->lines.clear();
    auto press = add(UILongPressGestureRecognizer::create(m_log->action()));
    press->setCancelsTouchesInView(cancels);
    press->setMinimumPressDuration(0.1);
    const int64_t id = m_driver.newTouchNumber();
    m_driver.touch(id, kUITouchPhaseBegan, {100, 100});
    m_driver.advance(0.15);
    m_driver.touch(id, kUITouchPhaseMoved, {104, 100});
    m_driver.touch(id, kUITouchPhaseEnded, {104, 100});
    EXPECT_EQ(m_view->lines, cancels ? (std::vector<std::string>{"began 1", "cancelled 1"})
                                     : (std::vector<std::string>{"began 1", "moved 1", "ended 1"}));
    m_view->removeGestureRecognizer(press.get());
  }
}

TEST_F(GestureTest, OnlyAllowedTouchTypesAndEnabledRecognizersSeeTouches) {
  auto tap = add(UITapGestureRecognizer::create(m_log->action()));
  tap->setAllowedTouchTypes({kUITouchTypeDirect});
  const int64_t pencil = m_driver.newTouchNumber();
  m_driver.touch(pencil, kUITouchPhaseBegan, {100, 100}, kUITouchTypePencil);
  m_driver.touch(pencil, kUITouchPhaseEnded, {100, 100}, kUITouchTypePencil);
  EXPECT_TRUE(m_log->lines.empty());
  EXPECT_EQ(m_view->lines, (std::vector<std::string>{"began 1", "ended 1"})) << "the view still sees the pencil";
  tap->setEnabled(false);
  m_driver.tap({{100, 100}});
  EXPECT_TRUE(m_log->lines.empty());
  tap->setEnabled(true);
  m_driver.tap({{100, 100}});
  EXPECT_EQ(m_log->states(), std::vector<S>{kEnded});
}

TEST_F(GestureTest, DisablingARecognizerUnderWayCancelsIt) {
  auto press = add(UILongPressGestureRecognizer::create(m_log->action()));
  press->setMinimumPressDuration(0.1);
  const int64_t id = m_driver.newTouchNumber();
  m_driver.touch(id, kUITouchPhaseBegan, {100, 100});
  m_driver.advance(0.15);
  press->setEnabled(false);
  EXPECT_EQ(m_log->states(), (std::vector<S>{kBegan, kCancelled}));
  EXPECT_EQ(press->state(), kUIGestureRecognizerStatePossible);
  m_driver.touch(id, kUITouchPhaseEnded, {100, 100});
  EXPECT_EQ(m_log->lines.size(), 2u);
}

TEST_F(GestureTest, TouchesGoToTheDeepestInteractiveViewAndAViewWithoutMultitouchGetsOnlyTheFirst) {
  ZSmartPtr<TouchView> inner = TouchView::create({50, 50, 100, 100});
  m_view->addSubview(inner.get());
  m_driver.touch(1, kUITouchPhaseBegan, {60, 60});
  m_driver.touch(2, kUITouchPhaseBegan, {70, 70});
  m_driver.touches({{1, kUITouchTypeDirect, {kUITouchPhaseEnded, {60, 60}}},
                    {2, kUITouchTypeDirect, {kUITouchPhaseEnded, {70, 70}}}});
  EXPECT_EQ(inner->lines, (std::vector<std::string>{"began 1", "ended 1"}));
  EXPECT_TRUE(m_view->lines.empty());
  EXPECT_TRUE(m_driver.window()->activeTouches().empty());
  inner->setUserInteractionEnabled(false);
  m_driver.tap({{60, 60}});
  EXPECT_EQ(m_view->lines, (std::vector<std::string>{"began 1", "ended 1"}));
  EXPECT_EQ(inner->lines.size(), 2u);
}

TEST_F(GestureTest, TouchesReportLocationsInEachViewAndStationaryPhases) {
  ZSmartPtr<TouchView> inner = TouchView::create({50, 40, 100, 100});
  inner->setMultipleTouchEnabled(true);
  m_view->addSubview(inner.get());
  m_driver.touch(1, kUITouchPhaseBegan, {60, 60});
  m_driver.touch(2, kUITouchPhaseBegan, {70, 70});
  const auto& touches = m_driver.window()->activeTouches();
  UITouch* first = touches.at(1).get();
  EXPECT_EQ(first->phase(), kUITouchPhaseStationary) << "the other began";
  EXPECT_EQ(first->locationInView(inner.get()).x, 10);
  EXPECT_EQ(first->locationInView(inner.get()).y, 20);
  EXPECT_EQ(first->locationInView(nullptr).x, 60);
  EXPECT_EQ(first->view(), inner.get());
}

TEST_F(GestureTest, HoverBeginsChangesAndEndsAsThePointerComesMovesAndLeaves) {
  auto hover = add(UIHoverGestureRecognizer::create(m_log->action()));
  m_driver.hover({100, 100});
  m_driver.hover({110, 100}, kUIEventButtonMaskSecondary);
  EXPECT_EQ(hover->buttonMask(), kUIEventButtonMaskSecondary);
  EXPECT_EQ(hover->locationInView(m_view.get()).x, 110);
  m_driver.hover({700, 100});
  EXPECT_EQ(m_log->states(), (std::vector<S>{kBegan, kChanged, kEnded}));
  m_driver.hover({100, 100});
  m_driver.hoverExit();
  EXPECT_EQ(m_log->states(), (std::vector<S>{kBegan, kChanged, kEnded, kBegan, kEnded}));
}

TEST_F(GestureTest, TouchesNeverReachAHoverRecognizerSoAGestureDoesNotEndTheHover) {
  auto hover = add(UIHoverGestureRecognizer::create(m_log->action()));
  add(UITapGestureRecognizer::create(m_log->action()));
  m_driver.hover({100, 100});
  m_driver.tap({{100, 100}});
  EXPECT_EQ(hover->state(), kBegan);
  EXPECT_EQ(hover->numberOfTouches(), 0);
  EXPECT_EQ(m_log->lines, (std::vector<std::string>{"UIHoverGestureRecognizer 1 0", "UITapGestureRecognizer 3 0"}));
}

class HiddenPointer final : public UIObject, public MUIPointerInteractionDelegate {
 public:
  static constexpr char kClassName[] = "HiddenPointer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<HiddenPointer, UIObject, MUIPointerInteractionDelegate>(this, name);
  }
  ZSmartPtr<UIPointerStyle> pointerInteractionStyleForRegion(UIPointerInteraction*, const ZRect&) override {
    return UIPointerStyle::hiddenPointerStyle();
  }
};

TEST_F(GestureTest, APointerInteractionGivesItsStyleOverItsView) {
  ZSmartPtr<HiddenPointer> delegate = zNew<HiddenPointer>();
  EXPECT_FALSE(m_driver.window()->pointerStyleAt({100, 100}));
  m_view->addInteraction(UIPointerInteraction::create(delegate.get()).get());
  ZSmartPtr<UIPointerStyle> style = m_driver.window()->pointerStyleAt({100, 100});
  ASSERT_TRUE(style);
  EXPECT_TRUE(style->isHidden());
  EXPECT_FALSE(m_driver.window()->pointerStyleAt({700, 100})) << "outside the view";
}

TEST(UIApplicationInput, HardwareEventsGoToTheApplicationsHandlerAndTheIdleTimerIsAFlag) {
  UIDriver driver;
  UIApplication* app = UIApplication::sharedApplication();
  std::vector<ZPoint> deltas;
  app->setEventHandler([&](UIObject* event) {
    if (auto* wheel = zCastBorrowed<UIScrollWheelEvent>(event)) deltas.push_back(wheel->acceleratedDelta);
  });
  driver.scrollWheel({0, 3}, {0, 1});
  app->setEventHandler(nullptr);
  driver.scrollWheel({0, 5}, {0, 1});
  ASSERT_EQ(deltas.size(), 1u);
  EXPECT_EQ(deltas[0].y, 3);
  EXPECT_FALSE(app->isIdleTimerDisabled());
  app->setIdleTimerDisabled(true);
  EXPECT_TRUE(app->isIdleTimerDisabled());
  app->setIdleTimerDisabled(false);
}

}  // namespace
}  // namespace viewer_input
