#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "foundation/ZNull.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLSprite.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLTouch.h"
#include "graphics/ZGLTransformValue.h"
#include "graphics/ZGLZPointValue.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/scene/SpriteTestSupport.h"

namespace {

using scene_test::bgraWord;
using scene_test::kViewHeight;
using scene_test::kViewWidth;
using scene_test::Pixel;
using scene_test::pixelAt;
using scene_test::solidBitmap;
using sprite_test::prepareInfo;

class SpriteTest : public scene_test::SceneTest {
 protected:
  ZSmartPtr<ZGLSprite> attachedSprite(const ZRect& frame) {
    ZSmartPtr<ZGLSprite> sprite = ZGLSprite::create();
    sprite->attach(m_manager.get());
    sprite->setFrame(frame);
    commit();
    return sprite;
  }

  void write(ZGLObject* object, ZObject* value, int32_t key) { m_manager->setProperty(object, value, key); }
};

// --- Hit testing.

struct EdgeCase {
  ZPoint point;
  bool inside;
};

TEST_F(SpriteTest, BothEdgesBelongToTheSpriteAndAHundredthBeyondIsOutside) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({10, 20, 30, 40});
  const EdgeCase cases[] = {
      {{10, 20}, true},     {{40, 60}, true},     {{40, 20}, true},     {{10, 60}, true},
      {{25, 40}, true},     {{40.01, 40}, false}, {{25, 60.01}, false}, {{9.99, 40}, false},
      {{25, 19.99}, false}, {{0, 0}, false},      {{100, 100}, false},  {{40.01, 60.01}, false},
  };
  for (const EdgeCase& c : cases) {
    EXPECT_EQ(sprite->containsPoint(c.point), c.inside) << c.point.x << ", " << c.point.y;
    EXPECT_EQ(sprite->containsPointCommitted(c.point), c.inside) << c.point.x << ", " << c.point.y;
  }
}

TEST_F(SpriteTest, TheNewestFrameCountsBeforeItIsCommitted) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 10, 10});
  sprite->setFrame({100, 100, 10, 10});
  EXPECT_TRUE(sprite->containsPoint({105, 105}));
  EXPECT_FALSE(sprite->containsPoint({5, 5}));
  EXPECT_FALSE(sprite->containsPointCommitted({105, 105}));
  EXPECT_TRUE(sprite->containsPointCommitted({5, 5}));
}

TEST_F(SpriteTest, AlphaZeroIsNeverHitWhateverTheMask) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 4, 4});
  const auto opaque = solidBitmap(kZBitmapFormatRGBA32, 4, 4, 0xFFFFFFFF);
  write(sprite.get(), opaque.get(), ZGLSprite::kKeyHitMask);
  commit();
  ASSERT_TRUE(sprite->containsPoint({2, 2}));
  sprite->setAlpha(0);
  EXPECT_FALSE(sprite->containsPoint({2, 2}));
  commit();
  EXPECT_FALSE(sprite->containsPointCommitted({2, 2}));
  // Nor a frameless container, which otherwise lets everything through.
  sprite->setFrame({});
  sprite->addChild(ZGLSprite::create().get());
  commit();
  EXPECT_FALSE(sprite->containsPoint({2, 2}));
}

TEST_F(SpriteTest, AZeroSizedSpriteHitsEverywhereWithChildrenAndNowhereWithout) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 0, 0});
  // Its own origin included: a sprite without area covers no point.
  for (const ZPoint point : {ZPoint{0, 0}, ZPoint{1000, -5}, ZPoint{-3, 7}}) {
    EXPECT_FALSE(sprite->containsPoint(point));
    EXPECT_FALSE(sprite->containsPointCommitted(point));
  }
  sprite->addChild(ZGLSprite::create().get());
  // The queued child already counts for the newest values.
  EXPECT_TRUE(sprite->containsPoint({1000, -5}));
  commit();
  for (const ZPoint point : {ZPoint{0, 0}, ZPoint{1000, -5}, ZPoint{-3, 7}}) {
    EXPECT_TRUE(sprite->containsPoint(point));
    EXPECT_TRUE(sprite->containsPointCommitted(point));
  }
}

