#include "platform/UIKit/UINavigationController.h"

#include <utility>

#include "foundation/ZLogger.h"
#include "platform/UIKit/UIPerform.h"
#include "platform/UIKit/UISplitViewController.h"

ZSmartPtr<UINavigationController> UINavigationController::createWithRootViewController(UIViewController* root) {
  ZSmartPtr<UINavigationController> navigation(new UINavigationController);
  navigation->pushViewController(root, false);
  return navigation;
}

UINavigationController::~UINavigationController() {
  for (const ZSmartPtr<UIViewController>& child : m_stack) child->setParentViewController(nullptr);
}

std::vector<UIViewController*> UINavigationController::appearanceChildren() const {
  if (m_stack.empty()) return {};
  return {m_stack.back().get()};
}

void UINavigationController::viewDidLoad() {
  m_bar = UINavigationBar::create(this);
  m_bar->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth);
  view()->addSubview(m_bar.get());
  if (UIViewController* top = topViewController()) showChildView(top);
  showBar();
}

void UINavigationController::showBar() {
  if (!m_bar) return;
  const ZRect b = view()->bounds();
  m_bar->setFrame({b.x, b.y, b.width, view()->safeAreaInsets().top + UINavigationBar::kHeight});
  m_bar->showTop();
}

bool UINavigationController::isShown() const {
  return appearance() == UIAppearance::appeared || appearance() == UIAppearance::appearing;
}

void UINavigationController::showChildView(UIViewController* child) {
  UIView* container = view();
  UIView* childView = child->view();
  childView->setFrame(container->bounds());
  childView->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  if (m_bar)
    container->insertSubviewBelow(childView, m_bar.get());
  else
    container->addSubview(childView);
}

void UINavigationController::pushViewController(UIViewController* controller, bool animated) {
  if (!controller) return;
  const bool nests = parentViewController() && parentViewController()->castTo(UISplitViewController::kClassName);
  if ((controller->castTo(kClassName) && !nests) || controller->parentViewController() ||
      controller->presentingViewController() || controller == this) {
    zLog("UINavigationController", this, 1, "cannot push %s: it is a navigation controller or already shown",
         controller->className());
    return;
  }
  finishTransition();
  ZSmartPtr<UIViewController> from = m_stack.empty() ? nullptr : m_stack.back();
  m_stack.emplace_back(controller);
  controller->setParentViewController(this);
  transition(from, animated, {});
}

ZSmartPtr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
  if (m_stack.size() < 2) return nullptr;
  finishTransition();
  ZSmartPtr<UIViewController> popped = m_stack.back();
  m_stack.pop_back();
  transition(popped, animated, {popped});
  return popped;
}

std::vector<ZSmartPtr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
  if (m_stack.size() < 2) return {};
  finishTransition();
  std::vector<ZSmartPtr<UIViewController>> popped(m_stack.begin() + 1, m_stack.end());
  m_stack.resize(1);
  transition(popped.back(), animated, popped);
  return popped;
}

void UINavigationController::transition(const ZSmartPtr<UIViewController>& from, bool animated,
                                        std::vector<ZSmartPtr<UIViewController>> popped) {
  const ZSmartPtr<UIViewController> to = m_stack.back();
  const bool shown = isShown();
  if (isViewLoaded()) {
    showChildView(to.get());
    showBar();
  }
  if (shown) {
    if (from) from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);
  }
  const uint64_t id = ++m_transitionId;
  m_finish = [from, to, shown, popped = std::move(popped)] {
    if (shown) {
      if (from) from->endAppearanceTransition();
      to->endAppearanceTransition();
    }
    if (from && from != to && from->viewIfLoaded()) from->viewIfLoaded()->removeFromSuperview();
    for (const ZSmartPtr<UIViewController>& controller : popped) {
      controller->setParentViewController(nullptr);
      if (controller->viewIfLoaded()) controller->viewIfLoaded()->removeFromSuperview();
    }
  };
  if (!shown) {
    finishTransition();
    return;
  }
  uiRunAfterDelay(animated ? kUITransitionDuration : 0, [self = ZSmartPtr<UINavigationController>(this), id] {
    if (self->m_transitionId == id) self->finishTransition();
  });
}

void UINavigationController::finishTransition() {
  std::function<void()> finish = std::move(m_finish);
  m_finish = nullptr;
  if (finish) finish();
}
