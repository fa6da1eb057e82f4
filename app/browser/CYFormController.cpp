#include "app/browser/CYFormController.h"

#include "app/serverlist/MCYGSSession.h"

ZSmartPtr<CYFormController> CYFormController::create(CYGSConnection* session) {
  return ZSmartPtr<CYFormController>(new CYFormController(session));
}

void CYFormController::reloadView() {
  ZSmartPtr<MCYGSSession> session = zCast<MCYGSSession>(m_gsConn.get());
  ZSmartPtr<ZString> login = session ? session->userEmail() : nullptr;
  ZSmartPtr<CYNoServersView> form = CYNoServersView::create(login.get(), this);
  form->setDelegate(this);
  // A form on show is replaced where it stands, so the container need not
  // place the new one.
  ZSmartPtr<UIView> shown(viewIfLoaded());
  UIView* holder = shown ? shown->superview() : nullptr;
  if (holder) {
    form->setFrame(shown->frame());
    holder->insertSubviewAbove(form.get(), shown.get());
    shown->removeFromSuperview();
  }
  setView(form.get());
}

CYNoServersView* CYFormController::form() const { return zCastBorrowed<CYNoServersView>(viewIfLoaded()); }

void CYFormController::noServersViewLoginClicked() {
  if (ZSmartPtr<MCYNoServersViewDelegate> delegate = m_viewDelegate.lock()) delegate->noServersViewLoginClicked();
}

void CYFormController::noServersViewAddClicked() {
  if (ZSmartPtr<MCYNoServersViewDelegate> delegate = m_viewDelegate.lock()) delegate->noServersViewAddClicked();
}
