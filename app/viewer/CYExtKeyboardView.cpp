#include "app/viewer/CYExtKeyboardView.h"

#include <cmath>
#include <span>

#include "app/settings-ui/CYAppearance.h"
#include "app/viewer/CYViewerPanelItem.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIFont.h"

namespace {

struct Key {
  const char* name;
  const char* title;  // null: no title
  bool localized;
  const char* image;  // null: no image
};
using Column = Key[CYExtKeyboardView::kRows];

constexpr Column kSharedColumns[] = {
    {{"escape", "esc", false, "esc"}, {"tab", "tab", false, "tab"}, {"shift", "shift", false, "shift"}},
    {{"cut", "cut", true, "cut"}, {"copy", "copy", true, "copy"}, {"paste", "paste", true, "paste"}},
};

constexpr Column kMacColumns[] = {
    {{"minimize", "minimize", true, "minimize"},
     {"close_window", "close", true, "close"},
     {"quit_app", "quit", true, "quit_app"}},
    {{"spotlight", "spotlight", true, "spotlight"},
     {"all_windows", "missionctrl", true, "expose"},
     {"show_desktop", "desktop", true, "show_desktop"}},
    {{"undo", "undo", true, "undo"}, {"XK_Page_Up", "PgUp", false, "pgup"}, {"XK_Page_Down", "PgDn", false, "pgdn"}},
    {{"redo", "redo", true, "redo"}, {"XK_Home", nullptr, false, "home"}, {"XK_Left", nullptr, false, "arrow_left"}},
    {{"delete", "del", false, "del"}, {"XK_Up", nullptr, false, "arrow_up"}, {"XK_Down", nullptr, false, "arrow_down"}},
    {{"enter", "enter", false, "enter"},
     {"XK_End", nullptr, false, "end"},
     {"XK_Right", nullptr, false, "arrow_right"}},
};

constexpr Column kPCColumns[] = {
    {{"ctrlaltdel", "ctrl+alt+del", false, "ctrl_alt_del"},
     {"prev_window", "prev window", true, "switch_window"},
     {"next_window", "next window", true, "switch_window"}},
    {{"XK_Print", "PrScr", false, nullptr}, {"undo", "undo", true, "undo"}, {"redo", "redo", true, "redo"}},
    {{"XK_Scroll_Lock", "ScrLk", false, nullptr},
     {"XK_Page_Up", "PgUp", false, "pgup"},
     {"XK_Page_Down", "PgDn", false, "pgdn"}},
    {{"XK_KP_Insert", "Insert", false, nullptr},
     {"XK_Home", "Home", false, nullptr},
     {"XK_Left", nullptr, false, "arrow_left"}},
    {{"delete", "Delete", false, nullptr},
     {"XK_Up", nullptr, false, "arrow_up"},
     {"XK_Down", nullptr, false, "arrow_down"}},
    {{"enter", "Enter", false, "enter"},
     {"XK_End", "End", false, nullptr},
     {"XK_Right", nullptr, false, "arrow_right"}},
};

constexpr double kMargin = 5;
constexpr double kSpacing = 5;
constexpr double kEdgeOffset = 4;
constexpr double kBackgroundCap = 8;
// The function row stops at F10 on views this wide or narrower.
constexpr double kNarrowWidth = 375;

bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad; }

ZSmartPtr<UIColor> rgba(int red, int green, int blue, int alpha) {
  return UIColor::create(red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0);
}

ZSmartPtr<ZString> titleOf(const Key& key) {
  if (!key.title) return nullptr;
  return key.localized ? ZString::localized(key.title) : zString(key.title);
}

double labelSize(const Key& key) {
  if (!isPad()) return 10;
  return key.image ? 12 : 14;
}

}  // namespace

ZSmartPtr<CYExtKeyboardView> CYExtKeyboardView::create(const ZRect& frame) {
  ZSmartPtr<CYExtKeyboardView> view(new CYExtKeyboardView(frame));
  view->reloadKeymap();
  return view;
}

void CYExtKeyboardView::reloadKeymap() {
  while (!subviews().empty()) subviews().back()->removeFromSuperview();
  const bool dark = CYAppearance::isDarkMode();
  if (!m_back) {
    // The colour is the appearance's when the keyboard is first built.
    m_back = UIView::create(bounds());
    m_back->setBackgroundColor(dark ? rgba(43, 46, 49, 100).get() : rgba(205, 208, 212, 238).get());
    m_back->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  }
  addSubview(m_back.get());
  const ZSmartPtr<UIImage> loaded = UIImage::imageNamed(dark ? "key_back_dark.png" : "key_back.png");
  const ZSmartPtr<UIImage> background =
      loaded ? loaded->resizableImageWithCapInsets({kBackgroundCap, kBackgroundCap, kBackgroundCap, kBackgroundCap})
             : nullptr;
  addFunctionKeys(background.get());
  addKeyRows();
  updateShiftHighlight();
  setNeedsLayout();
}

