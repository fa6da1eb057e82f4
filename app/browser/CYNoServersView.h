#pragma once
// The form that stands in for a computer list the user has nothing in. A
// user without a cloud login is invited to log in or register and to add a
// computer by hand; a logged-in user is told to open the agent's download
// page on the computer to reach (the form only shows the address, in an
// alert as well, and never opens it on this device).

#include "app/browser/CYParagraphLabel.h"
#include "app/browser/CYStretchedImage.h"
#include "platform/UIKit/UIDelegate.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UIView.h"
#include "platform/UIKit/UIViewController.h"

class MCYNoServersViewDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYNoServersViewDelegate";
  using InterfaceParent = MObject;

  virtual void noServersViewLoginClicked() = 0;
  virtual void noServersViewAddClicked() = 0;
};

class CYNoServersView final : public UIView {
 public:
  static constexpr char kClassName[] = "CYNoServersView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYNoServersView, UIView>(this, name); }

  // The logged-in form for a login (the user's e-mail or login name), the
  // log-in form for null; the controller presents the agent alert.
  static ZSmartPtr<CYNoServersView> create(const ZString* login, UIViewController* controller);

  void setDelegate(MCYNoServersViewDelegate* delegate) { m_delegate = UIWeakPtr<MCYNoServersViewDelegate>(delegate); }

  UIImageView* icon() const { return m_icon.get(); }
  CYParagraphLabel* topLabel() const { return m_labelTop.get(); }
  CYBackgroundButton* loginButton() const { return m_buttonLogin.get(); }
  CYParagraphLabel* middleLabel() const { return m_labelMid.get(); }
  // Null in the logged-in form.
  CYBackgroundButton* addButton() const { return m_buttonAdd.get(); }

  void layoutSubviews() override;

 private:
  CYNoServersView(const ZString* login, UIViewController* controller);
  void connectButtons();
  void loginClicked();
  void addClicked();
  void agentClicked();
  // Fits the label to the column's width at y; answers its height.
  static double placeParagraph(CYParagraphLabel* label, double x, double y, double width);

  ZSmartPtr<UIImageView> m_icon;
  ZSmartPtr<CYParagraphLabel> m_labelTop;
  ZSmartPtr<CYBackgroundButton> m_buttonLogin;
  ZSmartPtr<CYParagraphLabel> m_labelMid;
  ZSmartPtr<CYBackgroundButton> m_buttonAdd;
  ZSmartPtr<ZString> m_login;
  UIWeakPtr<UIViewController> m_vc;
  UIWeakPtr<MCYNoServersViewDelegate> m_delegate;
};
