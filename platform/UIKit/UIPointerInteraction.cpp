#include "platform/UIKit/UIPointerInteraction.h"

#include "platform/UIKit/UIView.h"

ZSmartPtr<UIPointerStyle> UIPointerStyle::hiddenPointerStyle() {
  return ZSmartPtr<UIPointerStyle>(new UIPointerStyle(true));
}

ZSmartPtr<UIPointerInteraction> UIPointerInteraction::create(MUIPointerInteractionDelegate* delegate) {
  return ZSmartPtr<UIPointerInteraction>(new UIPointerInteraction(delegate));
}

ZSmartPtr<UIPointerStyle> UIPointerInteraction::style() {
  ZSmartPtr<MUIPointerInteractionDelegate> delegate = m_delegate.lock();
  if (!delegate || !m_view) return nullptr;
  return delegate->pointerInteractionStyleForRegion(this, m_view->bounds());
}
