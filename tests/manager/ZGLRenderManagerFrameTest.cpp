#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ZNumber.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLRenderTree.h"
#include "graphics/ZGLSprite.h"
#include "graphics2d/ZColor.h"
#include "tests/manager/AllocationHook.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/GoldenImage.h"

namespace {

using scene_test::kViewHeight;
using scene_test::kViewWidth;
using scene_test::Pixel;
using scene_test::pixelAt;
using scene_test::rgbaWord;

// A sprite that notes every prepare and draw of itself in a shared log, and
// the elapsed time its prepare pass was given; it can ask for another frame.
class RecordingSprite final : public ZGLSprite {
 public:
  RecordingSprite(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}

  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override {
    m_log->push_back("prepare " + m_name);
    m_elapsed.push_back(info->elapsed());
    if (m_wantsAnotherFrame) info->setRedrawRequested(true);
    return ZGLSprite::updateTransform(info);
  }

  void render(ZGLRenderInfo* info) override {
    m_log->push_back("render " + m_name);
    ZGLSprite::render(info);
  }

  const std::vector<float>& elapsedSeen() const { return m_elapsed; }
  void setWantsAnotherFrame(bool wants) { m_wantsAnotherFrame = wants; }

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
  std::vector<float> m_elapsed;
  bool m_wantsAnotherFrame = false;
};

class RenderManagerFrameTest : public scene_test::SceneTest {
 protected:
  int64_t presentCount() const {
    return zCastBorrowed<CAHeadlessPresentationSink>(m_view->layer()->presentationSink())->presentCount();
  }

  // A root tree over the whole view, listed after the others, with the clear
  // mask given.
  ZSmartPtr<ZGLRenderTree> makeTree(int32_t clearMask) {
    ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
    tree->setClearMask(clearMask);
    commit();
    return tree;
  }

  ZSmartPtr<RecordingSprite> addRecordingSprite(ZGLSceneObject* parent, const std::string& name, const ZRect& frame,
                                                uint32_t rgba) {
    ZSmartPtr<RecordingSprite> sprite = zNew<RecordingSprite>(name, &m_log);
    sprite->attach(m_manager.get());
    m_manager->setProperty(sprite.get(), ZNumber::numberWithInt(ZGLTexturedObject::kFilterPoint).get(),
                           ZGLTexturedObject::kKeyTextureFilter);
    sprite->setFrame(frame);
    sprite->setBitmap(scene_test::solidBitmap(int64_t(frame.width), int64_t(frame.height), rgba).get());
    parent->addChild(sprite.get());
    commit();
    return sprite;
  }

  // Steps until a step finds nothing to redraw.
  void runUntilIdle() {
    for (int i = 0; i < 10 && m_manager->renderFrame(); ++i) m_clock->advance(0.016);
  }

