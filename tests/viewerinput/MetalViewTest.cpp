// The Metal view on a real renderer: clicks, taps, scrolls, pinches, raw
// touches, the pencil, the pointer, rendering and the observe-only view.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/viewer-scene/CYGLScrollRenderer.h"
#include "app/viewer/CYScrollGestureRecognizer.h"
#include "app/viewer/CYTapGestureRecognizer.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "metal/ZGLMetalContext.h"
#include "platform/QuartzCore/CAMetalLayer.h"
#include "platform/QuartzCore/CAPresentationSink.h"
#include "tests/viewerinput/ViewerInputSupport.h"

namespace viewer_input {
namespace {

using Lines = std::vector<std::string>;

TEST_F(ViewerInputTest, ASecondClickSoonAndNearLandsOnTheFirstAndTheThirdIsMeasuredFromTheFirst) {
  makeView();
  m_driver.advance(1);
  m_driver.tap({{100, 100}});
  m_driver.advance(0.1);
  m_driver.tap({{110, 105}});
  m_driver.advance(0.1);
  m_driver.tap({{104, 100}});
  m_driver.advance(0.1);
  m_driver.tap({{104, 100}});
  m_driver.advance(0.05);
  m_driver.tap({{130, 100}});
  EXPECT_EQ(m_delegate->of("left"),
            (Lines{"left 100,100", "left 100,100", "left 100,100", "left 104,100", "left 130,100"}))
      << "the third is within 0.3 s of the first; the fourth is not, though close to the third; the fifth is 26 "
         "pixels off";
}

TEST_F(ViewerInputTest, TheRightOrMiddleModeTurnsAOneFingerTapAndATwoFingerTapStaysTheRenderers) {
  makeView();
  struct Case {
    int32_t mode;
    Lines oneFinger;
  } cases[] = {{0, {"left 200,150"}}, {1, {"right 200,150 toolbar"}}, {2, {"middle 200,150 toolbar"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    m_view->setRightMiddleMode(c.mode);
    m_delegate->lines.clear();
    m_driver.advance(1);
    m_driver.tap({{200, 150}});
    Lines clicks;
    for (const std::string& line : m_delegate->lines)
      if (line.rfind("cursor", 0) != 0) clicks.push_back(line);
    EXPECT_EQ(clicks, c.oneFinger);
    m_delegate->lines.clear();
    m_driver.advance(1);
    m_driver.tap({{300, 300}, {340, 300}});
    EXPECT_EQ(m_delegate->of("right"), Lines{"right 320,300"}) << "the renderer's secondary click, not the toolbar's";
  }
}

TEST_F(ViewerInputTest, ATapPressedHarderThanFourTenthsOfTheMostIsSecondary) {
  makeView();
  struct Case {
    double force;
    const char* tap;
  } cases[] = {{0.0, "tap 1 1 100.00,500.00"}, {0.4, "tap 1 1 100.00,500.00"}, {0.41, "tap 2 1 100.00,500.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.force);
    events.clear();
    m_driver.advance(1);
    const int64_t id = m_driver.newTouchNumber();
    m_driver.touch(id, kUITouchPhaseBegan, {100, 100});
    m_driver.touch(id, kUITouchPhaseMoved, {100, 100}, kUITouchTypeDirect, c.force, 1.0);
    m_driver.touch(id, kUITouchPhaseEnded, {100, 100});
    Lines taps;
    for (const std::string& e : events)
      if (e.rfind("tap", 0) == 0) taps.push_back(e);
    EXPECT_EQ(taps, Lines{c.tap}) << "scene points have y upwards";
  }
}

class ScrollTest : public ViewerInputTest {
 protected:
  // Two fingers 40 apart at y, moved to each y in turn.
  void scrollThrough(const std::vector<ZPoint>& centroids) {
    const int64_t a = m_driver.newTouchNumber(), b = m_driver.newTouchNumber();
    auto at = [&](ZPoint c, UITouchPhase phase) {
      m_driver.touches(
          {{a, kUITouchTypeDirect, {phase, {c.x - 20, c.y}}}, {b, kUITouchTypeDirect, {phase, {c.x + 20, c.y}}}});
    };
    at(centroids.front(), kUITouchPhaseBegan);
    for (size_t i = 1; i < centroids.size(); ++i) {
      m_driver.advance(UIDriver::kFrame);
      at(centroids[i], kUITouchPhaseMoved);
    }
    at(centroids.back(), kUITouchPhaseEnded);
  }
};

TEST_F(ScrollTest, AScrollSendsWholeStepsDroppingTheFractionAndVerticalWins) {
  makeView();
  // Begins at 311 (beyond 10 points) from where the second finger came down;
  // the travel counts from 312.
  scrollThrough({{400, 300}, {400, 311}, {400, 312}, {400, 314.7}, {400, 315.5}, {400, 316.9}, {407, 322.4}});
  EXPECT_EQ(m_delegate->of("scroll"),
            (Lines{"scroll up 2 at 400,300", "scroll up 2 at 400,300", "scroll up 5 at 400,300"}))
      << "2.7 sends 2 and the 0.7 is dropped: 3.5 sends nothing (1.5 past 2 would send one), 4.9 two; the "
         "diagonal only its vertical part";
}

TEST_F(ScrollTest, HorizontalStepsGoLeftForARightwardTravel) {
  makeView();
  scrollThrough({{400, 300}, {412, 300}, {413, 300}, {416, 300}, {410, 300}});
  EXPECT_EQ(m_delegate->of("scroll"), (Lines{"scroll left 3 at 400,300", "scroll right 6 at 400,300"}));
}

TEST_F(ScrollTest, InversionSwapsEveryDirectionOfTheGestureAndOfTheRenderersScrolls) {
  makeView();
  m_view->setScrollInverted(true);
  scrollThrough({{400, 300}, {400, 311}, {400, 312}, {400, 315}});
  scrollThrough({{400, 300}, {412, 300}, {413, 300}, {416, 300}});
  EXPECT_EQ(m_delegate->of("scroll"), (Lines{"scroll down 3 at 400,300", "scroll right 3 at 400,300"}));
  m_delegate->lines.clear();
  CYGLRenderer* r = renderer();
  r->scrolledUpListeners().fire(r, 1, 2, 3);
  r->scrolledDownListeners().fire(r, 1, 2, 4);
  r->scrolledLeftListeners().fire(r, 1, 2, 5);
  r->scrolledRightListeners().fire(r, 1, 2, 6);
  EXPECT_EQ(m_delegate->lines,
            (Lines{"scroll down 3 at 1,2", "scroll up 4 at 1,2", "scroll right 5 at 1,2", "scroll left 6 at 1,2"}));
  m_view->setScrollInverted(false);
  m_delegate->lines.clear();
  r->scrolledUpListeners().fire(r, 1, 2, 3);
  EXPECT_EQ(m_delegate->lines, Lines{"scroll up 3 at 1,2"});
}

TEST_F(ViewerInputTest, APinchZoomsAndLosingAFingerEndsThePanAndTheZoomAtOnce) {
  makeView();
  const double before = renderer()->zoomScale();
  m_driver.touches({{1, kUITouchTypeDirect, {kUITouchPhaseBegan, {350, 300}}},
                    {2, kUITouchTypeDirect, {kUITouchPhaseBegan, {450, 300}}}});
  for (int step = 1; step <= 5; ++step) {
    m_driver.advance(UIDriver::kFrame);
    m_driver.touches({{1, kUITouchTypeDirect, {kUITouchPhaseMoved, {350.0 - 10 * step, 300}}},
                      {2, kUITouchTypeDirect, {kUITouchPhaseMoved, {450.0 + 10 * step, 300}}}});
    frame();
  }
  const double zoomed = renderer()->zoomScale();
  EXPECT_GT(zoomed, before);
  EXPECT_TRUE(renderer()->scrollRenderer()->isInteracting());
  m_driver.touch(2, kUITouchPhaseEnded, {500, 300});
  frame();
  EXPECT_FALSE(renderer()->scrollRenderer()->isInteracting()) << "pan and zoom both ended";
  const double afterLoss = renderer()->zoomScale();
  for (int step = 1; step <= 5; ++step) {
    m_driver.advance(UIDriver::kFrame);
    m_driver.touch(1, kUITouchPhaseMoved, {300.0 - 20 * step, 300});
    frame();
  }
  EXPECT_EQ(renderer()->zoomScale(), afterLoss) << "the zoom ended with the lost finger";
  m_driver.touch(1, kUITouchPhaseEnded, {200, 300});
  frame();
  m_driver.pinch({400, 300}, 0.5);
  frame();
  EXPECT_LT(renderer()->zoomScale(), afterLoss) << "a new pinch zooms again";
}

TEST_F(ViewerInputTest, RawTouchesOutOfOrderStartFreshOrAreSkippedAndStaleOnesAreSwept) {
  makeView();
  const ZSmartPtr<UITouch> unseen = UITouch::create(kUITouchTypeDirect, {kUITouchPhaseMoved, {10, 20}});
  unseen->setView(m_view.get());
  ZSmartPtr<UIEvent> event = UIEvent::create({unseen}, 0, 1);
  m_view->touchesMoved({unseen.get()}, event.get());
  EXPECT_EQ(events, Lines{"touches 0@10.00,580.00"}) << "a moved touch never seen begins";
  EXPECT_TRUE(m_view->isTrackingTouch(unseen.get()));

  const ZSmartPtr<UITouch> ghost = UITouch::create(kUITouchTypeDirect, {kUITouchPhaseEnded, {30, 40}});
  event = UIEvent::create({ghost}, 0, 2);
  events.clear();
  m_view->touchesEnded({ghost.get()}, event.get());
  EXPECT_EQ(events, Lines{"touches"}) << "an end never seen begin is not reported";
  EXPECT_EQ(m_view->trackedTouchCount(), 0u) << "the first touch went unreported: swept";

  const ZSmartPtr<UITouch> finger = UITouch::create(kUITouchTypeDirect, {kUITouchPhaseBegan, {50, 50}});
  event = UIEvent::create({finger}, 0, 3);
  events.clear();
  m_view->touchesBegan({finger.get()}, event.get());
  finger->update({kUITouchPhaseStationary, {50, 50}});
  m_view->touchesMoved({finger.get()}, event.get());
  finger->update({kUITouchPhaseCancelled, {55, 50}});
  m_view->touchesCancelled({finger.get()}, event.get());
  EXPECT_EQ(events, (Lines{"touches 0@50.00,550.00", "touches 1@50.00,550.00", "touches 2@55.00,550.00"}));
  EXPECT_EQ(m_view->trackedTouchCount(), 0u);
}

TEST_F(ViewerInputTest, APencilStrokeReportsEveryForceAgainstTheMostAndOffItGoesAsTouches) {
  makeView();
  m_driver.pencilStroke({{100, 100}, {110, 100}, {120, 100}}, {4.2, 2.1, 1.05}, 4.2);
  EXPECT_EQ(m_delegate->of("pen"),
            (Lines{"pen 0 100,100 1.000 1.00 0.50", "pen 1 110,100 0.500 1.00 0.50", "pen 2 120,100 0.250 1.00 0.50"}))
      << "the first force is divided too, so no stroke starts above 1";
  m_delegate->lines.clear();
  m_driver.pencilStroke({{100, 100}, {120, 100}}, {0.5, 0.5}, 0);
  EXPECT_EQ(m_delegate->of("pen"), (Lines{"pen 0 100,100 0.000 1.00 0.50", "pen 2 120,100 0.000 1.00 0.50"}))
      << "no greatest force: 0, not a division by zero";
  EXPECT_TRUE(events.empty()) << "pen strokes are not touches";
  m_view->setSendPencilEvents(false);
  m_delegate->lines.clear();
  m_driver.advance(1);
  m_driver.pencilStroke({{100, 100}, {100, 100}}, {1, 1}, 4);
  EXPECT_TRUE(m_delegate->of("pen").empty());
  EXPECT_EQ(events, (Lines{"touches 0@100.00,500.00", "touches 2@100.00,500.00"}))
      << "raw touches only: the tap takes fingers alone";
}

TEST_F(ViewerInputTest, ThePointerSendsOnlyTheButtonsThatChangedAndMovesThatHappened) {
  makeView();
  m_driver.pointer({100, 100}, kUIEventButtonMaskPrimary);
  m_driver.pointer({150, 100}, kUIEventButtonMaskPrimary);
  m_driver.pointer({150, 100}, kUIEventButtonMaskPrimary | kUIEventButtonMaskSecondary);
  m_driver.pointer({150, 100},
                   kUIEventButtonMaskPrimary | kUIEventButtonMaskSecondary | uiEventButtonMaskForButtonNumber(3));
  m_driver.pointer({150, 100}, 0);
  EXPECT_EQ(events, (Lines{"button 1 down 100.00,500.00", "move 100.00,500.00", "move 150.00,500.00",
                           "button 3 down 150.00,500.00", "button 2 down 150.00,500.00", "button 1 up 150.00,500.00",
                           "button 3 up 150.00,500.00", "button 2 up 150.00,500.00"}));
  events.clear();
  m_driver.hover({200, 200});
  EXPECT_TRUE(events.empty()) << "the hover's beginning is not a move";
  m_driver.hover({210, 200});
  m_driver.hover({210, 200});
  m_driver.hover({220, 200}, kUIEventButtonMaskSecondary);
  EXPECT_EQ(events, (Lines{"move 210.00,400.00", "button 3 down 220.00,400.00", "move 220.00,400.00"}));
}

TEST_F(ViewerInputTest, RendererButtonsAreMappedByTheModeUnlessTheMouseIsPhysical) {
  makeView();
  CYGLRenderer* r = renderer();
  struct Case {
    int32_t mode;
    int32_t button;
    bool physical;
    Lines expected;
  } cases[] = {{0, 1, false, {"mouse 0 down 5,6"}},         {1, 1, false, {"mouse 1 down 5,6"}},
               {2, 1, false, {"mouse 2 down 5,6"}},         {3, 1, false, {}},
               {2, 1, true, {"mouse 0 down 5,6 physical"}}, {0, 3, false, {"mouse 1 down 5,6"}},
               {1, 2, true, {"mouse 2 down 5,6 physical"}}, {0, 4, false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.button));
    m_delegate->lines.clear();
    m_view->setRightMiddleMode(c.mode);
    r->mouseButtonListeners().fire(r, 5, 6, c.button, true, c.physical);
    EXPECT_EQ(m_delegate->lines, c.expected);
  }
}

TEST_F(ViewerInputTest, TheRenderersOtherCallbacksReachTheDelegateAndTheScaleOnlyAfterTheFiringReturned) {
  makeView();
  CYGLRenderer* r = renderer();
  r->showDockListeners().fire(r, 2);
  r->moveCursorListeners().fire(r, 7, 8);
  r->rightClickListeners().fire(r, 9, 10);
  r->scaleChangedListeners().fire(r, 1.5f);
  EXPECT_EQ(m_delegate->lines, (Lines{"dock 2", "cursor 7,8", "right 9,10"}));
  m_driver.pump();
  EXPECT_EQ(m_delegate->lines.back(), "scale 1.50,0.00");
  r->gestureRecognizingListeners().fire(r, false);
  for (const auto& recognizer : m_view->gestureRecognizers()) EXPECT_FALSE(recognizer->isEnabled());
  r->gestureRecognizingListeners().fire(r, true);
  for (const auto& recognizer : m_view->gestureRecognizers()) EXPECT_TRUE(recognizer->isEnabled());
}

TEST_F(ViewerInputTest, PausedRenderingChangesNoViewportAndTellsNoLayoutUntilResumed) {
  makeView();
  m_view->pauseRendering();
  EXPECT_TRUE(m_view->metalView()->isPaused());
  m_view->setFrame({0, 0, 400, 300});
  m_view->layoutIfNeeded();
  frame();
  EXPECT_TRUE(m_delegate->of("layout").empty());
  EXPECT_EQ(renderer()->renderManager()->mainTree()->currentFrame().width, kWidth);
  const int64_t presents =
      zCastBorrowed<CAHeadlessPresentationSink>(m_view->metalView()->layer()->presentationSink())->presentCount();
  m_view->metalView()->drawNow();
  EXPECT_EQ(zCastBorrowed<CAHeadlessPresentationSink>(m_view->metalView()->layer()->presentationSink())->presentCount(),
            presents)
      << "no frame while paused";
  m_view->resumeRendering();
  EXPECT_FALSE(m_view->metalView()->isPaused());
  m_view->setNeedsLayout();
  m_view->layoutIfNeeded();
  frame();
  EXPECT_EQ(m_delegate->of("layout"), Lines{"layout 400.00,300.00"});
  EXPECT_EQ(renderer()->renderManager()->mainTree()->currentFrame().width, 400);
}

TEST_F(ViewerInputTest, AnObserveOnlyViewHasNoControllingRecognizersButPinchHoverPointerAndTouchesWork) {
  makeView(true);
  Lines kinds;
  for (const auto& recognizer : m_view->gestureRecognizers()) kinds.emplace_back(recognizer->className());
  EXPECT_EQ(kinds, (Lines{"UIPinchGestureRecognizer", "UIHoverGestureRecognizer"}));
  m_driver.advance(1);
  m_driver.tap({{100, 100}});
  EXPECT_EQ(events, (Lines{"touches 0@100.00,500.00", "touches 2@100.00,500.00"})) << "no tap";
  events.clear();
  m_driver.pointer({100, 100}, kUIEventButtonMaskPrimary);
  m_driver.pointer({100, 100}, 0);
  EXPECT_EQ(events, (Lines{"button 1 down 100.00,500.00", "move 100.00,500.00", "button 1 up 100.00,500.00"}));

  makeView(false);
  kinds.clear();
  for (const auto& recognizer : m_view->gestureRecognizers()) kinds.emplace_back(recognizer->className());
  EXPECT_EQ(kinds, (Lines{"UIPinchGestureRecognizer", "CYLongPressGestureRecognizer", "CYTapGestureRecognizer",
                          "UITapGestureRecognizer", "CYScrollGestureRecognizer", "UIHoverGestureRecognizer"}));
}

TEST_F(ViewerInputTest, BeforeSystem13ThereIsNoHoverRecognizer) {
  UIHostSettings settings = UIHostSettings::pad();
  settings.systemVersion = "12.4";
  UIHostSettings::setCurrent(settings);
  makeView();
  UIHostSettings::setCurrent(UIHostSettings::pad());
  Lines kinds;
  for (const auto& recognizer : m_view->gestureRecognizers()) kinds.emplace_back(recognizer->className());
  EXPECT_EQ(kinds.back(), "CYScrollGestureRecognizer");
  m_driver.hover({100, 100});
  m_driver.hover({120, 100});
  EXPECT_TRUE(events.empty());
}

// Whether another thread could take the context's lock while the frame was
// being presented.
class LockProbe final : public ZObject, public MCAPresentationSink {
 public:
  static constexpr char kClassName[] = "LockProbe";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<LockProbe, ZObject, MCAPresentationSink>(this, name); }

  void presentTexture(const MTLTexture*) override {
    ++presents;
    m_other = std::async(std::launch::async, [this] {
      context->lock();
      taken = true;
      context->unlock();
    });
    // Long enough for a free lock to be taken many times over.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    takenDuringFrame = taken.load();
  }
  void finish() {
    if (m_other.valid()) m_other.get();
  }

  ZGLContext* context = nullptr;
  std::atomic<bool> taken{false};
  bool takenDuringFrame = true;
  int presents = 0;

 private:
  std::future<void> m_other;
};

TEST_F(ViewerInputTest, TheFrameLoopHoldsTheContextLockForTheWholeFrame) {
  makeView();
  ZSmartPtr<LockProbe> probe = zNew<LockProbe>();
  probe->context = m_view->metalContext();
  EXPECT_EQ(renderer()->graphicsContext().get(), static_cast<ZGLContext*>(m_view->metalContext()));
  m_view->metalView()->layer()->setPresentationSink(probe.get());
  m_view->setNeedsLayout();
  m_view->layoutIfNeeded();
  frame();
  probe->finish();
  ASSERT_EQ(probe->presents, 1);
  EXPECT_FALSE(probe->takenDuringFrame);
  EXPECT_TRUE(probe->taken) << "and let go after it";
}

TEST_F(ViewerInputTest, ACleanedViewIsInertAndAnswersZeros) {
  makeView();
  m_view->clean();
  EXPECT_FALSE(m_view->renderer());
  EXPECT_FALSE(m_view->isUserInteractionEnabled());
  EXPECT_EQ(m_view->convertPointToLogical({100, 100}).x, 0);
  EXPECT_FALSE(m_view->touchpadMode());
  EXPECT_FALSE(m_view->captureScreenshot({100, 100}));
  const ZSmartPtr<UITouch> finger = UITouch::create(kUITouchTypeDirect, {kUITouchPhaseBegan, {50, 50}});
  const ZSmartPtr<UIEvent> event = UIEvent::create({finger}, 0, 1);
  m_view->touchesBegan({finger.get()}, event.get());
  m_view->metalView()->drawNow();
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace viewer_input
