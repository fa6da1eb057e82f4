// Controls answer the window's touches as a person's finger gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIGestureRecognizers.h"
#include "platform/UIKit/UISegmentedControl.h"
#include "platform/UIKit/UISwitch.h"
#include "tests/support/UIDriver.h"
#include "tests/uikit/WindowPoint.h"

namespace {

class Recorder final : public UIObject {
 public:
  static constexpr char kClassName[] = "Recorder";
  ZClassName className() const override { return kClassName; }

  void down(UIControl*) { calls.push_back("down"); }
  void upInside(UIControl*) { calls.push_back("upInside"); }
  void upOutside(UIControl*) { calls.push_back("upOutside"); }
  void cancel(UIControl*) { calls.push_back("cancel"); }
  void changed(UIControl*) { calls.push_back("changed"); }
  void pressed() { calls.push_back("pressed"); }

  std::vector<std::string> calls;
};

class UIWindowControlTouches : public ::testing::Test {
 protected:
  void SetUp() override {
    m_button = UIButton::buttonWithType(UIButtonType::kSystem);
    m_button->setFrame({100, 100, 120, 44});
    m_driver.window()->addSubview(m_button.get());
    m_button->addTarget(m_recorder.get(), &Recorder::down, "down:", kUIControlEventTouchDown);
    m_button->addTarget(m_recorder.get(), &Recorder::upInside, "upInside:", kUIControlEventTouchUpInside);
    m_button->addTarget(m_recorder.get(), &Recorder::upOutside, "upOutside:", kUIControlEventTouchUpOutside);
    m_button->addTarget(m_recorder.get(), &Recorder::cancel, "cancel:", kUIControlEventTouchCancel);
    m_driver.window()->makeKeyAndVisible();
  }

  UIDriver m_driver;
  ZSmartPtr<Recorder> m_recorder{new Recorder};
  ZSmartPtr<UIButton> m_button;
};

TEST_F(UIWindowControlTouches, ATapInsideAButtonSendsTouchDownThenUpInside) {
  m_driver.tap({centreInWindow(m_button.get())});
  EXPECT_EQ(m_recorder->calls, (std::vector<std::string>{"down", "upInside"}));
  EXPECT_FALSE(m_button->isTracking());
  EXPECT_FALSE(m_button->isHighlighted());
}

TEST_F(UIWindowControlTouches, ADragOutOfTheButtonEndsUpOutsideWithoutTheAction) {
  m_driver.touch(1, kUITouchPhaseBegan, centreInWindow(m_button.get()));
  EXPECT_TRUE(m_button->isHighlighted());
  m_driver.touch(1, kUITouchPhaseMoved, {400, 400});
  EXPECT_FALSE(m_button->isHighlighted()) << "a finger outside unhighlights";
  m_driver.touch(1, kUITouchPhaseEnded, {400, 400});
  EXPECT_EQ(m_recorder->calls, (std::vector<std::string>{"down", "upOutside"}));
}

TEST_F(UIWindowControlTouches, AMousePressAndReleaseIsATap) {
  m_driver.pointer(centreInWindow(m_button.get()), 1);
  m_driver.pointer(centreInWindow(m_button.get()), 0);
  EXPECT_EQ(m_recorder->calls, (std::vector<std::string>{"down", "upInside"}));
}

TEST_F(UIWindowControlTouches, ADisabledButtonTakesNoTouch) {
  m_button->setEnabled(false);
  m_driver.tap({centreInWindow(m_button.get())});
  EXPECT_TRUE(m_recorder->calls.empty());
}

TEST_F(UIWindowControlTouches, ASecondFingerDoesNotEndTheFirstOnesTracking) {
  m_button->setMultipleTouchEnabled(true);
  m_driver.touch(1, kUITouchPhaseBegan, centreInWindow(m_button.get()));
  m_driver.touch(2, kUITouchPhaseBegan, {m_button->frame().x + 5, m_button->frame().y + 5});
  m_driver.touch(2, kUITouchPhaseEnded, {400, 400});
  EXPECT_TRUE(m_button->isTracking()) << "only the first finger is tracked";
  m_driver.touch(1, kUITouchPhaseEnded, centreInWindow(m_button.get()));
  EXPECT_EQ(m_recorder->calls, (std::vector<std::string>{"down", "upInside"}));
}

TEST_F(UIWindowControlTouches, ATouchARecognizerTakesIsCancelledForTheButton) {
  ZSmartPtr<UILongPressGestureRecognizer> press =
      UILongPressGestureRecognizer::create(UITargetAction::make(m_recorder.get(), &Recorder::pressed, "pressed"));
  m_driver.window()->addGestureRecognizer(press.get());
  m_driver.longPress(centreInWindow(m_button.get()), 2);
  ASSERT_FALSE(m_recorder->calls.empty());
  EXPECT_EQ(m_recorder->calls.front(), "down");
  EXPECT_NE(std::find(m_recorder->calls.begin(), m_recorder->calls.end(), "cancel"), m_recorder->calls.end());
  EXPECT_EQ(std::find(m_recorder->calls.begin(), m_recorder->calls.end(), "upInside"), m_recorder->calls.end())
      << "the press took the touch";
  EXPECT_FALSE(m_button->isTracking());
}

TEST_F(UIWindowControlTouches, ASwitchTapToggles) {
  ZSmartPtr<UISwitch> toggle = UISwitch::create({300, 300, 51, 31});
  m_driver.window()->addSubview(toggle.get());
  toggle->addTarget(m_recorder.get(), &Recorder::changed, "changed:", kUIControlEventValueChanged);
  m_driver.tap({centreInWindow(toggle.get())});
  EXPECT_TRUE(toggle->isOn());
  m_driver.tap({centreInWindow(toggle.get())});
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(m_recorder->calls, (std::vector<std::string>{"changed", "changed"}));
}

TEST_F(UIWindowControlTouches, ASegmentTapSelectsTheSegmentUnderTheFinger) {
  ZSmartPtr<UISegmentedControl> segments =
      UISegmentedControl::create({ZString::createWithUTF8String("One"), ZString::createWithUTF8String("Two"),
                                  ZString::createWithUTF8String("Three")});
  segments->setFrame({100, 400, 300, 32});
  m_driver.window()->addSubview(segments.get());
  m_driver.tap({{100 + 250, 416}});
  EXPECT_EQ(segments->selectedSegmentIndex(), 2);
  m_driver.tap({{100 + 150, 416}});
  EXPECT_EQ(segments->selectedSegmentIndex(), 1);
}

}  // namespace
