#include <gtest/gtest.h>

#include <cmath>

#include "foundation/ZNumber.h"
#include "graphics/ZGLButton.h"
#include "graphics/ZGLMarginValue.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLTextLabel.h"
#include "graphics2d/ZFont.h"
#include "tests/labels/LabelTestSupport.h"

namespace {

using labels_test::text;

class NotifierHintTest : public labels_test::LabelTest {
 protected:
  void SetUp() override {
    LabelTest::SetUp();
    // The viewer lays the main tree over the whole view.
    mainTree()->setFrame({0, 0, double(scene_test::kViewWidth), double(scene_test::kViewHeight)});
    commit();
  }

  ZGLNotifierRenderer* mainTree() const { return m_manager->mainTree(); }

  ZSmartPtr<ZGLButton> makeControl(const ZRect& frame, const char* hint = "Hint") {
    ZSmartPtr<ZGLButton> control = ZGLButton::create(m_manager.get());
    control->setFrame(frame);
    m_manager->setProperty(control.get(), text(hint).get(), ZGLControl::kKeyHint);
    commit();
    return control;
  }

  bool gracePeriod() {
    return m_manager->getProperty<ZNumber>(mainTree(), ZGLNotifierRenderer::kKeyHintGrace)->boolValue();
  }

  // The hint of the control shows once the first delay has passed.
  void showAtOnce(ZGLControl* control) {
    ZGLNotifierRenderer::showHint(mainTree(), control);
    commit();
    stepAfter(ZGLNotifierRenderer::kHintDelay + 0.01);
    ASSERT_EQ(mainTree()->hintedControl(), control);
  }

