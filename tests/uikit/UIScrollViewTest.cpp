#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/UIKit/UIScrollView.h"
#include "tests/support/UIDriver.h"
#include "tests/uikit/RectCheck.h"

namespace {

// Every delegate call with the offset and dragging flag it saw.
class ScrollJournal final : public UIObject, public MUIScrollViewDelegate {
 public:
  static ZSmartPtr<ScrollJournal> create() { return ZSmartPtr<ScrollJournal>(new ScrollJournal()); }
  void scrollViewDidScroll(UIScrollView* view) override {
    ++scrolls;
    if (view->isDragging()) ++draggingScrolls;
    lastOffset = view->contentOffset();
  }
  void scrollViewDidEndDragging(UIScrollView*, bool decelerate) override {
    calls.push_back(decelerate ? "endDragging decelerate" : "endDragging");
  }
  void scrollViewDidEndScrollingAnimation(UIScrollView* view) override {
    calls.push_back("endAnimation at " + std::to_string(static_cast<int>(view->contentOffset().x)) + "," +
                    std::to_string(static_cast<int>(view->contentOffset().y)));
  }

  int scrolls = 0;
  int draggingScrolls = 0;
  ZPoint lastOffset;
  std::vector<std::string> calls;
};

class UIScrollViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_view = UIScrollView::create({0, 0, 100, 200});
    m_view->setContentSize({100, 1000});
    m_view->setDelegate(m_journal.get());
    m_driver.window()->addSubview(m_view.get());
  }
  void TearDown() override { m_view->removeFromSuperview(); }

  UIDriver m_driver;
  ZSmartPtr<UIScrollView> m_view;
  const ZSmartPtr<ScrollJournal> m_journal = ScrollJournal::create();
};

TEST_F(UIScrollViewTest, TheOffsetIsTheBoundsOriginAndAMoveAsksForLayout) {
  m_view->layoutIfNeeded();
  m_view->setContentOffset({0, 30});
  EXPECT_TRUE(sameRect(m_view->bounds(), {0, 30, 100, 200}));
  EXPECT_TRUE(sameRect(m_view->frame(), {0, 0, 100, 200}));
  EXPECT_TRUE(m_view->needsLayout());
  EXPECT_EQ(m_journal->scrolls, 1);
  m_view->setContentOffset({0, 30});
  EXPECT_EQ(m_journal->scrolls, 1) << "no move, no did-scroll";
}

TEST_F(UIScrollViewTest, ADragFollowsTheFingerAndBeyondTheTopOnlyWhenItBounces) {
  ASSERT_TRUE(m_driver.drag(m_view.get(), {0, -150}, false));
  EXPECT_TRUE(m_view->isDragging());
  EXPECT_EQ(m_view->contentOffset().y, 150);
  EXPECT_EQ(m_journal->draggingScrolls, 10);
  m_view->panEnded();
  EXPECT_FALSE(m_view->isDragging());
  EXPECT_EQ(m_journal->calls, std::vector<std::string>{"endDragging"}) << "inside the content it rests where let go";

  m_view->setContentOffset({0, 0});
  m_view->setBounces(false);
  ASSERT_TRUE(m_driver.drag(m_view.get(), {0, 80}, false));
  EXPECT_EQ(m_view->contentOffset().y, 0) << "no bounce: held at the top";
  m_view->panEnded();
}

TEST_F(UIScrollViewTest, LettingGoBeyondTheTopSpringsBackWithoutDragging) {
  m_view->setContentInset({64, 0, 0, 0});
  m_view->setContentOffset({0, -64});
  ASSERT_TRUE(m_driver.drag(m_view.get(), {0, 100}));
  EXPECT_EQ(m_journal->calls, std::vector<std::string>{"endDragging decelerate"});
  const int draggingScrolls = m_journal->draggingScrolls;
  m_driver.advance(kUIScrollAnimationDuration + 0.05);
  EXPECT_EQ(m_view->contentOffset().y, -64) << "back to the top of the inset";
  EXPECT_EQ(m_journal->draggingScrolls, draggingScrolls) << "the spring-back is no drag";
  EXPECT_GT(m_journal->scrolls, draggingScrolls + 2) << "it moves in steps";
  EXPECT_EQ(m_journal->calls.size(), 1u) << "a spring-back is no scrolling animation";
}

TEST_F(UIScrollViewTest, ContentThatFitsBouncesOnlyWithAlwaysBounce) {
  m_view->setContentSize({100, 50});
  ASSERT_TRUE(m_driver.drag(m_view.get(), {0, 40}, false));
  EXPECT_EQ(m_view->contentOffset().y, 0);
  m_view->panEnded();
  m_view->setAlwaysBounceVertical(true);
  ASSERT_TRUE(m_driver.drag(m_view.get(), {0, 40}, false));
  EXPECT_EQ(m_view->contentOffset().y, -40);
  m_view->panEnded();
}

TEST_F(UIScrollViewTest, PagingSettlesOnTheNearestPage) {
  m_view->setContentSize({500, 200});
  m_view->setPagingEnabled(true);
  ASSERT_TRUE(m_driver.drag(m_view.get(), {-160, 0}));
  m_driver.advance(kUIScrollAnimationDuration + 0.05);
  EXPECT_EQ(m_view->contentOffset().x, 200);
  ASSERT_TRUE(m_driver.drag(m_view.get(), {-40, 0}));
  m_driver.advance(kUIScrollAnimationDuration + 0.05);
  EXPECT_EQ(m_view->contentOffset().x, 200) << "less than half a page goes back";
}

TEST_F(UIScrollViewTest, AnAnimatedOffsetStepsOnTheClockAndTellsItsEnd) {
  m_view->setContentOffset({0, 300}, true);
  EXPECT_EQ(m_view->contentOffset().y, 0) << "nothing moves before the clock does";
  m_driver.advance(kUIScrollAnimationDuration / 2);
  const double halfway = m_view->contentOffset().y;
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 300);
  EXPECT_TRUE(m_journal->calls.empty());
  m_driver.advance(kUIScrollAnimationDuration);
  EXPECT_EQ(m_view->contentOffset().y, 300);
  EXPECT_EQ(m_journal->calls, std::vector<std::string>{"endAnimation at 0,300"});
  EXPECT_GT(m_journal->scrolls, 3);
}

TEST_F(UIScrollViewTest, ANewOffsetEndsTheAnimationUnderWay) {
  m_view->setContentOffset({0, 300}, true);
  m_driver.advance(0.05);
  m_view->setContentOffset({0, 10});
  m_driver.advance(1);
  EXPECT_EQ(m_view->contentOffset().y, 10);
  EXPECT_TRUE(m_journal->calls.empty());
  EXPECT_FALSE(m_view->isScrollingByItself());
}

TEST_F(UIScrollViewTest, AHiddenOrNonInteractiveViewTakesNoDrag) {
  m_view->setUserInteractionEnabled(false);
  EXPECT_FALSE(m_view->panBegan());
  m_view->setUserInteractionEnabled(true);
  m_view->setHidden(true);
  EXPECT_FALSE(m_view->panBegan());
  m_view->panMoved({0, 50});
  EXPECT_EQ(m_view->contentOffset().y, 0);
}

}  // namespace
