// The panel's buttons: what a press reports, the keymap switch, the
// right/middle-click mode, the controls switch, and how a button shows its
// text, images and states.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/viewer/CYExtKeyboardView.h"
#include "app/viewer/CYViewerPanel.h"
#include "app/viewer/CYViewerTopPanel.h"
#include "tests/viewerpanels/ViewerPanelsSupport.h"

namespace viewer_panels_test {
namespace {

class PanelButtonsTest : public ::testing::Test {
 protected:
  PanelButtonsTest() : m_host(host(kUIUserInterfaceIdiomPad)) {
    m_panel = CYViewerPanel::create({0, 0, 1194, 40}, false, true, true);
    m_panel->layoutIfNeeded();
    m_recorder = KeyRecorder::create(&m_keys);
    m_panel->setKeyTarget(m_recorder.get(), &KeyRecorder::keyPressed);
  }

  CYViewerPanelButton* button(const char* key) const { return m_panel->buttonWithTag(zString(key).get()); }

  PanelHost m_host;
  ZSmartPtr<CYViewerPanel> m_panel;
  std::vector<std::string> m_keys;
  ZSmartPtr<KeyRecorder> m_recorder;
};

TEST_F(PanelButtonsTest, EveryButtonReportsItsKeyToTheTarget) {
  const std::vector<std::string> keys = {
      "show_keyb", "show_extkeyb", "rightmiddle", "touchpad_mode", "escape",  "tab",   "copy",     "paste", "shift",
      "ctrl",      "alt",          "cmd",         "XK_Left",       "XK_Down", "XK_Up", "XK_Right", "enter", "settings"};
  for (const std::string& key : keys) EXPECT_TRUE(tap(button(key.c_str()))) << key;
  EXPECT_EQ(m_keys, keys);
}

TEST_F(PanelButtonsTest, APressAfterTheTargetHasGoneSendsNothing) {
  CYViewerPanelButton* escape = button("escape");
  m_recorder.reset();
  EXPECT_TRUE(tap(escape));
  EXPECT_TRUE(m_keys.empty());
}

// Switches the panel's keys while it handles one, as the viewer does when
// the remote keyboard's kind becomes known.
class RebuildingTarget final : public UIObject {
 public:
  static ZSmartPtr<RebuildingTarget> create(CYViewerPanel* panel) {
    return ZSmartPtr<RebuildingTarget>(new RebuildingTarget(panel));
  }
  void keyPressed(const ZString* key) {
    keys.push_back(zUTF8(key));
    m_panel->setKeymapType(m_panel->keymapType() == 0 ? 1 : 0);
    m_panel->layoutIfNeeded();
  }
  std::vector<std::string> keys;

