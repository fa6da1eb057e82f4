#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UISwitch.h"

namespace {

// Records the actions it gets, by name and event order.
class Recorder final : public UIObject {
 public:
  static constexpr char kClassName[] = "Recorder";
  ZClassName className() const override { return kClassName; }

  void tapped(UIControl*) { calls.push_back("tapped"); }
  void changed(UIControl*) { calls.push_back("changed"); }
  void down(UIControl*) { calls.push_back("down"); }

  std::vector<std::string> calls;
};

ZSmartPtr<ZString> text(const char* utf8) { return ZString::createWithUTF8String(utf8); }

TEST(UIControl, ListsEachTargetOnceAndItsActionsByEvent) {
  ZSmartPtr<UIButton> button = UIButton::buttonWithType(UIButtonType::kCustom);
  ZSmartPtr<Recorder> first(new Recorder);
  ZSmartPtr<Recorder> second(new Recorder);
  button->addTarget(first.get(), &Recorder::tapped, "tapped:", kUIControlEventTouchUpInside);
  button->addTarget(first.get(), &Recorder::tapped, "tapped:", kUIControlEventTouchUpInside);
  button->addTarget(first.get(), &Recorder::down, "down:", kUIControlEventTouchDown);
  button->addTarget(second.get(), &Recorder::changed, "changed:", kUIControlEventValueChanged);

  const std::vector<ZSmartPtr<UIObject>> targets = button->allTargets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].get(), first.get());
  EXPECT_EQ(targets[1].get(), second.get());
  EXPECT_EQ(button->actionsForTarget(first.get(), kUIControlEventTouchUpInside), std::vector<std::string>{"tapped:"});
  EXPECT_EQ(button->actionsForTarget(first.get(), kUIControlEventTouchDown), std::vector<std::string>{"down:"});
  EXPECT_TRUE(button->actionsForTarget(second.get(), kUIControlEventTouchUpInside).empty());

  button->sendActionsForControlEvents(kUIControlEventTouchUpInside);
  EXPECT_EQ(first->calls, std::vector<std::string>{"tapped"}) << "added twice, called once";

  button->removeTarget(first.get(), nullptr, kUIControlEventAllEvents);
  ASSERT_EQ(button->allTargets().size(), 1u);
  EXPECT_EQ(button->allControlEvents(), kUIControlEventValueChanged);
}

TEST(UIControl, ATargetThatWentGetsNothingAndIsNoLongerListed) {
  ZSmartPtr<UISwitch> control = UISwitch::create();
  ZSmartPtr<Recorder> target(new Recorder);
  control->addTarget(target.get(), &Recorder::changed, "changed:", kUIControlEventValueChanged);
  EXPECT_EQ(target->retainCount(), 1) << "targets are held weakly";
  target = nullptr;
  EXPECT_TRUE(control->allTargets().empty());
  control->sendActionsForControlEvents(kUIControlEventValueChanged);  // must not reach the freed target
}

struct TouchCase {
  const char* name;
  ZPoint up;
  std::vector<std::string> calls;
  bool on;
};

class UISwitchTouch : public ::testing::TestWithParam<TouchCase> {};