  float hintAlpha() const { return mainTree()->hintLabel() ? mainTree()->hintLabel()->alpha() : -1; }
};

TEST_F(NotifierHintTest, AHintShowsAfterTheDelayAndAHideStartsAGracePeriod) {
  ZSmartPtr<ZGLButton> first = makeControl({10, 10, 40, 20});
  ZSmartPtr<ZGLButton> second = makeControl({60, 10, 40, 20});
  EXPECT_FALSE(gracePeriod());

  ZGLNotifierRenderer::showHint(mainTree(), first.get());
  // A reader sees the control during the delay; the tree applies it after.
  EXPECT_EQ(m_manager->getProperty<ZGLControl>(mainTree(), ZGLNotifierRenderer::kKeyHintedControl).get(),
            first.get());
  commit();
  stepAfter(0.99);
  EXPECT_EQ(mainTree()->hintedControl(), nullptr);
  EXPECT_FALSE(mainTree()->hintLabel());
  stepAfter(0.02);
  EXPECT_EQ(mainTree()->hintedControl(), first.get());
  ASSERT_TRUE(mainTree()->hintLabel());
  EXPECT_STREQ(mainTree()->hintLabel()->text()->utf8String(), "Hint");
  EXPECT_EQ(hintAlpha(), 1.0f);

  // Leaving another control leaves this hint alone.
  ZGLNotifierRenderer::hideHint(mainTree(), second.get());
  commit();
  EXPECT_EQ(mainTree()->hintedControl(), first.get());
  ZGLNotifierRenderer::hideHint(mainTree(), first.get());
  commit();
  EXPECT_EQ(mainTree()->hintedControl(), nullptr);
  commit();
  EXPECT_EQ(hintAlpha(), 0.0f);

  // Straight on to the next control: its hint shows without the delay.
  EXPECT_TRUE(gracePeriod());
  ZGLNotifierRenderer::showHint(mainTree(), second.get());
  commit();
  EXPECT_EQ(mainTree()->hintedControl(), second.get());

  ZGLNotifierRenderer::hideHint(mainTree(), second.get());
  // The hide lands; the grace period runs from the next step.
  commit();
  commit();
  stepAfter(0.49);
  EXPECT_TRUE(gracePeriod());
  stepAfter(0.02);
  EXPECT_FALSE(gracePeriod());
  ZGLNotifierRenderer::showHint(mainTree(), first.get());
  commit();
  EXPECT_EQ(mainTree()->hintedControl(), nullptr);
  stepAfter(1.01);
  EXPECT_EQ(mainTree()->hintedControl(), first.get());
}

// Before any hint has shown there is no label to hide, and leaving a control
// early must not let the next hint skip its delay.
TEST_F(NotifierHintTest, LeavingBeforeTheFirstHintShowsStartsNoGracePeriod) {
  ZSmartPtr<ZGLButton> control = makeControl({10, 10, 40, 20});
  ZGLNotifierRenderer::showHint(mainTree(), control.get());
  commit();
  stepAfter(0.3);
  ZGLNotifierRenderer::hideHint(mainTree(), control.get());
  commit();
  commit();
  EXPECT_FALSE(gracePeriod());
  ZGLNotifierRenderer::showHint(mainTree(), control.get());
  commit();
  EXPECT_EQ(mainTree()->hintedControl(), nullptr);
  stepAfter(1.01);
  EXPECT_EQ(mainTree()->hintedControl(), control.get());
}

TEST_F(NotifierHintTest, AHintStaysTenSecondsThenFadesOverOne) {
  ZSmartPtr<ZGLButton> control = makeControl({10, 10, 40, 20});
  showAtOnce(control.get());
  struct Step {
    double at;
    float alpha;
  };
  // Seconds since the hint showed (the pulse began at the step that
  // applied it). The hold ends at 59577 / 65535 of 11 s.
  const Step steps[] = {{0.5, 1.0f}, {9.9, 1.0f}, {10.5, 0.5f}, {11.2, 0.0f}};
  double now = 0;
  for (const Step& s : steps) {
    m_clock->advance(s.at - now);
    now = s.at;
    commit();
    EXPECT_NEAR(hintAlpha(), s.alpha, 0.01) << s.at;
  }
}

TEST_F(NotifierHintTest, TheHintHangsBelowThePointerInsideTheScreen) {
  struct Case {
    const char* what;
    ZPoint pointer;
    ZRect control;
  };
  const Case cases[] = {
      {"middle", {150, 150}, {120, 140, 60, 20}},
      {"right edge", {319, 150}, {280, 140, 40, 20}},
      {"top edge", {150, 239}, {120, 220, 60, 20}},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZGLButton> control = makeControl(c.control);
    ZGLNotifierRenderer::setPointerPosition(mainTree(), c.pointer);
    commit();
    ZGLNotifierRenderer::showHint(mainTree(), control.get());
    commit();
    stepAfter(1.01);
    ASSERT_EQ(mainTree()->hintedControl(), control.get()) << c.what;
    ZGLTextLabel* label = mainTree()->hintLabel();
    const ZSize size = ZGLTextLabel::committedSizeThatFits(label, {160, 9999});
    const double width = std::trunc(size.width + ZGLNotifierRenderer::kHintPadding);
    const double height = std::trunc(size.height + ZGLNotifierRenderer::kHintPadding);
    const ZRect frame = label->currentFrame();
    EXPECT_EQ(frame.width, width) << c.what;
    EXPECT_EQ(frame.height, height) << c.what;
    double x = std::min(std::max(c.pointer.x, c.control.x), c.control.x + c.control.width);
    if (x + width > 320) x = 320 - width;
    double y = std::min(std::max(c.pointer.y - height - 20, c.control.y - 2 * height),
                        c.control.y + c.control.height + height);
    if (y + height > 240) y = 240 - height;
    EXPECT_EQ(frame.x, std::trunc(x)) << c.what;
    EXPECT_EQ(frame.y, std::trunc(y)) << c.what;
    if (c.pointer.x == 319) {
      EXPECT_EQ(frame.x + frame.width, 320) << "the right edge touches the screen's";
    }
    // The text sits centred in the padding.
    EXPECT_EQ(label->textRect().x, std::trunc((width - size.width) * 0.5)) << c.what;
    // The background is the label in pixels, pale yellow.
    ZBitmap* background = label->backgroundBitmap();
    ASSERT_TRUE(background);
    EXPECT_EQ(background->size(), (ZIntSize{int64_t(width), int64_t(height)}));
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(background->rowPointer(0))[0],
              scene_test::bgraWord(199, 255, 255, 255));
    ZGLNotifierRenderer::hideHint(mainTree(), control.get());
    commit();
    stepAfter(0.6);
  }
}

TEST_F(NotifierHintTest, AHintWiderThanHalfTheScreenWrapsAtWords) {
  ZSmartPtr<ZGLButton> control =
      makeControl({10, 10, 40, 20}, "A hint that is much too long for half of the screen");
  showAtOnce(control.get());
  const ZRect frame = mainTree()->hintLabel()->currentFrame();
  EXPECT_LE(frame.width, 160 + ZGLNotifierRenderer::kHintPadding);
  EXPECT_GT(frame.height, 2 * ZGLNotifierRenderer::kHintFontSize);
  EXPECT_EQ(mainTree()->hintLabel()->committedLineBreakMode(), 2);
}

