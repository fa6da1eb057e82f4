#include "app/settings-ui/CYImageControllerView.h"

#include <cmath>

#include "platform/UIKit/UIColor.h"

ZSmartPtr<CYImageControllerView> CYImageControllerView::create(const ZRect& frame, std::vector<ZSmartPtr<UIView>> views,
                                                               int64_t idx) {
  ZSmartPtr<CYImageControllerView> view(new CYImageControllerView(frame, std::move(views), idx));
  view->m_container->setDelegate(view.get());
  view->m_pager->addTarget(view.get(), &CYImageControllerView::pageChanged,
                           "pageChanged:", kUIControlEventValueChanged);
  return view;
}

CYImageControllerView::CYImageControllerView(const ZRect& frame, std::vector<ZSmartPtr<UIView>> views, int64_t idx)
    : UIView(frame),
      m_container(UIScrollView::create({0, 0, frame.width, frame.height})),
      m_pager(UIPageControl::create()),
      m_views(std::move(views)),
      m_idx(idx) {
  setBackgroundColor(UIColor::blackColor().get());
  m_container->setPagingEnabled(true);
  m_container->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  m_container->setBounces(false);
  for (const ZSmartPtr<UIView>& page : m_views) m_container->addSubview(page.get());
  addSubview(m_container.get());
  m_pager->setNumberOfPages(static_cast<int64_t>(m_views.size()));
  m_pager->setBackgroundColor(UIColor::create(0.2, 0.2, 0.2, 0.5).get());
  addSubview(m_pager.get());
}

int32_t CYImageControllerView::currentPage() const {
  if (m_pageWidth <= 0) return 0;
  const double half = std::trunc(m_pageWidth * 0.5);
  return static_cast<int32_t>((m_container->contentOffset().x + half) / m_pageWidth);
}

void CYImageControllerView::pageChanged(UIPageControl* control) {
  m_isPaging = true;
  m_container->setContentOffset({static_cast<double>(control->currentPage()) * m_pageWidth, 0}, true);
}

void CYImageControllerView::scrollViewDidScroll(UIScrollView*) {
  if (m_isPaging) return;
  const int32_t page = currentPage();
  if (page >= 0 && static_cast<size_t>(page) < m_container->subviews().size()) m_pager->setCurrentPage(page);
}

void CYImageControllerView::scrollViewDidEndScrollingAnimation(UIScrollView*) { m_isPaging = false; }

void CYImageControllerView::layoutSubviews() {
  const ZRect b = bounds();
  const double w = b.width;
  const double h = b.height;
  if (w == m_storedSize.width && h == m_storedSize.height) return;
  // The page on screen before the resize, read before any frame changes.
  int64_t page = m_idxAssigned ? currentPage() : m_idx;
  m_idxAssigned = true;
  if (page < 0 || static_cast<size_t>(page) >= m_views.size()) page = 0;
  m_container->setFrame({0, 0, w, h});
  int32_t x = 0;
  for (const ZSmartPtr<UIView>& view : m_views) {
    view->setFrame({static_cast<double>(x), 0, w, h});
    x = static_cast<int32_t>(x + w);
  }
  m_container->setContentSize({static_cast<double>(x), h});
  const ZSize dots = UIPageControl::sizeForNumberOfPages(static_cast<int64_t>(m_views.size()));
  m_pager->setFrame({w * 0.5 - (dots.width + kPagerExtraWidth) * 0.5, h - dots.height - kPagerBottomGap,
                     dots.width + kPagerExtraWidth, kPagerHeight});
  m_pageWidth = static_cast<int32_t>(w);
  m_container->setContentOffset({static_cast<double>(page) * m_pageWidth, 0}, false);
  m_storedSize = {w, h};
}
