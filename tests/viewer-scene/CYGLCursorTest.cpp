// The remote cursor: its keys, and where it draws, worked out pixel by pixel
// from the image, the scale and the hot spot.

#include "app/viewer-scene/CYGLCursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/ZNumber.h"
#include "graphics/ZGLZIntPointValue.h"
#include "graphics/ZGLZPointValue.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

using scene_test::Coverage;
using scene_test::coverageOf;
using scene_test::kViewHeight;
using scene_test::Pixel;
using scene_test::pixelAt;
using scene_test::rgbaWord;

constexpr Pixel kGreen = {0, 255, 0, 255};
constexpr Pixel kRed = {0, 0, 255, 255};

class CursorTest : public scene_test::SceneTest {
 protected:
  // A 32 × 32 green cursor image with its pixel (4, 2) red, in a root tree.
  void SetUp() override {
    SceneTest::SetUp();
    std::vector<uint32_t> words(32 * 32, rgbaWord(0, 255, 0, 255));
    words[2 * 32 + 4] = rgbaWord(255, 0, 0, 255);
    m_cursor = CYGLCursor::create();
    m_cursor->attach(m_manager.get());
    m_manager->setProperty(m_cursor.get(), ZNumber::numberWithInt(ZGLTexturedObject::kFilterPoint).get(),
                           ZGLTexturedObject::kKeyTextureFilter);
    m_cursor->setFrame({0, 0, 32, 32});
    m_cursor->setBitmap(scene_test::rgbaBitmap(32, 32, words).get());
    m_tree = makeRootTree();
    m_tree->addChild(m_cursor.get());
    commit();
  }

  ZSmartPtr<CYGLCursor> m_cursor;
  ZSmartPtr<ZGLRenderTree> m_tree;
};

TEST_F(CursorTest, KeysCarryHotSpotScaleAndPosition) {
  m_cursor->setHotSpot({4, 2});
  m_cursor->setScale(1.5f);
  m_cursor->setPosition({640, 480});
  EXPECT_EQ(m_cursor->position().x, 640);
  EXPECT_EQ(m_cursor->position().y, 480);
  commit();
  EXPECT_EQ(m_cursor->hotSpot(), (ZIntPoint{4, 2}));
  EXPECT_EQ(m_cursor->scale(), 1.5f);
  const ZSmartPtr<ZGLZIntPointValue> hotSpot =
      zCast<ZGLZIntPointValue>(m_cursor->getPropertyValue(CYGLCursor::kKeyHotSpot).get());
  ASSERT_TRUE(hotSpot);
  EXPECT_EQ(hotSpot->value(), (ZIntPoint{4, 2}));
  const ZSmartPtr<ZGLZPointValue> position =
      zCast<ZGLZPointValue>(m_cursor->getPropertyValue(CYGLCursor::kKeyPointerPosition).get());
  ASSERT_TRUE(position);
  EXPECT_EQ(position->value().x, 640);
  // Null values give the defaults: no hot spot offset, scale 1, the origin.
  for (const int32_t key : {CYGLCursor::kKeyHotSpot, CYGLCursor::kKeyScale, CYGLCursor::kKeyPointerPosition}) {
    m_manager->setProperty(m_cursor.get(), nullptr, key);
  }
  commit();
  EXPECT_EQ(m_cursor->hotSpot(), (ZIntPoint{0, 0}));
  EXPECT_EQ(m_cursor->scale(), 1.0f);
  EXPECT_EQ(m_cursor->position().x, 0);
  EXPECT_FALSE(m_cursor->containsPoint({5, 5}));
}

TEST_F(CursorTest, ScaledImageHasItsHotSpotOnTheAnchor) {
  m_cursor->setHotSpot({4, 2});
  m_cursor->setScale(1.5f);
  commit();
  m_cursor->setAnchor({100, 100});
  const CAPresentedImage image = drawFrame(m_tree.get());
  // 48 × 48 with its top-left corner at (100 − 1.5 × 4, 100 + 1.5 × 2).
  const Coverage drawn = coverageOf(image, {kGreen, kRed});
  EXPECT_EQ(drawn.count, 48 * 48);
  EXPECT_EQ(drawn.left, 94);
  EXPECT_EQ(drawn.right, 142);
  EXPECT_EQ(drawn.top, 103);
  EXPECT_EQ(drawn.bottom, 55);
  // The hot-spot pixel lies right below and right of the anchor: the image
  // is upright.
  EXPECT_EQ(pixelAt(image, 100, kViewHeight - 1 - 99), kRed);
  EXPECT_EQ(pixelAt(image, 99, kViewHeight - 1 - 99), kGreen);
  EXPECT_EQ(pixelAt(image, 100, kViewHeight - 1 - 100), kGreen);
}

TEST_F(CursorTest, NullScaleDrawsTheImageAtItsSize) {
  m_manager->setProperty(m_cursor.get(), nullptr, CYGLCursor::kKeyScale);
  commit();
  m_cursor->setAnchor({100, 100});
  const Coverage drawn = coverageOf(drawFrame(m_tree.get()), {kGreen, kRed});
  EXPECT_EQ(drawn.count, 32 * 32);
  EXPECT_EQ(drawn.left, 100);
  EXPECT_EQ(drawn.top, 100);
}

TEST_F(CursorTest, AnchorIsRelativeToTheParentSpritesFrame) {
  m_tree->setFrame({10, 20, double(scene_test::kViewWidth) - 10, double(kViewHeight) - 20});
  commit();
  m_cursor->setAnchor({100, 100});
  m_tree->prepareFrame(0);
  EXPECT_EQ(m_cursor->originOffset().x, 10);
  EXPECT_EQ(m_cursor->originOffset().y, 20);
}

}  // namespace
