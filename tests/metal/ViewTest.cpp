#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLTexture.h"
#include "platform/MetalKit/MTKView.h"
#include "platform/QuartzCore/CAMetalLayer.h"
#include "tests/foundation/MainThreadTestSupport.h"

namespace {

// Counts draws and notes what the view offered during each.
class RecordingDelegate : public ZObject, public MMTKViewDelegate {
 public:
  static constexpr char kClassName[] = "RecordingDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<RecordingDelegate, ZObject, MMTKViewDelegate>(this, name);
  }

  void drawInMTKView(MTKView* view) override {
    CAMetalDrawable* first = view->currentDrawable();
    CAMetalDrawable* again = view->currentDrawable();
    drawables.push_back(first);
    sameWithinDraw.push_back(first == again);
    textures.push_back(first ? first->texture() : nullptr);
    if (onDraw) onDraw(view);
  }
  void drawableSizeWillChange(MTKView* view, double width, double height) override {
    sizes.emplace_back(width, height);
    viewSizes.emplace_back(view->drawableWidth(), view->drawableHeight());
  }

  std::vector<CAMetalDrawable*> drawables;
  std::vector<bool> sameWithinDraw;
  std::vector<MTLTexture*> textures;
  std::vector<std::pair<double, double>> sizes;
  std::vector<std::pair<double, double>> viewSizes;
  std::function<void(MTKView*)> onDraw;
};

class ViewTest : public MainThreadTest {
 protected:
  ZSmartPtr<MTKView> newView(double width = 100, double height = 50, double scale = 2) {
    return zNew<MTKView>(MTLCreateSystemDefaultDevice().get(), width, height, scale);
  }

  // Draws the display link makes in that many sixtieths of a second.
  int drawsOver(RecordingDelegate* delegate, int frames) {
    const size_t before = delegate->drawables.size();
    for (int i = 0; i < frames; ++i) advance(1.0 / kMTKViewFramesPerSecond);
    return static_cast<int>(delegate->drawables.size() - before);
  }

  ZSmartPtr<RecordingDelegate> m_delegate = zNew<RecordingDelegate>();
};

TEST_F(ViewTest, Defaults) {
  ZSmartPtr<MTKView> view = newView(100, 50, 2);
  EXPECT_EQ(view->device(), MTLCreateSystemDefaultDevice().get());
  EXPECT_EQ(view->colorPixelFormat(), MTLPixelFormat::BGRA8Unorm);
  EXPECT_EQ(view->drawableWidth(), 200);
  EXPECT_EQ(view->drawableHeight(), 100);
  ASSERT_TRUE(view->layer());
  EXPECT_EQ(view->layer()->contentsScale(), 2);
  EXPECT_FALSE(view->isPaused());
  EXPECT_FALSE(view->delegate());

  // The colour format is the layer's.
  view->setColorPixelFormat(MTLPixelFormat::RGBA8Unorm);
  EXPECT_EQ(view->layer()->pixelFormat(), MTLPixelFormat::RGBA8Unorm);
}

TEST_F(ViewTest, CurrentDrawableOnlyDuringADraw) {
  ZSmartPtr<MTKView> view = newView(100, 50, 2);
  view->setDelegate(m_delegate.get());
  EXPECT_FALSE(view->currentDrawable());

  for (int i = 0; i < 4; ++i) view->drawNow();
  ASSERT_EQ(m_delegate->drawables.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(m_delegate->drawables[i]) << i;
    EXPECT_TRUE(m_delegate->sameWithinDraw[i]) << i;
  }
  EXPECT_EQ(m_delegate->textures[0]->width(), 200);
  EXPECT_EQ(m_delegate->textures[0]->height(), 100);
  // Each draw let its drawable go, so the three textures come round again.
  EXPECT_NE(m_delegate->textures[0], m_delegate->textures[1]);
  EXPECT_NE(m_delegate->textures[1], m_delegate->textures[2]);
  EXPECT_EQ(m_delegate->textures[3], m_delegate->textures[0]);
  EXPECT_FALSE(view->currentDrawable());
}

