#include "app/settings-ui/CYContainerView.h"

ZSmartPtr<CYContainerView> CYContainerView::createWithSubview(UIView* view) {
  ZSmartPtr<CYContainerView> container(new CYContainerView());
  container->addSubview(view);
  return container;
}

void CYContainerView::layoutSubviews() {
  UIView* view = content();
  if (!view) return;
  const UIEdgeInsets insets = edgeInsets();
  const ZRect bounds = this->bounds();
  view->setFrame(
      {insets.left, insets.top, bounds.width - insets.left - insets.right, bounds.height - insets.top - insets.bottom});
}

ZSize CYContainerView::sizeThatFits(const ZSize& size) const {
  const UIEdgeInsets insets = edgeInsets();
  const UIView* view = content();
  const ZSize inner = view ? view->sizeThatFits(size) : ZSize{0, 0};
  return {inner.width + insets.left + insets.right, inner.height + insets.top + insets.bottom};
}

void CYContainerView::sizeToFit() {
  const UIEdgeInsets insets = edgeInsets();
  UIView* view = content();
  if (!view) return;
  const ZRect own = frame();
  view->setFrame({0, 0, own.width - insets.left - insets.right, own.height - insets.top - insets.bottom});
  view->sizeToFit();
  const ZRect fitted = view->frame();
  setFrame({0, 0, fitted.width + insets.left + insets.right, fitted.height + insets.top + insets.bottom});
}
