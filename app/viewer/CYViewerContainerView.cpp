#include "app/viewer/CYViewerContainerView.h"

ZSmartPtr<CYViewerContainerView> CYViewerContainerView::create(const ZRect& frame, UIView* view, UIView* textField,
                                                               UIView* panel, UIView* topPanel) {
  return ZSmartPtr<CYViewerContainerView>(new CYViewerContainerView(frame, view, textField, panel, topPanel));
}

CYViewerContainerView::CYViewerContainerView(const ZRect& frame, UIView* view, UIView* textField, UIView* panel,
                                             UIView* topPanel)
    : UIView(frame), m_renderer(view), m_panel(panel), m_topPanel(topPanel) {
  for (UIView* child : {textField, view, panel, topPanel}) {
    if (child) addSubview(child);
  }
  setAutoresizesSubviews(false);
  setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  if (textField) bringSubviewToFront(textField);
}

void CYViewerContainerView::layoutSubviews() {
  const ZRect bounds = this->bounds();
  if (const ZSmartPtr<UIView> top = m_topPanel.lock()) top->setFrame({0, 0, bounds.width, top->frame().height});
  if (const ZSmartPtr<UIView> panel = m_panel.lock()) {
    const double height = panel->frame().height;
    panel->setFrame({0, bounds.height - height, bounds.width, height});
  }
  if (const ZSmartPtr<UIView> view = m_renderer.lock()) view->setFrame({0, 0, bounds.width, bounds.height});
}
