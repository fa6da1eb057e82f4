#include "app/settings-ui/CYTableViewController.h"

#include "app/settings-ui/CYAppearance.h"

ZSmartPtr<CYTableViewView> CYTableViewView::create(const ZRect& frame) {
  return ZSmartPtr<CYTableViewView>(new CYTableViewView(frame));
}

void CYTableViewView::setSubview(UIView* view) {
  const ZSmartPtr<UIView> held(view);
  ZRect frame;
  if (m_mainView) {
    frame = m_mainView->frame();
    m_mainView->removeFromSuperview();
  }
  m_mainView = held;
  if (!view) return;
  view->setFrame(frame);
  addSubview(view);
}

void CYTableViewView::setToolbar(UIView* toolbar) {
  const ZSmartPtr<UIView> held(toolbar);
  if (m_toolbar) m_toolbar->removeFromSuperview();
  m_toolbar = held;
  if (toolbar) addSubview(toolbar);
}

void CYTableViewView::layoutSubviews() {
  const ZRect f = frame();
  if (m_mainView) m_mainView->setFrame({0, 0, f.width, f.height - kToolbarHeight});
  if (m_toolbar) {
    bringSubviewToFront(m_toolbar.get());
    m_toolbar->setFrame({0, f.height - kToolbarHeight, f.width, kToolbarHeight});
  }
}

CYTableViewController::CYTableViewController(UITableViewStyle style)
    : m_style(style), m_toolbar(UIToolbar::create()), m_tableView(UITableView::create({}, style)) {
  m_tableView->setDelegate(this);
  m_tableView->setDataSource(this);
  m_tableView->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  m_toolbar->setTranslucent(false);
  m_toolbar->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth);
  m_toolbar->setBarTintColor(CYAppearance::hasSystemColors()
                                 ? UIColor::systemBackgroundColor().get()
                                 : UIColor::create(233.0 / 255, 239.0 / 255, 243.0 / 255, 0.1).get());
  m_toolbar->setHidden(false);
  const ZSmartPtr<CYTableViewView> container = CYTableViewView::create();
  container->setAutoresizesSubviews(false);
  container->setSubview(m_tableView.get());
  container->setToolbar(m_toolbar.get());
  setView(container.get());
}

CYTableViewView* CYTableViewController::container() const {
  return static_cast<CYTableViewView*>(viewIfLoaded()->castTo(CYTableViewView::kClassName));
}

void CYTableViewController::setTextView() {
  if (!m_isTableView || !m_textView) return;
  container()->setSubview(m_textView.get());
  m_isTableView = false;
}

void CYTableViewController::setTableView() {
  if (m_isTableView) return;
  container()->setSubview(m_tableView.get());
  m_isTableView = true;
}