  std::vector<std::string> m_log;
};

// A step of the frame clock: how far the clock moves first, whether
// something asks for a redraw first, and what the step reports.
struct ClockStep {
  const char* name;
  double advance;
  bool requestRedraw;
  bool drawn;
  float elapsed;
};

TEST_F(RenderManagerFrameTest, ElapsedTimeFollowsTheClockAndRestartsAfterAnIdleStep) {
  ZSmartPtr<ZGLRenderTree> tree = makeTree(3);
  ZSmartPtr<RecordingSprite> sprite =
      addRecordingSprite(tree.get(), "sprite", {0, 0, 8, 8}, rgbaWord(255, 255, 255, 255));
  // Runs over the first three steps 16 ms apart.
  sprite->setAlphaAnimated(0.0f, 0.04f, 0.0f);
  m_manager->commitTransactions();
  const ClockStep steps[] = {
      {"the first step starts the clock", 0, false, true, 0},
      {"16 ms later, animating", 0.016, false, true, 0.016f},
      {"16 ms later, animating", 0.016, false, true, 0.016f},
      {"the animation ends: its end value is drawn", 0.016, false, true, 0.016f},
      {"nothing to redraw: an idle step", 0.016, false, false, 0.016f},
      {"after a pause and an idle step the clock starts afresh", 5.0, true, true, 0},
      {"and counts again", 0.016, true, true, 0.016f},
  };
  for (const ClockStep& step : steps) {
    SCOPED_TRACE(step.name);
    m_clock->advance(step.advance);
    if (step.requestRedraw) m_manager->setNeedsRedraw();
    const size_t prepared = sprite->elapsedSeen().size();
    EXPECT_EQ(m_manager->renderFrame(), step.drawn);
    EXPECT_NEAR(m_manager->elapsed(), step.elapsed, 1e-6);
    if (step.drawn) {
      // The prepare pass ran once, with the frame's elapsed time.
      ASSERT_EQ(sprite->elapsedSeen().size(), prepared + 1);
      EXPECT_EQ(sprite->elapsedSeen().back(), m_manager->elapsed());
    } else {
      EXPECT_EQ(sprite->elapsedSeen().size(), prepared);
    }
  }
  EXPECT_EQ(sprite->alpha(), 0.0f);
}

TEST_F(RenderManagerFrameTest, AnIdleStepDrawsNothingAndAllocatesNothing) {
  ZSmartPtr<ZGLRenderTree> tree = makeTree(3);
  addRecordingSprite(tree.get(), "sprite", {0, 0, 8, 8}, rgbaWord(255, 255, 255, 255));
  runUntilIdle();
  const int64_t presented = presentCount();
  const size_t logged = m_log.size();
  uint64_t newCount = 0;
  uint64_t mallocCount = 0;
  bool anyDrawn = false;
  {
    const allocation_hook::Watch watch;
    for (int i = 0; i < 100; ++i) {
      m_clock->advance(0.016);
      anyDrawn = m_manager->renderFrame() || anyDrawn;
    }
    newCount = watch.newCount();
    mallocCount = watch.mallocCount();
  }
  EXPECT_FALSE(anyDrawn);
  EXPECT_EQ(newCount, 0u);
  EXPECT_EQ(mallocCount, 0u) << "malloc watched: " << allocation_hook::watchesMalloc();
  EXPECT_EQ(presentCount(), presented);
  EXPECT_EQ(m_log.size(), logged);
}

TEST_F(RenderManagerFrameTest, TheAllocationWatchSeesAFrameThatDraws) {
  // The idle test's zero means something only if a step that draws counts.
  ZSmartPtr<ZGLRenderTree> tree = makeTree(3);
  addRecordingSprite(tree.get(), "sprite", {0, 0, 8, 8}, rgbaWord(255, 255, 255, 255));
  runUntilIdle();
  m_manager->setNeedsRedraw();
  const allocation_hook::Watch watch;
  EXPECT_TRUE(m_manager->renderFrame());
  EXPECT_GT(watch.newCount(), 0u);
  // The engine's objects come from malloc, not operator new.
  if (allocation_hook::watchesMalloc()) {
    EXPECT_GT(watch.mallocCount(), 0u);
  }
}

// One frame-rate case: the label the main tree has (none, hidden, visible)
// and what the frame loop shows after the steps.
struct RateCase {
  const char* name;
  bool label;
  bool visible;
  const char* shown;
};

TEST_F(RenderManagerFrameTest, FramesAreCountedWhileTheRateLabelIsVisible) {
  const RateCase cases[] = {
      {"no label", false, false, nullptr},
      {"hidden label", true, false, nullptr},
      // The window opens at the second step (0.25 s) and closes at the first
      // step more than 1 s later (1.5 s) with five frames: 5 / 1.25.
      {"visible label", true, true, "FPS: 4.0"},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<ZGLRenderManager> manager = ZGLRenderManager::create(m_context.get());
    ZGLNotifierRenderer* mainTree = manager->mainTree();
    ZSmartPtr<ZGLSprite> label = ZGLSprite::create();
    label->attach(manager.get());
    if (c.label) mainTree->setFPSLabel(label.get());
    if (!c.visible) label->applyVisible(false);
    for (int step = 0; step < 7; ++step) {
      manager->setNeedsRedraw();
      manager->renderFrame();
      m_clock->advance(0.25);
    }
    if (c.shown) {
      ASSERT_TRUE(mainTree->fpsText());
      EXPECT_STREQ(mainTree->fpsText()->utf8String(), c.shown);
      EXPECT_EQ(manager->lastFrameRate(), 4.0f);
    } else {
      EXPECT_FALSE(mainTree->fpsText());
      EXPECT_EQ(manager->lastFrameRate(), 0.0f);
    }
    manager->shutdown();
  }
}

TEST_F(RenderManagerFrameTest, IdleStepsCountButTheRestartAfterThemDoesNot) {
  ZGLNotifierRenderer* mainTree = m_manager->mainTree();
  ZSmartPtr<ZGLSprite> label = ZGLSprite::create();
  label->attach(m_manager.get());
  mainTree->setFPSLabel(label.get());
  // Steps at 0 (the clock starts), 0.25 (the window opens), 0.5, 0.75
  // (counted, then idle), 1.0 (the clock starts again: not counted), 1.25,
  // 1.5 (1.25 s after the window opened, with 4 frames counted).
  const bool redraw[] = {true, true, true, false, true, true, true};
  for (const bool request : redraw) {
    if (request) m_manager->setNeedsRedraw();
    m_manager->renderFrame();
    m_clock->advance(0.25);
  }
  ASSERT_TRUE(mainTree->fpsText());
  EXPECT_STREQ(mainTree->fpsText()->utf8String(), "FPS: 3.2");
}

TEST_F(RenderManagerFrameTest, APrepareThatAsksForAnotherFrameGetsIt) {
  ZSmartPtr<ZGLRenderTree> tree = makeTree(3);
  ZSmartPtr<RecordingSprite> sprite =
      addRecordingSprite(tree.get(), "sprite", {0, 0, 8, 8}, rgbaWord(255, 255, 255, 255));
  runUntilIdle();
  sprite->setWantsAnotherFrame(true);
  m_manager->setNeedsRedraw();
  EXPECT_TRUE(m_manager->renderFrame());
  EXPECT_TRUE(m_manager->renderFrame());
  sprite->setWantsAnotherFrame(false);
  EXPECT_TRUE(m_manager->renderFrame());
  EXPECT_FALSE(m_manager->renderFrame());
}

TEST_F(RenderManagerFrameTest, AFrameThatCannotBeginIsDrawnAtTheNextStep) {
  ZSmartPtr<ZGLRenderTree> tree = makeTree(3);
  addRecordingSprite(tree.get(), "sprite", {0, 0, 8, 8}, rgbaWord(255, 255, 255, 255));
  runUntilIdle();
  const int64_t presented = presentCount();
  m_manager->setNeedsRedraw();
  {
    // Every drawable of the layer is held: the frame cannot begin.
    std::vector<ZSmartPtr<CAMetalDrawable>> held;
    while (ZSmartPtr<CAMetalDrawable> drawable = m_view->layer()->nextDrawable()) held.push_back(drawable);
    ASSERT_FALSE(held.empty());
    EXPECT_TRUE(m_manager->renderFrame());
    EXPECT_EQ(presentCount(), presented);
    // The request stays for the next step.
    EXPECT_TRUE(m_manager->needsRedraw());
  }
  EXPECT_TRUE(m_manager->renderFrame());
  EXPECT_EQ(presentCount(), presented + 1);
  EXPECT_FALSE(m_manager->renderFrame());
}

TEST_F(RenderManagerFrameTest, NoFrameWithoutAContextOrAfterShutdown) {
  ZSmartPtr<ZGLRenderManager> bare = ZGLRenderManager::create();
  EXPECT_TRUE(bare->isInitialized());
  EXPECT_FALSE(bare->renderFrame());
  bare->shutdown();
  EXPECT_TRUE(m_manager->isInitialized());
  m_manager->shutdown();
  m_manager->setNeedsRedraw();
  EXPECT_FALSE(m_manager->renderFrame());
}

// A background tree that clears, two content trees and a hidden tree that
// do not, and the main tree with a sprite of its own: drawn in list order,
// the main tree last, nothing hidden, nothing cleared after the background.
TEST_F(RenderManagerFrameTest, TreesDrawInListOrderWithTheMainTreeLast) {
  ZSmartPtr<ZGLRenderTree> background = makeTree(3);
  background->setClearColor(ZColor::create(40, 40, 40, 255).get());
  ZSmartPtr<ZGLRenderTree> first = makeTree(0);
  ZSmartPtr<ZGLRenderTree> hidden = makeTree(0);
  ZSmartPtr<ZGLRenderTree> second = makeTree(0);
  hidden->setVisible(false);
  ZGLNotifierRenderer* mainTree = m_manager->mainTree();
  mainTree->setFrame({0, 0, double(kViewWidth), double(kViewHeight)});
  commit();
  addRecordingSprite(first.get(), "first", {40, 40, 160, 100}, rgbaWord(255, 0, 0, 255));
  addRecordingSprite(hidden.get(), "hidden", {0, 0, 320, 240}, rgbaWord(0, 0, 255, 255));
  addRecordingSprite(second.get(), "second", {120, 80, 160, 100}, rgbaWord(0, 255, 0, 255));
  addRecordingSprite(mainTree, "main", {180, 60, 60, 60}, rgbaWord(255, 255, 255, 255));
  m_log.clear();
  ASSERT_TRUE(m_manager->renderFrame());
  const std::vector<std::string> expected = {"prepare first", "prepare second", "prepare main",
                                             "render first",  "render second",  "render main"};
  EXPECT_EQ(m_log, expected);

  const CAPresentedImage image = presented();
  golden::expectMatchesGolden("manager_tree_order", image.width, image.height, image.bytes.data(), image.width * 4,
                              golden::PixelFormat::kBGRA8);
  // Points (x, y) from the bottom left; the picture's rows from the top.
  struct Probe {
    double x, y;
    Pixel pixel;
    const char* what;
  };
  const Pixel grey{40, 40, 40, 255}, red{0, 0, 255, 255}, green{0, 255, 0, 255}, white{255, 255, 255, 255};
  const Probe probes[] = {
      {5, 5, grey, "background only"},
      {310, 230, grey, "background only, far corner"},
      {50, 50, red, "first tree only"},
      {130, 130, green, "second over first"},
      {270, 170, green, "second only"},
      {190, 70, white, "main tree over first"},
      {230, 110, white, "main tree over both"},
      {179, 59, red, "just outside the main tree's sprite"},
  };
  for (const Probe& probe : probes) {
    EXPECT_EQ(pixelAt(image, int64_t(probe.x), kViewHeight - 1 - int64_t(probe.y)), probe.pixel) << probe.what;
  }
}

}  // namespace
