#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/settings-ui/CYAppearance.h"
#include "app/settings-ui/CYRefreshView.h"
#include "tests/settings-ui/EditorDriving.h"
#include "tests/settings-ui/FolderResources.h"
#include "tests/uikit/RectCheck.h"

namespace {

using settings_ui_test::ArtworkScope;

// A list screen as the computer lists use the strip: it forwards its scroll
// view's events and records what the strip asks.
class ListOwner final : public UIObject, public MUIScrollViewDelegate, public MCYRefreshViewDelegate {
 public:
  static ZSmartPtr<ListOwner> create() { return ZSmartPtr<ListOwner>(new ListOwner()); }
  void scrollViewDidScroll(UIScrollView*) override {
    if (refresh) refresh->scrollViewDidScroll();
  }
  void scrollViewDidEndDragging(UIScrollView*, bool) override {
    if (refresh) refresh->scrollViewDidEndDraging();
  }
  void refreshViewDidRequestUpdate(CYRefreshView*) override { calls.emplace_back("request"); }
  void refreshViewDidCancelUpdate(CYRefreshView*) override { calls.emplace_back("cancel"); }

  CYRefreshView* refresh = nullptr;
  std::vector<std::string> calls;
};

class RefreshViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_list = UIScrollView::create({0, 0, 320, 480});
    m_list->setContentSize({320, 1000});
    m_list->setContentInset({64, 0, 0, 0});
    m_list->setContentOffset({0, -64});
    m_list->setDelegate(m_owner.get());
    m_driver.window()->addSubview(m_list.get());
    m_refresh = CYRefreshView::create({0, -300, 320, 300});
    m_refresh->setDelegate(m_owner.get());
    m_owner->refresh = m_refresh.get();
    m_list->addSubview(m_refresh.get());
  }
  void TearDown() override {
    m_owner->refresh = nullptr;
    m_list->removeFromSuperview();
  }

  std::string hint() const { return UIDriver::text(m_refresh->label()->text().get()); }
  // Drags the content from where it rests so its offset becomes y.
  void pullTo(double y, bool release = true) {
    ASSERT_TRUE(m_driver.drag(m_list.get(), {0, m_list->contentOffset().y - y}, release));
  }
  // Lets a spring-back and the arrow's turn finish.
  void settle() { m_driver.advance(1); }

  ArtworkScope m_artwork;
  UIDriver m_driver{UIHostSettings::phone()};
  ZSmartPtr<UIScrollView> m_list;
  ZSmartPtr<CYRefreshView> m_refresh;
  const ZSmartPtr<ListOwner> m_owner = ListOwner::create();
};

TEST_F(RefreshViewTest, ItIsBuiltAsTheStripAboveTheContent) {
  EXPECT_EQ(m_refresh->state(), CYRefreshView::kPulledWhileIdle) << "it starts in state 0";
  EXPECT_EQ(hint(), "Release to refresh...");
  EXPECT_EQ(m_refresh->dragMargin(), 100);
  EXPECT_EQ(m_refresh->autoresizingMask(), kUIViewAutoresizingFlexibleWidth);
  EXPECT_TRUE(sameRect(m_refresh->arrow()->frame(), {25, 235, 30, 55}));
  EXPECT_EQ(m_refresh->arrow()->contentsGravity(), CALayerContentsGravity::kResizeAspect);
  ASSERT_TRUE(m_refresh->arrow()->contents()) << "refreshBlueArrow.png";
  EXPECT_EQ(m_refresh->backgroundColor()->components(), (UIColorComponents{231.0 / 255, 239.0 / 255, 243.0 / 255, 1}));
  m_refresh->layoutIfNeeded();
  EXPECT_TRUE(sameRect(m_refresh->spinner()->frame(), {20, 265, 20, 20}));
  EXPECT_TRUE(sameRect(m_refresh->label()->frame(), {0, 265, 320, 20}));
  EXPECT_EQ(m_refresh->spinner()->color()->components(), (UIColorComponents{0, 122.0 / 255, 1, 1}));
}

