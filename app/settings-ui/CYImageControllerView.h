#pragma once
// The picture chooser's pager: one page a preview, side by side in a paging
// scroll view, with a page indicator over their foot. The page shown
// survives a change of size (a rotation): the layout keeps the page that was
// on screen before it. A tap on the indicator scrolls to its page, animated,
// and the indicator does not follow the scroll until that scroll has ended.
// Main thread only.

#include <cstdint>
#include <vector>

#include "platform/UIKit/UIPageControl.h"
#include "platform/UIKit/UIScrollView.h"

class CYImageControllerView final : public UIView, public MUIScrollViewDelegate {
 public:
  static constexpr char kClassName[] = "CYImageControllerView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYImageControllerView, UIView, MUIScrollViewDelegate>(this, name);
  }

  // The page control's width beyond its dots, its height and its gap above
  // the foot.
  static constexpr double kPagerExtraWidth = 20;
  static constexpr double kPagerHeight = 30;
  static constexpr double kPagerBottomGap = 30;

  // The pages in order; idx is the page the first layout shows (page 0
  // when it is no page).
  static ZSmartPtr<CYImageControllerView> create(const ZRect& frame, std::vector<ZSmartPtr<UIView>> views, int64_t idx);

  // The page under the middle of the view.
  int32_t currentPage() const;
  UIScrollView* container() const { return m_container.get(); }
  UIPageControl* pager() const { return m_pager.get(); }
  const std::vector<ZSmartPtr<UIView>>& pages() const { return m_views; }

  void pageChanged(UIPageControl* control);
  void scrollViewDidScroll(UIScrollView* scrollView) override;
  void scrollViewDidEndScrollingAnimation(UIScrollView* scrollView) override;
  void layoutSubviews() override;

 private:
  CYImageControllerView(const ZRect& frame, std::vector<ZSmartPtr<UIView>> views, int64_t idx);

  const ZSmartPtr<UIScrollView> m_container;
  const ZSmartPtr<UIPageControl> m_pager;
  const std::vector<ZSmartPtr<UIView>> m_views;
  int32_t m_pageWidth = 0;
  int64_t m_idx;
  bool m_idxAssigned = false;
  bool m_isPaging = false;
  ZSize m_storedSize;
};