TEST_P(UISwitchTouch, TogglesOnATouchUpInsideOnly) {
  ZSmartPtr<UISwitch> control = UISwitch::create({10, 10, 200, 200});
  ZSmartPtr<Recorder> target(new Recorder);
  control->addTarget(target.get(), &Recorder::down, "down:", kUIControlEventTouchDown);
  control->addTarget(target.get(), &Recorder::changed, "changed:", kUIControlEventValueChanged);
  control->addTarget(target.get(), &Recorder::tapped, "tapped:", kUIControlEventTouchUpInside);
  ASSERT_TRUE(control->touchBegan({5, 5}));
  EXPECT_TRUE(control->isHighlighted());
  control->touchEnded(GetParam().up);
  EXPECT_FALSE(control->isTracking());
  EXPECT_FALSE(control->isHighlighted());
  EXPECT_EQ(target->calls, GetParam().calls);
  EXPECT_EQ(control->isOn(), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Touches, UISwitchTouch,
                         ::testing::Values(TouchCase{"inside", {20, 20}, {"down", "changed", "tapped"}, true},
                                           TouchCase{"outside", {90, 20}, {"down"}, false}),
                         [](const ::testing::TestParamInfo<TouchCase>& info) { return std::string(info.param.name); });

TEST(UISwitch, KeepsItsOwnSizeAndADisabledOneTakesNoTouch) {
  ZSmartPtr<UISwitch> control = UISwitch::create();
  control->setFrame({80, 8, 30, 30});
  EXPECT_TRUE(ZRect::isEqual(control->frame(), {80, 8, 51, 31}));
  control->setEnabled(false);
  EXPECT_FALSE(control->touchBegan({5, 5}));
  control->setOn(true);
  EXPECT_TRUE(control->isOn());
}

TEST(UISlider, KeepsItsValueWithinItsLimitsAndReportsDrags) {
  ZSmartPtr<UISlider> slider = UISlider::create({0, 0, 120, 20});
  slider->setMinimumValue(10);
  slider->setMaximumValue(20);
  EXPECT_EQ(slider->value(), 10) << "the value follows the minimum";
  slider->setValue(25);
  EXPECT_EQ(slider->value(), 20);
  slider->setMaximumValue(5);
  EXPECT_EQ(slider->minimumValue(), 5);
  EXPECT_EQ(slider->value(), 5);

  ZSmartPtr<Recorder> target(new Recorder);
  slider->setMinimumValue(0);
  slider->setMaximumValue(1);
  slider->setValue(0);
  slider->addTarget(target.get(), &Recorder::changed, "changed:", kUIControlEventValueChanged);
  slider->touchBegan({10, 10});  // the thumb fits the 20-point height: 10 is the start
  slider->touchMoved({60, 10});
  slider->touchEnded({60, 10});
  EXPECT_FLOAT_EQ(slider->value(), 0.5f);
  EXPECT_EQ(target->calls, std::vector<std::string>{"changed"});
}

TEST(UIButton, ShowsTheStatesTitleOrTheNormalOne) {
  ZSmartPtr<UIButton> button = UIButton::buttonWithType(UIButtonType::kCustom);
  button->setTitle(text("Delete").get(), kUIControlStateNormal);
  button->setTitle(text("Deleting").get(), kUIControlStateHighlighted);
  EXPECT_STREQ(button->currentTitle()->utf8String(), "Delete");
  button->setHighlighted(true);
  EXPECT_STREQ(button->currentTitle()->utf8String(), "Deleting");
  EXPECT_STREQ(button->titleLabel()->text()->utf8String(), "Deleting");
  button->setHighlighted(false);
  button->setEnabled(false);
  EXPECT_STREQ(button->currentTitle()->utf8String(), "Delete");
  EXPECT_FALSE(button->titleForState(kUIControlStateDisabled));
}

// An image button whose frame grows by 50 points with a left inset of 50
// keeps the image at its size, at the right of the left inset and centred
// vertically.
TEST(UIButton, ContentInsetsMoveTheImageWithinTheFrame) {
  const ZSmartPtr<UIImage> image = UIGraphicsImageRenderer({30, 30}).filledImage(UIColor::redColor().get());
  ZSmartPtr<UIButton> button = UIButton::buttonWithType(UIButtonType::kCustom);
  button->setImage(image.get(), kUIControlStateNormal);
  button->sizeToFit();
  EXPECT_TRUE(ZRect::isEqual(button->frame(), {0, 0, 30, 30}));
  button->setFrame({0, 0, 80, 80});
  button->setContentEdgeInsets({0, 50, 0, 0});
  button->layoutIfNeeded();
  EXPECT_TRUE(ZRect::isEqual(button->imageView()->frame(), {50, 25, 30, 30}));
  EXPECT_EQ(button->sizeThatFits({}).width, 80);
}

TEST(UILabel, SizesToItsTextAndShrinksToTheMinimumWhenAsked) {
  ZSmartPtr<UILabel> label = UILabel::create();
  label->setTextUTF8("Address");
  label->sizeToFit();
  const ZSize natural{label->frame().width, label->frame().height};
  EXPECT_EQ(natural.width, UIFont::systemFontOfSize(17)->sizeOfText(text("Address").get()).width);
  EXPECT_GT(natural.height, 17);

  label->setFrame({0, 0, natural.width / 2, natural.height});
  EXPECT_EQ(label->fontForDrawing()->pointSize(), 17) << "no shrinking unless asked";
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumFontSize(12);
  EXPECT_EQ(label->fontForDrawing()->pointSize(), 12) << "half the width needs less than 12 points";
  label->setFrame({0, 0, natural.width * 0.8, natural.height});
  const double shrunk = label->fontForDrawing()->pointSize();
  EXPECT_LT(shrunk, 17);
  EXPECT_GT(shrunk, 12);
  EXPECT_LE(label->fontForDrawing()->sizeOfText(text("Address").get()).width, natural.width * 0.8);

  label->setTextUTF8("");
  label->sizeToFit();
  EXPECT_EQ(label->frame().width, 0);
}

}  // namespace
