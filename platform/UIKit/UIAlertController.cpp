#include "platform/UIKit/UIAlertController.h"

#include <algorithm>

#include "foundation/ZLogger.h"
#include "platform/UIKit/UIAlertView.h"

ZSmartPtr<UIAlertAction> UIAlertAction::create(const ZString* title, UIAlertActionStyle style, Handler handler) {
  return ZSmartPtr<UIAlertAction>(new UIAlertAction(title, style, std::move(handler)));
}

ZSmartPtr<UIAlertController> UIAlertController::create(const ZString* title, const ZString* message,
                                                       UIAlertControllerStyle style) {
  ZSmartPtr<UIAlertController> alert(new UIAlertController(message, style));
  alert->setTitle(title);
  return alert;
}

void UIAlertController::addAction(UIAlertAction* action) {
  if (!action) return;
  const bool hasCancel = std::any_of(m_actions.begin(), m_actions.end(), [](const ZSmartPtr<UIAlertAction>& a) {
    return a->style() == kUIAlertActionStyleCancel;
  });
  if (hasCancel && action->style() == kUIAlertActionStyleCancel) {
    zLog("UIAlertController", this, 1, "an alert can have only one cancel action; this one is left out");
    return;
  }
  m_actions.emplace_back(action);
}

bool UIAlertController::isOnScreen() const {
  return presentingViewController() && !isBeingPresented() && !isBeingDismissed();
}

bool UIAlertController::tapAction(UIAlertAction* action) {
  const bool own = std::any_of(m_actions.begin(), m_actions.end(),
                               [action](const ZSmartPtr<UIAlertAction>& a) { return a.get() == action; });
  if (!own || !action->isEnabled() || !isOnScreen() || m_tapped) return false;
  m_tapped = true;
  dismissViewControllerAnimated(
      true, [alert = ZSmartPtr<UIAlertController>(this), tapped = ZSmartPtr<UIAlertAction>(action)] {
        alert->m_tapped = false;
        tapped->runHandler();
      });
  return true;
}

void UIAlertController::loadView() { setView(UIAlertView::create(this).get()); }
