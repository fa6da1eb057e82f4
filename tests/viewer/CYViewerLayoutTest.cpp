// The viewer's sizes and layout: the integer fit, the panel heights, the
// area the keyboard and full screen leave, rotation, and the container.

#include "platform/UIKit/UIKeyboard.h"
#include "platform/UIKit/UITransitionCoordinator.h"
#include "tests/viewer/ViewerTestSupport.h"

namespace viewer_test {
namespace {

TEST(ViewerSizes, TheFrameBufferFitsTheBoxInIntegers) {
  struct Case {
    ZIntSize size, box, fitted;
  };
  const Case cases[] = {
      {{1920, 1080}, {1024, 708}, {1024, 576}}, {{800, 1200}, {1024, 708}, {472, 708}},
      {{1024, 708}, {1024, 708}, {1024, 708}},  {{0, 0}, {1024, 708}, {0, 708}},
      {{640, 0}, {1024, 708}, {1024, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CYViewer::fitInto(c.size, c.box), c.fitted) << c.size.width << "x" << c.size.height;
  }
}

class SizesTest : public ViewerTest {};

TEST_F(SizesTest, TheInitialSizeIsTheFrameBufferFittedAboveThePanel) {
  // A tablet 1024 x 748 points, so 1024 x 708 above the 40-point panel.
  UIHostSettings host = UIHostSettings::pad();
  host.screenBounds = {0, 0, 1024, 748};
  UIHostSettings::setCurrent(host);
  EXPECT_EQ(CYViewer::initialSizeForFramebufferSize({1920, 1080}, nullptr), (ZIntSize{1024, 576}));
  EXPECT_EQ(CYViewer::initialSizeForFramebufferSize({800, 1200}, nullptr), (ZIntSize{472, 708}));
  // On a retina screen the box is in pixels.
  host.screenScale = 2;
  UIHostSettings::setCurrent(host);
  EXPECT_EQ(CYViewer::initialSizeForFramebufferSize({1920, 1080}, nullptr), (ZIntSize{2048, 1152}));
}

TEST_F(SizesTest, ThePanelIs60WithAHomeIndicatorAndTheKeyboardPanelAlways40) {
  EXPECT_EQ(CYViewer::viewerPanelHeight(), 40);
  uisafearea::setInsets({47, 0, 34, 0});
  EXPECT_EQ(CYViewer::viewerPanelHeight(), 60);
  EXPECT_EQ(CYViewer::viewerPanelHeightNoIphoneX(), 40);
}

TEST_F(SizesTest, TheFullScreenSizesOfAPhoneAreInPixelsLessTheInsetsAndThePanel) {
  UIHostSettings::setCurrent(UIHostSettings::phone());
  const ZRect bounds = UIHostSettings::current().screenBounds;
  const double scale = UIHostSettings::current().screenScale;
  const auto shortSide = static_cast<int64_t>(std::min(bounds.width, bounds.height) * scale);
  const auto longSide = static_cast<int64_t>(std::max(bounds.width, bounds.height) * scale);
  const auto panel = static_cast<int64_t>(40 * scale);
  EXPECT_EQ(CYViewer::fullscreenSizeForOrientation(1, nullptr), (ZIntSize{shortSide, longSide - panel}));
  EXPECT_EQ(CYViewer::fullscreenSizeForOrientation(4, nullptr), (ZIntSize{longSide, shortSide - panel}));
  uisafearea::setInsets({47, 0, 34, 0});
  const auto notch = static_cast<int64_t>(44 * scale);
  const auto tallPanel = static_cast<int64_t>(60 * scale);
  EXPECT_EQ(CYViewer::fullscreenSizeForOrientation(1, nullptr), (ZIntSize{shortSide, longSide - notch - tallPanel}));
  EXPECT_EQ(CYViewer::fullscreenSizeForOrientation(3, nullptr),
            (ZIntSize{longSide - 2 * notch, shortSide - tallPanel}));
}

TEST_F(SizesTest, TheViewerSizeLeavesTheSideInsetsAndOnAPhoneTheTopOne) {
  EXPECT_EQ(CYViewer::viewerSizeWithSettings(nullptr, nullptr), (ZIntSize{1024, 768 - 40}));
  uisafearea::setInsets({24, 10, 20, 10});
  EXPECT_EQ(CYViewer::viewerSizeWithSettings(nullptr, nullptr), (ZIntSize{1004, 768 - 60})) << "a tablet keeps the top";
  // Another device comes with its own insets.
  UIHostSettings::setCurrent(UIHostSettings::phone());
  uisafearea::setInsets({24, 10, 20, 10});
  const ZRect bounds = UIHostSettings::current().screenBounds;
  EXPECT_EQ(CYViewer::viewerSizeWithSettings(nullptr, nullptr),
            (ZIntSize{static_cast<int64_t>(bounds.width) - 20, static_cast<int64_t>(bounds.height) - 24 - 60}));
}

class LayoutTest : public ViewerTest {
 protected:
  // A phone-sized screen held in portrait, with a home indicator.
  static UIHostSettings portraitPhone() {
    UIHostSettings host = UIHostSettings::phone();
    host.screenBounds = {0, 0, 390, 844};
    host.screenScale = 1;
    return host;
  }
  LayoutTest() : ViewerTest(portraitPhone()) {}

  void SetUp() override {
    ViewerTest::SetUp();
    uisafearea::setInsets({47, 0, 34, 0});
    show();
  }
};

TEST_F(LayoutTest, TheAreaLeavesTheInsetsAndThePanel) {
  const UIView* panel = m_viewer->bottomPanel();
  EXPECT_FALSE(panel->isHidden());
  EXPECT_TRUE(ZRect::isEqual(panel->frame(), {0, 844 - 60, 390, 60}));
  EXPECT_TRUE(ZRect::isEqual(m_viewer->activeArea(), {0, 47, 390, 844 - 47 - 60}));
  // The container lays the Metal view over its whole bounds.
  EXPECT_TRUE(ZRect::isEqual(m_viewer->rendererView()->frame(), {0, 0, 390, 844}));
}

TEST_F(LayoutTest, AShownKeyboardHidesThePanelAndTheAreaEndsAtItsTop) {
  uikeyboard::show({0, 500, 390, 344});
  EXPECT_TRUE(m_viewer->isKeyboardFrameActive());
  EXPECT_TRUE(m_viewer->bottomPanel()->isHidden());
  EXPECT_TRUE(ZRect::isEqual(m_viewer->activeArea(), {0, 47, 390, 500 - 47}));
  uikeyboard::hide({0, 844, 390, 344});
  m_driver.pump();
  EXPECT_FALSE(m_viewer->bottomPanel()->isHidden());
  EXPECT_TRUE(ZRect::isEqual(m_viewer->activeArea(), {0, 47, 390, 844 - 47 - 60}));
}

TEST_F(LayoutTest, AHardwareKeyboardBelowTheScreenDoesNotShrinkTheArea) {
  const ZRect before = m_viewer->activeArea();
  uikeyboard::show({0, 844, 390, 55});
  EXPECT_FALSE(m_viewer->isKeyboardFrameActive());
  EXPECT_FALSE(m_viewer->bottomPanel()->isHidden());
  EXPECT_TRUE(ZRect::isEqual(m_viewer->activeArea(), before));
}

TEST_F(LayoutTest, FullScreenWithTheKeyboardUpHidesBothAtOnceAndLeavingFadesThePanelIn) {
  ASSERT_TRUE(m_viewer->textField()->becomeFirstResponder());
  uikeyboard::show({0, 500, 390, 344});
  m_viewer->enterFullscreen();
  EXPECT_TRUE(m_viewer->isToolbarHidden());
  EXPECT_FALSE(m_viewer->textField()->isFirstResponder()) << "the keyboard goes";
  EXPECT_TRUE(m_viewer->bottomPanel()->isHidden()) << "without an animation";
  uikeyboard::hide({0, 844, 390, 344});
  m_driver.pump();
  EXPECT_TRUE(ZRect::isEqual(m_viewer->activeArea(), {0, 47, 390, 844 - 47 - 34})) << "down to the inset";

  m_viewer->exitFullScreen();
  EXPECT_FALSE(m_viewer->isToolbarHidden());
  EXPECT_FALSE(m_viewer->bottomPanel()->isHidden());
  EXPECT_DOUBLE_EQ(m_viewer->bottomPanel()->alpha(), 1.0);
  EXPECT_TRUE(ZRect::isEqual(m_viewer->activeArea(), {0, 47, 390, 844 - 47 - 60}));
  EXPECT_TRUE(m_connection->resizes.empty()) << "the size is told once the fade is over";
  m_driver.advance(0.3);
  EXPECT_EQ(m_connection->resizes, (std::vector<std::pair<int64_t, int64_t>>{{390, 844 - 47 - 60}}));
}

TEST_F(LayoutTest, FullScreenWithoutTheKeyboardFadesThePanelOutThenTellsTheSize) {
  m_viewer->enterFullscreen();
  EXPECT_DOUBLE_EQ(m_viewer->bottomPanel()->alpha(), 0.0);
  EXPECT_TRUE(m_connection->resizes.empty());
  m_driver.advance(0.3);
  EXPECT_TRUE(m_viewer->bottomPanel()->isHidden());
  EXPECT_TRUE(ZRect::isEqual(m_viewer->activeArea(), {0, 47, 390, 844 - 47 - 34}));
  EXPECT_EQ(m_connection->resizes, (std::vector<std::pair<int64_t, int64_t>>{{390, 844 - 47 - 34}}));
}

TEST_F(LayoutTest, ARotationPausesDrawingAndTellsTheNewSizeOnceAtTheEnd) {
  UIHostSettings host = UIHostSettings::current();
  host.screenBounds = {0, 0, 844, 390};
  UIHostSettings::setCurrent(host);
  uisafearea::setInsets({0, 47, 21, 47});
  const ZSmartPtr<UIViewControllerTransitionCoordinator> coordinator =
      uitransition::transitionToSize(m_viewer.get(), {844, 390});
  ASSERT_TRUE(coordinator);
  EXPECT_TRUE(m_viewer->isRotating());
  EXPECT_TRUE(m_viewer->isRenderPaused());
  EXPECT_TRUE(ZRect::isEqual(m_viewer->bottomPanel()->frame(), {0, 390 - 60, 844, 60})) << "the panel moves at once";
  EXPECT_TRUE(m_connection->resizes.empty());
  m_driver.advance(0.4);
  EXPECT_TRUE(coordinator->isComplete());
  EXPECT_FALSE(m_viewer->isRotating());
  EXPECT_FALSE(m_viewer->isRenderPaused());
  EXPECT_EQ(m_connection->resizes, (std::vector<std::pair<int64_t, int64_t>>{{844 - 94, 390 - 60}}));
  EXPECT_TRUE(ZRect::isEqual(m_viewer->activeArea(), {47, 0, 844 - 94, 390 - 60}));
}

TEST_F(LayoutTest, TheContainerPutsThePanelsAtTheirHeights) {
  const ZSmartPtr<UIView> view = UIView::create({0, 0, 10, 10});
  const ZSmartPtr<UIView> field = UIView::create();
  const ZSmartPtr<UIView> bottom = UIView::create({0, 0, 320, 44});
  const ZSmartPtr<UIView> top = UIView::create({0, 0, 320, 30});
  const ZSmartPtr<CYViewerContainerView> container =
      CYViewerContainerView::create({0, 0, 600, 400}, view.get(), field.get(), bottom.get(), top.get());
  container->setNeedsLayout();
  container->layoutIfNeeded();
  EXPECT_TRUE(ZRect::isEqual(top->frame(), {0, 0, 600, 30}));
  EXPECT_TRUE(ZRect::isEqual(bottom->frame(), {0, 356, 600, 44}));
  EXPECT_TRUE(ZRect::isEqual(view->frame(), {0, 0, 600, 400}));
  EXPECT_EQ(container->subviews().back().get(), field.get()) << "the typing field in front";
}

}  // namespace
}  // namespace viewer_test