 private:
  explicit RebuildingTarget(CYViewerPanel* panel) : m_panel(panel) {}
  CYViewerPanel* m_panel;
};

TEST_F(PanelButtonsTest, ATargetMayRebuildThePanelWhileHandlingAKey) {
  ZSmartPtr<RebuildingTarget> target = RebuildingTarget::create(m_panel.get());
  m_panel->setKeyTarget(target.get(), &RebuildingTarget::keyPressed);
  EXPECT_TRUE(tap(button("escape")));
  EXPECT_EQ(m_panel->keymapType(), 1);
  EXPECT_TRUE(tap(button("escape")));
  EXPECT_EQ(target->keys, (std::vector<std::string>{"escape", "escape"}));
  EXPECT_EQ(m_panel->keymapType(), 0);
}

TEST_F(PanelButtonsTest, APressOutsideTheButtonSendsNothing) {
  CYViewerPanelButton* escape = button("escape");
  ASSERT_TRUE(escape->touchBegan({5, 5}));
  escape->touchEnded({500, 5});
  EXPECT_TRUE(m_keys.empty());
}

TEST_F(PanelButtonsTest, TheTopPanelReportsItsKeysToo) {
  ZSmartPtr<CYViewerTopPanel> top = CYViewerTopPanel::create({0, 0, 320, 40});
  top->layoutIfNeeded();
  top->setKeyTarget(m_recorder.get(), &KeyRecorder::keyPressed);
  for (const ZSmartPtr<UIView>& view : top->itemViews()) {
    EXPECT_TRUE(tap(static_cast<UIControl*>(view->castTo(UIControl::kClassName))));
  }
  EXPECT_EQ(m_keys, (std::vector<std::string>{"show_keyb", "show_extkeyb"}));
}

TEST_F(PanelButtonsTest, TheSameKeymapTypeKeepsTheButtonsAndTheirStates) {
  CYViewerPanelButton* shift = button("shift");
  shift->setSelected(true);
  m_panel->setKeymapType(0);
  EXPECT_EQ(button("shift"), shift);
  EXPECT_TRUE(button("shift")->isSelected());
}

TEST_F(PanelButtonsTest, ThePCKeysReplaceTheMacModifiers) {
  CYViewerPanelButton* escape = button("escape");
  m_panel->setKeymapType(1);
  EXPECT_EQ(m_panel->keymapType(), 1);
  EXPECT_NE(button("escape"), escape);
  EXPECT_FALSE(button("cmd"));
  for (const char* modifier : {"shift", "ctrl", "alt"}) {
    CYViewerPanelButton* key = button(modifier);
    ASSERT_TRUE(key) << modifier;
    EXPECT_FALSE(key->normalImageView()) << modifier;
    EXPECT_EQ(text(key->text().get()), modifier);
    EXPECT_EQ(key->label()->font()->pointSize(), 10) << modifier;
  }
  CYViewerPanelButton* win = button("win");
  ASSERT_TRUE(win);
  EXPECT_FALSE(win->label());
  EXPECT_TRUE(win->normalImageView());
  // The Mac kind again brings Option's image back under "alt".
  m_panel->setKeymapType(0);
  EXPECT_FALSE(button("win"));
  EXPECT_TRUE(button("alt")->normalImageView());
}

TEST_F(PanelButtonsTest, ModeOneShowsTheRightClickImageAsModeZeroDoes) {
  CYViewerPanelButton* mode = button("rightmiddle");
  const ZSmartPtr<UIImage> rightOn = CYViewerPanelItem::properImage(zString("mode_right_click").get(), true, true);
  const ZSmartPtr<UIImage> middleOn = CYViewerPanelItem::properImage(zString("mode_mid_click").get(), true, true);
  ASSERT_TRUE(rightOn && middleOn);
  ASSERT_FALSE(samePixels(rightOn.get(), middleOn.get()));

  m_panel->setRightMiddleMode(2);
  EXPECT_TRUE(samePixels(mode->selectedImageView()->image(), middleOn.get()));
  EXPECT_EQ(text(mode->text().get()), "midclk");
  for (int32_t rightMode : {1, 0}) {
    m_panel->setRightMiddleMode(rightMode);
    EXPECT_TRUE(samePixels(mode->selectedImageView()->image(), rightOn.get())) << rightMode;
    EXPECT_EQ(text(mode->text().get()), "rightclk") << rightMode;
  }
}

TEST_F(PanelButtonsTest, ACrowdedIPadTakesTheModeImageOfThePhoneSet) {
  m_panel->setFrame({0, 0, 501, 40});
  m_panel->layoutIfNeeded();
  ASSERT_FALSE(m_panel->iPadButtonsLoaded());
  m_panel->setRightMiddleMode(2);
  const ZSmartPtr<UIImage> phone = CYViewerPanelItem::properImage(zString("mode_mid_click").get(), true, false);
  EXPECT_TRUE(samePixels(button("rightmiddle")->selectedImageView()->image(), phone.get()));
}

TEST_F(PanelButtonsTest, DisabledControlsLeaveTheSettingsButtonWorking) {
  m_panel->setControlsEnabled(false);
  for (const ZSmartPtr<UIView>& view : m_panel->itemViews()) {
    auto* key = view ? static_cast<CYViewerPanelButton*>(view->castTo(CYViewerPanelButton::kClassName)) : nullptr;
    if (key) {
      EXPECT_EQ(key->isEnabled(), zIsText(key->keyTag(), "settings")) << text(key->keyTag());
    }
  }
  EXPECT_FALSE(tap(button("escape")));
  EXPECT_TRUE(tap(button("settings")));
  EXPECT_EQ(m_keys, (std::vector<std::string>{"settings"}));
  m_panel->setControlsEnabled(true);
  EXPECT_TRUE(tap(button("escape")));
}

TEST_F(PanelButtonsTest, ATextAndAnImageTakeOppositeCorners) {
  m_panel->layoutIfNeeded();
  CYViewerPanelButton* escape = button("escape");
  escape->layoutIfNeeded();
  const ZRect label = escape->label()->frame();
  const ZRect image = escape->normalImageView()->frame();
  EXPECT_EQ(escape->label()->font()->pointSize(), 8);
  EXPECT_EQ(label.x, 3);
  EXPECT_EQ(label.y + label.height, 30 - 3);
  EXPECT_EQ(label.width, 60 - 3);
  EXPECT_EQ(image.x + image.width, 60 - 3);
  EXPECT_EQ(image.y, 3);
}

TEST_F(PanelButtonsTest, AnImageAloneIsCentred) {
  CYViewerPanelButton* left = button("XK_Left");
  left->layoutIfNeeded();
  const ZRect image = left->normalImageView()->frame();
  EXPECT_EQ(image.x + image.width / 2, 30);
  EXPECT_EQ(image.y + image.height / 2, 15);
}

TEST_F(PanelButtonsTest, TheSelectedStateSwapsTheImagesAndColoursTheText) {
  CYViewerPanelButton* shift = button("shift");
  shift->layoutIfNeeded();
  EXPECT_FALSE(shift->normalImageView()->isHidden());
  EXPECT_TRUE(shift->selectedImageView()->isHidden());
  shift->setSelected(true);
  shift->layoutIfNeeded();
  EXPECT_TRUE(shift->normalImageView()->isHidden());
  EXPECT_FALSE(shift->selectedImageView()->isHidden());
  EXPECT_EQ(shift->label()->textColor()->components(), (UIColorComponents{0, 122 / 255.0, 1, 1}));
  // The selected image sits where the normal one did.
  EXPECT_EQ(shift->selectedImageView()->frame().y, 3);
}

TEST_F(PanelButtonsTest, AHighlightedButtonShowsThePressedBackground) {
  CYViewerPanelButton* escape = button("escape");
  EXPECT_FALSE(escape->background()->isHidden());
  EXPECT_TRUE(escape->pressedBackground()->isHidden());
  ASSERT_TRUE(escape->touchBegan({5, 5}));
  EXPECT_TRUE(escape->background()->isHidden());
  EXPECT_FALSE(escape->pressedBackground()->isHidden());
  escape->touchEnded({5, 5});
  EXPECT_FALSE(escape->background()->isHidden());
  EXPECT_TRUE(escape->pressedBackground()->isHidden());
}

TEST_F(PanelButtonsTest, OnlyTheNormalAndSelectedStatesTakeAnImage) {
  CYViewerPanelButton* escape = button("escape");
  UIImage* normal = escape->normalImageView()->image();
  UIImage* selected = escape->selectedImageView()->image();
  const ZSmartPtr<UIImage> other = CYViewerPanelItem::properImage(zString("tab").get(), false, true);
  escape->setImage(other.get(), kUIControlStateHighlighted);
  escape->setImage(other.get(), kUIControlStateDisabled);
  EXPECT_EQ(escape->normalImageView()->image(), normal);
  EXPECT_EQ(escape->selectedImageView()->image(), selected);
  escape->setImage(other.get(), kUIControlStateSelected);
  EXPECT_EQ(escape->selectedImageView()->image(), other.get());
  EXPECT_EQ(escape->normalImageView()->image(), normal);
  escape->setImage(other.get(), kUIControlStateNormal);
  EXPECT_EQ(escape->normalImageView()->image(), other.get());
}

TEST_F(PanelButtonsTest, AButtonMadeWithoutImagesTakesOneLater) {
  ZSmartPtr<CYViewerPanelButton> key =
      CYViewerPanelButton::buttonWithTag(zString("k").get(), zString("k").get(), nullptr, nullptr);
  const ZSmartPtr<UIImage> image = CYViewerPanelItem::properImage(zString("tab").get(), true, false);
  key->setImage(image.get(), kUIControlStateSelected);
  ASSERT_TRUE(key->selectedImageView());
  EXPECT_FALSE(key->normalImageView());
  key->setFrame({0, 0, 35, 30});
  key->setSelected(true);
  key->layoutIfNeeded();
  EXPECT_FALSE(key->selectedImageView()->isHidden());
  // Drawn above the backgrounds and the text.
  EXPECT_EQ(key->subviews().back().get(), key->selectedImageView());
}

// Every image a panel or keyboard names is among the artwork, for both
// devices, both key kinds and both states.
TEST(PanelArtworkTest, EveryNamedImageLoads) {
  for (UIUserInterfaceIdiom idiom : {kUIUserInterfaceIdiomPhone, kUIUserInterfaceIdiomPad}) {
    PanelHost host(viewer_panels_test::host(idiom));
    for (int32_t type : {0, 1}) {
      ZSmartPtr<CYViewerPanel> panel = CYViewerPanel::create({0, 0, 1194, 40}, false, true, true);
      panel->setKeymapType(type);
      for (const ZSmartPtr<CYViewerPanelItem>& item : panel->items()) {
        if (!item->imageName()) continue;
        CYViewerPanelButton* key = item->button().get();
        ASSERT_TRUE(key);
        EXPECT_TRUE(key->normalImageView() && key->normalImageView()->image()) << text(item->imageName());
        EXPECT_TRUE(key->selectedImageView() && key->selectedImageView()->image()) << text(item->imageName());
        EXPECT_TRUE(key->background()->image() && key->pressedBackground()->image());
      }
      ZSmartPtr<CYExtKeyboardView> keyboard = CYExtKeyboardView::create({0, 0, 768, 250});
      keyboard->setKeymapType(type);
      std::vector<std::string> withoutImages;
      for (int row = 0; row < CYExtKeyboardView::kRows; ++row) {
        for (const ZSmartPtr<CYViewerPanelButton>& key : keyboard->buttonRow(row)) {
          if (!key->normalImageView()) withoutImages.push_back(text(key->keyTag()));
          if (key->normalImageView()) {
            EXPECT_TRUE(key->selectedImageView()) << text(key->keyTag());
          }
        }
      }
      EXPECT_EQ(withoutImages, type == 0 ? std::vector<std::string>{}
                                         : (std::vector<std::string>{"XK_Print", "XK_Scroll_Lock", "XK_KP_Insert",
                                                                     "delete", "XK_Home", "XK_End"}));
      EXPECT_TRUE(keyboard->functionButtons()[0]->backgroundImageForState(kUIControlStateNormal));
    }
  }
}

TEST(PanelAppearanceTest, TheDarkAppearanceDrawsTheImagesAsTintedTemplates) {
  PanelHost host(viewer_panels_test::host(kUIUserInterfaceIdiomPhone));
  PanelHost::setDark(true);
  ZSmartPtr<CYViewerPanel> panel = CYViewerPanel::create({0, 0, 320, 40}, false, true, true);
  panel->layoutIfNeeded();
  EXPECT_EQ(panel->backgroundColor()->components(), (UIColorComponents{25 / 255.0, 27 / 255.0, 30 / 255.0, 1}));
  CYViewerPanelButton* shift = panel->buttonWithTag(zString("shift").get());
  const UIColorComponents lightBlue{137 / 255.0, 198 / 255.0, 1, 1};
  EXPECT_TRUE(shift->normalImageView()->image()->isTemplate());
  EXPECT_TRUE(shift->selectedImageView()->image()->isTemplate());
  EXPECT_EQ(shift->normalImageView()->tintColor()->components(), UIColor::whiteColor()->components());
  EXPECT_EQ(shift->selectedImageView()->tintColor()->components(), lightBlue);
  shift->setSelected(true);
  shift->layoutIfNeeded();
  EXPECT_EQ(shift->label()->textColor()->components(), lightBlue);
  // A mode image set later is a template too.
  panel->setRightMiddleMode(2);
  EXPECT_TRUE(panel->buttonWithTag(zString("rightmiddle").get())->selectedImageView()->image()->isTemplate());
  // The light appearance draws the images as they are.
  PanelHost::setDark(false);
  ZSmartPtr<CYViewerPanel> light = CYViewerPanel::create({0, 0, 320, 40}, false, true, true);
  EXPECT_FALSE(light->buttonWithTag(zString("shift").get())->normalImageView()->image()->isTemplate());
  EXPECT_EQ(light->backgroundColor()->components(), (UIColorComponents{232 / 255.0, 234 / 255.0, 235 / 255.0, 1}));
}

TEST(PanelAppearanceTest, BeforeSystem13TextIsBlack) {
  UIHostSettings old = viewer_panels_test::host(kUIUserInterfaceIdiomPhone);
  old.systemVersion = "12.4";
  PanelHost host(old);
  ZSmartPtr<CYViewerPanel> panel = CYViewerPanel::create({0, 0, 320, 40}, false, true, true);
  panel->layoutIfNeeded();
  CYViewerPanelButton* shift = panel->buttonWithTag(zString("shift").get());
  shift->layoutIfNeeded();
  EXPECT_EQ(shift->label()->textColor()->components(), UIColor::blackColor()->components());
}

TEST(PanelArtworkTest, AMissingImageLeavesTheButtonItsText) {
  PanelHost host(viewer_panels_test::host(kUIUserInterfaceIdiomPhone));
  // No artwork at all.
  UIImage::setResources(settings_ui_test::FolderResources::create("/nonexistent").get());
  ZSmartPtr<CYViewerPanel> panel = CYViewerPanel::create({0, 0, 320, 40}, false, true, true);
  panel->layoutIfNeeded();
  CYViewerPanelButton* shift = panel->buttonWithTag(zString("shift").get());
  ASSERT_TRUE(shift);
  EXPECT_FALSE(shift->normalImageView());
  EXPECT_FALSE(shift->background()->image());
  // The text alone is centred, at whole points.
  const ZRect label = shift->label()->frame();
  EXPECT_EQ(label.x, std::round((35 - label.width) / 2));
  EXPECT_EQ(label.y, std::round((30 - label.height) / 2));
}

}  // namespace
}  // namespace viewer_panels_test
