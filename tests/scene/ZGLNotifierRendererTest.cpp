#include "graphics/ZGLNotifierRenderer.h"

#include <gtest/gtest.h>

#include "foundation/ZNumber.h"
#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLZPointValue.h"
#include "graphics2d/ZColor.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

using scene_test::Pixel;
using scene_test::pixelAt;

class NotifierRendererTest : public scene_test::SceneTest {
 protected:
  ZGLNotifierRenderer* mainTree() const { return m_manager->mainTree(); }
};

TEST_F(NotifierRendererTest, MainTreeNeverClears) {
  EXPECT_EQ(mainTree()->clearMask(), 0);
  EXPECT_EQ(mainTree()->renderManager(), m_manager.get());

  ZSmartPtr<ZGLRenderTree> below = makeRootTree();
  below->setClearColor(ZColor::create(255, 0, 0, 255).get());
  commit();
  below->prepareFrame(0);
  mainTree()->prepareFrame(0);
  ASSERT_EQ(stateManager()->beginDrawableFrame(), 0);
  below->renderFrame();
  mainTree()->renderFrame();
  stateManager()->endFrame(0);
  EXPECT_EQ(pixelAt(presented(), 0, 0), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(pixelAt(presented(), 319, 239), (Pixel{0, 0, 255, 255}));
}

TEST_F(NotifierRendererTest, DrawableViewportBecomesTheStateManagersViewport) {
  ZGLNotifierRenderer::setDrawableViewport(mainTree(), {10.7, 20.2, 100.9, 50.5});
  // Applied at the commit, not before.
  int32_t x = 0, y = 0, width = 0, height = 0;
  stateManager()->getViewport(x, y, width, height);
  EXPECT_EQ(width, scene_test::kViewWidth);
  commit();
  stateManager()->getViewport(x, y, width, height);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(width, 100);
  EXPECT_EQ(height, 50);
  EXPECT_TRUE(ZRect::isEqual(mainTree()->drawableViewport(), {10.7, 20.2, 100.9, 50.5}));

  // Null is ignored: the rectangle and the viewport stay.
  m_manager->setProperty(mainTree(), nullptr, ZGLNotifierRenderer::kKeyDrawableViewport);
  commit();
  EXPECT_TRUE(ZRect::isEqual(mainTree()->drawableViewport(), {10.7, 20.2, 100.9, 50.5}));
  stateManager()->getViewport(x, y, width, height);
  EXPECT_EQ(width, 100);
}

TEST_F(NotifierRendererTest, WithoutAStateManagerTheViewportIsOnlyStored) {
  ZSmartPtr<ZGLRenderManager> bare = ZGLRenderManager::create();
  ZSmartPtr<ZGLNotifierRenderer> notifier = ZGLNotifierRenderer::create(bare.get());
  EXPECT_EQ(notifier->clearMask(), 0);
  ZGLNotifierRenderer::setDrawableViewport(notifier.get(), {1, 2, 3, 4});
  bare->commitTransactions();
  bare->advanceTransactions();
  EXPECT_TRUE(ZRect::isEqual(notifier->drawableViewport(), {1, 2, 3, 4}));
  const ZSmartPtr<ZGLRectValue> readBack =
      bare->getProperty<ZGLRectValue>(notifier.get(), ZGLNotifierRenderer::kKeyDrawableViewport);
  ASSERT_TRUE(readBack);
  EXPECT_TRUE(ZRect::isEqual(readBack->value(), {1, 2, 3, 4}));
  bare->shutdown();
}

TEST_F(NotifierRendererTest, ScreenRectAndPointerAreReadThroughTransactions) {
  ZGLNotifierRenderer::setScreenRect(mainTree(), {0, 0, 1024, 768});
  ZGLNotifierRenderer::setPointerPosition(mainTree(), {12.5, 40.25});
  // The reader sees the writes before the commit.
  EXPECT_TRUE(ZRect::isEqual(ZGLNotifierRenderer::screenRect(mainTree()), {0, 0, 1024, 768}));
  EXPECT_EQ(ZGLNotifierRenderer::pointerPosition(mainTree()).x, 12.5);
  EXPECT_EQ(mainTree()->committedPointerPosition().x, 0);
  commit();
  EXPECT_TRUE(ZRect::isEqual(mainTree()->committedScreenRect(), {0, 0, 1024, 768}));
  EXPECT_EQ(mainTree()->committedPointerPosition().x, 12.5);
  EXPECT_EQ(mainTree()->committedPointerPosition().y, 40.25);

  // Null resets both.
  m_manager->setProperty(mainTree(), nullptr, ZGLNotifierRenderer::kKeyScreenRect);
  m_manager->setProperty(mainTree(), nullptr, ZGLNotifierRenderer::kKeyPointerPosition);
  commit();
  EXPECT_TRUE(ZRect::isEqual(ZGLNotifierRenderer::screenRect(mainTree()), {}));
  EXPECT_EQ(ZGLNotifierRenderer::pointerPosition(mainTree()).y, 0);
}

TEST_F(NotifierRendererTest, RenderTreeKeysStillReachTheTree) {
  m_manager->setProperty(mainTree(), ZNumber::numberWithInt(3).get(), ZGLRenderTree::kKeyClearMask);
  commit();
  EXPECT_EQ(mainTree()->clearMask(), 3);
}

}  // namespace
