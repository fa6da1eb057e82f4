#pragma once
// The headless host and its driver: what tests of screens use instead of a
// person at a window. The host is a key window the size of the main screen,
// the host settings it was given, the main loop on a virtual clock, and a URL
// opener that only records. The driver reads the screen (the alert on
// screen, the stack of presented controllers) and acts on it as a tap would,
// refusing what a person could not do (an action of an alert still coming,
// a disabled button), with the reason in the failure.
//
// One at a time, on the test's thread, which runs the main loop.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ZClock.h"
#include "platform/Foundation/ZMainLoop.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIHardwareEvents.h"
#include "platform/UIKit/UIHostSettings.h"
#include "platform/UIKit/UINavigationController.h"
#include "platform/UIKit/UIScreen.h"
#include "platform/UIKit/UIScrollView.h"
#include "platform/UIKit/UIWindow.h"

class UIDriver {
 public:
  struct Alert {
    std::string title;
    std::string message;
    std::vector<std::string> actions;
    std::vector<UIAlertActionStyle> styles;
  };

  explicit UIDriver(const UIHostSettings& settings = UIHostSettings::pad()) {
    UIHostSettings::setCurrent(settings);
    m_loop->setClock(m_clock.get());
    UIApplication::sharedApplication()->setURLOpener([this](const ZURL* url, std::function<void(bool)> done) {
      m_openedURLs.emplace_back(url->absoluteString()->utf8String());
      done(true);
    });
    m_window = UIWindow::create(UIScreen::mainScreen()->bounds());
  }
  ~UIDriver() {
    // What the screens still have queued (transitions take at most 0.3 s) runs
    // now, while what it refers to is alive, not on the real clock later.
    advance(1);
    m_window->setRootViewController(nullptr);
    pump();
    UIApplication::sharedApplication()->setURLOpener(nullptr);
    UIApplication::sharedApplication()->setKeyWindow(nullptr);
    m_loop->setClock(nullptr);
    UIHostSettings::setCurrent(UIHostSettings::pad());
  }
  UIDriver(const UIDriver&) = delete;
  UIDriver& operator=(const UIDriver&) = delete;

  UIWindow* window() const { return m_window.get(); }
  // Reads and taps another window from now on (a scene's own; null: the
  // host's again). The window is not held.
  void observe(UIWindow* window) { m_observed = window; }
  ZManualClock* clock() const { return m_clock.get(); }
  const std::vector<std::string>& openedURLs() const { return m_openedURLs; }

  // Puts the controller up as the window's root and lets it appear.
  void show(UIViewController* root) {
    m_window->setRootViewController(root);
    m_window->makeKeyAndVisible();
    pump();
  }

  // Runs what is ready without moving the clock.
  void pump() {
    for (int i = 0; i < 8; ++i) m_loop->runFor(0);
  }
  // Moves the virtual clock on in small steps, running what falls due.
  // The last step lands on the end exactly, whatever the clock's reading, so
  // a deadline taken as now + seconds is always reached.
  void advance(double seconds) {
    const double step = 0.01;
    const double end = m_clock->now() + seconds;
    while (m_clock->now() < end) {
      m_clock->advance(std::min(step, end - m_clock->now()));
      pump();
    }
  }
  // Runs the loop, moving the virtual clock on, until the predicate holds or
  // the virtual seconds have passed; then, for answers from other threads,
  // on real time for at most that many real seconds.
  bool runUntil(const std::function<bool()>& predicate, double virtualSeconds = 30, double realSeconds = 10) {
    for (double passed = 0; passed <= virtualSeconds; passed += 0.01) {
      pump();
      if (predicate()) return true;
      m_clock->advance(0.01);
    }
    return m_loop->runUntil(predicate, realSeconds);
  }

  // The user's drag of a scroll view: the finger moves by the translation in
  // ten even steps (pulling the content down is a positive y), each a turn
  // of the loop, and lets go unless told to hold on.
  ::testing::AssertionResult drag(UIScrollView* view, ZPoint translation, bool release = true) {
    if (!view->panBegan()) return ::testing::AssertionFailure() << "the scroll view takes no drag";
    for (int step = 1; step <= 10; ++step) {
      view->panMoved({translation.x * step / 10, translation.y * step / 10});
      pump();
    }
    if (release) view->panEnded();
    pump();
    return ::testing::AssertionSuccess();
  }

  // From the key window's root up: each controller and what it presents.
  std::vector<UIViewController*> presentedStack() const {
    std::vector<UIViewController*> stack;
    UIWindow* shown = m_observed ? m_observed : m_window.get();
    for (UIViewController* c = shown->rootViewController(); c; c = c->presentedViewController()) stack.push_back(c);
    return stack;
  }
  // The class names of presentedStack, for messages.
  std::vector<std::string> presentedClasses() const {
    std::vector<std::string> names;
    for (UIViewController* c : presentedStack()) names.emplace_back(c->className());
    return names;
  }

