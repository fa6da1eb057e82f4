#include "graphics/ZGLScrollBar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/ZNumber.h"
#include "graphics/ZGLBarModel.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLTransformValue.h"
#include "graphics/ZGLVectorValue.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/scene/SpriteTestSupport.h"

namespace {

using controls_test::expectVertices;
using controls_test::modelVertices;
using controls_test::uploadedVertices;
using controls_test::Vertex;
using scene_test::Pixel;
using scene_test::pixelAt;
using scene_test::rgbaWord;

constexpr float kA = 0.6f;
constexpr float kB = 0.55f;
constexpr float kC = 0.45f;
constexpr float kD = 0.4f;

class ScrollBarTest : public scene_test::SceneTest {
 protected:
  // A scroll bar with a width × height image, the slices above and a thumb,
  // committed.
  ZSmartPtr<ZGLScrollBar> makeBar(bool vertical, int64_t width, int64_t height, float length,
                                  uint32_t colour = rgbaWord(255, 255, 255, 255)) {
    ZSmartPtr<ZGLScrollBar> bar = ZGLScrollBar::create(m_manager.get());
    bar->setVertical(vertical);
    write(bar.get(), ZNumber::numberWithInt(ZGLTexturedObject::kFilterPoint).get(),
          ZGLTexturedObject::kKeyTextureFilter);
    bar->setBitmap(scene_test::solidBitmap(width, height, colour).get());
    write(bar.get(), ZGLVectorValue::create({kA, kB, kC, kD}).get(), ZGLBar::kKeySliceCoordinates);
    write(bar.get(), ZNumber::numberWithFloat(length).get(), ZGLScrollBar::kKeyThumbLength);
    commit();
    return bar;
  }

  void prepare(ZGLScrollBar* bar) { bar->updateTransform(sprite_test::prepareInfo().get()); }

