#pragma once
// What an alert controller shows: the window dimmed, and a box in its middle
// with the title, the message and one button per action (the cancel action
// last, destructive ones in red). A tap on a button is a tap on its action.

#include <vector>

#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIDrawsContent.h"

class UIAlertAction;
class UIAlertController;

class UIAlertView final : public UIView, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "UIAlertView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIAlertView, UIView>(this, name); }

  static ZSmartPtr<UIAlertView> create(UIAlertController* alert);

  // The box the alert's content is drawn in, in the view's coordinates.
  ZRect boxRect() const { return m_box; }
  // The button standing for the action, once laid out; null when none.
  UIButton* buttonForAction(const UIAlertAction* action) const;

  // Its buttons follow the alert's actions, however late they were added.
  UIView* hitTest(const ZPoint& point) override;
  void layoutSubviews() override;
  void drawContent(UIDrawContext& context) const override;

 private:
  explicit UIAlertView(UIAlertController* alert);
  // The alert's actions in the order they are shown.
  std::vector<ZSmartPtr<UIAlertAction>> shownActions() const;
  void rebuildButtons(const std::vector<ZSmartPtr<UIAlertAction>>& actions);
  void buttonTapped(UIButton* sender);

  UIWeakPtr<UIAlertController> m_alert;
  std::vector<ZSmartPtr<UIAlertAction>> m_actions;
  std::vector<ZSmartPtr<UIButton>> m_buttons;
  ZRect m_box;
  double m_titleHeight = 0;
  double m_messageHeight = 0;
};
