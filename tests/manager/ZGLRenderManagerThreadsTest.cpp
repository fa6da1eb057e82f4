#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/ZString.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLSprite.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

class RenderManagerThreadsTest : public scene_test::SceneTest {};

// Other threads ask for redraws, write properties and measure text on the
// manager's own measuring bitmap while the main thread runs frames.
TEST_F(RenderManagerThreadsTest, RedrawRequestsWritesAndMeasuresFromOtherThreadsDuringFrames) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  ZSmartPtr<ZGLSprite> sprite = ZGLSprite::create();
  sprite->attach(m_manager.get());
  sprite->setFrame({0, 0, 10, 10});
  tree->addChild(sprite.get());
  commit();
  const ZSmartPtr<ZString> text = ZString::createWithUTF8String("text");
  std::atomic<bool> stop{false};
  std::atomic<int> measured{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; !stop.load(); ++i) {
        m_manager->setNeedsRedraw();
        sprite->setAlpha(float((i + t) % 10) / 10.0f);
        const ZSize size = m_manager->measureText(text.get(), nullptr);
        if (size.width == 0 && size.height == 0) measured.fetch_add(1);
      }
    });
  }
  int drawn = 0;
  for (int frame = 0; frame < 200; ++frame) {
    m_manager->commitTransactions();
    if (m_manager->renderFrame()) ++drawn;
    m_clock->advance(0.016);
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(drawn, 0);
  EXPECT_GT(measured.load(), 0);
  // Whatever was asked last is drawn once more, then the manager is idle.
  m_manager->commitTransactions();
  m_manager->renderFrame();
  EXPECT_FALSE(m_manager->renderFrame());
}

}  // namespace
