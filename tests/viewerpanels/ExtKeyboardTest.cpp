// The extended keyboard: its function row at the widths where it changes,
// the rows of keys for each kind of remote keyboard, the names a press
// reports, and how a key shows a title or an image alone.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/viewer/CYExtKeyboardView.h"
#include "tests/viewerpanels/ViewerPanelsSupport.h"

namespace viewer_panels_test {
namespace {

// Records the names the keyboard sends into a list that may outlive it;
// told to, it switches the keyboard's kind while it handles each one, as
// the viewer does when the remote keyboard's kind becomes known.
class KeyboardDelegate final : public UIObject, public MCYExtKeyboardViewDelegate {
 public:
  static constexpr char kClassName[] = "KeyboardDelegate";
  ZClassName className() const override { return kClassName; }
  static ZSmartPtr<KeyboardDelegate> create(std::vector<std::string>* keys, bool switchesKind = false) {
    return ZSmartPtr<KeyboardDelegate>(new KeyboardDelegate(keys, switchesKind));
  }
  void* castTo(ZClassName name) override {
    return zCastChain<KeyboardDelegate, UIObject, MCYExtKeyboardViewDelegate>(this, name);
  }
  void extKeyboardViewKeyPressed(CYExtKeyboardView* view, const ZString* key) override {
    m_keys->push_back(zUTF8(key));
    if (m_switchesKind) view->setKeymapType(view->keymapType() == 0 ? 1 : 0);
  }

 private:
  KeyboardDelegate(std::vector<std::string>* keys, bool switchesKind) : m_keys(keys), m_switchesKind(switchesKind) {}
  std::vector<std::string>* m_keys;
  const bool m_switchesKind;
};

// The key names of each row, by column, as the two kinds of keyboard have
// them.
const std::vector<std::vector<std::string>> kMacRows = {
    {"escape", "cut", "minimize", "spotlight", "undo", "redo", "delete", "enter"},
    {"tab", "copy", "close_window", "all_windows", "XK_Page_Up", "XK_Home", "XK_Up", "XK_End"},
    {"shift", "paste", "quit_app", "show_desktop", "XK_Page_Down", "XK_Left", "XK_Down", "XK_Right"},
};
const std::vector<std::vector<std::string>> kPCRows = {
    {"escape", "cut", "ctrlaltdel", "XK_Print", "XK_Scroll_Lock", "XK_KP_Insert", "delete", "enter"},
    {"tab", "copy", "prev_window", "undo", "XK_Page_Up", "XK_Home", "XK_Up", "XK_End"},
    {"shift", "paste", "next_window", "redo", "XK_Page_Down", "XK_Left", "XK_Down", "XK_Right"},
};

std::vector<std::vector<std::string>> rowsOf(const CYExtKeyboardView* view) {
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < CYExtKeyboardView::kRows; ++row) {
    rows.emplace_back();
    for (const ZSmartPtr<ZString>& name : view->keyRow(row)) rows.back().push_back(text(name.get()));
  }
  return rows;
}

class ExtKeyboardTest : public ::testing::Test {
 protected:
  ExtKeyboardTest() : m_host(host(kUIUserInterfaceIdiomPhone)) {}

  ZSmartPtr<CYExtKeyboardView> keyboard(double width, double height = 150) {
    ZSmartPtr<CYExtKeyboardView> view = CYExtKeyboardView::create({0, 0, width, height});
    view->layoutIfNeeded();
    return view;
  }

