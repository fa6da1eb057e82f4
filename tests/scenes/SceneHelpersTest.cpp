// The operating-system version helpers and the lock view.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "app/launch/CYLockScreenView.h"
#include "app/launch/ZeOSVersion.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIViewRenderer.h"
#include "tests/settings-ui/FolderResources.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/UIDriver.h"

namespace scenes_test {
namespace {

struct VersionCase {
  const char* systemVersion;
  int32_t major;
};

class MajorVersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(MajorVersionTest, IsTheNumberBeforeTheFirstPointOrElevenWithoutOne) {
  EXPECT_EQ(ZeOSVersion::majorVersionOf(GetParam().systemVersion), GetParam().major);
}

INSTANTIATE_TEST_SUITE_P(Versions, MajorVersionTest,
                         testing::Values(VersionCase{"14.2.1", 14}, VersionCase{"9", 11}, VersionCase{"17.0", 17},
                                         VersionCase{"8.", 8}, VersionCase{"", 11}, VersionCase{"x.1", 0},
                                         VersionCase{"99999999999.1", 0}));

TEST(OSVersion, TheDevicesVersionIsReadOnceAndAnswersEveryTest) {
  // The host's default system, 17.0, read on first use and kept.
  EXPECT_EQ(ZeOSVersion::majorVersion(), 17);
  EXPECT_TRUE(ZeOSVersion::isIOS7() && ZeOSVersion::isIOS8() && ZeOSVersion::isIOS9() && ZeOSVersion::isIOS11());
  UIHostSettings older = UIHostSettings::pad();
  older.systemVersion = "9";
  UIHostSettings::setCurrent(older);
  EXPECT_EQ(ZeOSVersion::majorVersion(), 17) << "cached for the process";
  UIHostSettings::setCurrent(UIHostSettings::pad());
}

TEST(OSVersion, TheBundleVersionsAreThoseTheStartUpGave) {
  ZeOSVersion::setBundleVersions("712", "7.1.2");
  EXPECT_EQ(std::string(ZeOSVersion::bundleVersion()->utf8String()), "712");
  EXPECT_EQ(std::string(ZeOSVersion::bundleVersionString()->utf8String()), "7.1.2");
}

TEST(OSVersion, ABottomSafeAreaNeedsAKeyWindowWithAnInsetBelow) {
  UIApplication::sharedApplication()->setKeyWindow(nullptr);
  EXPECT_FALSE(ZeOSVersion::hasBottomSafeAreaInset());
  UIHostSettings phone = UIHostSettings::phone();
  phone.safeAreaInsets.bottom = 34;
  UIDriver driver(phone);
  const ZSmartPtr<UIViewController> root = UIViewController::create();
  EXPECT_FALSE(ZeOSVersion::hasBottomSafeAreaInset()) << "no key window yet";
  driver.show(root.get());
  EXPECT_TRUE(ZeOSVersion::hasBottomSafeAreaInset());
  UIHostSettings::setCurrent(UIHostSettings::pad());
  EXPECT_FALSE(ZeOSVersion::hasBottomSafeAreaInset()) << "a desktop window keeps no safe area";
}

// --- The lock view

class TapCounter final : public UIObject, public MCYLockScreenViewDelegate {
 public:
  static constexpr char kClassName[] = "TapCounter";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<TapCounter, UIObject, MCYLockScreenViewDelegate>(this, name);
  }
  void lockScreenViewClicked() override { ++taps; }
  int taps = 0;
};

class LockScreenTest : public testing::Test {
 protected:
  settings_ui_test::ArtworkScope m_artwork;
  ZSmartPtr<CYLockScreenView> m_view = CYLockScreenView::create();
};

TEST_F(LockScreenTest, EveryTapIsToldOnceAndTheViewStays) {
  const ZSmartPtr<UIView> window = UIView::create({0, 0, 400, 300});
  window->addSubview(m_view.get());
  const ZSmartPtr<TapCounter> counter(new TapCounter());
  m_view->setDelegate(counter.get());
  m_view->touchEnded();
  m_view->touchEnded();
  EXPECT_EQ(counter->taps, 2);
  EXPECT_EQ(m_view->superview(), window.get());
}

TEST_F(LockScreenTest, TheIconIsCentredOnHalfPointsAndTheTextSitsUnderIt) {
  EXPECT_TRUE(m_view->isUserInteractionEnabled());
  EXPECT_EQ(m_view->autoresizingMask(), kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  EXPECT_EQ(std::string(m_view->label()->text()->utf8String()), "Tap to unlock Calyra screen.");
  for (const ZRect frame : {ZRect{0, 0, 1024, 768}, ZRect{0, 0, 768, 1024}, ZRect{0, 0, 375, 667}}) {
    m_view->setFrame(frame);
    m_view->layoutIfNeeded();
    m_view->layoutSubviews();
    const ZPoint center = m_view->icon()->center();
    EXPECT_DOUBLE_EQ(center.x, std::floor(frame.width / 2) + 0.5) << frame.width;
    EXPECT_DOUBLE_EQ(center.y, std::floor(frame.height / 2) + 0.5) << frame.height;
    const ZRect icon = m_view->icon()->frame();
    const ZRect label = m_view->label()->frame();
    EXPECT_DOUBLE_EQ(label.x, 20);
    EXPECT_DOUBLE_EQ(label.width, frame.width - 40);
    EXPECT_DOUBLE_EQ(label.y, icon.y + icon.height + 10);
    EXPECT_DOUBLE_EQ(label.height, 60);
  }
}

TEST_F(LockScreenTest, LooksAsItsGoldenPicture) {
  ASSERT_TRUE(m_view->icon()->image()) << "the icon artwork is missing";
  m_view->setFrame({0, 0, 320, 480});
  m_view->layoutSubviews();
  const ZSmartPtr<UIImage> picture = ui_renderer::render(m_view.get());
  ASSERT_TRUE(picture);
  cairo_surface_t* surface = picture->surface();
  cairo_surface_flush(surface);
  golden::expectMatchesGolden("scenes/lock_screen", cairo_image_surface_get_width(surface),
                              cairo_image_surface_get_height(surface), cairo_image_surface_get_data(surface),
                              cairo_image_surface_get_stride(surface), golden::PixelFormat::kBGRA8);
}

}  // namespace
}  // namespace scenes_test
