#include "platform/UIKit/UIGestureRecognizers.h"
#include "platform/UIKit/UIWindow.h"

#include <utility>

#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIPerform.h"
#include "platform/UIKit/UIScreen.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWeakCall.h"

ZSmartPtr<UIWindow> UIWindow::create(const ZRect& frame) { return ZSmartPtr<UIWindow>(new UIWindow(frame)); }

UIWindow::UIWindow(const ZRect& frame) : UIView(frame) { setHidden(true); }

UIWindow::~UIWindow() {
  if (m_root) m_root->setRootOfWindow(nullptr);
}

void UIWindow::scheduleLayoutPass() {
  if (m_layoutScheduled) return;
  m_layoutScheduled = true;
  uiPerformOnMainThread(this, [](UIWindow* window) {
    window->m_layoutScheduled = false;
    window->layoutIfNeeded();
  });
}

void UIWindow::setRootViewController(UIViewController* controller) {
  if (controller == m_root.get()) return;
  if (ZSmartPtr<UIViewController> old = m_root) {
    if (m_visible) old->beginAppearanceTransition(false, false);
    if (old->viewIfLoaded()) old->viewIfLoaded()->removeFromSuperview();
    if (m_visible) old->endAppearanceTransition();
    old->setRootOfWindow(nullptr);
  }
  m_root.reset(controller);
  if (!m_root) return;
  m_root->setRootOfWindow(this);
  if (m_visible) showRoot();
}

void UIWindow::makeKeyAndVisible() {
  UIApplication::sharedApplication()->setKeyWindow(this);
  if (m_visible) return;
  m_visible = true;
  setHidden(false);
  if (m_root) showRoot();
}

void UIWindow::showRoot() {
  const ZSmartPtr<UIViewController> root = m_root;
  UIView* view = root->view();
  view->setFrame(bounds());
  view->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  insertSubview(view, 0);
  root->beginAppearanceTransition(true, false);
  beginTransition();
  uiRunAfterDelay(0, [root, window = ZSmartPtr<UIWindow>(this)] {
    root->endAppearanceTransition();
    window->endTransition();
  });
}

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication()->keyWindow() == this; }

UIScreen* UIWindow::screen() const { return UIScreen::mainScreen(); }

void UIWindow::endTransition() {
  if (m_transitions > 0) --m_transitions;
  // A call may start a transition of its own: the rest wait for that one.
  while (m_transitions == 0 && !m_idleCalls.empty()) {
    std::function<void()> call = std::move(m_idleCalls.front());
    m_idleCalls.erase(m_idleCalls.begin());
    call();
  }
}

void UIWindow::whenIdle(std::function<void()> call) {
  if (m_transitions == 0 && m_idleCalls.empty()) {
    call();
    return;
  }
  m_idleCalls.push_back(std::move(call));
}

ZSmartPtr<UIResponder> UIWindow::nextResponder() const {
  return ZSmartPtr<UIResponder>(UIApplication::sharedApplication());
}
