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
// manager's own measuring bitmap while the main thread runs frames. The
// frames go on until every worker has done all its work, however late the
// workers are scheduled, so the work always meets frames and is done before
// it is counted.
TEST_F(RenderManagerThreadsTest, RedrawRequestsWritesAndMeasuresFromOtherThreadsDuringFrames) {
  constexpr int kThreads = 4;
  constexpr int kIterations = 200;
  constexpr int kFrames = 200;
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  ZSmartPtr<ZGLSprite> sprite = ZGLSprite::create();
  sprite->attach(m_manager.get());
  sprite->setFrame({0, 0, 10, 10});
  tree->addChild(sprite.get());
  commit();
  const ZSmartPtr<ZString> text = ZString::createWithUTF8String("text");
  std::atomic<int> measured{0};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kIterations; ++i) {
        m_manager->setNeedsRedraw();
        sprite->setAlpha(float((i + t) % 10) / 10.0f);
        const ZSize size = m_manager->measureText(text.get(), nullptr);
        if (size.width == 0 && size.height == 0) measured.fetch_add(1);
      }
      done.fetch_add(1);
    });
  }
  // The frame run after every worker is seen done also sees their last
  // requests, so some frame draws.
  int drawn = 0;
  for (int frame = 0;; ++frame) {
    const bool finished = done.load() == kThreads;
    m_manager->commitTransactions();
    if (m_manager->renderFrame()) ++drawn;
    m_clock->advance(0.016);
    if (finished && frame >= kFrames) break;
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(drawn, 0);
  EXPECT_EQ(measured.load(), kThreads * kIterations);
  // Whatever was asked last is drawn once more, then the manager is idle.
  m_manager->commitTransactions();
  m_manager->renderFrame();
  EXPECT_FALSE(m_manager->renderFrame());
}

}  // namespace