TEST_F(SpriteTest, ASingularPublishedTransformHitsNothing) {
  // A sprite scaled to nothing has no inverse placement: every point must
  // miss rather than compare as NaN.
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 10, 10});
  m_manager->setPropertyDirect(sprite.get(), ZGLTransformValue::create(makeScaleMatrix4(0, 0, 1)).get(),
                               ZGLSprite::kKeyPublishedTransform);
  EXPECT_FALSE(sprite->containsPoint({0, 0}));
  EXPECT_FALSE(sprite->containsPoint({5, 5}));
  EXPECT_FALSE(sprite->containsPointCommitted({5, 5}));
}

// An 8 × 4 mask (rows without padding), row 0 first in memory, whose pixels
// (column 1, row 1), (column 3, row 3) and (column 0, row 2) are
// transparent.
ZSmartPtr<ZBitmapGeneric> maskWithHoles(ZBitmapFormat format) {
  ZSmartPtr<ZBitmapGeneric> mask = solidBitmap(format, 8, 4, 0xFFFFFFFF);
  mask->rowPointer(1)[1 * 4 + 3] = 0;
  mask->rowPointer(3)[3 * 4 + 3] = 0;
  mask->rowPointer(2)[0 * 4 + 3] = 0;
  return mask;
}

struct MaskCase {
  float contentScale;
  ZPoint point;
  bool inside;
  const char* why;
};

TEST_F(SpriteTest, AHitMaskDecidesInsideItAndTheFrameOutsideIt) {
  // Mask row = mask height − round(y × scale), column = round(x × scale).
  const MaskCase cases[] = {
      {1, {1, 3}, false, "column 1, row 4 - 3 = 1: transparent"},
      {1, {1.4, 2.6}, false, "rounds to column 1, row 1"},
      {1, {3, 1}, false, "column 3, row 3: transparent"},
      {1, {2, 3}, true, "column 2, row 1: opaque"},
      {1, {1, 0}, true, "row 4 lies outside the mask"},
      {1, {7.6, 1}, true, "column 8 lies outside the mask"},
      {1, {7.8, 3}, true, "column 8 of row 1 is no pixel (the next row's first is transparent)"},
      {2, {0.5, 1.5}, false, "scale 2: column 1, row 1"},
      {2, {1.5, 0.5}, false, "scale 2: column 3, row 3"},
      {2, {1, 1}, true, "scale 2: column 2, row 2"},
      {2, {4, 1}, true, "scale 2: column 8 lies outside the mask"},
  };
  for (const ZBitmapFormat format : {kZBitmapFormatRGBA32, kZBitmapFormatBGRA32}) {
    for (const MaskCase& c : cases) {
      const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 8 / c.contentScale, 4 / c.contentScale});
      sprite->setContentScale(c.contentScale);
      write(sprite.get(), maskWithHoles(format).get(), ZGLSprite::kKeyHitMask);
      EXPECT_EQ(sprite->containsPoint(c.point), c.inside) << c.why << " (format " << format << ")";
      commit();
      EXPECT_EQ(sprite->containsPointCommitted(c.point), c.inside) << c.why << " (format " << format << ")";
    }
  }
}

TEST_F(SpriteTest, AMaskUnderAnImageScaleOfZeroLeavesTheFrameToDecide) {
  // Content scale ÷ image scale is infinite: no mask pixel lies there.
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 8, 4});
  write(sprite.get(), maskWithHoles(kZBitmapFormatRGBA32).get(), ZGLSprite::kKeyHitMask);
  sprite->setImageScale(0);
  commit();
  EXPECT_TRUE(sprite->containsPoint({1, 3}));
  EXPECT_TRUE(sprite->containsPointCommitted({1, 3}));
  EXPECT_FALSE(sprite->containsPoint({9, 3}));
}