TEST_F(ViewTest, DrawWithoutDeviceHasNoDrawable) {
  ZSmartPtr<MTKView> view = zNew<MTKView>(nullptr, 10, 10, 1);
  EXPECT_FALSE(view->device());
  view->setDelegate(m_delegate.get());
  view->drawNow();
  ASSERT_EQ(m_delegate->drawables.size(), 1u);
  EXPECT_FALSE(m_delegate->drawables[0]);

  view->setDevice(MTLCreateSystemDefaultDevice().get());
  view->drawNow();
  EXPECT_TRUE(m_delegate->drawables[1]);
}

TEST_F(ViewTest, DrawNowDrawsEvenWhenPausedButNeedsADelegate) {
  ZSmartPtr<MTKView> view = newView();
  view->drawNow();
  view->setDelegate(m_delegate.get());
  view->setPaused(true);
  view->drawNow();
  EXPECT_EQ(m_delegate->drawables.size(), 1u);
}

TEST_F(ViewTest, DisplayLinkDrawsSixtyTimesASecondWhileRunning) {
  ZSmartPtr<MTKView> view = newView();
  // Without a delegate there is nothing to call.
  EXPECT_EQ(drawsOver(m_delegate.get(), 60), 0);

  view->setDelegate(m_delegate.get());
  EXPECT_NEAR(drawsOver(m_delegate.get(), 60), 60, 1);

  view->setPaused(true);
  EXPECT_TRUE(view->isPaused());
  EXPECT_EQ(drawsOver(m_delegate.get(), 60), 0);

  view->setPaused(false);
  EXPECT_NEAR(drawsOver(m_delegate.get(), 30), 30, 1);

  view->setDelegate(nullptr);
  EXPECT_EQ(drawsOver(m_delegate.get(), 60), 0);
}

TEST_F(ViewTest, GoneViewLeavesNoTimerAndItsLinkAnswersNull) {
  const int64_t timers = m_loop->timerCount();
  ZSmartPtr<MTKView> view = newView();
  view->setDelegate(m_delegate.get());
  EXPECT_EQ(m_loop->timerCount(), timers + 1);

  ZSmartPtr<MTKViewWeakReference> link(view->weakReference());
  EXPECT_EQ(view->weakReference(), link.get());
  EXPECT_EQ(link->view(), view);
  view = nullptr;
  EXPECT_FALSE(link->view());
  EXPECT_EQ(m_loop->timerCount(), timers);
  EXPECT_EQ(drawsOver(m_delegate.get(), 10), 0);
}

TEST_F(ViewTest, DelegateMayLetGoOfTheViewWhileDrawing) {
  ZSmartPtr<MTKView> view = newView();
  ZSmartPtr<MTKViewWeakReference> link(view->weakReference());
  view->setDelegate(m_delegate.get());
  m_delegate->onDraw = [&](MTKView* drawing) {
    view = nullptr;
    EXPECT_TRUE(drawing->currentDrawable());
  };
  EXPECT_EQ(drawsOver(m_delegate.get(), 1), 1);
  EXPECT_FALSE(link->view());
  EXPECT_EQ(drawsOver(m_delegate.get(), 5), 0);
}

TEST_F(ViewTest, ResizeTellsTheDelegateTheDrawableSize) {
  ZSmartPtr<MTKView> view = newView(100, 50, 2);
  view->setDelegate(m_delegate.get());
  view->setFrameSize(120, 60);
  view->setFrameSize(120, 60);
  view->setContentScale(3);
  view->setContentScale(3);
  using Size = std::pair<double, double>;
  EXPECT_EQ(m_delegate->sizes, (std::vector<Size>{{240, 120}, {360, 180}}));
  // The view answers the new size by then.
  EXPECT_EQ(m_delegate->viewSizes, m_delegate->sizes);
  EXPECT_EQ(view->layer()->contentsScale(), 3);

  view->drawNow();
  ASSERT_TRUE(m_delegate->textures.back());
  EXPECT_EQ(m_delegate->textures.back()->width(), 360);
  EXPECT_EQ(m_delegate->textures.back()->height(), 180);
}

}  // namespace
