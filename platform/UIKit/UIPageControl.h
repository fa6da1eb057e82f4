#pragma once
// A row of dots, one a page, the current one lit. A tap on the right half of
// the control moves to the next page and one on the left half to the
// previous one, then tells value-changed; setting the page tells nothing.

#include "platform/UIKit/UIControl.h"

class UIPageControl final : public UIControl, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "UIPageControl";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIPageControl, UIControl>(this, name); }

  // Each dot is this wide, and this far from the next.
  static constexpr double kDotSize = 7;
  static constexpr double kDotSpacing = 9;
  static constexpr double kHeight = 26;

  static ZSmartPtr<UIPageControl> create(const ZRect& frame = {});

  int64_t numberOfPages() const { return m_numberOfPages; }
  // Keeps the current page within the pages.
  void setNumberOfPages(int64_t pages);
  int64_t currentPage() const { return m_currentPage; }
  // Clamped to the pages.
  void setCurrentPage(int64_t page);
  // The size that shows that many dots.
  static ZSize sizeForNumberOfPages(int64_t pages);

  // Where the dot of the page is drawn.
  ZRect dotRect(int64_t page) const;
  void drawContent(UIDrawContext& context) const override;

 protected:
  void endTracking(ZPoint point) override;

 private:
  explicit UIPageControl(const ZRect& frame) : UIControl(frame) {}

  int64_t m_numberOfPages = 0;
  int64_t m_currentPage = 0;
};
