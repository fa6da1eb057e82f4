// The toolkit pieces the panels draw with: stretched images with cap
// insets, template images in a tint, label shadows, button background
// images and the views' safe-area insets.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIDrawContext.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UIViewRenderer.h"
#include "tests/viewerpanels/ViewerPanelsSupport.h"

namespace viewer_panels_test {
namespace {

constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00FF;
constexpr uint32_t kBlue = 0x0000FFFF;

// A 12 x 12 picture: a red frame 4 pixels wide around a green middle, with
// a blue top-left corner pixel.
ZSmartPtr<UIImage> framedPicture() {
  ZSmartPtr<UIColor> red = UIColor::create(1, 0, 0, 1);
  ZSmartPtr<UIColor> green = UIColor::create(0, 1, 0, 1);
  ZSmartPtr<UIColor> blue = UIColor::create(0, 0, 1, 1);
  return UIGraphicsImageRenderer({12, 12}).image([&](UIDrawContext& context) {
    context.fillRect({0, 0, 12, 12}, red.get());
    context.fillRect({4, 4, 4, 4}, green.get());
    context.fillRect({0, 0, 1, 1}, blue.get());
  });
}

ZSmartPtr<UIImage> drawn(UIView* view) { return ui_renderer::render(view); }

// The framed picture with caps of 4 drawn into a box of that size.
ZSmartPtr<UIImage> stretched(double width, double height) {
  ZSmartPtr<UIImage> picture = framedPicture()->resizableImageWithCapInsets({4, 4, 4, 4});
  ZSmartPtr<UIImageView> view = UIImageView::createWithImage(picture.get());
  view->setFrame({0, 0, width, height});
  return drawn(view.get());
}

TEST(ToolkitAdditionsTest, CapInsetsKeepTheCornersAndStretchTheMiddle) {
  ZSmartPtr<UIImage> shown = stretched(40, 20);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixelRGBA(0, 0), kBlue);
  EXPECT_EQ(shown->pixelRGBA(1, 0), kRed);
  // The frame stays 4 pixels wide on every side.
  for (int x : {3, 36}) EXPECT_EQ(shown->pixelRGBA(x, 10), kRed) << x;
  for (int y : {3, 16}) EXPECT_EQ(shown->pixelRGBA(20, y), kRed) << y;
  for (int x : {4, 20, 35}) EXPECT_EQ(shown->pixelRGBA(x, 10), kGreen) << x;
  for (int y : {4, 15}) EXPECT_EQ(shown->pixelRGBA(20, y), kGreen) << y;
}

TEST(ToolkitAdditionsTest, PiecesMeetOnWholePixelsWithoutASeam) {
  // The right cap would start at 16.4.
  ZSmartPtr<UIImage> shown = stretched(20.4, 12);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixelRGBA(15, 6), kGreen);
  EXPECT_EQ(shown->pixelRGBA(16, 6), kRed);
}

TEST(ToolkitAdditionsTest, CapsLargerThanTheBoxShrinkInProportion) {
  ZSmartPtr<UIImage> shown = stretched(4, 4);
  ASSERT_TRUE(shown);
  // Two pixels of each corner, nothing of the middle.
  EXPECT_EQ(shown->pixelRGBA(3, 3), kRed);
  EXPECT_EQ(shown->pixelRGBA(1, 2), kRed);
}

TEST(ToolkitAdditionsTest, ATemplateImageTakesTheTintWithItsOwnAlpha) {
  ZSmartPtr<UIColor> half = UIColor::create(0, 0, 0, 0.5);
  ZSmartPtr<UIImage> mask = UIGraphicsImageRenderer({4, 4}).image([&](UIDrawContext& context) {
    context.fillRect({0, 0, 2, 4}, UIColor::blackColor().get());
    context.fillRect({2, 0, 1, 4}, half.get());
  });
  ZSmartPtr<UIImageView> view =
      UIImageView::createWithImage(mask->imageWithRenderingMode(UIImageRenderingMode::kAlwaysTemplate).get());
  view->setTintColor(UIColor::create(1, 0, 0, 1).get());
  ZSmartPtr<UIImage> shown = drawn(view.get());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixelRGBA(0, 1), kRed);
  EXPECT_EQ(shown->pixelRGBA(2, 1) & 0xFFFFFF00, 0xFF000000);
  EXPECT_NEAR(static_cast<double>(shown->pixelRGBA(2, 1) & 0xFF), 128, 1);
  EXPECT_EQ(shown->pixelRGBA(3, 1), 0u);
  // Without a tint of its own, the system blue; drawn as it is, black.
  view->setTintColor(nullptr);
  EXPECT_EQ(view->tintColor()->components(), UIColor::systemBlueColor()->components());
  view->setImage(mask->imageWithRenderingMode(UIImageRenderingMode::kAlwaysOriginal).get());
  EXPECT_EQ(drawn(view.get())->pixelRGBA(0, 1), 0x000000FFu);
}