TEST_F(SpriteTest, HitMasksOfSixteenBitFormatsAreRefused) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 4, 4});
  struct FormatCase {
    ZBitmapFormat format;
    bool kept;
  };
  for (const FormatCase c : {FormatCase{kZBitmapFormatRGBA32, true}, FormatCase{kZBitmapFormatRGB555, false},
                             FormatCase{kZBitmapFormatBGRA32, true}, FormatCase{kZBitmapFormatRGB565, false}}) {
    // A kept mask first, so that a refused one must also clear it.
    write(sprite.get(), maskWithHoles(kZBitmapFormatRGBA32).get(), ZGLSprite::kKeyHitMask);
    commit();
    const ZSmartPtr<ZBitmapGeneric> mask = solidBitmap(c.format, 4, 4, 0);
    write(sprite.get(), mask.get(), ZGLSprite::kKeyHitMask);
    commit();
    const ZSmartPtr<ZObject> stored = sprite->getPropertyValue(ZGLSprite::kKeyHitMask);
    EXPECT_EQ(stored.get(), c.kept ? static_cast<ZObject*>(mask.get()) : nullptr) << "format " << c.format;
    // A transparent 32-bit mask hides the point; without a mask it is inside.
    EXPECT_EQ(sprite->containsPointCommitted({2, 2}), !c.kept) << "format " << c.format;
  }
}

TEST_F(SpriteTest, ThePublishedPlacementOfTheLastFrameMovesTheHitArea) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({10, 20, 30, 40});
  sprite->updateTransform(prepareInfo(makeTranslationMatrix4(100, 50, 0), {5, 6}).get());
  // Frame origin + origin offset + parent translation.
  EXPECT_TRUE(sprite->containsPoint({115, 76}));
  EXPECT_TRUE(sprite->containsPoint({145, 116}));
  EXPECT_FALSE(sprite->containsPoint({145.01, 116}));
  EXPECT_FALSE(sprite->containsPoint({15, 26}));
  EXPECT_TRUE(sprite->containsPointCommitted({115, 76}));
  EXPECT_FALSE(sprite->containsPointCommitted({114.99, 76}));
}

// --- Keys.

// --- Hit tests of events.

// The four event hit tests at one point, the high-level one with a tap that
// does not ignore its location.
void expectEventHits(ZGLSprite* sprite, const ZPoint& point, bool inside) {
  const std::string where = std::to_string(point.x) + ", " + std::to_string(point.y);
  EXPECT_EQ(sprite->hitTestTouch(ZGLTouch::create(ZGLTouch::kPhaseBegan, point.x, point.y).get()), inside) << where;
  EXPECT_EQ(sprite->hitTestMouseEvent(ZGLMouseEvent::createMove(point.x, point.y).get()), inside) << where;
  EXPECT_EQ(sprite->hitTestTabletEvent(ZGLTabletPointEvent::create(point.x, point.y, true).get()), inside) << where;
  EXPECT_EQ(sprite->hitTestHiLevelEvent(ZGLTapEvent::create(1, 1, point.x, point.y).get()), inside) << where;
}

TEST_F(SpriteTest, EventsHitAtTheirPointWithBothEdgesInside) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({10, 20, 30, 40});
  const EdgeCase cases[] = {
      {{10, 20}, true},     {{40, 60}, true},    {{25, 40}, true},     {{40.01, 40}, false},
      {{25, 60.01}, false}, {{9.99, 40}, false}, {{25, 19.99}, false}, {{100, 100}, false},
  };
  for (const EdgeCase& c : cases) expectEventHits(sprite.get(), c.point, c.inside);
  // A touch is tested where it is now, not where it began.
  const ZSmartPtr<ZGLTouch> touch = ZGLTouch::create(ZGLTouch::kPhaseBegan, 25, 40);
  touch->moveTo(100, 100);
  EXPECT_FALSE(sprite->hitTestTouch(touch.get()));
  // The newest frame counts before its commit, as for the point test.
  sprite->setFrame({100, 100, 10, 10});
  expectEventHits(sprite.get(), {105, 105}, true);
  expectEventHits(sprite.get(), {25, 40}, false);
}

