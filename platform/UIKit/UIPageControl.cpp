#include "platform/UIKit/UIPageControl.h"

#include <algorithm>

#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDrawContext.h"

ZSmartPtr<UIPageControl> UIPageControl::create(const ZRect& frame) {
  return ZSmartPtr<UIPageControl>(new UIPageControl(frame));
}

void UIPageControl::setNumberOfPages(int64_t pages) {
  m_numberOfPages = std::max<int64_t>(0, pages);
  setCurrentPage(m_currentPage);
}

void UIPageControl::setCurrentPage(int64_t page) {
  m_currentPage = std::clamp<int64_t>(page, 0, std::max<int64_t>(0, m_numberOfPages - 1));
}

ZSize UIPageControl::sizeForNumberOfPages(int64_t pages) {
  if (pages <= 0) return {0, kHeight};
  return {static_cast<double>(pages) * (kDotSize + kDotSpacing) - kDotSpacing, kHeight};
}

ZRect UIPageControl::dotRect(int64_t page) const {
  const ZRect b = bounds();
  const double width = sizeForNumberOfPages(m_numberOfPages).width;
  const double left = b.x + (b.width - width) / 2;
  return {left + static_cast<double>(page) * (kDotSize + kDotSpacing), b.y + (b.height - kDotSize) / 2, kDotSize,
          kDotSize};
}

void UIPageControl::drawContent(UIDrawContext& context) const {
  const ZSmartPtr<UIColor> lit = UIColor::whiteColor();
  const ZSmartPtr<UIColor> dim = UIColor::colorWithWhite(1, 0.3);
  for (int64_t page = 0; page < m_numberOfPages; ++page)
    context.fillEllipse(dotRect(page), page == m_currentPage ? lit.get() : dim.get());
}

void UIPageControl::endTracking(ZPoint point) {
  if (!isTouchInside() || m_numberOfPages == 0) return;
  const ZRect b = bounds();
  const int64_t before = m_currentPage;
  setCurrentPage(point.x >= b.x + b.width / 2 ? m_currentPage + 1 : m_currentPage - 1);
  if (m_currentPage != before) sendActionsForControlEvents(kUIControlEventValueChanged);
}
