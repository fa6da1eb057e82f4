#pragma once
// A view in the headless window and a target that writes down each action
// of the recognizers on it with the recognizer's state and touch count.

#include <string>
#include <vector>

#include "platform/UIKit/UIGestureRecognizers.h"
#include "tests/support/UIDriver.h"

namespace viewer_input {

class ActionLog final : public UIObject {
 public:
  static constexpr char kClassName[] = "ActionLog";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ActionLog, UIObject>(this, name); }

  void fired(UIGestureRecognizer* recognizer) {
    lines.push_back(std::string(recognizer->className()) + " " + std::to_string(recognizer->state()) + " " +
                    std::to_string(recognizer->numberOfTouches()));
  }
  UITargetAction action() { return UITargetAction::make(this, &ActionLog::fired, "fired:"); }
  // The states the actions reported, in order.
  std::vector<UIGestureRecognizerState> states() const {
    std::vector<UIGestureRecognizerState> found;
    for (const std::string& line : lines) found.push_back(line[line.find(' ') + 1] - '0');
    return found;
  }

  std::vector<std::string> lines;
};

// What a view saw of its touches.
class TouchView final : public UIView {
 public:
  static constexpr char kClassName[] = "TouchView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<TouchView, UIView>(this, name); }

  static ZSmartPtr<TouchView> create(const ZRect& frame) { return ZSmartPtr<TouchView>(new TouchView(frame)); }

  void touchesBegan(const UITouchSet& t, UIEvent*) override { add("began", t); }
  void touchesMoved(const UITouchSet& t, UIEvent*) override { add("moved", t); }
  void touchesEnded(const UITouchSet& t, UIEvent*) override { add("ended", t); }
  void touchesCancelled(const UITouchSet& t, UIEvent*) override { add("cancelled", t); }

  std::vector<std::string> lines;

 private:
  explicit TouchView(const ZRect& frame) : UIView(frame) {}
  void add(const char* what, const UITouchSet& t) {
    lines.push_back(std::string(what) + " " + std::to_string(t.size()));
  }
};

class GestureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_driver.window()->makeKeyAndVisible();
    m_view = TouchView::create({0, 0, 600, 400});
    m_view->setMultipleTouchEnabled(true);
    m_driver.window()->addSubview(m_view.get());
  }
  void TearDown() override { m_view->removeFromSuperview(); }

  template <class R>
  ZSmartPtr<R> add(ZSmartPtr<R> recognizer) {
    m_view->addGestureRecognizer(recognizer.get());
    return recognizer;
  }

  // Two touches begin, then move by their own offsets in one event each step.
  void twoDown(int64_t a, ZPoint pa, int64_t b, ZPoint pb) {
    m_driver.touches(
        {{a, kUITouchTypeDirect, {kUITouchPhaseBegan, pa}}, {b, kUITouchTypeDirect, {kUITouchPhaseBegan, pb}}});
  }
  void twoMove(int64_t a, ZPoint pa, int64_t b, ZPoint pb) {
    m_driver.advance(UIDriver::kFrame);
    m_driver.touches(
        {{a, kUITouchTypeDirect, {kUITouchPhaseMoved, pa}}, {b, kUITouchTypeDirect, {kUITouchPhaseMoved, pb}}});
  }

  UIDriver m_driver;
  ZSmartPtr<TouchView> m_view;
  ZSmartPtr<ActionLog> m_log = zNew<ActionLog>();
};

}  // namespace viewer_input