TEST_F(SpriteTest, EventsMissTheHolesOfTheHitMaskAndHitOutsideIt) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 8, 4});
  write(sprite.get(), maskWithHoles(kZBitmapFormatRGBA32).get(), ZGLSprite::kKeyHitMask);
  commit();
  const EdgeCase cases[] = {
      // Column 1, row 1: transparent.
      {{1, 3}, false},
      // Column 2, row 1: opaque.
      {{2, 3}, true},
      // Row 4 lies outside the mask.
      {{1, 0}, true},
  };
  for (const EdgeCase& c : cases) expectEventHits(sprite.get(), c.point, c.inside);
}

TEST_F(SpriteTest, OnlyHighLevelEventsThatIgnoreTheirLocationLandAnywhere) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 10, 10});
  const ZSmartPtr<ZGLHiLevelEvent> events[] = {
      ZGLTapEvent::create(1, 1, 500, -500),
      ZGLPanEvent::create(0, 1, 500, -500, 0, 0, 0, 0),
      ZGLHoverEvent::create(0, 500, -500),
  };
  for (const ZSmartPtr<ZGLHiLevelEvent>& event : events) {
    EXPECT_FALSE(sprite->hitTestHiLevelEvent(event.get())) << event->className();
    event->setIgnoresLocation(true);
    EXPECT_TRUE(sprite->hitTestHiLevelEvent(event.get())) << event->className();
  }
  // The mouse hit test does not look at the flag.
  const ZSmartPtr<ZGLMouseEvent> mouse = ZGLMouseEvent::createMove(500, -500);
  mouse->setIgnoresLocation(true);
  EXPECT_FALSE(sprite->hitTestMouseEvent(mouse.get()));
}

TEST_F(SpriteTest, EventsPassAnEmptyContainerOnlyWhenItHasChildren) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 0, 0});
  expectEventHits(sprite.get(), {0, 0}, false);
  sprite->addChild(ZGLSprite::create().get());
  commit();
  expectEventHits(sprite.get(), {0, 0}, true);
  expectEventHits(sprite.get(), {1000, -5}, true);
}

TEST_F(SpriteTest, AnEventNeverHitsATransparentSpriteUnlessItIgnoresItsLocation) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 10, 10});
  write(sprite.get(), solidBitmap(kZBitmapFormatRGBA32, 10, 10, 0xFFFFFFFF).get(), ZGLSprite::kKeyHitMask);
  sprite->setAlpha(0);
  commit();
  expectEventHits(sprite.get(), {5, 5}, false);
  // Accepted at once, before any point test.
  const ZSmartPtr<ZGLTapEvent> tap = ZGLTapEvent::create(1, 1, 5, 5);
  tap->setIgnoresLocation(true);
  EXPECT_TRUE(sprite->hitTestHiLevelEvent(tap.get()));
}

TEST_F(SpriteTest, NullValuesResetTheSpriteKeys) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({1, 2, 3, 4});
  write(sprite.get(), ZNumber::numberWithFloat(0.5f).get(), ZGLSprite::kKeyAlpha);
  write(sprite.get(), ZGLTransformValue::create(makeTranslationMatrix4(1, 2, 3)).get(),
        ZGLSprite::kKeyPublishedTransform);
  write(sprite.get(), ZGLZPointValue::create({7, 8}).get(), ZGLSprite::kKeyPosition);
  write(sprite.get(), solidBitmap(kZBitmapFormatRGBA32, 1, 1, 0).get(), ZGLSprite::kKeyHitMask);
  commit();
  ASSERT_EQ(sprite->alpha(), 0.5f);
  ASSERT_EQ(sprite->position().x, 7);
  for (const int32_t key : {16, 17, 18, 19, 20}) write(sprite.get(), nullptr, key);
  commit();
  EXPECT_TRUE(ZRect::isEqual(sprite->currentFrame(), ZRect{}));
  EXPECT_EQ(sprite->alpha(), 0.0f);
  EXPECT_EQ(ZGLMatrix::differs(sprite->publishedTransform(), ZGLMatrix{}), 0);
  EXPECT_EQ(sprite->position().x, 0);
  EXPECT_EQ(sprite->position().y, 0);
  EXPECT_FALSE(sprite->getPropertyValue(ZGLSprite::kKeyHitMask));
}

