#include "platform/UIKit/UISplitViewController.h"

#include <algorithm>

#include "foundation/ZLogger.h"

ZSmartPtr<UISplitViewController> UISplitViewController::create() {
  return ZSmartPtr<UISplitViewController>(new UISplitViewController);
}

UISplitViewController::~UISplitViewController() {
  for (UIViewController* pane : {m_primary.get(), m_secondary.get()})
    if (pane && pane->parentViewController() == this) pane->setParentViewController(nullptr);
}

bool UISplitViewController::shown() const {
  return appearance() == UIAppearance::appeared || appearance() == UIAppearance::appearing;
}

std::vector<UIViewController*> UISplitViewController::appearanceChildren() const {
  std::vector<UIViewController*> children;
  if (m_primary) children.push_back(m_primary.get());
  if (m_secondary && !m_collapsed) children.push_back(m_secondary.get());
  return children;
}

std::vector<UIViewController*> UISplitViewController::viewControllers() const {
  std::vector<UIViewController*> panes;
  if (m_primary) panes.push_back(m_primary.get());
  if (m_secondary && !m_collapsed) panes.push_back(m_secondary.get());
  return panes;
}

void UISplitViewController::setViewControllers(const std::vector<ZSmartPtr<UIViewController>>& controllers) {
  for (const ZSmartPtr<UIViewController>& controller : controllers) {
    if (controller && controller->parentViewController() && controller->parentViewController() != this) {
      zLog("UISplitViewController", this, 1, "cannot show %s: it is in another container", controller->className());
      return;
    }
  }
  for (UIViewController* pane : {m_primary.get(), m_secondary.get()})
    if (pane && pane->parentViewController() == this) detach(pane);
  m_primary = controllers.size() > 0 ? controllers[0] : nullptr;
  m_secondary = controllers.size() > 1 ? controllers[1] : nullptr;
  if (m_primary) attach(m_primary.get());
  if (m_secondary && !m_collapsed) attach(m_secondary.get());
  if (m_collapsed && m_secondary) {
    m_collapsed = false;
    collapse();
  }
  layoutPanes();
}

void UISplitViewController::setPreferredDisplayMode(UISplitViewControllerDisplayMode mode) {
  m_preferredDisplayMode = mode;
  layoutPanes();
}

UISplitViewControllerDisplayMode UISplitViewController::displayMode() const {
  if (m_collapsed || m_preferredDisplayMode == UISplitViewControllerDisplayMode::kPrimaryHidden)
    return UISplitViewControllerDisplayMode::kPrimaryHidden;
  return UISplitViewControllerDisplayMode::kAllVisible;
}

void UISplitViewController::viewDidLoad() {
  for (UIViewController* pane : viewControllers()) view()->addSubview(pane->view());
  layoutPanes();
}

ZRect UISplitViewController::primaryFrame() const {
  const UIView* own = viewIfLoaded();
  const ZRect b = own ? own->bounds() : ZRect{};
  if (m_collapsed || !m_secondary) return b;
  if (displayMode() == UISplitViewControllerDisplayMode::kPrimaryHidden)
    return {b.x - kPrimaryColumnWidth, b.y, kPrimaryColumnWidth, b.height};
  return {b.x, b.y, std::min(kPrimaryColumnWidth, b.width), b.height};
}

ZRect UISplitViewController::secondaryFrame() const {
  const UIView* own = viewIfLoaded();
  const ZRect b = own ? own->bounds() : ZRect{};
  if (m_collapsed) return {};
  if (!m_primary || displayMode() == UISplitViewControllerDisplayMode::kPrimaryHidden) return b;
  const double left = std::min(kPrimaryColumnWidth, b.width);
  return {b.x + left, b.y, b.width - left, b.height};
}

void UISplitViewController::layoutPanes() {
  if (!isViewLoaded()) return;
  if (m_primary && m_primary->viewIfLoaded()) {
    m_primary->view()->setFrame(primaryFrame());
    m_primary->view()->setAutoresizingMask(m_collapsed || !m_secondary
                                               ? kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight
                                               : kUIViewAutoresizingFlexibleHeight);
  }
  if (m_secondary && !m_collapsed && m_secondary->viewIfLoaded()) {
    m_secondary->view()->setFrame(secondaryFrame());
    m_secondary->view()->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  }
}

void UISplitViewController::attach(UIViewController* controller) {
  controller->setParentViewController(this);
  if (isViewLoaded()) view()->addSubview(controller->view());
  if (shown()) {
    controller->beginAppearanceTransition(true, false);
    if (appearance() == UIAppearance::appeared) controller->endAppearanceTransition();
  }
}

void UISplitViewController::detach(UIViewController* controller) {
  if (controller->appearance() != UIAppearance::disappeared) {
    controller->beginAppearanceTransition(false, false);
    controller->endAppearanceTransition();
  }
  if (UIView* shownView = controller->viewIfLoaded()) shownView->removeFromSuperview();
  controller->setParentViewController(nullptr);
}

void UISplitViewController::setCollapsed(bool collapsed) {
  if (collapsed == m_collapsed) return;
  const ZSmartPtr<UISplitViewController> held(this);
  if (collapsed)
    collapse();
  else
    expand();
  layoutPanes();
}

void UISplitViewController::collapse() {
  m_collapsed = true;
  if (!m_secondary) return;
  const ZSmartPtr<UIViewController> secondary = m_secondary;
  if (secondary->parentViewController() == this) detach(secondary.get());
  const ZSmartPtr<MUISplitViewControllerDelegate> delegate = this->delegate();
  if (delegate &&
      delegate->collapseSecondaryViewControllerOntoPrimaryViewController(this, secondary.get(), m_primary.get()))
    return;
  if (auto* navigation = zCastBorrowed<UINavigationController>(m_primary.get())) {
    navigation->pushViewController(secondary.get(), false);
    navigation->finishTransition();
  }
}

void UISplitViewController::expand() {
  m_collapsed = false;
  const ZSmartPtr<MUISplitViewControllerDelegate> delegate = this->delegate();
  ZSmartPtr<UIViewController> secondary =
      delegate ? delegate->separateSecondaryViewControllerFromPrimaryViewController(this, m_primary.get()) : nullptr;
  if (!secondary) secondary = m_secondary;
  if (!secondary) return;
  takeOffPrimaryStack(secondary.get());
  if (secondary->parentViewController() && secondary->parentViewController() != this) {
    zLog("UISplitViewController", this, 1, "cannot show %s: it is in another container", secondary->className());
    return;
  }
  m_secondary = secondary;
  if (secondary->parentViewController() != this) attach(secondary.get());
}

void UISplitViewController::takeOffPrimaryStack(UIViewController* controller) {
  auto* navigation = zCastBorrowed<UINavigationController>(m_primary.get());
  if (!navigation || controller->parentViewController() != navigation) return;
  const auto& stack = navigation->viewControllers();
  const auto inStack = [&] {
    return std::any_of(stack.begin(), stack.end(),
                       [&](const ZSmartPtr<UIViewController>& c) { return c.get() == controller; });
  };
  while (inStack() && stack.size() > 1) {
    navigation->popViewControllerAnimated(false);
    navigation->finishTransition();
  }
}
