#include "graphics/ZGLBar.h"

#include <gtest/gtest.h>

#include <array>

#include "foundation/ZNumber.h"
#include "graphics/ZGLBarModel.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLTransformValue.h"
#include "graphics/ZGLVectorValue.h"
#include "graphics/ZGLZPointValue.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/scene/SpriteTestSupport.h"

namespace {

using controls_test::expectVertices;
using controls_test::Vertex;
using scene_test::Pixel;
using scene_test::pixelAt;
using scene_test::rgbaWord;

// Nothing in the engine makes a plain bar; the tests do.
class TestBar final : public ZGLBar {
 public:
  static ZSmartPtr<TestBar> create(ZGLRenderManager* manager) {
    ZSmartPtr<TestBar> bar(new TestBar());
    bar->attach(manager);
    return bar;
  }
};

class BarTest : public scene_test::SceneTest {
 protected:
  // A bar with a texture, its caps and slices written, committed.
  ZSmartPtr<TestBar> makeBar(float startCap, float endCap, const std::array<float, 4>& slices) {
    ZSmartPtr<TestBar> bar = TestBar::create(m_manager.get());
    write(bar.get(), ZNumber::numberWithInt(ZGLTexturedObject::kFilterPoint).get(),
          ZGLTexturedObject::kKeyTextureFilter);
    bar->setBitmap(scene_test::solidBitmap(4, 2, rgbaWord(255, 255, 255, 255)).get());
    write(bar.get(), ZNumber::numberWithFloat(startCap).get(), ZGLBar::kKeyStartCapLength);
    write(bar.get(), ZNumber::numberWithFloat(endCap).get(), ZGLBar::kKeyEndCapLength);
    write(bar.get(), ZGLVectorValue::create(slices).get(), ZGLBar::kKeySliceCoordinates);
    commit();
    return bar;
  }

  void write(ZGLObject* object, ZObject* value, int32_t key) { m_manager->setProperty(object, value, key); }
};

TEST_F(BarTest, AttachingGivesTheTexturingEffectAndTwelveZeroVerticesInThreeQuads) {
  const ZSmartPtr<TestBar> bar = TestBar::create(m_manager.get());
  commit();
  ASSERT_TRUE(bar->effect());
  EXPECT_EQ(bar->effect()->effectId(), 3);
  ASSERT_TRUE(zCastBorrowed<ZGLBarModel>(bar->model()));
  EXPECT_EQ(controls_test::modelVertices(bar->model()), std::vector<float>(60, 0.0f));
  const std::vector<uint16_t> indices(bar->model()->indices(), bar->model()->indices() + bar->model()->indexCount());
  EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8}));
  const ZGLModelSettings& settings = bar->model()->settings();
  EXPECT_EQ(settings.floatsPerVertex, 5);
  EXPECT_EQ(settings.attributeSizes[0], 3);
  EXPECT_EQ(settings.attributeSizes[1], 0);
  EXPECT_EQ(settings.attributeSizes[2], 2);
  EXPECT_EQ(bar->sliceCoordinates(), (std::array<float, 4>{0.5f, 0.44f, 0.56f, 0.5f}));
}

TEST_F(BarTest, AHorizontalBarsVerticesFollowItsFrameCapsAndSlices) {
  const ZSmartPtr<TestBar> bar = makeBar(6, 8, {0.3f, 0.35f, 0.65f, 0.7f});
  bar->setFrame({10, 20, 100, 16});
  commit();
  // w = 100, h = 16, s = 6, w − e = 92; v is 1 on the bottom edge.
  expectVertices(bar->model(), {{0, 0, 0, 1},
                                {6, 0, 0.3f, 1},
                                {6, 16, 0.3f, 0},
                                {0, 16, 0, 0},
                                {6, 0, 0.35f, 1},
                                {92, 0, 0.65f, 1},
                                {92, 16, 0.65f, 0},
                                {6, 16, 0.35f, 0},
                                {92, 0, 0.7f, 1},
                                {100, 0, 1, 1},
                                {100, 16, 1, 0},
                                {92, 16, 0.7f, 0}});
}

