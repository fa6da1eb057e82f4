// The panels on the viewer's screen: where they sit at the widths where the
// panel's layout changes, what their buttons do to the viewer's modes and
// selected states, and one picture of the screen with its panel.

#include <ostream>

#include "platform/UIKit/UISafeArea.h"
#include "tests/support/ViewGolden.h"
#include "tests/viewersheet/ViewerSheetSupport.h"

namespace viewer_sheet_test {
namespace {

struct Width {
  double width;
  double height;
  bool pad;
  bool homeIndicator;
  int64_t priorityLimit;
  double buttonWidth;
};

void PrintTo(const Width& width, std::ostream* out) { *out << width.width << " x " << width.height; }

class PanelWidthTest : public ViewerSheetTest, public ::testing::WithParamInterface<Width> {
 protected:
  PanelWidthTest()
      : ViewerSheetTest(host(GetParam().pad ? kUIUserInterfaceIdiomPad : kUIUserInterfaceIdiomPhone, GetParam().width,
                             GetParam().height)) {}
  void TearDown() override {
    ViewerSheetTest::TearDown();
    uisafearea::setInsets({});
  }
};

TEST_P(PanelWidthTest, TheBottomPanelLiesAcrossTheFootOfTheScreenAtItsHeight) {
  const Width& w = GetParam();
  if (w.homeIndicator) uisafearea::setInsets({0, 0, 34, 0});
  show();
  CYViewerPanel* panel = m_viewer->bottomPanel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->superview(), m_viewer->view()) << "the panel is on the viewer's screen";
  const double height = w.homeIndicator ? 60 : 40;
  const ZRect frame = panel->frame();
  EXPECT_EQ(frame.x, 0);
  EXPECT_EQ(frame.y, w.height - height);
  EXPECT_EQ(frame.width, w.width);
  EXPECT_EQ(frame.height, height);
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(panel->priorityLimit(), w.priorityLimit);
  EXPECT_EQ(panel->buttonWidth(), w.buttonWidth);
  EXPECT_LE(m_viewer->activeArea().y + m_viewer->activeArea().height, frame.y) << "the desktop ends above the panel";
  EXPECT_EQ(m_viewer->keyboardPanel()->frame().height, 40) << "the keyboard's panel is always 40";
  EXPECT_FALSE(m_viewer->keyboardPanel()->superview()) << "it shows only above the keyboard";
  // A laid-out screen asks for no further layout.
  m_driver.pump();
  for (const ZSmartPtr<UIView>& item : panel->itemViews()) {
    if (!item) continue;
    EXPECT_FALSE(item->needsLayout());
    for (const ZSmartPtr<UIView>& part : item->subviews()) EXPECT_FALSE(part->needsLayout());
  }
}

// The widths of the panel goldens: a phone's 320, 375, 376 and 414 (with
// and without a home indicator), a tablet's 768 and 1024.
// The limits follow from the panel's gap formula with its 22 items.
const Width kWidths[] = {{320, 568, false, false, 0, 35}, {375, 667, false, false, 0, 35},
                         {376, 812, false, true, 0, 35},  {414, 896, false, true, 1, 35},
                         {768, 1024, true, false, 1, 60}, {1024, 768, true, false, 3, 60}};

INSTANTIATE_TEST_SUITE_P(Widths, PanelWidthTest, ::testing::ValuesIn(kWidths),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param.width)); });

using PanelButtonsTest = ViewerSheetTest;

TEST_F(PanelButtonsTest, TheRightMiddleButtonStepsTheModeAndShowsItSelected) {
  show();
  CYViewerPanelButton* button = m_viewer->bottomPanel()->buttonWithTag(zString("rightmiddle").get());
  struct Step {
    int32_t mode;
    bool selected;
    const char* text;
  };
  const Step steps[] = {{CYViewer::kRightMiddleRight, true, "rightclk"},
                        {CYViewer::kRightMiddleMiddle, true, "midclk"},
                        {CYViewer::kRightMiddleNormal, false, "rightclk"}};
  for (const Step& step : steps) {
    ASSERT_TRUE(tapButton("rightmiddle"));
    EXPECT_EQ(m_viewer->rightMiddleMode(), step.mode);
    EXPECT_EQ(m_viewer->rendererView()->rightMiddleMode(), step.mode);
    EXPECT_EQ(button->isSelected(), step.selected);
    EXPECT_EQ(text(button->text().get()), step.text);
  }
  // A click made in the mode returns it to normal and deselects the button.
  ASSERT_TRUE(tapButton("rightmiddle"));
  m_viewer->rendererViewRightClick(m_viewer->rendererView(), {10, 10}, true);
  EXPECT_EQ(m_viewer->rightMiddleMode(), CYViewer::kRightMiddleNormal);
  EXPECT_FALSE(button->isSelected());
}