  // The alert fully on screen (the top of the stack), if any.
  std::optional<Alert> alert() const {
    UIAlertController* shown = topAlert();
    if (!shown || !shown->isOnScreen()) return std::nullopt;
    Alert alert{text(shown->title()), text(shown->message()), {}, {}};
    for (const ZSmartPtr<UIAlertAction>& action : shown->actions()) {
      alert.actions.push_back(text(action->title()));
      alert.styles.push_back(action->style());
    }
    return alert;
  }
  // Alerts among the presented controllers, on screen or coming or going.
  int alertsPresented() const {
    int count = 0;
    for (UIViewController* c : presentedStack()) count += c->castTo(UIAlertController::kClassName) ? 1 : 0;
    return count;
  }
  ::testing::AssertionResult atMostOneAlert() const {
    if (alertsPresented() <= 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << alertsPresented() << " alerts presented at once";
  }

  ::testing::AssertionResult tapAlertAction(const std::string& title) {
    UIAlertController* shown = topAlert();
    if (!shown) return ::testing::AssertionFailure() << "no alert presented";
    if (!shown->isOnScreen()) return ::testing::AssertionFailure() << "the alert is not on screen yet (or going)";
    for (const ZSmartPtr<UIAlertAction>& action : shown->actions()) {
      if (text(action->title()) != title) continue;
      if (!shown->tapAction(action.get())) return ::testing::AssertionFailure() << "\"" << title << "\" is disabled";
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the alert has no action \"" << title << "\"";
  }

  // Taps the bar button of that title in the navigation bar on screen: that
  // of the topmost presented navigation controller's top controller.
  ::testing::AssertionResult tapBarButton(const std::string& title) {
    std::vector<UIViewController*> stack = presentedStack();
    if (stack.empty()) return ::testing::AssertionFailure() << "nothing on screen";
    auto* navigation = static_cast<UINavigationController*>(stack.back()->castTo(UINavigationController::kClassName));
    if (!navigation || !navigation->topViewController())
      return ::testing::AssertionFailure() << "no navigation bar on screen (top: " << stack.back()->className() << ")";
    if (navigation->isBeingPresented() || navigation->isBeingDismissed())
      return ::testing::AssertionFailure() << "the navigation controller is coming or going";
    UINavigationItem* item = navigation->topViewController()->navigationItem();
    for (const auto* side : {&item->leftBarButtonItems(), &item->rightBarButtonItems()}) {
      for (const ZSmartPtr<UIBarButtonItem>& button : *side) {
        if (text(button->title()) != title) continue;
        if (!button->isEnabled()) return ::testing::AssertionFailure() << "\"" << title << "\" is disabled";
        if (!button->sendAction()) return ::testing::AssertionFailure() << "\"" << title << "\" has no live target";
        return ::testing::AssertionSuccess();
      }
    }
    return ::testing::AssertionFailure() << "the bar has no button \"" << title << "\"";
  }

  // --- Input as fingers, a pencil, a pointer and a wheel give it, in
  // window points. Each change is one event of the window, then a turn of
  // the loop; gestures of several steps move the clock on by a frame
  // (1/60 s) between their steps.
  static constexpr double kFrame = 1.0 / 60;

  // One touch's change; a touch begins with a number of the test's choice
  // and keeps it to its end. Every other touch down stays as it is.
  void touch(int64_t id, UITouchPhase phase, ZPoint point, UITouchType type = kUITouchTypeDirect, double force = 0,
             double maximumForce = 0, double altitude = 1.5707963267948966, double azimuth = 0,
             UIEventButtonMask buttonMask = 0) {
    touches({{id, type, {phase, point, 0, force, maximumForce, altitude, azimuth}}}, buttonMask);
  }
  // Several touches changing in one event.
  void touches(const std::vector<UITouchInput>& changes, UIEventButtonMask buttonMask = 0) {
    m_window->sendTouches(changes, buttonMask);
    pump();
  }
  // Fingers down together at the points and up again a frame later.
  void tap(const std::vector<ZPoint>& points) {
    std::vector<UITouchInput> down, up;
    for (const ZPoint& p : points) {
      const int64_t id = m_nextTouch++;
      down.push_back({id, kUITouchTypeDirect, {kUITouchPhaseBegan, p}});
      up.push_back({id, kUITouchTypeDirect, {kUITouchPhaseEnded, p}});
    }
    touches(down);
    advance(kFrame);
    touches(up);
  }
  // One finger held still for that long, then lifted.
  void longPress(ZPoint point, double seconds) {
    const int64_t id = m_nextTouch++;
    touch(id, kUITouchPhaseBegan, point);
    advance(seconds);
    touch(id, kUITouchPhaseEnded, point);
  }
  // Two fingers a span apart, level about the centre, spread to span × scale
  // in even steps (and the centre moved by the pan on the way), then lifted.
  void pinch(ZPoint center, double scale, int steps = 10, double span = 100, ZPoint pan = {0, 0}) {
    twoFingers(steps, [&](double fraction) {
      const double half = span * (1 + (scale - 1) * fraction) / 2;
      const ZPoint c{center.x + pan.x * fraction, center.y + pan.y * fraction};
      return std::pair<ZPoint, ZPoint>{{c.x - half, c.y}, {c.x + half, c.y}};
    });
  }
  // Two fingers 40 points apart moving together by the translation in even
  // steps, then lifted.
  void twoFingerScroll(ZPoint start, ZPoint translation, int steps = 10) {
    twoFingers(steps, [&](double fraction) {
      const ZPoint c{start.x + translation.x * fraction, start.y + translation.y * fraction};
      return std::pair<ZPoint, ZPoint>{{c.x - 20, c.y}, {c.x + 20, c.y}};
    });
  }
  // Two fingers where `at` puts them for a fraction of the way (0 to 1):
  // down, moved in even steps a frame apart, then lifted.
  void twoFingers(int steps, const std::function<std::pair<ZPoint, ZPoint>(double)>& at) {
    const int64_t a = m_nextTouch++, b = m_nextTouch++;
    auto place = [&](double fraction, UITouchPhase phase) {
      const auto [first, second] = at(fraction);
      touches({{a, kUITouchTypeDirect, {phase, first}}, {b, kUITouchTypeDirect, {phase, second}}});
    };
    place(0, kUITouchPhaseBegan);
    for (int step = 1; step <= steps; ++step) {
      advance(kFrame);
      place(double(step) / steps, kUITouchPhaseMoved);
    }
    advance(kFrame);
    place(1, kUITouchPhaseEnded);
  }
  // A pencil stroke through the points with their forces, a frame apart.
  void pencilStroke(const std::vector<ZPoint>& points, const std::vector<double>& forces, double maximumForce,
                    double altitude = 1.0, double azimuth = 0.5) {
    const int64_t id = m_nextTouch++;
    for (size_t i = 0; i < points.size(); ++i) {
      const UITouchPhase phase = i == 0                   ? kUITouchPhaseBegan
                                 : i + 1 == points.size() ? kUITouchPhaseEnded
                                                          : kUITouchPhaseMoved;
      touch(id, phase, points[i], kUITouchTypePencil, i < forces.size() ? forces[i] : 0, maximumForce, altitude,
            azimuth);
      if (i + 1 < points.size()) advance(kFrame);
    }
  }
  // The pointer at the point with those buttons held: a held button is a
  // pointer touch (began, moved, ended when the last button is let go),
  // none held is hover.
  void pointer(ZPoint point, UIEventButtonMask buttonMask) {
    if (buttonMask != 0) {
      const bool down = m_pointerTouch >= 0;
      if (!down) m_pointerTouch = m_nextTouch++;
      touch(m_pointerTouch, down ? kUITouchPhaseMoved : kUITouchPhaseBegan, point, kUITouchTypeIndirectPointer, 0, 0,
            1.5707963267948966, 0, buttonMask);
      return;
    }
    if (m_pointerTouch >= 0) {
      touch(m_pointerTouch, kUITouchPhaseEnded, point, kUITouchTypeIndirectPointer);
      m_pointerTouch = -1;
      return;
    }
    hover(point);
  }
  void hover(ZPoint point, UIEventButtonMask buttonMask = 0) {
    m_window->sendHover(point, buttonMask);
    pump();
  }
  void hoverExit() {
    m_window->sendHoverExit();
    pump();
  }
  // A wheel or trackpad scroll, through the application's event handling.
  void scrollWheel(ZPoint acceleratedDelta, ZPoint nonAcceleratedDelta) {
    const ZSmartPtr<UIScrollWheelEvent> event = zNew<UIScrollWheelEvent>();
    event->acceleratedDelta = acceleratedDelta;
    event->nonAcceleratedDelta = nonAcceleratedDelta;
    UIApplication::sharedApplication()->sendEvent(event.get());
    pump();
  }
  // A number no touch of this driver has had.
  int64_t newTouchNumber() { return m_nextTouch++; }

  static std::string text(const ZString* value) { return value ? value->utf8String() : std::string(); }

 private:
  UIAlertController* topAlert() const {
    std::vector<UIViewController*> stack = presentedStack();
    if (stack.empty()) return nullptr;
    return static_cast<UIAlertController*>(stack.back()->castTo(UIAlertController::kClassName));
  }

  ZMainLoop* m_loop = ZMainLoop::main();
  ZSmartPtr<ZManualClock> m_clock = ZManualClock::create();
  ZSmartPtr<UIWindow> m_window;
  UIWindow* m_observed = nullptr;
  std::vector<std::string> m_openedURLs;
  int64_t m_nextTouch = 1;
  int64_t m_pointerTouch = -1;
};