void CYExtKeyboardView::addFunctionKeys(UIImage* background) {
  const bool systemColors = CYAppearance::hasSystemColors();
  m_fnButtons.clear();
  for (int number = 1; number <= kFunctionKeys; ++number) {
    ZSmartPtr<UIButton> button = UIButton::buttonWithType(UIButtonType::kCustom);
    button->setBackgroundImage(background, kUIControlStateNormal);
    button->setTitle(ZString::createWithCFormat("F%d", number).get(), kUIControlStateNormal);
    if (systemColors) {
      button->setTitleColor(UIColor::labelColor().get(), kUIControlStateNormal);
    } else {
      button->setTitleColor(UIColor::blackColor().get(), kUIControlStateNormal);
      button->titleLabel()->setShadowColor(UIColor::whiteColor().get());
    }
    button->titleLabel()->setShadowOffset({0, 0.5});
    button->titleLabel()->setFont(UIFont::systemFontOfSize(isPad() ? 17 : 14).get());
    button->addTarget(this, &CYExtKeyboardView::fnButtonPressed, "fnButtonPressed:", kUIControlEventTouchUpInside);
    m_fnButtons.push_back(button);
    addSubview(button.get());
  }
}

void CYExtKeyboardView::addKeyRows() {
  for (int row = 0; row < kRows; ++row) {
    m_keyMap[row].clear();
    m_buttonMap[row].clear();
  }
  auto addColumn = [this](const Column& column) {
    for (int row = 0; row < kRows; ++row) {
      const Key& key = column[row];
      const ZSmartPtr<ZString> name = zString(key.name);
      const ZSmartPtr<ZString> stem = zString(key.image);
      m_keyMap[row].push_back(name);
      ZSmartPtr<CYViewerPanelButton> button = CYViewerPanelButton::buttonWithTag(
          name.get(), titleOf(key).get(), CYViewerPanelItem::properImage(stem.get(), false).get(),
          CYViewerPanelItem::properImage(stem.get(), true).get());
      if (button->label()) button->label()->setFont(UIFont::systemFontOfSize(labelSize(key)).get());
      button->addTarget(this, &CYExtKeyboardView::lineButtonPressed,
                        "lineButtonPressed:", kUIControlEventTouchUpInside);
      button->setEdgeOffset(kEdgeOffset);
      addSubview(button.get());
      m_buttonMap[row].push_back(button);
    }
  };
  for (const Column& column : kSharedColumns) addColumn(column);
  for (const Column& column : m_keymapType == 0 ? std::span(kMacColumns) : std::span(kPCColumns)) addColumn(column);
}

void CYExtKeyboardView::setKeymapType(int32_t type) {
  if (type == m_keymapType) return;
  m_keymapType = type;
  reloadKeymap();
}

void CYExtKeyboardView::setShiftHighlight(bool highlight) {
  m_isShiftHighlight = highlight;
  updateShiftHighlight();
}

void CYExtKeyboardView::updateShiftHighlight() {
  if (CYViewerPanelButton* shift = buttonWithTag(zString("shift").get())) shift->setSelected(m_isShiftHighlight);
}

CYViewerPanelButton* CYExtKeyboardView::buttonWithTag(const ZString* key) const {
  if (!key) return nullptr;
  for (int row = 0; row < kRows; ++row) {
    for (size_t i = 0; i < m_keyMap[row].size(); ++i) {
      if (m_keyMap[row][i]->compare(key) == 0) return m_buttonMap[row][i].get();
    }
  }
  return nullptr;
}

void CYExtKeyboardView::sendKey(const ZString* key) {
  if (ZSmartPtr<MCYExtKeyboardViewDelegate> strong = m_delegate.lock()) strong->extKeyboardViewKeyPressed(this, key);
}

void CYExtKeyboardView::fnButtonPressed(UIButton* sender) {
  const ZSmartPtr<CYExtKeyboardView> held(this);
  for (size_t i = 0; i < m_fnButtons.size(); ++i) {
    if (m_fnButtons[i].get() == sender) {
      sendKey(ZString::createWithCFormat("F%d", static_cast<int>(i + 1)).get());
      return;
    }
  }
}

void CYExtKeyboardView::lineButtonPressed(CYViewerPanelButton* sender) {
  const ZSmartPtr<CYExtKeyboardView> held(this);
  for (int row = 0; row < kRows; ++row) {
    for (size_t i = 0; i < m_buttonMap[row].size(); ++i) {
      if (m_buttonMap[row][i].get() != sender) continue;
      // The delegate may rebuild the keys while it handles this one.
      const ZSmartPtr<ZString> key = m_keyMap[row][i];
      sendKey(key.get());
      return;
    }
  }
}

void CYExtKeyboardView::layoutSubviews() {
  const ZRect box = bounds();
  m_back->setFrame(box);
  // Four rows of keys between the margins.
  const double height = std::trunc((box.height - 2 * kMargin - 3 * kSpacing) / 4);
  const bool narrow = box.width <= kNarrowWidth;
  const int shown = narrow ? 10 : kFunctionKeys;
  const double width = (box.width - kSpacing * (shown - 1) - 2 * kMargin) / shown;
  const double rounded = std::round(width);
  double position = kMargin;
  for (int i = 0; i < shown; ++i) {
    double x = std::round(position);
    if (x + rounded > box.width - kMargin) x -= 1;
    m_fnButtons[i]->setFrame({x, kMargin, rounded, height});
    position += width + kSpacing;
  }
  for (int i = 10; i < kFunctionKeys; ++i) m_fnButtons[i]->setHidden(narrow);
  double y = height + 2 * kMargin;
  for (const auto& row : m_buttonMap) {
    const double count = static_cast<double>(row.size());
    const double keyWidth = (box.width - (kSpacing * count - kSpacing) - 2 * kMargin) / count;
    double x = kMargin;
    for (const ZSmartPtr<CYViewerPanelButton>& button : row) {
      button->setFrame({std::round(x), y, keyWidth, height});
      x += keyWidth + kSpacing;
    }
    y += height + kSpacing;
  }
}
