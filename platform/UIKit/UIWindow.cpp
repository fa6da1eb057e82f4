#include "platform/UIKit/UIWindow.h"

#include "platform/UIKit/UIWeakCall.h"

ZSmartPtr<UIWindow> UIWindow::create(const ZRect& frame) { return ZSmartPtr<UIWindow>(new UIWindow(frame)); }

void UIWindow::scheduleLayoutPass() {
  if (m_layoutScheduled) return;
  m_layoutScheduled = true;
  uiPerformOnMainThread(this, [](UIWindow* window) {
    window->m_layoutScheduled = false;
    window->layoutIfNeeded();
  });
}
