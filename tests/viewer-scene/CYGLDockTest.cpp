// An edge dock: how far a pull takes it, whether the pull counts as more
// than half, how it slides, and where it draws (and that it does not below
// one point).

#include "app/viewer-scene/CYGLDock.h"

#include <gtest/gtest.h>

#include "foundation/ZNumber.h"
#include "graphics/ZGLTransformValue.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

using scene_test::Pixel;

constexpr Pixel kBlue = {255, 0, 0, 255};

class DockTest : public scene_test::SceneTest {
 protected:
  // A 10 × 40 point blue dock at (50, 0) in a root tree, inside a sprite
  // whose frame and transform would move an ordinary child.
  void SetUp() override {
    SceneTest::SetUp();
    m_dock = CYGLDock::create();
    m_dock->attach(m_manager.get());
    m_dock->setFrame({50, 0, 10, 40});
    m_dock->setBitmap(scene_test::solidBitmap(10, 40, scene_test::rgbaWord(0, 0, 255, 255)).get());
    m_holder = ZGLSprite::create();
    m_holder->attach(m_manager.get());
    m_holder->setFrame({20, 20, 100, 100});
    m_manager->setProperty(m_holder.get(), ZGLTransformValue::create(makeTranslationMatrix4(30, 30, 0)).get(),
                           ZGLSceneObject::kKeyLocalTransform);
    m_tree = makeRootTree();
    m_tree->addChild(m_holder.get());
    m_holder->addChild(m_dock.get());
    commit();
  }

  // Blue pixels and their bounds in y-up coordinates.
  scene_test::Coverage drawn(float elapsed) {
    return scene_test::coverageOf(drawFrame(m_tree.get(), elapsed), {kBlue});
  }

  ZSmartPtr<CYGLDock> m_dock;
  ZSmartPtr<ZGLSprite> m_holder;
  ZSmartPtr<ZGLRenderTree> m_tree;
};

TEST_F(DockTest, PullSetsTheTargetWithinTheImageAndTellsMoreThanHalf) {
  struct Case {
    ZPoint pull;
    bool pastHalf;
    ZPoint target;
  };
  const Case cases[] = {
      {{0, 30}, true, {0, 30}},       // 40 ÷ 2 < 30
      {{0, 60}, true, {0, 40}},       // clamped to the image's height
      {{0, -60}, true, {0, -40}},     // keeping the pull's sign
      {{0, 20}, false, {0, 20}},      // exactly half is not more
      {{0, 20.9}, false, {0, 20.9}},  // the test truncates
      {{-25, 0}, true, {-10, 0}},     // 10 ÷ 2 < 25, clamped to the width
      {{5, 0}, false, {5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pull.x << ", " << c.pull.y);
    EXPECT_EQ(m_dock->setPull(&c.pull), c.pastHalf);
    EXPECT_EQ(m_dock->targetOffset().x, c.target.x);
    EXPECT_EQ(m_dock->targetOffset().y, c.target.y);
  }
  EXPECT_FALSE(m_dock->setPull(nullptr));
  EXPECT_EQ(m_dock->targetOffset().y, 0);
}

TEST_F(DockTest, SlidesAtFourImageLengthsPerSecondAndStopsAsking) {
  const ZPoint pull = {0, 30};
  ASSERT_TRUE(m_dock->setPull(&pull));
  // 40 × 4 points per second: 8 points a frame of 0.05 s, never past 30.
  for (const double expected : {8.0, 16.0, 24.0, 30.0}) {
    EXPECT_TRUE(m_tree->prepareFrame(0.05f));
    EXPECT_NEAR(m_dock->shownOffset().y, expected, 1e-5);
  }
  EXPECT_FALSE(m_tree->prepareFrame(0.05f));
  EXPECT_EQ(m_dock->shownOffset().y, 30);
  // Released, it slides back.
  m_dock->setPull(nullptr);
  EXPECT_TRUE(m_tree->prepareFrame(0.05f));
  EXPECT_NEAR(m_dock->shownOffset().y, 22, 1e-5);
}

TEST_F(DockTest, DrawsAtItsShownOffsetInViewCoordinatesAlone) {
  const ZPoint pull = {0, 30};
  m_dock->setPull(&pull);
  for (int frame = 0; frame < 4; ++frame) m_tree->prepareFrame(0.05f);
  const scene_test::Coverage at = drawn(0);
  EXPECT_EQ(at.count, 10 * 40);
  EXPECT_EQ(at.left, 50);
  EXPECT_EQ(at.bottom, 30);
}

TEST_F(DockTest, ShownBelowOnePointDrawsNothing) {
  const ZPoint pull = {0.4, 0.6};
  m_dock->setPull(&pull);
  const scene_test::Coverage nothing = drawn(0.05f);
  EXPECT_EQ(m_dock->shownOffset().x, 0.4);
  EXPECT_EQ(m_dock->shownOffset().y, 0.6);
  EXPECT_EQ(nothing.count, 0);
  EXPECT_FALSE(m_dock->containsPoint({55, 10}));
}

}  // namespace
