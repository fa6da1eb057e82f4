#pragma once
// The controller that shows the empty-list form inside a container. It
// builds the form afresh whenever it loads its view and whenever the
// container reports a change of scanner, so the form follows the user's
// cloud login; the form's two buttons go on to the view delegate.

#include "app/browser/CYNoServersView.h"
#include "app/shell/MCYContainerController.h"
#include "app/connection/CYGSConnection.h"
#include "platform/UIKit/UIViewController.h"

class CYFormController final : public UIViewController, public MCYContainerController, public MCYNoServersViewDelegate {
 public:
  static constexpr char kClassName[] = "CYFormController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYFormController, UIViewController, MCYContainerController, MCYNoServersViewDelegate>(this, name);
  }

  // The session may be null: the log-in form then.
  static ZSmartPtr<CYFormController> create(CYGSConnection* session);

  void loadView() override { reloadView(); }
  void updateScanner(CYNetScanner*) override { reloadView(); }
  void reloadView();
  // The form on show, or null before the view loads.
  CYNoServersView* form() const;

  ZSmartPtr<MCYContainerControllerDelegate> delegate() const override { return m_delegate.lock(); }
  void setDelegate(MCYContainerControllerDelegate* delegate) override { m_delegate = delegate; }
  ZSmartPtr<MCYNoServersViewDelegate> viewDelegate() const { return m_viewDelegate.lock(); }
  void setViewDelegate(MCYNoServersViewDelegate* delegate) { m_viewDelegate = delegate; }

  void noServersViewLoginClicked() override;
  void noServersViewAddClicked() override;

 private:
  explicit CYFormController(CYGSConnection* session) : m_gsConn(session) {}

  ZSmartPtr<CYGSConnection> m_gsConn;
  UIWeakPtr<MCYContainerControllerDelegate> m_delegate;
  UIWeakPtr<MCYNoServersViewDelegate> m_viewDelegate;
};
