#include "app/viewer/CYViewerPanel.h"

#include "app/settings-ui/CYAppearance.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDevice.h"

namespace {

using Item = ZSmartPtr<CYViewerPanelItem>;

bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad; }

Item imageKey(const char* image, const char* key, int64_t priority = 0) {
  return CYViewerPanelItem::itemWithImageName(zString(image).get(), zString(key).get(), priority);
}

Item key(const ZString* title, const char* key, const char* image, int64_t priority) {
  return CYViewerPanelItem::itemWithTitle(title, zString(key).get(), zString(image).get(), priority);
}

Item literalKey(const char* title, const char* name, const char* image, int64_t priority) {
  return key(zString(title).get(), name, image, priority);
}

}  // namespace

CYViewerPanel::CYViewerPanel(const ZRect& frame, bool isObserving, bool showSettings, bool showTouchpad)
    : CYViewerPanelBase(frame),
      m_isObserving(isObserving),
      m_isShowingSettings(showSettings),
      m_isShowingTouchpad(showTouchpad) {}

ZSmartPtr<CYViewerPanel> CYViewerPanel::create(const ZRect& frame, bool isObserving, bool showSettings,
                                               bool showTouchpad) {
  ZSmartPtr<CYViewerPanel> panel(new CYViewerPanel(frame, isObserving, showSettings, showTouchpad));
  const bool dark = CYAppearance::isDarkMode();
  panel->setBackgroundColor(dark ? UIColor::create(25 / 255.0, 27 / 255.0, 30 / 255.0, 1).get()
                                 : UIColor::create(232 / 255.0, 234 / 255.0, 235 / 255.0, 1).get());
  panel->reloadKeymap();
  return panel;
}

void CYViewerPanel::addObservingItems() {
  Item label = CYViewerPanelItem::itemWithTitle(ZString::localized("Observe mode").get());
  label->setBang(true);
  m_items.push_back(label);
  m_items.push_back(CYViewerPanelItem::itemFlexible());
  if (m_isShowingSettings) m_items.push_back(imageKey("settings", "settings"));
}

void CYViewerPanel::addControllingItems() {
  m_items.push_back(imageKey("keyboard_1", "show_keyb"));
  m_items.push_back(imageKey("keyboard_2", "show_extkeyb"));
  m_items.push_back(key(ZString::localized("rightclk").get(), "rightmiddle", "mode_right_click", 0));
  if (m_isShowingTouchpad) {
    const ZSmartPtr<ZString> title = isPad() ? ZString::localized("touchpad") : zString("tchpad");
    m_items.push_back(key(title.get(), "touchpad_mode", "touchpad", 1));
  }
  m_items.push_back(CYViewerPanelItem::itemFlexible());
  m_items.push_back(literalKey("esc", "escape", "esc", 1));
  m_items.push_back(literalKey("tab", "tab", "tab", 1));
  m_items.push_back(literalKey("copy", "copy", "copy", 4));
  m_items.push_back(literalKey("paste", "paste", "paste", 4));
  m_items.push_back(CYViewerPanelItem::itemFlexible(1));
  if (m_keymapType == 0) {
    m_items.push_back(literalKey("shift", "shift", "shift", 0));
    m_items.push_back(literalKey("ctrl", "ctrl", "ctrl", 0));
    m_items.push_back(literalKey("alt", "alt", "opt", 0));
    m_items.push_back(literalKey("cmd", "cmd", "cmd", 0));
  } else {
    for (const char* modifier : {"shift", "ctrl", "alt"}) {
      m_items.push_back(CYViewerPanelItem::itemWithTitle(zString(modifier).get(), zString(modifier).get(), 0));
    }
    m_items.push_back(imageKey("win", "win"));
  }
  m_items.push_back(CYViewerPanelItem::itemFlexible());
  m_items.push_back(imageKey("arrow_left", "XK_Left", 2));
  m_items.push_back(imageKey("arrow_down", "XK_Down", 2));
  m_items.push_back(imageKey("arrow_up", "XK_Up", 2));
  m_items.push_back(imageKey("arrow_right", "XK_Right", 2));
  m_items.push_back(CYViewerPanelItem::itemFlexible(2));
  m_items.push_back(literalKey("enter", "enter", "enter", 3));
  if (m_isShowingSettings) m_items.push_back(imageKey("settings", "settings"));
}

void CYViewerPanel::reloadKeymap() {
  m_items.clear();
  if (m_isObserving) {
    addObservingItems();
  } else {
    addControllingItems();
  }
  reloadButtons(isPad());
}

void CYViewerPanel::setKeymapType(int32_t type) {
  if (type == m_keymapType) return;
  m_keymapType = type;
  reloadKeymap();
}

CYViewerPanelButton* CYViewerPanel::buttonWithTag(const ZString* name) const {
  if (!name) return nullptr;
  for (size_t i = 0; i < items().size(); ++i) {
    const ZString* itemKey = items()[i]->key();
    if (!itemKey || itemKey->compare(name) != 0) continue;
    UIView* view = itemViews()[i].get();
    return view ? static_cast<CYViewerPanelButton*>(view->castTo(CYViewerPanelButton::kClassName)) : nullptr;
  }
  return nullptr;
}

void CYViewerPanel::setRightMiddleMode(int32_t mode) {
  CYViewerPanelButton* button = buttonWithTag(zString("rightmiddle").get());
  if (!button) return;
  const bool middle = mode == 2;
  const ZSmartPtr<UIImage> image = CYViewerPanelItem::properImage(
      zString(middle ? "mode_mid_click" : "mode_right_click").get(), true, iPadButtonsLoaded());
  button->setImage(image.get(), kUIControlStateSelected);
  button->setText(ZString::localized(middle ? "midclk" : "rightclk").get());
}

void CYViewerPanel::setControlsEnabled(bool enabled) {
  for (size_t i = 0; i < items().size(); ++i) {
    if (zIsText(items()[i]->key(), "settings")) continue;
    UIView* view = itemViews()[i].get();
    if (auto* button =
            view ? static_cast<CYViewerPanelButton*>(view->castTo(CYViewerPanelButton::kClassName)) : nullptr)
      button->setEnabled(enabled);
  }
}
