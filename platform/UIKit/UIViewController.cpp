#include "platform/UIKit/UIViewController.h"

#include <algorithm>
#include <utility>

#include "foundation/ZLogger.h"
#include "platform/UIKit/UIHostSettings.h"
#include "platform/UIKit/UINavigationController.h"
#include "platform/UIKit/UIPerform.h"
#include "platform/UIKit/UIPopoverPresentationController.h"
#include "platform/UIKit/UIScreen.h"
#include "platform/UIKit/UIWindow.h"

namespace {

// The iPad form sheet's size.
constexpr ZSize kFormSheetSize{540, 620};

const char* nameOf(const UIViewController* controller) { return controller ? controller->className() : "nothing"; }

}  // namespace

ZSmartPtr<UIViewController> UIViewController::create() { return ZSmartPtr<UIViewController>(new UIViewController); }

UIViewController::~UIViewController() {
  if (m_view) m_view->setOwningController(nullptr);
  for (const ZSmartPtr<UIViewController>& child : m_children) child->m_parent = nullptr;
}

void UIViewController::addChildViewController(UIViewController* child) {
  if (!child || child == this) return;
  if (child->m_parent || child->m_presenting.lock() || child->m_rootOfWindow.lock()) {
    zLog("UIViewController", this, 1, "cannot add %s as a child: it is shown already", child->className());
    return;
  }
  m_children.emplace_back(child);
  child->m_parent = this;
  if (m_appearance == UIAppearance::appeared || m_appearance == UIAppearance::appearing) {
    child->beginAppearanceTransition(true, false);
    if (m_appearance == UIAppearance::appeared) child->endAppearanceTransition();
  }
}

void UIViewController::removeFromParentViewController() {
  UIViewController* parent = m_parent;
  if (!parent) return;
  const ZSmartPtr<UIViewController> held(this);
  auto& siblings = parent->m_children;
  const auto found = std::find(siblings.begin(), siblings.end(), held);
  if (found == siblings.end()) return;
  if (m_appearance != UIAppearance::disappeared) {
    beginAppearanceTransition(false, false);
    endAppearanceTransition();
  }
  siblings.erase(found);
  m_parent = nullptr;
}

std::vector<UIViewController*> UIViewController::appearanceChildren() const {
  std::vector<UIViewController*> children;
  for (const ZSmartPtr<UIViewController>& child : m_children) children.push_back(child.get());
  return children;
}

UIPopoverPresentationController* UIViewController::popoverPresentationController() {
  if (m_presentationStyle != kUIModalPresentationPopover) return nullptr;
  if (!m_popover) m_popover = UIPopoverPresentationController::create(this);
  return m_popover.get();
}

UIView* UIViewController::view() {
  if (!m_view) {
    loadView();
    if (!m_view) setView(UIView::create(UIScreen::mainScreen()->bounds()).get());
    viewDidLoad();
  }
  return m_view.get();
}

void UIViewController::loadView() { setView(UIView::create(UIScreen::mainScreen()->bounds()).get()); }

void UIViewController::setView(UIView* view) {
  if (m_view) m_view->setOwningController(nullptr);
  m_view.reset(view);
  if (m_view) m_view->setOwningController(this);
}

void UIViewController::setTitle(const ZString* title) {
  m_title.reset(title);
  navigationItem()->setTitle(title);
}

UINavigationItem* UIViewController::navigationItem() {
  if (!m_navigationItem) m_navigationItem = UINavigationItem::create();
  return m_navigationItem.get();
}

UITabBarItem* UIViewController::tabBarItem() {
  if (!m_tabBarItem) m_tabBarItem = UITabBarItem::create();
  return m_tabBarItem.get();
}

UINavigationController* UIViewController::navigationController() const {
  for (UIViewController* parent = m_parent; parent; parent = parent->m_parent) {
    if (auto* navigation = static_cast<UINavigationController*>(parent->castTo(UINavigationController::kClassName)))
      return navigation;
  }
  return nullptr;
}

UIViewController* UIViewController::topContainer() {
  UIViewController* top = this;
  while (top->m_parent) top = top->m_parent;
  return top;
}

UIWindow* UIViewController::presentationWindow() const {
  const UIViewController* top = this;
  while (top->m_parent) top = top->m_parent;
  if (ZSmartPtr<UIWindow> window = top->m_rootOfWindow.lock()) return window->isVisible() ? window.get() : nullptr;
  ZSmartPtr<UIViewController> presenting = top->m_presenting.lock();
  return presenting ? presenting->presentationWindow() : nullptr;
}

ZSmartPtr<UIResponder> UIViewController::nextResponder() const {
  if (ZSmartPtr<UIViewController> presenting = m_presenting.lock()) return presenting;
  if (m_view && m_view->superview()) return ZSmartPtr<UIResponder>(m_view->superview());
  return ZSmartPtr<UIResponder>(m_parent);
}

void UIViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing) {
    if (m_appearance == UIAppearance::appeared || m_appearance == UIAppearance::appearing) return;
    m_appearance = UIAppearance::appearing;
    view();
    viewWillAppear(animated);
  } else {
    if (m_appearance == UIAppearance::disappeared || m_appearance == UIAppearance::disappearing) return;
    m_appearance = UIAppearance::disappearing;
    viewWillDisappear(animated);
  }
  m_appearanceAnimated = animated;
  for (UIViewController* child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

void UIViewController::endAppearanceTransition() {
  if (m_appearance == UIAppearance::appearing) {
    m_appearance = UIAppearance::appeared;
    viewDidAppear(m_appearanceAnimated);
  } else if (m_appearance == UIAppearance::disappearing) {
    m_appearance = UIAppearance::disappeared;
    viewDidDisappear(m_appearanceAnimated);
  } else {
    return;
  }
  for (UIViewController* child : appearanceChildren()) child->endAppearanceTransition();
}

UIModalPresentationStyle UIViewController::resolvedPresentationStyle() const {
  const UIModalPresentationStyle style =
      m_presentationStyle == kUIModalPresentationAutomatic ? kUIModalPresentationPageSheet : m_presentationStyle;
  return style;
}

ZRect UIViewController::presentedFrame(const UIWindow* window) const {
  const ZRect bounds = window->bounds();
  const bool pad = UIHostSettings::current().idiom == kUIUserInterfaceIdiomPad;
  if (pad && m_popover && resolvedPresentationStyle() == kUIModalPresentationPopover)
    return m_popover->frameInWindow(window);
  if (!pad || resolvedPresentationStyle() != kUIModalPresentationFormSheet) return bounds;
  const double width = std::min(kFormSheetSize.width, bounds.width);
  const double height = std::min(kFormSheetSize.height, bounds.height);
  return {bounds.x + (bounds.width - width) / 2, bounds.y + (bounds.height - height) / 2, width, height};
}

void UIViewController::presentViewController(UIViewController* controller, bool animated, Completion completion) {
  if (!controller) return;
  const ZSmartPtr<UIViewController> presenter(topContainer());
  const ZSmartPtr<UIViewController> presented(controller);
  UIWindow* window = presenter->presentationWindow();
  const char* refusal = nullptr;
  if (controller == presenter.get() || controller->m_presenting.lock() || controller->m_parent ||
      controller->m_rootOfWindow.lock())
    refusal = "which is already on screen";
  else if (presenter->m_presented)
    refusal = "which is already presenting";
  else if (!window)
    refusal = "whose view is not in a window";
  else if (presenter->m_beingPresented || presenter->m_beingDismissed)
    refusal = "while a presentation or dismissal is in progress";
  if (refusal) {
    zLog("UIViewController", this, 1, "Attempt to present %s on %s %s%s%s", controller->className(),
         presenter->className(), refusal, presenter->m_presented ? ": " : "",
         presenter->m_presented ? nameOf(presenter->m_presented.get()) : "");
    return;
  }

  presenter->m_presented = presented;
  controller->m_presenting = UIWeakPtr<UIViewController>(presenter.get());
  controller->m_beingPresented = true;
  const bool coversPresenter = controller->resolvedPresentationStyle() == kUIModalPresentationFullScreen;
  UIView* view = controller->view();
  view->setFrame(controller->presentedFrame(window));
  window->addSubview(view);
  window->beginTransition();
  if (coversPresenter) presenter->beginAppearanceTransition(false, animated);
  controller->beginAppearanceTransition(true, animated);

  const ZSmartPtr<UIWindow> heldWindow(window);
  uiRunAfterDelay(animated ? kUITransitionDuration : 0,
                  [presenter, presented, heldWindow, coversPresenter, completion = std::move(completion)] {
                    if (coversPresenter) presenter->endAppearanceTransition();
                    presented->endAppearanceTransition();
                    presented->m_beingPresented = false;
                    if (completion) completion();
                    heldWindow->endTransition();
                  });
}

void UIViewController::dismissViewControllerAnimated(bool animated, Completion completion) {
  UIWindow* window = presentationWindow();
  if (!window) {
    performDismiss(animated, std::move(completion));
    return;
  }
  window->whenIdle([self = ZSmartPtr<UIViewController>(this), animated, completion = std::move(completion)]() mutable {
    self->performDismiss(animated, std::move(completion));
  });
}

void UIViewController::performDismiss(bool animated, Completion completion) {
  UIViewController* top = topContainer();
  ZSmartPtr<UIViewController> target = top->m_presented ? top->m_presented : ZSmartPtr<UIViewController>();
  if (!target && top->m_presenting.lock()) target.reset(top);
  ZSmartPtr<UIViewController> presenter = target ? target->m_presenting.lock() : nullptr;
  UIWindow* window = presenter ? presenter->presentationWindow() : nullptr;
  if (!target || !presenter || !window) {
    uiRunAfterDelay(0, [completion = std::move(completion)] {
      if (completion) completion();
    });
    return;
  }

  // The target and everything presented above it, top last.
  std::vector<ZSmartPtr<UIViewController>> chain{target};
  while (chain.back()->m_presented) chain.push_back(chain.back()->m_presented);
  const bool uncoversPresenter = target->resolvedPresentationStyle() == kUIModalPresentationFullScreen;
  window->beginTransition();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    (*it)->m_beingDismissed = true;
    (*it)->beginAppearanceTransition(false, animated);
  }
  if (uncoversPresenter) presenter->beginAppearanceTransition(true, animated);

  const ZSmartPtr<UIWindow> heldWindow(window);
  uiRunAfterDelay(animated ? kUITransitionDuration : 0, [chain = std::move(chain), presenter, heldWindow,
                                                         uncoversPresenter, completion = std::move(completion)] {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      UIViewController* controller = it->get();
      controller->endAppearanceTransition();
      if (controller->m_view) controller->m_view->removeFromSuperview();
      controller->m_presented = nullptr;
      controller->m_presenting = nullptr;
      controller->m_beingDismissed = false;
    }
    presenter->m_presented = nullptr;
    if (uncoversPresenter) presenter->endAppearanceTransition();
    if (completion) completion();
    heldWindow->endTransition();
  });
}
