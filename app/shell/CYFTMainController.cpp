#include "app/shell/CYFTMainController.h"

#include "platform/UIKit/UIAlertController.h"

ZSmartPtr<CYFTMainController> CYFTMainController::create(CYRemoteConnection* connection, MCYSessionScreenOwner* owner) {
  return ZSmartPtr<CYFTMainController>(new CYFTMainController(connection, owner));
}

void CYFTMainController::close() {
  if (const ZSmartPtr<MCYSessionScreenOwner> owner = m_owner.lock()) owner->viewerRequestStop();
}

void CYFTMainController::dismissAlert(std::function<void()> then) {
  UIViewController* presented = presentedViewController();
  if (!presented || !presented->castTo(UIAlertController::kClassName)) {
    if (then) then();
    return;
  }
  dismissViewControllerAnimated(false, std::move(then));
}