TEST_F(RefreshViewTest, DarkModeOnSystem13GivesABlackStrip) {
  CYAppearance::setDarkModeQuery([] { return true; });
  const ZSmartPtr<CYRefreshView> dark = CYRefreshView::create({0, -300, 320, 300});
  EXPECT_EQ(dark->backgroundColor()->components(), (UIColorComponents{0, 0, 0, 1}));
  EXPECT_EQ(dark->label()->textColor()->components(), (UIColorComponents{91.0 / 255, 98.0 / 255, 105.0 / 255, 1}));
  UIHostSettings old = UIHostSettings::current();
  UIHostSettings twelve = old;
  twelve.systemVersion = "12.4";
  UIHostSettings::setCurrent(twelve);
  const ZSmartPtr<CYRefreshView> older = CYRefreshView::create({0, -300, 320, 300});
  EXPECT_EQ(older->backgroundColor()->components(), (UIColorComponents{231.0 / 255, 239.0 / 255, 243.0 / 255, 1}));
  UIHostSettings::setCurrent(old);
  CYAppearance::setDarkModeQuery(nullptr);
}

// Margin 100 below an inset of 64: beyond means an offset under -164.
TEST_F(RefreshViewTest, LettingGoAtExactlyTheThresholdRequestsNothing) {
  pullTo(-120, false);
  EXPECT_EQ(m_refresh->state(), CYRefreshView::kIdle);
  EXPECT_EQ(hint(), "Pull down to refresh...");
  m_list->panMoved({0, 100});
  EXPECT_EQ(m_list->contentOffset().y, -164);
  m_list->panEnded();
  EXPECT_EQ(m_refresh->state(), CYRefreshView::kIdle) << "exactly -164 is not beyond";
  settle();
  EXPECT_TRUE(m_owner->calls.empty());
}

TEST_F(RefreshViewTest, LettingGoBeyondWhileIdleRequestsOnceAndShowsTheSpinner) {
  pullTo(-164.5, false);
  EXPECT_EQ(m_refresh->state(), CYRefreshView::kPulledWhileIdle);
  EXPECT_EQ(hint(), "Release to refresh...");
  m_driver.advance(CYRefreshView::kArrowTurnDuration / 2);
  EXPECT_NEAR(
      std::atan2(m_refresh->arrow()->presentationTransform().m12, m_refresh->arrow()->presentationTransform().m11),
      std::numbers::pi / 2, 0.2)
      << "the arrow turns over 0.18 s";
  m_list->panEnded();
  EXPECT_EQ(m_owner->calls, std::vector<std::string>{"request"});
  EXPECT_EQ(hint(), "Pull down to stop...");
  EXPECT_TRUE(m_refresh->spinner()->isAnimating());
  EXPECT_TRUE(m_refresh->arrow()->isHidden());
  EXPECT_TRUE(m_refresh->refreshing());
  settle();
  EXPECT_EQ(m_owner->calls.size(), 1u) << "the spring-back requests nothing more";
  EXPECT_EQ(m_refresh->state(), CYRefreshView::kRefreshing);
}

TEST_F(RefreshViewTest, PullingBeyondAndBackBeforeLettingGoRequestsNothing) {
  pullTo(-200, false);
  EXPECT_EQ(hint(), "Release to refresh...");
  m_list->panMoved({0, 60});
  EXPECT_EQ(m_list->contentOffset().y, -124);
  EXPECT_EQ(hint(), "Pull down to refresh...");
  m_list->panEnded();
  settle();
  EXPECT_TRUE(m_owner->calls.empty());
  EXPECT_FALSE(m_refresh->arrow()->isAnimating());
  EXPECT_TRUE(m_refresh->arrow()->transform() == kCATransform3DIdentity);
}