TEST_F(BarTest, CapsLongerThanTheBarTogetherOverlapWithoutClamping) {
  const ZSmartPtr<TestBar> bar = makeBar(6, 8, {0.5f, 0.44f, 0.56f, 0.5f});
  bar->setFrame({0, 0, 10, 4});
  commit();
  // The middle runs backwards from x = 6 to x = 10 − 8 = 2.
  expectVertices(bar->model(), {{0, 0, 0, 1},
                                {6, 0, 0.5f, 1},
                                {6, 4, 0.5f, 0},
                                {0, 4, 0, 0},
                                {6, 0, 0.44f, 1},
                                {2, 0, 0.56f, 1},
                                {2, 4, 0.56f, 0},
                                {6, 4, 0.44f, 0},
                                {2, 0, 0.5f, 1},
                                {10, 0, 1, 1},
                                {10, 4, 1, 0},
                                {2, 4, 0.5f, 0}});
}

TEST_F(BarTest, AVerticalBarMirrorsTheHorizontalTableAlongY) {
  const ZSmartPtr<TestBar> bar = makeBar(6, 8, {0.3f, 0.35f, 0.65f, 0.7f});
  bar->setVertical(true);
  bar->setFrame({0, 0, 16, 100});
  commit();
  // Caps at the bottom (0 … 6) and the top (92 … 100); u runs along y, v is 1
  // on the left edge.
  expectVertices(bar->model(), {{0, 0, 0, 1},
                                {0, 6, 0.3f, 1},
                                {16, 6, 0.3f, 0},
                                {16, 0, 0, 0},
                                {0, 6, 0.35f, 1},
                                {0, 92, 0.65f, 1},
                                {16, 92, 0.65f, 0},
                                {16, 6, 0.35f, 0},
                                {0, 92, 0.7f, 1},
                                {0, 100, 1, 1},
                                {16, 100, 1, 0},
                                {16, 92, 0.7f, 0}});
}

TEST_F(BarTest, WithoutATextureAFrameChangeLeavesTheVerticesAlone) {
  const ZSmartPtr<TestBar> bar = TestBar::create(m_manager.get());
  bar->setFrame({0, 0, 50, 10});
  commit();
  EXPECT_EQ(controls_test::modelVertices(bar->model()), std::vector<float>(60, 0.0f));
}

