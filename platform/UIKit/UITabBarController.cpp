#include "platform/UIKit/UITabBarController.h"

#include <algorithm>
#include <utility>

#include "foundation/ZLogger.h"

UITabBarController::~UITabBarController() {
  for (const ZSmartPtr<UIViewController>& child : m_controllers) child->setParentViewController(nullptr);
}

std::vector<UIViewController*> UITabBarController::appearanceChildren() const {
  if (UIViewController* selected = selectedViewController()) return {selected};
  return {};
}

bool UITabBarController::isShown() const {
  return appearance() == UIAppearance::appeared || appearance() == UIAppearance::appearing;
}

void UITabBarController::viewDidLoad() { showSelectedView(); }

void UITabBarController::showSelectedView() {
  UIViewController* selected = selectedViewController();
  if (!selected || !isViewLoaded()) return;
  UIView* container = view();
  UIView* childView = selected->view();
  const ZRect bounds = container->bounds();
  childView->setFrame({0, 0, bounds.width, std::max(0.0, bounds.height - kTabBarHeight)});
  childView->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  if (childView->superview() != container) container->addSubview(childView);
}

void UITabBarController::setViewControllers(std::vector<ZSmartPtr<UIViewController>> controllers) {
  const ZSmartPtr<UIViewController> old(selectedViewController());
  std::vector<ZSmartPtr<UIViewController>> kept;
  for (ZSmartPtr<UIViewController>& controller : controllers) {
    if (!controller) continue;
    UIViewController* parent = controller->parentViewController();
    if ((parent && parent != this) || controller->presentingViewController()) {
      zLog("UITabBarController", this, 1, "cannot show %s: it is shown elsewhere", controller->className());
      continue;
    }
    kept.push_back(std::move(controller));
  }
  for (const ZSmartPtr<UIViewController>& child : m_controllers) {
    if (std::find(kept.begin(), kept.end(), child) != kept.end()) continue;
    child->setParentViewController(nullptr);
    if (child.get() != old.get() && child->viewIfLoaded()) child->viewIfLoaded()->removeFromSuperview();
  }
  m_controllers = std::move(kept);
  for (const ZSmartPtr<UIViewController>& child : m_controllers) child->setParentViewController(this);
  m_selected = 0;
  for (size_t i = 0; i < m_controllers.size(); ++i)
    if (m_controllers[i].get() == old.get()) m_selected = static_cast<int64_t>(i);
  switchFrom(old.get());
}

void UITabBarController::setSelectedIndex(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(m_controllers.size()) || index == m_selected) return;
  const ZSmartPtr<UIViewController> old(selectedViewController());
  m_selected = index;
  switchFrom(old.get());
}

void UITabBarController::switchFrom(UIViewController* old) {
  UIViewController* now = selectedViewController();
  if (now == old) return;
  const bool shown = isShown();
  if (shown && old) old->beginAppearanceTransition(false, false);
  if (old && old->viewIfLoaded()) old->viewIfLoaded()->removeFromSuperview();
  showSelectedView();
  if (shown && now) now->beginAppearanceTransition(true, false);
  if (shown && old) old->endAppearanceTransition();
  if (shown && now) now->endAppearanceTransition();
}