TEST_F(NotifierHintTest, ResizingHidesTheHintAndForgetsTheControl) {
  ZSmartPtr<ZGLButton> control = makeControl({10, 10, 40, 20});
  showAtOnce(control.get());
  m_clock->advance(0.5);
  commit();
  ASSERT_EQ(hintAlpha(), 1.0f);
  // The same frame again changes nothing.
  mainTree()->setFrame({0, 0, 320, 240});
  commit();
  EXPECT_EQ(mainTree()->hintedControl(), control.get());
  mainTree()->setFrame({0, 0, 240, 320});
  commit();
  EXPECT_EQ(mainTree()->hintedControl(), nullptr);
  EXPECT_EQ(hintAlpha(), 0.0f);
  // No animation brings it back.
  m_clock->advance(1);
  commit();
  EXPECT_EQ(hintAlpha(), 0.0f);
}

TEST_F(NotifierHintTest, TimingAndStoredKeysGoThroughTransactions) {
  m_manager->setProperty(mainTree(), ZNumber::numberWithFloat(0.5f).get(), ZGLNotifierRenderer::kKeyHintFadeIn);
  m_manager->setProperty(mainTree(), ZNumber::numberWithFloat(2.0f).get(), ZGLNotifierRenderer::kKeyHintDuration);
  m_manager->setProperty(mainTree(), nullptr, ZGLNotifierRenderer::kKeyHintFadeOut);
  m_manager->setProperty(mainTree(), ZNumber::numberWithFloat(4.0f).get(), ZGLNotifierRenderer::kKeySpacing);
  m_manager->setProperty(mainTree(), ZGLMarginValue::create({1, 2, 3, 4}).get(), ZGLNotifierRenderer::kKeyMargins);
  commit();
  EXPECT_EQ(mainTree()->hintFadeIn(), 0.5f);
  EXPECT_EQ(mainTree()->hintDuration(), 2.0f);
  EXPECT_EQ(mainTree()->hintFadeOut(), 0.0f);
  EXPECT_EQ(mainTree()->spacing(), 4.0f);
  EXPECT_EQ(mainTree()->margins(), (std::array<double, 4>{1, 2, 3, 4}));

  // Half a second in, two held, then gone at once.
  ZSmartPtr<ZGLButton> control = makeControl({10, 10, 40, 20});
  showAtOnce(control.get());
  m_clock->advance(0.25);
  commit();
  EXPECT_NEAR(hintAlpha(), 0.5f, 0.05f);
  m_clock->advance(2.0);
  commit();
  EXPECT_EQ(hintAlpha(), 1.0f);
  m_clock->advance(0.3);
  commit();
  EXPECT_EQ(hintAlpha(), 0.0f);
  const ZSmartPtr<ZNumber> duration =
      m_manager->getProperty<ZNumber>(mainTree(), ZGLNotifierRenderer::kKeyHintDuration);
  EXPECT_EQ(duration->floatValue(), 2.0f);
}

TEST_F(NotifierHintTest, TheMessageLabelSitsAtTheTopLeft) {
  mainTree()->showMessage(text("Connecting").get());
  commit();
  ZGLTextLabel* label = mainTree()->messageLabel();
  ASSERT_TRUE(label);
  EXPECT_STREQ(label->text()->utf8String(), "Connecting");
  ASSERT_TRUE(label->backgroundColor());
  EXPECT_EQ(label->backgroundColor()->alpha(), 255);
  const ZSize size = ZGLTextLabel::textSize(label);
  const ZRect frame = label->currentFrame();
  EXPECT_TRUE(ZRect::isEqual(frame, {10, std::trunc(240 - size.height - 15), std::trunc(size.width + 10),
                                     std::trunc(size.height + 10)}));
  const double descent = label->committedFont()->descent();
  EXPECT_TRUE(ZRect::isEqual(label->textRect(), {0, std::trunc(descent + 5), std::trunc(size.width + 10),
                                                 std::trunc(size.height + 10)}));
  // A new size lays it out again.
  mainTree()->setFrame({0, 0, 320, 200});
  commit();
  EXPECT_EQ(label->currentFrame().y, std::trunc(200 - size.height - 15));
}

TEST_F(NotifierHintTest, AnFPSTextLabelShowsTheRateAtTheTopLeft) {
  ZSmartPtr<ZGLTextLabel> label = ZGLTextLabel::create(m_manager.get());
  mainTree()->setFPSLabel(label.get());
  ZGLNotifierRenderer::showFPS(mainTree(), 59.94f);
  EXPECT_STREQ(label->text()->utf8String(), "FPS: 59.9");
  EXPECT_EQ(label->currentFrame().x, 10);
  EXPECT_EQ(label->currentFrame().width, std::trunc(ZGLTextLabel::textSize(label.get()).width + 10));
}

}  // namespace