TEST_F(SpriteTest, AttachingGivesTheUnitQuadAndThePremultipliedTexturingEffect) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 1, 1});
  ASSERT_TRUE(sprite->model());
  EXPECT_EQ(sprite->model()->settings().modelId, 2);
  ASSERT_TRUE(sprite->effect());
  EXPECT_EQ(sprite->effect()->effectId(), 3);
  // A sprite's box is its frame, not its children's.
  const ZSmartPtr<ZGLSprite> child = attachedSprite({-50, -50, 500, 500});
  sprite->addChild(child.get());
  commit();
  const ZGLBBox box = sprite->boundingBox();
  EXPECT_EQ(box.x, 0);
  EXPECT_EQ(box.width, 1);
}

// --- Sizes and layout.

TEST_F(SpriteTest, PreferredSizeFallsBackToTheScaledBitmap) {
  struct SizeCase {
    ZRect frame;
    double width;
    double height;
  };
  // 200 × 100 pixels at content scale 2, image scale 1: 100 × 50 points.
  for (const SizeCase c : {SizeCase{{0, 0, 0, 0}, 100, 50}, SizeCase{{5, 5, 30, 0}, 30, 50},
                           SizeCase{{0, 0, 0, 20}, 100, 20}, SizeCase{{0, 0, 7, 9}, 7, 9}}) {
    const ZSmartPtr<ZGLSprite> sprite = attachedSprite(c.frame);
    sprite->setContentScale(2);
    sprite->setImageScale(1);
    sprite->setBitmap(solidBitmap(kZBitmapFormatRGBA32, 200, 100, 0xFF0000FF).get());
    commit();
    const ZGLPreferredSize size = sprite->preferredSize();
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    EXPECT_EQ(size.depth, 0);
    EXPECT_EQ(sprite->bitmapPixelSize(), (ZIntSize{200, 100}));
  }
}

TEST_F(SpriteTest, MovingTheFrameAsksNoLayoutAndResizingDoes) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 10, 10});
  sprite->setNeedsLayoutFlag(false);
  EXPECT_EQ(sprite->cachedPreferredSize().width, 10);
  sprite->setFrame({50, 60, 10, 10});
  EXPECT_FALSE(sprite->needsLayout());
  sprite->setFrame({50, 60, 20, 10});
  EXPECT_TRUE(sprite->needsLayout());
  sprite->setNeedsLayoutFlag(false);
  sprite->setFrame({50, 60, 20, 30});
  EXPECT_TRUE(sprite->needsLayout());
  commit();
  // The resize dropped the cached preferred size.
  EXPECT_EQ(sprite->cachedPreferredSize().width, 20);
  EXPECT_EQ(sprite->cachedPreferredSize().height, 30);
}

TEST_F(SpriteTest, AlphaAnimatesFromTheCurrentValue) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 10, 10});
  sprite->setAlphaAnimated(0.0f, 1.0f, 0.0f);
  // Reads see the animation's end at once.
  EXPECT_EQ(sprite->currentAlpha(), 0.0f);
  commit();
  m_clock->advance(0.5);
  m_manager->advanceTransactions();
  EXPECT_GT(sprite->alpha(), 0.0f);
  EXPECT_LT(sprite->alpha(), 1.0f);
  m_clock->advance(1.0);
  m_manager->advanceTransactions();
  EXPECT_EQ(sprite->alpha(), 0.0f);
}

TEST_F(SpriteTest, AlphaReachesTheWholeSubtree) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 10, 10});
  const ZSmartPtr<ZGLSprite> child = attachedSprite({0, 0, 5, 5});
  const ZSmartPtr<ZGLSprite> grandchild = attachedSprite({0, 0, 2, 2});
  sprite->addChild(child.get());
  child->addChild(grandchild.get());
  sprite->setAlphaRecursive(0.25f);
  commit();
  for (ZGLSprite* node : {sprite.get(), child.get(), grandchild.get()}) EXPECT_EQ(node->alpha(), 0.25f);
}

// --- World geometry.

