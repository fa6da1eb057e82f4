// The bottom and top panels' rows: which items fit at which width, where the
// buttons go, the tablet's fall-back to the phone's buttons, and the safe
// area.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/viewer/CYViewerPanel.h"
#include "app/viewer/CYViewerTopPanel.h"
#include "tests/viewerpanels/ViewerPanelsSupport.h"

namespace viewer_panels_test {
namespace {

constexpr double kPanelHeight = 40;

// The keys of the buttons shown, in order, space-separated.
std::string shownKeys(const CYViewerPanelBase* panel) {
  std::ostringstream out;
  for (size_t i = 0; i < panel->items().size(); ++i) {
    UIView* view = panel->itemViews()[i].get();
    if (!view || view->isHidden()) continue;
    out << (out.tellp() > 0 ? " " : "") << text(panel->items()[i]->key());
  }
  return out.str();
}

// The left edges of the buttons shown, in order.
std::vector<double> shownLefts(const CYViewerPanelBase* panel) {
  std::vector<double> lefts;
  for (const ZSmartPtr<UIView>& view : panel->itemViews()) {
    if (view && !view->isHidden()) lefts.push_back(view->frame().x);
  }
  return lefts;
}

// A controlling panel with the Mac keys, the touchpad and settings buttons.
ZSmartPtr<CYViewerPanel> laidOutPanel(double width) {
  ZSmartPtr<CYViewerPanel> panel = CYViewerPanel::create({0, 0, width, kPanelHeight}, false, true, true);
  panel->layoutIfNeeded();
  return panel;
}

struct RowCase {
  UIUserInterfaceIdiom idiom;
  double width;
  int64_t limit;
  double buttonWidth;
  double gap;
  const char* shown;
};

// Worked out by hand from the row's rule: each button takes its width plus 2,
// each gap gives back 2, and 8 points stay free.
const RowCase kRowCases[] = {
    {kUIUserInterfaceIdiomPhone, 301, -1, 35, 0, ""},
    {kUIUserInterfaceIdiomPhone, 302, 0, 35, 1, "show_keyb show_extkeyb rightmiddle shift ctrl alt cmd settings"},
    {kUIUserInterfaceIdiomPhone, 320, 0, 35, 10, "show_keyb show_extkeyb rightmiddle shift ctrl alt cmd settings"},
    {kUIUserInterfaceIdiomPhone, 375, 0, 35, 37, "show_keyb show_extkeyb rightmiddle shift ctrl alt cmd settings"},
    {kUIUserInterfaceIdiomPhone, 414, 1, 35, 1,
     "show_keyb show_extkeyb rightmiddle touchpad_mode escape tab shift ctrl alt cmd settings"},
    {kUIUserInterfaceIdiomPhone, 568, 2, 35, 3,
     "show_keyb show_extkeyb rightmiddle touchpad_mode escape tab shift ctrl alt cmd XK_Left XK_Down XK_Up XK_Right "
     "settings"},
    {kUIUserInterfaceIdiomPhone, 667, 3, 35, 18,
     "show_keyb show_extkeyb rightmiddle touchpad_mode escape tab shift ctrl alt cmd XK_Left XK_Down XK_Up XK_Right "
     "enter settings"},
    {kUIUserInterfaceIdiomPhone, 736, 4, 35, 17,
     "show_keyb show_extkeyb rightmiddle touchpad_mode escape tab copy paste shift ctrl alt cmd XK_Left XK_Down "
     "XK_Up XK_Right enter settings"},
    {kUIUserInterfaceIdiomPad, 501, 1, 35, 30,
     "show_keyb show_extkeyb rightmiddle touchpad_mode escape tab shift ctrl alt cmd settings"},
    {kUIUserInterfaceIdiomPad, 600, 0, 60, 50, "show_keyb show_extkeyb rightmiddle shift ctrl alt cmd settings"},
    {kUIUserInterfaceIdiomPad, 768, 1, 60, 28,
     "show_keyb show_extkeyb rightmiddle touchpad_mode escape tab shift ctrl alt cmd settings"},
    {kUIUserInterfaceIdiomPad, 1024, 3, 60, 8,
     "show_keyb show_extkeyb rightmiddle touchpad_mode escape tab shift ctrl alt cmd XK_Left XK_Down XK_Up XK_Right "
     "enter settings"},
    {kUIUserInterfaceIdiomPad, 1194, 4, 60, 19,
     "show_keyb show_extkeyb rightmiddle touchpad_mode escape tab copy paste shift ctrl alt cmd XK_Left XK_Down "
     "XK_Up XK_Right enter settings"},
};

class PanelRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(PanelRowTest, HidesItemsByPriorityUntilTheRowFits) {
  const RowCase& row = GetParam();
  PanelHost host(viewer_panels_test::host(row.idiom));
  ZSmartPtr<CYViewerPanel> panel = laidOutPanel(row.width);
  EXPECT_EQ(panel->priorityLimit(), row.limit);
  EXPECT_EQ(panel->buttonWidth(), row.buttonWidth);
  if (row.limit >= 0) {
    EXPECT_EQ(panel->gapWidth(), row.gap);
  }
  EXPECT_EQ(shownKeys(panel.get()), row.shown);
  EXPECT_EQ(panel->iPadButtonsLoaded(), row.buttonWidth == 60);
  for (const ZSmartPtr<UIView>& view : panel->itemViews()) {
    if (!view || view->isHidden()) continue;
    EXPECT_EQ(view->frame().y, 5);
    EXPECT_EQ(view->frame().width, row.buttonWidth);
    EXPECT_EQ(view->frame().height, 30);
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, PanelRowTest, ::testing::ValuesIn(kRowCases), [](const auto& info) {
  return std::string(info.param.idiom == kUIUserInterfaceIdiomPad ? "pad" : "phone") +
         std::to_string(static_cast<int>(info.param.width));
});

TEST(PanelLayoutTest, APhoneOf320PlacesEightButtonsAroundTwoGapsOf10) {
  PanelHost host(viewer_panels_test::host(kUIUserInterfaceIdiomPhone));
  ZSmartPtr<CYViewerPanel> panel = laidOutPanel(320);
  // Three buttons, a gap of 10 (8 beyond the buttons' spacing), four
  // modifiers, another gap, settings ending 5 points from the edge.
  EXPECT_EQ(shownLefts(panel.get()), (std::vector<double>{5, 42, 79, 124, 161, 198, 235, 280}));
}

TEST(PanelLayoutTest, AnIPadOf768ShowsElevenButtonsOf60AndThreeGapsOf28) {
  PanelHost host(viewer_panels_test::host(kUIUserInterfaceIdiomPad));
  ZSmartPtr<CYViewerPanel> panel = laidOutPanel(768);
  EXPECT_EQ(shownLefts(panel.get()), (std::vector<double>{5, 67, 129, 191, 279, 341, 429, 491, 553, 615, 703}));
  EXPECT_EQ(703 + 60, 768 - 5);
}

TEST(PanelLayoutTest, ACrowdedIPadTakesThePhoneImagesAndGivesThemBackOnceItFits) {
  PanelHost host(viewer_panels_test::host(kUIUserInterfaceIdiomPad));
  ZSmartPtr<CYViewerPanel> panel = laidOutPanel(768);
  ASSERT_TRUE(panel->buttonWithTag(zString("escape").get())->normalImageView());
  EXPECT_EQ(panel->buttonWithTag(zString("escape").get())->normalImageView()->image()->size().width, 20);

  panel->setFrame({0, 0, 501, kPanelHeight});
  panel->layoutIfNeeded();
  EXPECT_FALSE(panel->iPadButtonsLoaded());
  EXPECT_EQ(panel->buttonWidth(), 35);
  EXPECT_EQ(panel->buttonWithTag(zString("escape").get())->normalImageView()->image()->size().width, 14);
  EXPECT_EQ(panel->buttonWithTag(zString("escape").get())->frame().width, 35);

  panel->setFrame({0, 0, 768, kPanelHeight});
  panel->layoutIfNeeded();
  EXPECT_TRUE(panel->iPadButtonsLoaded());
  EXPECT_EQ(panel->buttonWithTag(zString("escape").get())->normalImageView()->image()->size().width, 20);
}

TEST(PanelLayoutTest, TheSafeAreaNarrowsTheRowAndShiftsItsStart) {
  PanelHost host(viewer_panels_test::host(kUIUserInterfaceIdiomPhone, 812, 375));
  SafeAreaScope insets({0, 44, 21, 44});
  ZSmartPtr<CYViewerPanel> panel = CYViewerPanel::create({0, 375 - kPanelHeight, 812, kPanelHeight}, false, true, true);
  host.driver().window()->addSubview(panel.get());
  panel->layoutIfNeeded();
  // 812 less 88 is 724, where the whole row fits with gaps of 14; the full
  // width would give 36.
  EXPECT_EQ(panel->priorityLimit(), 4);
  EXPECT_EQ(panel->gapWidth(), 14);
  EXPECT_EQ(shownLefts(panel.get()).front(), 49);
  panel->removeFromSuperview();
}

TEST(PanelLayoutTest, AnObservingPanelShowsItsLabelAndTheSettingsButtonAtTheRight) {
  PanelHost host(viewer_panels_test::host(kUIUserInterfaceIdiomPhone));
  ZSmartPtr<CYViewerPanel> panel = CYViewerPanel::create({0, 0, 320, kPanelHeight}, true, true, true);
  panel->layoutIfNeeded();
  ASSERT_EQ(panel->items().size(), 3u);
  auto* label = static_cast<UILabel*>(panel->itemViews()[0]->castTo(UILabel::kClassName));
  ASSERT_TRUE(label);
  EXPECT_EQ(text(label->text().get()), "Observe mode");
  EXPECT_EQ(label->frame().x, 5);
  EXPECT_EQ(label->frame().height, 30);
  EXPECT_TRUE(label->font()->isBold());
  EXPECT_EQ(label->font()->pointSize(), 16);
  EXPECT_EQ(panel->buttonWithTag(zString("settings").get())->frame().x, 280);

  ZSmartPtr<CYViewerPanel> bare = CYViewerPanel::create({0, 0, 320, kPanelHeight}, true, false, true);
  EXPECT_EQ(bare->items().size(), 2u);
  EXPECT_FALSE(bare->buttonWithTag(zString("settings").get()));
}

TEST(PanelLayoutTest, TheTopPanelHidesBothButtonsWhenItCannotHoldThem) {
  PanelHost host(viewer_panels_test::host(kUIUserInterfaceIdiomPhone));
  ZSmartPtr<CYViewerTopPanel> top = CYViewerTopPanel::create({0, 0, 82, kPanelHeight});
  top->layoutIfNeeded();
  EXPECT_EQ(top->priorityLimit(), -1);
  EXPECT_EQ(shownKeys(top.get()), "");

  top->setFrame({0, 0, 83, kPanelHeight});
  top->layoutIfNeeded();
  EXPECT_EQ(top->priorityLimit(), 4);
  EXPECT_EQ(shownKeys(top.get()), "show_keyb show_extkeyb");
  EXPECT_EQ(shownLefts(top.get()), (std::vector<double>{5, 42}));
}

TEST(PanelLayoutTest, AGapAloneInARowThatDoesNotFitIsBelowOne) {
  PanelHost host(viewer_panels_test::host(kUIUserInterfaceIdiomPhone));
  ZSmartPtr<CYViewerTopPanel> top = CYViewerTopPanel::create({0, 0, 320, kPanelHeight});
  // No gap in the row: it fits or it does not.
  EXPECT_GE(top->flexiWidth(83, 0, 35), 1);
  EXPECT_LT(top->flexiWidth(82, 0, 35), 1);
  ZSmartPtr<CYViewerPanel> panel = laidOutPanel(320);
  // A negative share is cut towards zero, never rounded up into a fit.
  EXPECT_EQ(panel->flexiWidth(301, 0, 35), 0);
  EXPECT_EQ(panel->flexiWidth(299, 0, 35), 0);
  EXPECT_EQ(panel->flexiWidth(297, 0, 35), -1);
}

}  // namespace
}  // namespace viewer_panels_test
