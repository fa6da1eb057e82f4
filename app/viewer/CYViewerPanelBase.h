#pragma once
// A row of panel items laid out in one line across the view: buttons of a
// fixed width (60 points on a tablet, 35 on a phone) and 30 high, labels at
// their text's width, and flexible gaps sharing what is left. When the row
// does not fit, items are hidden by priority, the highest numbers first;
// a tablet whose row does not fit even with its priority-0 items falls back
// to the phone's images and narrower buttons, and goes back once it fits.
//
// A pressed button reports its item's key to the key target, held weakly;
// nothing is sent for an item without a key or once the target has gone.

#include <cstdint>
#include <functional>
#include <vector>

#include "app/viewer/CYViewerPanelButton.h"
#include "app/viewer/CYViewerPanelItem.h"
#include "platform/UIKit/UIView.h"

class CYViewerPanelBase : public UIView {
 public:
  static constexpr char kClassName[] = "CYViewerPanelBase";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYViewerPanelBase, UIView>(this, name); }

  static constexpr double kPadButtonWidth = 60;
  static constexpr double kPhoneButtonWidth = 35;
  static constexpr double kButtonHeight = 30;
  // What a flexible gap's width answers when the row has no gap and fits.
  static constexpr double kUnbounded = 1e300;

  // Rebuilds every view from the items, with the tablet's images or the
  // phone's.
  void reloadButtons(bool iPad);
  // The width of one flexible gap in a row of that width holding the items
  // of at most that priority with buttons of that width: below 1 when they
  // do not fit.
  double flexiWidth(double width, int64_t priorityLimit, double buttonWidth) const;
  void layoutSubviews() override;

  // target->*action(key) for each press of a button with a key.
  template <class T>
  void setKeyTarget(T* target, void (T::*action)(const ZString* key)) {
    m_keyTarget = UIWeakPtr<UIObject>(target);
    m_keyAction = [action](UIObject* object, const ZString* key) { (static_cast<T*>(object)->*action)(key); };
  }
  // The action of every button: sends the key of the sender's item.
  void keyButtonPressed(CYViewerPanelButton* sender);

  const std::vector<ZSmartPtr<CYViewerPanelItem>>& items() const { return m_items; }
  // Parallel to items: the button or label of each, null for a gap.
  const std::vector<ZSmartPtr<UIView>>& itemViews() const { return m_buttons; }
  bool iPadButtonsLoaded() const { return m_iPadButtonsLoaded; }
  // What the last layout chose: the priority limit, the button width and the
  // gap width.
  int64_t priorityLimit() const { return m_priorityLimit; }
  double buttonWidth() const { return m_buttonWidth; }
  double gapWidth() const { return m_gapWidth; }

 protected:
  explicit CYViewerPanelBase(const ZRect& frame) : UIView(frame) {}

  std::vector<ZSmartPtr<CYViewerPanelItem>> m_items;

 private:
  // The label of a label item, fitted to its text.
  static double labelWidth(UIView* label);

  std::vector<ZSmartPtr<UIView>> m_buttons;
  bool m_iPadButtonsLoaded = false;
  UIWeakPtr<UIObject> m_keyTarget;
  std::function<void(UIObject*, const ZString*)> m_keyAction;
  int64_t m_priorityLimit = 0;
  double m_buttonWidth = kPhoneButtonWidth;
  double m_gapWidth = 0;
};
