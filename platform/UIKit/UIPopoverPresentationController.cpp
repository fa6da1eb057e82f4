#include "platform/UIKit/UIPopoverPresentationController.h"

#include <algorithm>

#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWindow.h"

ZSmartPtr<UIPopoverPresentationController> UIPopoverPresentationController::create(UIViewController* presented) {
  return ZSmartPtr<UIPopoverPresentationController>(new UIPopoverPresentationController(presented));
}

UIPopoverPresentationController::UIPopoverPresentationController(UIViewController* presented)
    : m_presented(presented) {}

ZRect UIPopoverPresentationController::frameInWindow(const UIWindow* window) const {
  const ZRect bounds = window->bounds();
  const ZSmartPtr<UIViewController> presented = m_presented.lock();
  ZSize size = presented ? presented->preferredContentSize() : ZSize{};
  if (size.width <= 0 || size.height <= 0) size = kDefaultSize;
  size = {std::min(size.width, bounds.width - 2 * kEdgeMargin), std::min(size.height, bounds.height - kBarHeight)};
  double x = bounds.width - kEdgeMargin - size.width;
  double y = kBarHeight;
  if (const ZSmartPtr<UIView> source = m_sourceView.lock()) {
    const ZRect rect = m_sourceRect.width > 0 || m_sourceRect.height > 0 ? m_sourceRect : source->bounds();
    const ZPoint top = source->convertPointToWindow({rect.x + rect.width / 2, rect.y + rect.height});
    x = top.x - size.width / 2;
    y = top.y;
  }
  x = std::clamp(x, bounds.x + kEdgeMargin, std::max(bounds.x + kEdgeMargin, bounds.width - kEdgeMargin - size.width));
  y = std::clamp(y, bounds.y, std::max(bounds.y, bounds.height - size.height));
  return {x, y, size.width, size.height};
}

bool UIPopoverPresentationController::dismissByTapOutside() {
  const ZSmartPtr<UIViewController> presented = m_presented.lock();
  if (!presented || !presented->presentingViewController() || presented->isBeingPresented() ||
      presented->isBeingDismissed())
    return false;
  presented->dismissViewControllerAnimated(true, [self = ZSmartPtr<UIPopoverPresentationController>(this)] {
    if (const ZSmartPtr<MUIPopoverPresentationControllerDelegate> delegate = self->delegate())
      delegate->popoverPresentationControllerDidDismissPopover(self.get());
  });
  return true;
}