  void write(ZGLObject* object, ZObject* value, int32_t key) { m_manager->setProperty(object, value, key); }
};

TEST_F(ScrollBarTest, AttachingGivesTheScrollBarIndices) {
  const ZSmartPtr<ZGLScrollBar> bar = ZGLScrollBar::create(m_manager.get());
  commit();
  ASSERT_TRUE(zCastBorrowed<ZGLBarModel>(bar->model()));
  const std::vector<uint16_t> indices(bar->model()->indices(), bar->model()->indices() + bar->model()->indexCount());
  EXPECT_EQ(indices, (std::vector<uint16_t>{0, 2, 10, 0, 10, 11, 4, 6, 8, 4, 8, 9, 1, 7, 5, 1, 5, 3}));
  EXPECT_TRUE(bar->castTo(ZGLBar::kClassName));
  EXPECT_TRUE(bar->castTo(ZGLControl::kClassName));
  EXPECT_TRUE(bar->castTo(ZGLSprite::kClassName));
}

TEST_F(ScrollBarTest, AHorizontalThumbIsBuiltInImagePixelsAlongX) {
  const ZSmartPtr<ZGLScrollBar> bar = makeBar(false, 8, 12, 50);
  prepare(bar.get());
  // W = 8, H = 12, p = 4, L = 50.
  expectVertices(bar->model(), {{46, 12, 1, kA},
                                {46, 12, 0, kB},
                                {46, 0, 0, kA},
                                {46, 0, 1, kB},
                                {4, 0, 0, kD},
                                {4, 0, 1, kC},
                                {4, 12, 1, kD},
                                {4, 12, 0, kC},
                                {0, 12, 1, 0},
                                {0, 0, 0, 0},
                                {50, 0, 0, 1},
                                {50, 12, 1, 1}});
}

TEST_F(ScrollBarTest, AVerticalThumbIsBuiltInImagePixelsAlongY) {
  const ZSmartPtr<ZGLScrollBar> bar = makeBar(true, 8, 12, 50);
  prepare(bar.get());
  // W = 8, H = 12, q = 6, L = 50.
  expectVertices(bar->model(), {{0, 44, 1, kA},
                                {0, 44, 0, kB},
                                {8, 44, 0, kA},
                                {8, 44, 1, kB},
                                {8, 6, 0, kD},
                                {8, 6, 1, kC},
                                {0, 6, 1, kD},
                                {0, 6, 0, kC},
                                {0, 0, 1, 0},
                                {8, 0, 0, 0},
                                {8, 50, 0, 1},
                                {0, 50, 1, 1}});
}

TEST_F(ScrollBarTest, AThumbShorterThanTheImageOverlapsTheCapsUnclamped) {
  const ZSmartPtr<ZGLScrollBar> bar = makeBar(false, 8, 12, 5);
  prepare(bar.get());
  // L − p = 1 lies before p = 4.
  expectVertices(bar->model(), {{1, 12, 1, kA},
                                {1, 12, 0, kB},
                                {1, 0, 0, kA},
                                {1, 0, 1, kB},
                                {4, 0, 0, kD},
                                {4, 0, 1, kC},
                                {4, 12, 1, kD},
                                {4, 12, 0, kC},
                                {0, 12, 1, 0},
                                {0, 0, 0, 0},
                                {5, 0, 0, 1},
                                {5, 12, 1, 1}});
}

TEST_F(ScrollBarTest, AFadedOutBarDrawsNothingButStillRebuildsItsVertices) {
  const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  const ZSmartPtr<ZGLScrollBar> bar = makeBar(false, 8, 12, 50, rgbaWord(255, 0, 0, 255));
  bar->setFrame({0, 0, 320, 240});
  bar->setAlpha(0);
  tree->addChild(bar.get());
  commit();
  const CAPresentedImage image = drawFrame(tree.get());
  const Pixel background = pixelAt(image, 0, 0);
  EXPECT_EQ(pixelAt(image, 10, 235), background);
  EXPECT_EQ(uploadedVertices(bar->model())[50], 50.0f);

  bar->applyThumbLength(80);
  drawFrame(tree.get());
  // Vertex 10 is (L, 0).
  EXPECT_EQ(modelVertices(bar->model())[50], 80.0f);
  EXPECT_EQ(uploadedVertices(bar->model())[50], 80.0f);
  EXPECT_EQ(pixelAt(presented(), 10, 235), background);

  // Shown again, the bar draws the thumb it kept building.
  bar->setAlpha(1);
  commit();
  EXPECT_EQ(pixelAt(drawFrame(tree.get()), 10, 235), (Pixel{0, 0, 255, 255}));
}

TEST_F(ScrollBarTest, WithoutATextureNothingIsBuilt) {
  const ZSmartPtr<ZGLScrollBar> bar = ZGLScrollBar::create(m_manager.get());
  write(bar.get(), ZNumber::numberWithFloat(50).get(), ZGLScrollBar::kKeyThumbLength);
  commit();
  prepare(bar.get());
  EXPECT_EQ(modelVertices(bar->model()), std::vector<float>(60, 0.0f));
}

TEST_F(ScrollBarTest, ANonFiniteThumbKeepsTheLastOneAndItsVertices) {
  // A tree that sizes the thumb for content no larger than its view divides
  // by zero; the bar must not draw geometry made of infinities.
  const ZSmartPtr<ZGLScrollBar> bar = makeBar(false, 8, 12, 50);
  bar->applyThumbPosition(7);
  prepare(bar.get());
  const std::vector<float> before = uploadedVertices(bar->model());
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  for (float bad : {kInfinity, -kInfinity, kNaN}) {
    bar->applyThumbLength(bad);
    bar->applyThumbPosition(bad);
    write(bar.get(), ZNumber::numberWithFloat(bad).get(), ZGLScrollBar::kKeyThumbLength);
    write(bar.get(), ZNumber::numberWithFloat(bad).get(), ZGLScrollBar::kKeyThumbPosition);
    commit();
    prepare(bar.get());
    EXPECT_EQ(bar->thumbLength(), 50.0f);
    EXPECT_EQ(bar->thumbPosition(), 7.0f);
    EXPECT_EQ(uploadedVertices(bar->model()), before);
  }
  for (float value : uploadedVertices(bar->model())) EXPECT_TRUE(std::isfinite(value));
}

TEST_F(ScrollBarTest, ThumbKeysReadBackAndNullGivesZero) {
  const ZSmartPtr<ZGLScrollBar> bar = makeBar(false, 8, 12, 50);
  write(bar.get(), ZNumber::numberWithFloat(12.5f).get(), ZGLScrollBar::kKeyThumbPosition);
  commit();
  EXPECT_EQ(zCast<ZNumber>(bar->getPropertyValue(ZGLScrollBar::kKeyThumbLength))->floatValue(), 50.0f);
  EXPECT_EQ(zCast<ZNumber>(bar->getPropertyValue(ZGLScrollBar::kKeyThumbPosition))->floatValue(), 12.5f);
  write(bar.get(), nullptr, ZGLScrollBar::kKeyThumbLength);
  write(bar.get(), nullptr, ZGLScrollBar::kKeyThumbPosition);
  commit();
  EXPECT_EQ(bar->thumbLength(), 0.0f);
  EXPECT_EQ(bar->thumbPosition(), 0.0f);
  // The bar's own keys still have no getter.
  EXPECT_FALSE(bar->getPropertyValue(ZGLBar::kKeySliceCoordinates));
}

TEST_F(ScrollBarTest, AFrameChangeAloneDoesNotRebuild) {
  const ZSmartPtr<ZGLScrollBar> bar = makeBar(false, 8, 12, 50);
  bar->setFrame({0, 0, 300, 20});
  commit();
  EXPECT_EQ(modelVertices(bar->model()), std::vector<float>(60, 0.0f));
}

TEST_F(ScrollBarTest, TheTransformUpdateTakesTheParentTransformAndPublishesBothKeys) {
  const ZSmartPtr<ZGLScrollBar> bar = makeBar(false, 8, 12, 50);
  const ZGLMatrix parent = makeTranslationMatrix4(5, 6, 0);
  const ZSmartPtr<ZGLPrepareInfo> info = sprite_test::prepareInfo(parent, {30, 40}, {3, 4});
  // A local transform left from the last drawing is not applied again.
  m_manager->setProperty(bar.get(), ZGLTransformValue::create(makeTranslationMatrix4(100, 100, 0)).get(),
                         ZGLSceneObject::kKeyLocalTransform);
  commit();
  const ZGLMatrix world = bar->updateTransform(info.get());
  EXPECT_EQ(world.m[12], 5.0f);
  EXPECT_EQ(bar->worldTransform().m[13], 6.0f);
  EXPECT_EQ(bar->publishedTransform().m[12], 5.0f);
  EXPECT_EQ(bar->position().x, 30.0);
  EXPECT_EQ(bar->position().y, 40.0);
}

struct Placement {
  const char* name;
  bool vertical;
  float contentScale;
  ZRect frame;
  float position;
  float length;
  // The thumb's pixels, engine coordinates (x, y from the bottom).
  ZRect expected;
};

TEST_F(ScrollBarTest, AVerticalThumbHugsTheRightEdgeAndAHorizontalOneTheBottom) {
  // Image 8 × 12 (vertical) or 12 × 8 (horizontal); the thumb length is in
  // device pixels, so a content scale of 2 halves everything drawn.
  const Placement cases[] = {
      {"vertical", true, 1, {100, 50, 60, 150}, 20, 40, {152, 70, 8, 40}},
      {"vertical at scale 2", true, 2, {100, 50, 60, 150}, 20, 40, {156, 70, 4, 20}},
      {"horizontal", false, 1, {20, 30, 200, 100}, 15, 60, {35, 30, 60, 8}},
      {"horizontal at scale 2", false, 2, {20, 30, 200, 100}, 15, 60, {35, 30, 30, 4}},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.name);
    const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
    const ZSmartPtr<ZGLScrollBar> bar = c.vertical ? makeBar(true, 8, 12, c.length, rgbaWord(255, 0, 0, 255))
                                                   : makeBar(false, 12, 8, c.length, rgbaWord(255, 0, 0, 255));
    bar->setContentScale(c.contentScale);
    bar->setFrame(c.frame);
    bar->applyThumbPosition(c.position);
    tree->addChild(bar.get());
    commit();
    const CAPresentedImage image = drawFrameInBothThreadModes(tree.get());
    const Pixel red{0, 0, 255, 255};
    const Pixel background = pixelAt(image, 0, 0);
    for (int64_t y = 0; y < scene_test::kViewHeight; ++y) {
      for (int64_t x = 0; x < scene_test::kViewWidth; ++x) {
        const double engineY = double(scene_test::kViewHeight - 1 - y);
        const bool inside = x >= c.expected.x && x < c.expected.x + c.expected.width && engineY >= c.expected.y &&
                            engineY < c.expected.y + c.expected.height;
        ASSERT_EQ(pixelAt(image, x, y), inside ? red : background) << x << ", " << y;
      }
    }
    // The drawing's placement is kept as the local transform.
    EXPECT_EQ(bar->localTransform().m[0], 1.0f / c.contentScale);
    EXPECT_EQ(bar->localTransform().m[12], float(c.expected.x));
    EXPECT_EQ(bar->localTransform().m[13], float(c.expected.y));
  }
}

}  // namespace
