#pragma once
// The cover over a scene's window while the application is protected and
// the password has not been given again: the application's icon in the
// middle, a line under it, and every tap on it told to the delegate, which
// asks for the password. The cover never removes itself.

#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UIView.h"

class MCYLockScreenViewDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYLockScreenViewDelegate";
  using InterfaceParent = MObject;

  virtual void lockScreenViewClicked() = 0;
};

class CYLockScreenView final : public UIView {
 public:
  static constexpr char kClassName[] = "CYLockScreenView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYLockScreenView, UIView>(this, name); }

  // The bundle image the icon shows.
  static constexpr char kIconName[] = "icon_calyra_blue";

  static ZSmartPtr<CYLockScreenView> create();

  // Icon centred on half-point pixels, the text 10 points under it.
  void layoutSubviews() override;
  // A touch that ended on the view.
  void touchEnded();

  // Held weakly.
  void setDelegate(MCYLockScreenViewDelegate* delegate) { m_delegate = UIWeakPtr<MCYLockScreenViewDelegate>(delegate); }
  UILabel* label() const { return m_label.get(); }
  UIImageView* icon() const { return m_icon.get(); }

 private:
  CYLockScreenView();

  ZSmartPtr<UILabel> m_label;
  ZSmartPtr<UIImageView> m_icon;
  UIWeakPtr<MCYLockScreenViewDelegate> m_delegate;
};