TEST_F(SpriteTest, WorldBoxAndFrameOfARotatedSpriteMatchTheRotatedCorners) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({10, 20, 30, 40});
  const double angle = std::numbers::pi / 6;
  const ZGLMatrix rotation = makeRotationZMatrix4(float(angle));
  const ZPoint origin{5, 7};
  const ZPoint viewportOrigin{3, 4};
  sprite->updateTransform(prepareInfo(rotation, origin, viewportOrigin).get());

  // (x, y) turns into (x·cos + y·sin, −x·sin + y·cos).
  const auto rotate = [&](double x, double y) {
    return ZPoint{x * std::cos(angle) + y * std::sin(angle), -x * std::sin(angle) + y * std::cos(angle)};
  };
  // The box: every corner of the frame, moved by origin offset − view
  // origin.
  const double left = 10 + origin.x - viewportOrigin.x;
  const double bottom = 20 + origin.y - viewportOrigin.y;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const double x : {left, left + 30}) {
    for (const double y : {bottom, bottom + 40}) {
      const ZPoint p = rotate(x, y);
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  const ZGLBBox box = sprite->worldBoundingBox();
  constexpr double kTolerance = 1e-4;
  EXPECT_NEAR(box.x, minX, kTolerance);
  EXPECT_NEAR(box.y, minY, kTolerance);
  EXPECT_NEAR(box.width, maxX - minX, kTolerance);
  EXPECT_NEAR(box.height, maxY - minY, kTolerance);
  EXPECT_EQ(box.z, 0);
  EXPECT_EQ(box.depth, 0);

  // The frame: only the two corners, moved by the origin offset alone.
  const ZPoint a = rotate(10 + origin.x, 20 + origin.y);
  const ZPoint b = rotate(40 + origin.x, 60 + origin.y);
  const ZRect world = sprite->worldFrame();
  EXPECT_NEAR(world.x, std::min(a.x, b.x), kTolerance);
  EXPECT_NEAR(world.y, std::min(a.y, b.y), kTolerance);
  EXPECT_NEAR(world.width, std::fabs(b.x - a.x), kTolerance);
  EXPECT_NEAR(world.height, std::fabs(b.y - a.y), kTolerance);
}

TEST_F(SpriteTest, AnEmptyFrameHasAnEmptyWorldBox) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 0, 0});
  sprite->updateTransform(prepareInfo(makeTranslationMatrix4(10, 10, 0), {3, 3}).get());
  const ZGLBBox box = sprite->worldBoundingBox();
  EXPECT_TRUE(isEmptyBBox(box));
}

TEST_F(SpriteTest, TheTransformUpdatePublishesPlacementWithoutATransaction) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 10, 10});
  write(sprite.get(), ZGLTransformValue::create(makeScaleMatrix4(2, 2, 1)).get(), ZGLSceneObject::kKeyLocalTransform);
  commit();
  const ZGLMatrix world = sprite->updateTransform(prepareInfo(makeTranslationMatrix4(5, 0, 0), {1, 2}, {3, 4}).get());
  const ZGLMatrix expected = multiplyMatrix4(makeTranslationMatrix4(5, 0, 0), makeScaleMatrix4(2, 2, 1));
  EXPECT_EQ(ZGLMatrix::differs(world, expected), 0);
  EXPECT_EQ(ZGLMatrix::differs(sprite->publishedTransform(), expected), 0);
  EXPECT_EQ(sprite->originOffset().x, 1);
  EXPECT_EQ(sprite->position().y, 2);
  EXPECT_EQ(sprite->viewOrigin().x, 3);
  EXPECT_EQ(sprite->viewOrigin().y, 4);
}

// --- Drawing.