  PanelHost m_host;
};

struct FunctionKey {
  double width;
  int index;
  double x;
  double keyWidth;
};

// Worked out by hand: keys of (W - 5(n - 1) - 10) / n, placed every width
// plus 5 from 5 and rounded, one point to the left where the rounded key
// would pass the right margin.
const FunctionKey kFunctionKeys[] = {
    {375, 0, 5, 32},    {375, 1, 42, 32},   {375, 9, 338, 32},  {376, 0, 5, 26},     {376, 6, 191, 26},
    {376, 11, 345, 26}, {383, 10, 320, 27}, {383, 11, 351, 27}, {1024, 11, 939, 80},
};

class FunctionRowTest : public ExtKeyboardTest, public ::testing::WithParamInterface<FunctionKey> {};

TEST_P(FunctionRowTest, KeysAreEvenlySpacedAndStayInsideTheMargin) {
  const FunctionKey& key = GetParam();
  ZSmartPtr<CYExtKeyboardView> view = keyboard(key.width);
  const ZRect frame = view->functionButtons()[key.index]->frame();
  EXPECT_EQ(frame.x, key.x);
  EXPECT_EQ(frame.width, key.keyWidth);
  EXPECT_EQ(frame.y, 5);
  EXPECT_EQ(frame.height, 31);
  EXPECT_LE(frame.x + frame.width, key.width - 5);
}

INSTANTIATE_TEST_SUITE_P(Widths, FunctionRowTest, ::testing::ValuesIn(kFunctionKeys), [](const auto& info) {
  return "W" + std::to_string(static_cast<int>(info.param.width)) + "F" + std::to_string(info.param.index + 1);
});

TEST_F(ExtKeyboardTest, At375OnlyF1ToF10AreShownAndAt376AllTwelve) {
  ZSmartPtr<CYExtKeyboardView> narrow = keyboard(375);
  ASSERT_EQ(narrow->functionButtons().size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(narrow->functionButtons()[i]->isHidden(), i >= 10) << i;
  // (375 - 45 - 10) / 10.
  EXPECT_EQ(narrow->functionButtons()[0]->frame().width, 32);
  ZSmartPtr<CYExtKeyboardView> wide = keyboard(376);
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(wide->functionButtons()[i]->isHidden()) << i;
  // (376 - 55 - 10) / 12 is 25.9, drawn 26 wide.
  EXPECT_EQ(wide->functionButtons()[0]->frame().width, 26);
  // Narrowed again, F11 and F12 go.
  wide->setFrame({0, 0, 320, 150});
  wide->layoutIfNeeded();
  EXPECT_TRUE(wide->functionButtons()[10]->isHidden());
  EXPECT_TRUE(wide->functionButtons()[11]->isHidden());
}

TEST_F(ExtKeyboardTest, TheRowsOfKeysShareTheWidthBelowTheFunctionRow) {
  ZSmartPtr<CYExtKeyboardView> view = keyboard(320);
  // Keys (150 - 25) / 4 = 31 high; rows of eight (320 - 35 - 10) / 8 wide.
  const double width = 275.0 / 8;
  for (int row = 0; row < CYExtKeyboardView::kRows; ++row) {
    ASSERT_EQ(view->buttonRow(row).size(), 8u);
    for (int column = 0; column < 8; ++column) {
      const ZRect frame = view->buttonRow(row)[column]->frame();
      EXPECT_EQ(frame.y, 41 + row * 36) << row;
      EXPECT_EQ(frame.height, 31);
      EXPECT_EQ(frame.width, width);
      EXPECT_EQ(frame.x, std::round(5 + column * (width + 5))) << column;
    }
  }
  EXPECT_EQ(view->backgroundView()->frame().width, 320);
  EXPECT_EQ(view->backgroundView()->frame().height, 150);
}

TEST_F(ExtKeyboardTest, TheMacAndPCTablesShareTheirFirstTwoColumns) {
  ZSmartPtr<CYExtKeyboardView> view = keyboard(320);
  EXPECT_EQ(rowsOf(view.get()), kMacRows);
  view->setKeymapType(1);
  EXPECT_EQ(view->keymapType(), 1);
  EXPECT_EQ(rowsOf(view.get()), kPCRows);
  for (int row = 0; row < CYExtKeyboardView::kRows; ++row) {
    for (int column = 0; column < 2; ++column) {
      EXPECT_EQ(text(view->buttonRow(row)[column]->keyTag()), kMacRows[row][column]);
    }
  }
  // Every type but 0 is the PC kind.
  view->setKeymapType(7);
  EXPECT_EQ(rowsOf(view.get()), kPCRows);
  view->setKeymapType(0);
  EXPECT_EQ(rowsOf(view.get()), kMacRows);
}

TEST_F(ExtKeyboardTest, TheSameTypeKeepsTheKeys) {
  ZSmartPtr<CYExtKeyboardView> view = keyboard(320);
  CYViewerPanelButton* escape = view->buttonRow(0)[0].get();
  view->setKeymapType(0);
  EXPECT_EQ(view->buttonRow(0)[0].get(), escape);
}

TEST_F(ExtKeyboardTest, AKeyInBothTablesIsFoundInTheCurrentOneOnly) {
  ZSmartPtr<CYExtKeyboardView> view = keyboard(320);
  EXPECT_EQ(view->buttonWithTag(zString("undo").get()), view->buttonRow(0)[4].get());
  EXPECT_FALSE(view->buttonWithTag(zString("ctrlaltdel").get()));
  view->setKeymapType(1);
  EXPECT_EQ(view->buttonWithTag(zString("undo").get()), view->buttonRow(1)[3].get());
  EXPECT_EQ(text(view->buttonWithTag(zString("undo").get())->text().get()), "undo");
  EXPECT_FALSE(view->buttonWithTag(zString("spotlight").get()));
  EXPECT_FALSE(view->buttonWithTag(nullptr));
}

TEST_F(ExtKeyboardTest, AKeyWithoutAnImageShowsItsTitleCentred) {
  ZSmartPtr<CYExtKeyboardView> view = keyboard(320);
  view->setKeymapType(1);
  view->layoutIfNeeded();
  CYViewerPanelButton* print = view->buttonWithTag(zString("XK_Print").get());
  ASSERT_TRUE(print);
  print->layoutIfNeeded();
  EXPECT_FALSE(print->normalImageView());
  EXPECT_FALSE(print->selectedImageView());
  EXPECT_EQ(text(print->text().get()), "PrScr");
  const ZRect key = print->bounds();
  const ZRect label = print->label()->frame();
  EXPECT_EQ(label.x, std::round((key.width - label.width) / 2));
  EXPECT_EQ(label.y, std::round((key.height - label.height) / 2));
}

TEST_F(ExtKeyboardTest, AKeyWithoutATitleShowsItsImageCentred) {
  ZSmartPtr<CYExtKeyboardView> view = keyboard(320);
  CYViewerPanelButton* left = view->buttonWithTag(zString("XK_Left").get());
  ASSERT_TRUE(left);
  left->layoutIfNeeded();
  EXPECT_FALSE(left->label());
  ASSERT_TRUE(left->normalImageView());
  const ZRect key = left->bounds();
  const ZRect image = left->normalImageView()->frame();
  EXPECT_EQ(image.x + image.width / 2, key.width / 2);
  EXPECT_EQ(image.y + image.height / 2, key.height / 2);
}

TEST_F(ExtKeyboardTest, AKeyWithBothTakesTheCornersFourPointsIn) {
  ZSmartPtr<CYExtKeyboardView> view = keyboard(320);
  CYViewerPanelButton* escape = view->buttonWithTag(zString("escape").get());
  escape->layoutIfNeeded();
  const ZRect key = escape->bounds();
  EXPECT_EQ(escape->label()->frame().x, 4);
  EXPECT_EQ(escape->label()->frame().y + escape->label()->frame().height, key.height - 4);
  EXPECT_EQ(escape->normalImageView()->frame().y, 4);
  EXPECT_EQ(escape->normalImageView()->frame().x + escape->normalImageView()->frame().width, key.width - 4);
}

TEST_F(ExtKeyboardTest, EveryPressReportsItsKeyName) {
  ZSmartPtr<CYExtKeyboardView> view = keyboard(376);
  std::vector<std::string> keys;
  ZSmartPtr<KeyboardDelegate> delegate = KeyboardDelegate::create(&keys);
  view->setDelegate(delegate.get());
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) {
    EXPECT_TRUE(tap(view->functionButtons()[i].get()));
    expected.push_back("F" + std::to_string(i + 1));
  }
  for (int row = 0; row < CYExtKeyboardView::kRows; ++row) {
    for (const ZSmartPtr<CYViewerPanelButton>& button : view->buttonRow(row)) EXPECT_TRUE(tap(button.get()));
    expected.insert(expected.end(), kMacRows[row].begin(), kMacRows[row].end());
  }
  EXPECT_EQ(keys, expected);

  keys.clear();
  delegate.reset();
  EXPECT_FALSE(view->delegate());
  EXPECT_TRUE(tap(view->functionButtons()[0].get()));
  EXPECT_TRUE(tap(view->buttonRow(0)[0].get()));
  EXPECT_TRUE(keys.empty());
}

TEST_F(ExtKeyboardTest, ADelegateMayRebuildTheKeysWhileHandlingOne) {
  ZSmartPtr<CYExtKeyboardView> view = keyboard(320);
  std::vector<std::string> keys;
  ZSmartPtr<KeyboardDelegate> delegate = KeyboardDelegate::create(&keys, true);
  view->setDelegate(delegate.get());
  for (int press = 0; press < 2; ++press) {
    EXPECT_TRUE(tap(view->buttonRow(0)[2].get()));
    view->layoutIfNeeded();
  }
  EXPECT_TRUE(tap(view->functionButtons()[0].get()));
  EXPECT_EQ(keys, (std::vector<std::string>{"minimize", "ctrlaltdel", "F1"}));
}

TEST_F(ExtKeyboardTest, TheShiftHighlightOutlivesARebuild) {
  ZSmartPtr<CYExtKeyboardView> view = keyboard(320);
  EXPECT_FALSE(view->buttonWithTag(zString("shift").get())->isSelected());
  view->setShiftHighlight(true);
  EXPECT_TRUE(view->buttonWithTag(zString("shift").get())->isSelected());
  view->setKeymapType(1);
  EXPECT_TRUE(view->isShiftHighlight());
  EXPECT_TRUE(view->buttonWithTag(zString("shift").get())->isSelected());
  view->setShiftHighlight(false);
  EXPECT_FALSE(view->buttonWithTag(zString("shift").get())->isSelected());
}

struct FontCase {
  UIUserInterfaceIdiom idiom;
  const char* key;
  double labelSize;
  double functionSize;
};

const FontCase kFontCases[] = {
    {kUIUserInterfaceIdiomPhone, "escape", 10, 14},
    {kUIUserInterfaceIdiomPhone, "XK_Print", 10, 14},
    {kUIUserInterfaceIdiomPad, "escape", 12, 17},
    {kUIUserInterfaceIdiomPad, "XK_Print", 14, 17},
};

class KeyboardFontTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(KeyboardFontTest, TitlesAreSizedForTheDeviceAndForKeysWithImages) {
  const FontCase& font = GetParam();
  PanelHost host(viewer_panels_test::host(font.idiom));
  ZSmartPtr<CYExtKeyboardView> view = CYExtKeyboardView::create({0, 0, 768, 250});
  view->setKeymapType(1);
  EXPECT_EQ(view->buttonWithTag(zString(font.key).get())->label()->font()->pointSize(), font.labelSize);
  EXPECT_EQ(view->functionButtons()[0]->titleLabel()->font()->pointSize(), font.functionSize);
}

INSTANTIATE_TEST_SUITE_P(Devices, KeyboardFontTest, ::testing::ValuesIn(kFontCases), [](const auto& info) {
  return std::string(info.param.idiom == kUIUserInterfaceIdiomPad ? "pad_" : "phone_") + info.param.key;
});

TEST(ExtKeyboardSystemTest, FunctionKeysTakeTheLabelColourFrom13AndBlackWithAWhiteShadowBefore) {
  for (const char* version : {"17.0", "12.4"}) {
    UIHostSettings settings = host(kUIUserInterfaceIdiomPhone);
    settings.systemVersion = version;
    PanelHost host(settings);
    ZSmartPtr<CYExtKeyboardView> view = CYExtKeyboardView::create({0, 0, 320, 150});
    UIButton* f1 = view->functionButtons()[0].get();
    const bool old = version[0] == '1' && version[1] == '2';
    EXPECT_EQ(f1->currentTitleColor()->components(),
              (old ? UIColor::blackColor() : UIColor::labelColor())->components())
        << version;
    EXPECT_EQ(f1->titleLabel()->shadowColor() != nullptr, old) << version;
    EXPECT_EQ(f1->titleLabel()->shadowOffset().height, 0.5);
    EXPECT_EQ(text(f1->currentTitle().get()), "F1");
    EXPECT_TRUE(f1->currentBackgroundImage());
  }
}

TEST_F(ExtKeyboardTest, TheBackgroundKeepsTheAppearanceItWasMadeIn) {
  ZSmartPtr<CYExtKeyboardView> view = keyboard(320);
  const UIColorComponents light{205 / 255.0, 208 / 255.0, 212 / 255.0, 238 / 255.0};
  EXPECT_EQ(view->backgroundView()->backgroundColor()->components(), light);
  PanelHost::setDark(true);
  view->setKeymapType(1);
  EXPECT_EQ(view->backgroundView()->backgroundColor()->components(), light);
  ZSmartPtr<CYExtKeyboardView> dark = keyboard(320);
  EXPECT_EQ(dark->backgroundView()->backgroundColor()->components(),
            (UIColorComponents{43 / 255.0, 46 / 255.0, 49 / 255.0, 100 / 255.0}));
}

}  // namespace
}  // namespace viewer_panels_test