TEST(ToolkitAdditionsTest, ALabelDrawsItsShadowBeneathMovedByItsOffset) {
  ZSmartPtr<UILabel> label = UILabel::create({0, 0, 60, 30});
  label->setTextUTF8("I");
  label->setFont(UIFont::boldSystemFontOfSize(20).get());
  label->setTextColor(UIColor::whiteColor().get());
  ZSmartPtr<UIImage> plain = drawn(label.get());
  label->setShadowColor(UIColor::create(1, 0, 0, 1).get());
  label->setShadowOffset({3, 0});
  ZSmartPtr<UIImage> shadowed = drawn(label.get());
  ASSERT_TRUE(plain && shadowed);
  // Some pixel right of the glyph that was empty is now the shadow's red,
  // and the glyph itself stays white.
  bool red = false;
  bool white = false;
  for (int x = 0; x < 60; ++x) {
    if (plain->pixelRGBA(x, 15) == 0 && shadowed->pixelRGBA(x, 15) == kRed) red = true;
    if (plain->pixelRGBA(x, 15) == 0xFFFFFFFF && shadowed->pixelRGBA(x, 15) == 0xFFFFFFFF) white = true;
  }
  EXPECT_TRUE(red);
  EXPECT_TRUE(white);
  EXPECT_EQ(label->shadowOffset().width, 3);
}

TEST(ToolkitAdditionsTest, AButtonsBackgroundImageFillsItBeneathTheTitle) {
  ZSmartPtr<UIButton> button = UIButton::buttonWithType(UIButtonType::kCustom);
  ZSmartPtr<UIImage> picture = framedPicture()->resizableImageWithCapInsets({4, 4, 4, 4});
  button->setBackgroundImage(picture.get(), kUIControlStateNormal);
  button->setFrame({0, 0, 30, 20});
  EXPECT_EQ(button->backgroundImageForState(kUIControlStateNormal).get(), picture.get());
  EXPECT_FALSE(button->backgroundImageForState(kUIControlStateHighlighted));
  // The highlighted state falls back to the normal state's.
  button->setHighlighted(true);
  EXPECT_EQ(button->currentBackgroundImage().get(), picture.get());
  button->setHighlighted(false);
  ZSmartPtr<UIImage> shown = drawn(button.get());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixelRGBA(0, 0), kBlue);
  EXPECT_EQ(shown->pixelRGBA(29, 19), kRed);
  EXPECT_EQ(shown->pixelRGBA(15, 10), kGreen);
}

TEST(ToolkitAdditionsTest, SafeAreaInsetsReachViewsAtTheScreensEdgesOnly) {
  UIDriver driver(host(kUIUserInterfaceIdiomPhone, 390, 844));
  SafeAreaScope insets({47, 0, 34, 0});
  ZSmartPtr<UIView> bottom = UIView::create({0, 804, 390, 40});
  ZSmartPtr<UIView> middle = UIView::create({0, 400, 390, 40});
  ZSmartPtr<UIView> inner = UIView::create({10, 0, 100, 20});
  driver.window()->addSubview(bottom.get());
  driver.window()->addSubview(middle.get());
  bottom->addSubview(inner.get());
  EXPECT_EQ(bottom->safeAreaInsets(), (UIEdgeInsets{0, 0, 34, 0}));
  EXPECT_EQ(middle->safeAreaInsets(), UIEdgeInsets{});
  // 804 to 824 in the window, of which 14 points lie under the indicator.
  EXPECT_EQ(inner->safeAreaInsets(), (UIEdgeInsets{0, 0, 14, 0}));
  // The window itself, as a view, lies under all of them.
  const UIView* window = driver.window();
  EXPECT_EQ(window->safeAreaInsets(), (UIEdgeInsets{47, 0, 34, 0}));
  // Outside a window, nothing.
  bottom->removeFromSuperview();
  EXPECT_EQ(bottom->safeAreaInsets(), UIEdgeInsets{});
  middle->removeFromSuperview();
}

}  // namespace
}  // namespace viewer_panels_test