TEST_F(BarTest, KeyTwentyThreeNullGivesFourZeroSlicesAndNullCapsGiveZero) {
  const ZSmartPtr<TestBar> bar = makeBar(6, 8, {0.3f, 0.35f, 0.65f, 0.7f});
  write(bar.get(), nullptr, ZGLBar::kKeySliceCoordinates);
  write(bar.get(), nullptr, ZGLBar::kKeyStartCapLength);
  write(bar.get(), nullptr, ZGLBar::kKeyEndCapLength);
  commit();
  EXPECT_EQ(bar->sliceCoordinates(), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(bar->startCapLength(), 0.0f);
  EXPECT_EQ(bar->endCapLength(), 0.0f);
  // A value of another class counts as null.
  write(bar.get(), ZGLVectorValue::create({1, 2, 3, 4}).get(), ZGLBar::kKeySliceCoordinates);
  commit();
  EXPECT_EQ(bar->sliceCoordinates(), (std::array<float, 4>{1, 2, 3, 4}));
  write(bar.get(), ZNumber::numberWithFloat(0.5f).get(), ZGLBar::kKeySliceCoordinates);
  commit();
  EXPECT_EQ(bar->sliceCoordinates(), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(BarTest, TheBarsKeysHaveNoGetter) {
  const ZSmartPtr<TestBar> bar = makeBar(6, 8, {0.3f, 0.35f, 0.65f, 0.7f});
  for (int32_t key : {ZGLBar::kKeySliceCoordinates, ZGLBar::kKeyStartCapLength, ZGLBar::kKeyEndCapLength}) {
    EXPECT_FALSE(bar->getPropertyValue(key)) << key;
  }
}

TEST_F(BarTest, TheTransformUpdatePublishesTheWorldTransformButNotThePosition) {
  const ZSmartPtr<TestBar> bar = TestBar::create(m_manager.get());
  commit();
  const ZGLMatrix parent = makeTranslationMatrix4(5, 6, 0);
  const ZSmartPtr<ZGLPrepareInfo> info = sprite_test::prepareInfo(parent, {30, 40}, {3, 4});
  const ZGLMatrix world = bar->updateTransform(info.get());
  EXPECT_EQ(world.m[12], 5.0f);
  EXPECT_EQ(bar->publishedTransform().m[12], 5.0f);
  EXPECT_EQ(bar->publishedTransform().m[13], 6.0f);
  EXPECT_EQ(bar->originOffset().x, 30.0);
  EXPECT_EQ(bar->viewOrigin().y, 4.0);
  // Key 19 keeps what it had.
  EXPECT_EQ(bar->position().x, 0.0);
  EXPECT_EQ(bar->position().y, 0.0);
}

TEST_F(BarTest, DrawsItsThreeSlicesStretchedOverTheFrame) {
  const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  const ZSmartPtr<TestBar> bar = TestBar::create(m_manager.get());
  write(bar.get(), ZNumber::numberWithInt(ZGLTexturedObject::kFilterPoint).get(), ZGLTexturedObject::kKeyTextureFilter);
  // Four columns: red start cap, two green middle columns, blue end cap.
  const uint32_t red = rgbaWord(255, 0, 0, 255);
  const uint32_t green = rgbaWord(0, 255, 0, 255);
  const uint32_t blue = rgbaWord(0, 0, 255, 255);
  bar->setBitmap(scene_test::rgbaBitmap(4, 1, {red, green, green, blue}).get());
  write(bar.get(), ZGLVectorValue::create({0.25f, 0.25f, 0.75f, 0.75f}).get(), ZGLBar::kKeySliceCoordinates);
  write(bar.get(), ZNumber::numberWithFloat(10).get(), ZGLBar::kKeyStartCapLength);
  write(bar.get(), ZNumber::numberWithFloat(20).get(), ZGLBar::kKeyEndCapLength);
  bar->setFrame({20, 30, 200, 20});
  tree->addChild(bar.get());
  commit();
  const CAPresentedImage image = drawFrameInBothThreadModes(tree.get());
  const Pixel background = pixelAt(image, 0, 0);
  // Engine rows 30 to 49 are rows 190 to 209 from the top.
  for (int64_t y : {190, 200, 209}) {
    EXPECT_EQ(pixelAt(image, 19, y), background) << y;
    EXPECT_EQ(pixelAt(image, 20, y), (Pixel{0, 0, 255, 255})) << y;
    EXPECT_EQ(pixelAt(image, 29, y), (Pixel{0, 0, 255, 255})) << y;
    EXPECT_EQ(pixelAt(image, 30, y), (Pixel{0, 255, 0, 255})) << y;
    EXPECT_EQ(pixelAt(image, 199, y), (Pixel{0, 255, 0, 255})) << y;
    EXPECT_EQ(pixelAt(image, 200, y), (Pixel{255, 0, 0, 255})) << y;
    EXPECT_EQ(pixelAt(image, 219, y), (Pixel{255, 0, 0, 255})) << y;
    EXPECT_EQ(pixelAt(image, 220, y), background) << y;
  }
  EXPECT_EQ(pixelAt(image, 100, 189), background);
  EXPECT_EQ(pixelAt(image, 100, 210), background);
}

TEST_F(BarTest, AnInvisibleBarDrawsNothing) {
  const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  const ZSmartPtr<TestBar> bar = makeBar(0, 0, {0.5f, 0.5f, 0.5f, 0.5f});
  bar->setFrame({100, 100, 50, 50});
  tree->addChild(bar.get());
  commit();
  const CAPresentedImage shown = drawFrame(tree.get());
  const Pixel background = pixelAt(shown, 0, 0);
  ASSERT_EQ(pixelAt(shown, 120, 120), (Pixel{255, 255, 255, 255}));
  bar->setVisible(false);
  commit();
  // Drawn directly: the tree itself would skip the node.
  tree->prepareFrame(0);
  ASSERT_EQ(stateManager()->beginDrawableFrame(), 0);
  tree->renderFrame();
  const ZSmartPtr<ZGLRenderInfo> info =
      ZGLRenderInfo::create(false, {0, 0, 320, 240}, {0, 0, 320, 240}, makeOrthoMatrix4(0, 320, 0, 240, -1, 1), 1);
  bar->render(info.get());
  stateManager()->endFrame(0);
  EXPECT_EQ(pixelAt(presented(), 120, 120), background);
}

}  // namespace