TEST_F(PanelButtonsTest, TheTouchpadButtonTogglesTheModeAndItsSelection) {
  show();
  CYViewerPanelButton* button = m_viewer->bottomPanel()->buttonWithTag(zString("touchpad_mode").get());
  EXPECT_FALSE(button->isSelected()) << "touch mode from the settings";
  ASSERT_TRUE(tapButton("touchpad_mode"));
  EXPECT_TRUE(m_viewer->isTouchpadModePressed());
  EXPECT_TRUE(m_viewer->rendererView()->touchpadMode());
  EXPECT_TRUE(button->isSelected());
  EXPECT_TRUE(CYAppSettings::appSettings()->isTouchpadMode());
  ASSERT_TRUE(tapButton("touchpad_mode"));
  EXPECT_FALSE(button->isSelected());
  EXPECT_FALSE(CYAppSettings::appSettings()->isTouchpadMode());
}

TEST_F(PanelButtonsTest, TheKeyboardButtonPutsTheKeyboardUpAndDown) {
  show();
  CYViewerPanelButton* button = m_viewer->bottomPanel()->buttonWithTag(zString("show_keyb").get());
  ASSERT_TRUE(tapButton("show_keyb"));
  EXPECT_TRUE(m_viewer->textField()->isFirstResponder());
  EXPECT_TRUE(button->isSelected());
  ASSERT_TRUE(tapButton("show_keyb"));
  EXPECT_FALSE(m_viewer->textField()->isFirstResponder());
  EXPECT_FALSE(button->isSelected());
}

TEST_F(PanelButtonsTest, KeyButtonsSendTheirNamesAndTheSettingsButtonOpensTheSheet) {
  show();
  ASSERT_TRUE(tapButton("escape"));
  ASSERT_TRUE(tapButton("XK_Left"));
  EXPECT_EQ(m_log, (std::vector<std::string>{"key escape", "key XK_Left"}));
  ASSERT_TRUE(tapButton("settings"));
  m_driver.advance(0.5);
  EXPECT_TRUE(sheet());
}

TEST_F(PanelButtonsTest, ALinuxOrWindowsHostGetsThePCKeysAndAMacTheMacKeys) {
  show();
  EXPECT_EQ(m_viewer->bottomPanel()->keymapType(), 1) << "no host OS: the PC keys";
  EXPECT_TRUE(m_viewer->bottomPanel()->buttonWithTag(zString("win").get()));
  m_connection->record()->setObjectForKey(zString("macosx").get(), zString("hostOS").get());
  m_connection->settingsChanged().fire(m_connection.get());
  m_driver.advance(0.05);
  for (CYViewerPanel* panel : {m_viewer->bottomPanel(), m_viewer->keyboardPanel()}) {
    EXPECT_EQ(panel->keymapType(), 0);
    EXPECT_TRUE(panel->buttonWithTag(zString("cmd").get()));
  }
  ASSERT_TRUE(tapButton("cmd"));
  EXPECT_TRUE(m_viewer->isModifierLatched(CYViewer::Modifier::kCmd))
      << "the rebuilt buttons still report to the viewer";
  EXPECT_TRUE(m_viewer->bottomPanel()->buttonWithTag(zString("cmd").get())->isSelected());
  EXPECT_TRUE(m_viewer->keyboardPanel()->buttonWithTag(zString("cmd").get())->isSelected())
      << "a latch shows on both panels";
}

TEST_F(PanelButtonsTest, AnObservingSessionShowsOnlyTheLabelAndSettings) {
  m_connection->observing = true;
  show();
  const auto& items = m_viewer->bottomPanel()->items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0]->isBang());
  EXPECT_TRUE(m_viewer->bottomPanel()->buttonWithTag(zString("settings").get()));
  EXPECT_FALSE(m_viewer->bottomPanel()->buttonWithTag(zString("rightmiddle").get()));
}

class ViewerScreenGoldenTest : public ViewerSheetTest {
 protected:
  ViewerScreenGoldenTest() : ViewerSheetTest(host(kUIUserInterfaceIdiomPhone, 414, 736)) {}
};

TEST_F(ViewerScreenGoldenTest, TheScreenWithItsPanelLooksAsItsGolden) {
  show();
  ASSERT_TRUE(tapButton("touchpad_mode"));
  m_driver.advance(2);
  golden::expectViewMatchesGolden(m_viewer->view(), "viewersheet/viewer-screen-414");
}

}  // namespace
}  // namespace viewer_sheet_test
