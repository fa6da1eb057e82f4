#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/UIKit/UIActivityIndicatorView.h"
#include "platform/UIKit/UIPageControl.h"
#include "platform/UIKit/UIToolbar.h"
#include "platform/UIKit/UIViewRenderer.h"
#include "tests/uikit/RectCheck.h"

namespace {

class PageTarget final : public UIObject {
 public:
  static ZSmartPtr<PageTarget> create() { return ZSmartPtr<PageTarget>(new PageTarget()); }
  void changed(UIPageControl* control) { pages.push_back(control->currentPage()); }
  std::vector<int64_t> pages;
};

TEST(UIPageControl, ATapOnAHalfMovesOnePageThatWayAndTellsValueChanged) {
  const ZSmartPtr<UIPageControl> control = UIPageControl::create({0, 0, 100, 30});
  const ZSmartPtr<PageTarget> target = PageTarget::create();
  control->addTarget(target.get(), &PageTarget::changed, "changed:", kUIControlEventValueChanged);
  control->setNumberOfPages(3);
  auto tap = [&](double x) {
    ASSERT_TRUE(control->touchBegan({x, 15}));
    control->touchEnded({x, 15});
  };
  tap(80);
  tap(80);
  tap(80);
  tap(10);
  EXPECT_EQ(target->pages, (std::vector<int64_t>{1, 2, 1})) << "past the last page nothing changes, nothing is told";
  control->setCurrentPage(0);
  EXPECT_EQ(target->pages.size(), 3u) << "setting the page tells nothing";
  control->setCurrentPage(9);
  EXPECT_EQ(control->currentPage(), 2);
  control->setNumberOfPages(1);
  EXPECT_EQ(control->currentPage(), 0);
}

TEST(UIPageControl, ItsSizeFitsTheDotsAndTheCurrentOneIsLit) {
  EXPECT_EQ(UIPageControl::sizeForNumberOfPages(3).width, 3 * 16 - 9);
  EXPECT_EQ(UIPageControl::sizeForNumberOfPages(0).width, 0);
  EXPECT_EQ(UIPageControl::sizeForNumberOfPages(3).height, UIPageControl::kHeight);
  const ZSmartPtr<UIPageControl> control = UIPageControl::create({0, 0, 59, 26});
  control->setBackgroundColor(UIColor::blackColor().get());
  control->setNumberOfPages(3);
  control->setCurrentPage(1);
  EXPECT_TRUE(sameRect(control->dotRect(0), {10, 9.5, 7, 7}));
  const ZSmartPtr<UIImage> drawn = ui_renderer::render(control.get());
  const ZRect lit = control->dotRect(1);
  const ZRect dim = control->dotRect(0);
  EXPECT_EQ(drawn->pixelRGBA(static_cast<int64_t>(lit.x + 3), 13), 0xFFFFFFFFu);
  const uint32_t grey = drawn->pixelRGBA(static_cast<int64_t>(dim.x + 3), 13);
  EXPECT_GT(grey >> 24, 0u);
  EXPECT_LT(grey >> 24, 0xFFu);
}

TEST(UIActivityIndicatorView, ItShowsOnlyWhileAnimatingUnlessToldToStay) {
  const ZSmartPtr<UIActivityIndicatorView> spinner =
      UIActivityIndicatorView::create(UIActivityIndicatorViewStyle::kWhite);
  EXPECT_TRUE(sameRect(spinner->frame(), {0, 0, 20, 20}));
  EXPECT_TRUE(
      sameRect(UIActivityIndicatorView::create(UIActivityIndicatorViewStyle::kWhiteLarge)->frame(), {0, 0, 37, 37}));
  EXPECT_FALSE(spinner->isAnimating());
  EXPECT_TRUE(spinner->isHidden());
  spinner->startAnimating();
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_FALSE(spinner->isHidden());
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->isHidden());
  spinner->setHidesWhenStopped(false);
  EXPECT_FALSE(spinner->isHidden());

  spinner->setColor(UIColor::create(0, 0, 1, 1).get());
  spinner->startAnimating();
  const ZSmartPtr<UIImage> drawn = ui_renderer::render(spinner.get());
  // The first spoke, straight up from the centre, in the colour.
  const uint32_t spoke = drawn->pixelRGBA(10, 3);
  EXPECT_EQ(spoke >> 8, 0x0000FFu);
  EXPECT_GT(spoke & 0xFF, 0x80u);
}

TEST(UIToolbar, ItDrawsItsTintOpaqueOrTranslucent) {
  const ZSmartPtr<UIToolbar> bar = UIToolbar::create({0, 0, 320, 50});
  EXPECT_TRUE(bar->isTranslucent());
  EXPECT_EQ(bar->sizeThatFits({320, 0}).height, UIToolbar::kHeight);
  bar->setBarTintColor(UIColor::create(1, 0, 0, 1).get());
  bar->setTranslucent(false);
  EXPECT_EQ(ui_renderer::render(bar.get())->pixelRGBA(10, 25), 0xFF0000FFu);
  bar->setTranslucent(true);
  EXPECT_LT(ui_renderer::render(bar.get())->pixelRGBA(10, 25) & 0xFF, 0xFFu) << "the content shows through";
}

}  // namespace
