#pragma once
// The viewer's keyboard of special keys, shown in place of the system
// keyboard: a row of function keys (F1 to F10, with F11 and F12 on views
// wider than 375 points) over three rows of eight keys. The first two
// columns are the same for both kinds of remote keyboard (Escape, Tab,
// Shift; cut, copy, paste); the other six hold macOS window shortcuts and
// navigation keys for a Mac (type 0) and PC keys for any other type. Every
// press goes to the delegate as the key's name ("F1", "escape", "XK_Home",
// "ctrlaltdel" ...); nothing is sent once the delegate has gone.

#include <cstdint>
#include <vector>

#include "app/viewer/CYViewerPanelButton.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIDelegate.h"
#include "platform/UIKit/UIView.h"

class CYExtKeyboardView;

class MCYExtKeyboardViewDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYExtKeyboardViewDelegate";
  using InterfaceParent = MObject;

  virtual void extKeyboardViewKeyPressed(CYExtKeyboardView* view, const ZString* key) = 0;
};

class CYExtKeyboardView final : public UIView {
 public:
  static constexpr char kClassName[] = "CYExtKeyboardView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYExtKeyboardView, UIView>(this, name); }

  static constexpr int kRows = 3;
  static constexpr int kFunctionKeys = 12;

  // With the Mac keys and Shift not shown held.
  static ZSmartPtr<CYExtKeyboardView> create(const ZRect& frame);

  // Rebuilds every key for the current type.
  void reloadKeymap();
  // A new type rebuilds the keys; the current one changes nothing.
  int32_t keymapType() const { return m_keymapType; }
  void setKeymapType(int32_t type);
  // Shows the Shift key selected, or not.
  void setShiftHighlight(bool highlight);
  bool isShiftHighlight() const { return m_isShiftHighlight; }

  // The key of that name in the current table, the first one row by row,
  // or null.
  CYViewerPanelButton* buttonWithTag(const ZString* key) const;

  ZSmartPtr<MCYExtKeyboardViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYExtKeyboardViewDelegate* delegate) { m_delegate = delegate; }

  // The keys' actions.
  void fnButtonPressed(UIButton* sender);
  void lineButtonPressed(CYViewerPanelButton* sender);

  const std::vector<ZSmartPtr<UIButton>>& functionButtons() const { return m_fnButtons; }
  const std::vector<ZSmartPtr<ZString>>& keyRow(int row) const { return m_keyMap[row]; }
  const std::vector<ZSmartPtr<CYViewerPanelButton>>& buttonRow(int row) const { return m_buttonMap[row]; }
  UIView* backgroundView() const { return m_back.get(); }

  void layoutSubviews() override;

 private:
  explicit CYExtKeyboardView(const ZRect& frame) : UIView(frame) {}

  void addFunctionKeys(UIImage* background);
  void addKeyRows();
  void updateShiftHighlight();
  void sendKey(const ZString* key);

  UIWeakPtr<MCYExtKeyboardViewDelegate> m_delegate;
  std::vector<ZSmartPtr<UIButton>> m_fnButtons;
  std::vector<ZSmartPtr<ZString>> m_keyMap[kRows];
  std::vector<ZSmartPtr<CYViewerPanelButton>> m_buttonMap[kRows];
  int32_t m_keymapType = 0;
  ZSmartPtr<UIView> m_back;
  bool m_isShiftHighlight = false;
};
