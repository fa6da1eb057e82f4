#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/UIKit/CALayer.h"
#include "platform/UIKit/UIDrawContext.h"
#include "platform/UIKit/UIViewRenderer.h"
#include "tests/support/UIDriver.h"
#include "tests/uikit/RectCheck.h"

namespace {

double angleOf(const CATransform3D& t) { return std::atan2(t.m12, t.m11); }

// A picture of one colour, as an image's contents.
ZSmartPtr<UIImage> filled(double width, double height, double red, double green, double blue, double scale = 1) {
  return UIGraphicsImageRenderer({width, height}, scale).filledImage(UIColor::create(red, green, blue, 1).get());
}

constexpr double kHalfTurn = std::numbers::pi;

TEST(CALayerAnimation, ATransformChangeAnimatesOverItsTransactionsDuration) {
  UIDriver driver;
  const ZSmartPtr<CALayer> layer = CALayer::create();
  CATransaction::begin();
  // Binary fractions, so the clock's steps add up to the end exactly
  // whatever reading the clock starts from.
  CATransaction::setAnimationDuration(0.375);
  layer->setTransform(CATransform3DMakeRotation(kHalfTurn, 0, 0, 1));
  CATransaction::commit();
  EXPECT_NEAR(angleOf(layer->transform()), kHalfTurn, 1e-9) << "the model value changes at once";
  EXPECT_NEAR(angleOf(layer->presentationTransform()), 0, 1e-9);
  driver.clock()->advance(0.1875);
  EXPECT_NEAR(angleOf(layer->presentationTransform()), kHalfTurn / 2, 1e-9) << "half way: a quarter turn";
  EXPECT_NEAR(std::hypot(layer->presentationTransform().m11, layer->presentationTransform().m12), 1, 1e-9)
      << "turned, never flattened";
  driver.clock()->advance(0.1875);
  EXPECT_FALSE(layer->isAnimating());
  EXPECT_NEAR(angleOf(layer->presentationTransform()), kHalfTurn, 1e-9);
}

TEST(CALayerAnimation, OutsideATransactionTheDefaultDurationAndDisabledActionsNone) {
  UIDriver driver;
  const ZSmartPtr<CALayer> layer = CALayer::create();
  layer->setTransform(CATransform3DMakeRotation(kHalfTurn, 0, 0, 1));
  driver.clock()->advance(CATransaction::kDefaultDuration - 0.01);
  EXPECT_TRUE(layer->isAnimating());
  driver.clock()->advance(0.02);
  EXPECT_FALSE(layer->isAnimating());

  CATransaction::begin();
  CATransaction::setDisableActions(true);
  CATransaction::begin();
  EXPECT_TRUE(CATransaction::disableActions()) << "an inner transaction starts as the outer one";
  layer->setTransform(kCATransform3DIdentity);
  CATransaction::commit();
  CATransaction::commit();
  EXPECT_FALSE(layer->isAnimating());
  EXPECT_TRUE(layer->presentationTransform() == kCATransform3DIdentity);
  EXPECT_FALSE(CATransaction::disableActions());
}

TEST(CALayerAnimation, ADisabledSetLeavesTheAnimationUnderWayToRunOut) {
  UIDriver driver;
  const ZSmartPtr<CALayer> layer = CALayer::create();
  layer->setTransform(CATransform3DMakeRotation(kHalfTurn, 0, 0, 1));
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  layer->setTransform(CATransform3DMakeRotation(kHalfTurn, 0, 0, 1));
  CATransaction::commit();
  EXPECT_TRUE(layer->isAnimating());
}

TEST(CALayerContents, GravityPlacesThePictureInTheFrame) {
  const ZSmartPtr<CALayer> layer = CALayer::create();
  layer->setFrame({25, 235, 30, 55});
  layer->setContents(filled(20, 40, 0, 0, 1, 2).get());
  layer->setContentsScale(2);
  layer->setContentsGravity(CALayerContentsGravity::kResizeAspect);
  // 40x80 pixels at scale 2 are 20x40 points: grown to fit 30x55, 27.5x55.
  EXPECT_TRUE(sameRect(layer->contentsRect(), {1.25, 0, 27.5, 55}));
  layer->setContentsGravity(CALayerContentsGravity::kCenter);
  EXPECT_TRUE(sameRect(layer->contentsRect(), {5, 7.5, 20, 40}));
  layer->setContentsGravity(CALayerContentsGravity::kResize);
  EXPECT_TRUE(sameRect(layer->contentsRect(), {0, 0, 30, 55}));
}

TEST(CALayerDrawing, AViewsLayerDrawsAboveItsSubviewsTurnedAboutItsCentre) {
  UIDriver driver;
  const ZSmartPtr<UIView> view = UIView::create({0, 0, 40, 40});
  view->setBackgroundColor(UIColor::whiteColor().get());
  const ZSmartPtr<UIView> under = UIView::create({0, 0, 40, 40});
  under->setBackgroundColor(UIColor::create(0, 1, 0, 1).get());
  view->addSubview(under.get());
  // Red on the left half, blue on the right.
  const ZSmartPtr<UIImage> picture = UIGraphicsImageRenderer({20, 20}, 1).image([](UIDrawContext& context) {
    context.fillRect({0, 0, 10, 20}, UIColor::create(1, 0, 0, 1).get());
    context.fillRect({10, 0, 10, 20}, UIColor::create(0, 0, 1, 1).get());
  });
  const ZSmartPtr<CALayer> layer = CALayer::create();
  layer->setFrame({10, 10, 20, 20});
  layer->setContents(picture.get());
  view->addSublayer(layer.get());
  ZSmartPtr<UIImage> drawn = ui_renderer::render(view.get());
  EXPECT_EQ(drawn->pixelRGBA(12, 20), 0xFF0000FFu);
  EXPECT_EQ(drawn->pixelRGBA(27, 20), 0x0000FFFFu);
  EXPECT_EQ(drawn->pixelRGBA(5, 5), 0x00FF00FFu);

  CATransaction::begin();
  CATransaction::setDisableActions(true);
  layer->setTransform(CATransform3DMakeRotation(kHalfTurn, 0, 0, 1));
  CATransaction::commit();
  drawn = ui_renderer::render(view.get());
  EXPECT_EQ(drawn->pixelRGBA(12, 20), 0x0000FFFFu) << "half a turn puts blue on the left";
  EXPECT_EQ(drawn->pixelRGBA(27, 20), 0xFF0000FFu);

  layer->setHidden(true);
  drawn = ui_renderer::render(view.get());
  EXPECT_EQ(drawn->pixelRGBA(20, 20), 0x00FF00FFu);
}

TEST(UIViewAnimation, AFrameSetInABlockIsAtOnceTheModelAndMovesOnScreen) {
  UIDriver driver;
  const ZSmartPtr<UIView> view = UIView::create({0, 0, 100, 100});
  UIView::beginAnimations("cc");
  UIView::setAnimationDuration(0.5);
  view->setFrame({100, 0, 100, 100});
  UIView::commitAnimations();
  EXPECT_TRUE(sameRect(view->frame(), {100, 0, 100, 100}));
  EXPECT_TRUE(sameRect(view->presentationFrame(), {0, 0, 100, 100}));
  driver.clock()->advance(0.25);
  EXPECT_TRUE(sameRect(view->presentationFrame(), {50, 0, 100, 100})) << "half way, on a symmetric curve";
  driver.clock()->advance(0.25);
  EXPECT_FALSE(view->isAnimating());
  EXPECT_TRUE(sameRect(view->presentationFrame(), {100, 0, 100, 100}));

  view->setFrame({0, 0, 10, 10});
  EXPECT_FALSE(view->isAnimating()) << "outside a block a frame is set at once";
}

TEST(UIDrawTiled, AnImageRepeatsFromTheBoxOriginAtItsSizeInPoints) {
  // A 2x2-point picture at scale 2: red top-left point, blue elsewhere.
  const ZSmartPtr<UIImage> tile = UIGraphicsImageRenderer({2, 2}, 2).image([](UIDrawContext& context) {
    context.fillRect({0, 0, 2, 2}, UIColor::create(0, 0, 1, 1).get());
    context.fillRect({0, 0, 1, 1}, UIColor::create(1, 0, 0, 1).get());
  });
  const ZSmartPtr<UIImage> drawn = UIGraphicsImageRenderer({7, 5}, 1).image([&](UIDrawContext& context) {
    context.drawTiledImage(tile.get(), {1, 1, 6, 4});
  });
  EXPECT_EQ(drawn->pixelRGBA(0, 0), 0u) << "outside the box nothing";
  for (int y = 1; y < 5; ++y) {
    for (int x = 1; x < 7; ++x) {
      const bool red = (x - 1) % 2 == 0 && (y - 1) % 2 == 0;
      EXPECT_EQ(drawn->pixelRGBA(x, y), red ? 0xFF0000FFu : 0x0000FFFFu) << x << "," << y;
    }
  }
}

}  // namespace
