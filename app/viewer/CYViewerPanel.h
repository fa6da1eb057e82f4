#pragma once
// The viewer's toolbar over the remote desktop. A controlling session's
// row: the two keyboard switches, the right/middle-click mode, the touchpad
// switch (when asked for), Escape, Tab, copy and paste, the modifier keys of
// the remote keyboard's kind (Mac: Shift, Control, Option, Command; PC:
// Shift, Ctrl, Alt, Windows), the four arrows, Enter and the settings button
// (when asked for). An observing session's row: the "Observe mode" label and
// the settings button.
//
// The viewer sets the buttons' selected states (a modifier held, the
// keyboard shown) through buttonWithTag; rebuilding the row resets them.

#include <cstdint>

#include "app/viewer/CYViewerPanelBase.h"

class CYViewerPanel final : public CYViewerPanelBase {
 public:
  static constexpr char kClassName[] = "CYViewerPanel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYViewerPanel, CYViewerPanelBase>(this, name); }

  // With the Mac keys (type 0).
  static ZSmartPtr<CYViewerPanel> create(const ZRect& frame, bool isObserving, bool showSettings, bool showTouchpad);

  // Fills the items for the session and key kind, and rebuilds the buttons
  // with the device's image set.
  void reloadKeymap();
  // 0 the Mac keys, any other value the PC keys. A new type rebuilds the row;
  // the current one changes nothing.
  int32_t keymapType() const { return m_keymapType; }
  void setKeymapType(int32_t type);

  // The button of the first item with that key, or null.
  CYViewerPanelButton* buttonWithTag(const ZString* key) const;
  // 2 middle click, anything else right click: the "rightmiddle" button's
  // selected image and text.
  void setRightMiddleMode(int32_t mode);
  // Every button but the settings one.
  void setControlsEnabled(bool enabled);

  bool isObserving() const { return m_isObserving; }
  bool isShowingSettings() const { return m_isShowingSettings; }
  bool isShowingTouchpad() const { return m_isShowingTouchpad; }

 private:
  CYViewerPanel(const ZRect& frame, bool isObserving, bool showSettings, bool showTouchpad);

  void addObservingItems();
  void addControllingItems();

  int32_t m_keymapType = 0;
  const bool m_isObserving;
  const bool m_isShowingSettings;
  const bool m_isShowingTouchpad;
};