TEST_F(SpriteTest, AnOpaqueSpriteCoversExactlyItsFrame) {
  const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({10, 20, 30, 40});
  // Red, opaque: BGRA bytes (0, 0, 255, 255).
  sprite->setBitmap(solidBitmap(kZBitmapFormatBGRA32, 30, 40, bgraWord(0, 0, 255, 255)).get());
  tree->addChild(sprite.get());
  commit();
  const CAPresentedImage image = drawFrameInBothThreadModes(tree.get());
  ASSERT_EQ(image.width, kViewWidth);
  ASSERT_EQ(image.height, kViewHeight);
  const Pixel background = pixelAt(image, 0, 0);
  const Pixel red{0, 0, 255, 255};
  ASSERT_NE(background, red);
  // y up: rows 20 to 59 from the bottom are rows 180 to 219 from the top.
  for (int64_t y = 0; y < kViewHeight; ++y) {
    for (int64_t x = 0; x < kViewWidth; ++x) {
      const bool inside = x >= 10 && x <= 39 && y >= 180 && y <= 219;
      ASSERT_EQ(pixelAt(image, x, y), inside ? red : background) << x << ", " << y;
    }
  }
}

TEST_F(SpriteTest, AHalfTransparentWhiteSpriteBlendsExactlyOverTheClearColour) {
  const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({100, 100, 20, 20});
  sprite->setBitmap(solidBitmap(kZBitmapFormatBGRA32, 4, 4, 0xFFFFFFFF).get());
  sprite->setAlpha(0.5f);
  tree->addChild(sprite.get());
  commit();
  // The frame loop draws with premultiplied blending.
  stateManager()->setBlendingEnabled(kZGLBlendingPremultiplied);
  const CAPresentedImage image = drawFrameInBothThreadModes(tree.get());
  const Pixel clear = pixelAt(image, 0, 0);
  // The effect multiplies every channel by alpha (premultiplied output):
  // white × 0.5 is 0.5, stored as floor(0.5 × 255 + ½) = 128. Blending
  // (one, one − source alpha) in integers: d' = s + (d × (255 − sa) + 127) / 255.
  const int source = int(std::floor(0.5 * 255 + 0.5));
  const auto blend = [&](uint8_t d) { return uint8_t(source + (d * (255 - source) + 127) / 255); };
  const Pixel expected{blend(clear.b), blend(clear.g), blend(clear.r), blend(clear.a)};
  for (int64_t y = 120; y < 140; ++y) {
    for (int64_t x = 100; x < 120; ++x) ASSERT_EQ(pixelAt(image, x, y), expected) << x << ", " << y;
  }
  EXPECT_EQ(pixelAt(image, 99, 130), clear);
  EXPECT_EQ(pixelAt(image, 110, 140), clear);
}

TEST_F(SpriteTest, ASpriteWithoutTextureDrawsNothing) {
  const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 320, 240});
  tree->addChild(sprite.get());
  commit();
  const CAPresentedImage image = drawFrame(tree.get());
  const Pixel clear = pixelAt(image, 0, 0);
  for (int64_t y = 0; y < kViewHeight; y += 7) {
    for (int64_t x = 0; x < kViewWidth; x += 7) ASSERT_EQ(pixelAt(image, x, y), clear);
  }
}

TEST_F(SpriteTest, ABitmapAfterNullMakesANewTextureWithTheCurrentFilter) {
  const ZSmartPtr<ZGLSprite> sprite = attachedSprite({0, 0, 4, 4});
  write(sprite.get(), ZNumber::numberWithInt(ZGLTexturedObject::kFilterPoint).get(),
        ZGLTexturedObject::kKeyTextureFilter);
  sprite->setBitmap(solidBitmap(4, 4, scene_test::rgbaWord(255, 0, 0, 255)).get());
  commit();
  const ZSmartPtr<ZGLTexture> first(sprite->texture());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->filter(), ZGLTexturedObject::kFilterPoint);

  sprite->setBitmap(nullptr);
  commit();
  EXPECT_EQ(sprite->texture(), nullptr);

  write(sprite.get(), ZNumber::numberWithInt(ZGLTexturedObject::kFilterSmooth).get(),
        ZGLTexturedObject::kKeyTextureFilter);
  sprite->setBitmap(solidBitmap(4, 4, scene_test::rgbaWord(0, 255, 0, 255)).get());
  commit();
  ASSERT_TRUE(sprite->texture());
  EXPECT_NE(sprite->texture(), first.get());
  EXPECT_EQ(sprite->texture()->filter(), ZGLTexturedObject::kFilterSmooth);
  EXPECT_TRUE(sprite->texture()->hasContent());
}

}  // namespace