TEST_F(RefreshViewTest, PullingAgainWhileRefreshingCancelsOrKeepsTheRefresh) {
  m_refresh->beginRefreshing();
  pullTo(-250, false);
  EXPECT_EQ(m_refresh->state(), CYRefreshView::kPulledWhileRefreshing);
  EXPECT_EQ(hint(), "Release to stop...");
  m_list->panMoved({0, 100});
  EXPECT_EQ(m_refresh->state(), CYRefreshView::kRefreshing) << "pulled back: still refreshing";
  m_list->panMoved({0, 200});
  m_list->panEnded();
  EXPECT_EQ(m_owner->calls, std::vector<std::string>{"cancel"});
  EXPECT_EQ(m_refresh->state(), CYRefreshView::kIdle);
  EXPECT_EQ(hint(), "Pull down to refresh...");
  EXPECT_FALSE(m_refresh->spinner()->isAnimating());
  EXPECT_FALSE(m_refresh->arrow()->isHidden());
}

TEST_F(RefreshViewTest, BeginWhileRefreshingChangesNothingAndEndStopsTheSpinner) {
  m_refresh->beginRefreshing();
  EXPECT_TRUE(m_refresh->isUpdating());
  m_refresh->setState(CYRefreshView::kPulledWhileRefreshing);
  m_refresh->beginRefreshing();
  EXPECT_EQ(m_refresh->state(), CYRefreshView::kRefreshing) << "only state 3 is left alone";
  m_refresh->startUpdating(true);
  EXPECT_EQ(m_refresh->state(), CYRefreshView::kRefreshing);
  m_refresh->endRefreshing();
  EXPECT_EQ(hint(), "Pull down to refresh...");
  EXPECT_FALSE(m_refresh->spinner()->isAnimating());
  EXPECT_TRUE(m_owner->calls.empty()) << "the owner's own start and stop tell it nothing";
}

TEST_F(RefreshViewTest, CancelWhileIdleStillTellsTheDelegateAndRequestAsks) {
  m_refresh->endRefreshing();
  m_refresh->cancelClicked(nullptr);
  m_refresh->didReqUpdate();
  EXPECT_EQ(m_owner->calls, (std::vector<std::string>{"cancel", "request"}));
  EXPECT_EQ(m_refresh->state(), CYRefreshView::kIdle);
}

TEST_F(RefreshViewTest, ScrollsTheUserIsNotDraggingNeverChangeTheState) {
  m_refresh->endRefreshing();
  m_list->setContentOffset({0, -300});
  m_list->setContentOffset({0, -300 + 1}, true);
  settle();
  EXPECT_EQ(m_refresh->state(), CYRefreshView::kIdle);
  m_refresh->scrollViewDidEndDraging();
  EXPECT_TRUE(m_owner->calls.empty()) << "at rest above the threshold nothing is asked";
  m_refresh->beginRefreshing();
  m_list->setContentOffset({0, -400});
  EXPECT_EQ(m_refresh->state(), CYRefreshView::kRefreshing);
}

TEST_F(RefreshViewTest, AnotherStateIsKeptWithoutChangingTheDisplay) {
  m_refresh->endRefreshing();
  m_refresh->setState(7);
  EXPECT_EQ(m_refresh->state(), 7);
  EXPECT_EQ(hint(), "Pull down to refresh...");
  pullTo(-300);
  EXPECT_EQ(m_refresh->state(), 7);
  EXPECT_TRUE(m_owner->calls.empty());
}

TEST_F(RefreshViewTest, WithoutAScrollViewTheThresholdUsesNoInset) {
  m_refresh->removeFromSuperview();
  m_refresh->endRefreshing();
  m_refresh->scrollViewDidScroll();
  m_refresh->scrollViewDidEndDraging();
  EXPECT_TRUE(m_owner->calls.empty()) << "offset 0 is not beyond -100";
  m_refresh->setState(CYRefreshView::kPulledWhileIdle);
  m_refresh->scrollViewDidEndDraging();
  EXPECT_TRUE(m_owner->calls.empty());
}

TEST_F(RefreshViewTest, ThePulledStripLooksAsGolden) {
  m_refresh->endRefreshing();
  pullTo(-200, false);
  m_driver.advance(1);
  m_driver.window()->layoutIfNeeded();
  settings_ui_test::expectLooksAsGolden(m_list.get(), "settings-ui/refresh_pulled");
  m_list->panEnded();
}

}  // namespace
