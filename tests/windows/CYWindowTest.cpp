// The window record: the rectangle through maximise, restore and local
// moves; its layer by kind; video frames kept without a renderer and shown
// through a video layer that replaces a frame-buffer layer once.

#include "app/connection/CYWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/screen/RFBFramebuffer.h"
#include "app/viewer-scene/CYGLFrameBufferLayer.h"
#include "app/viewer-scene/CYGLVideoLayer.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZStringUTF8.h"
#include "graphics2d/ZPixelConversion.h"
#include "media/ZMediaSample.h"

namespace {

// Makes the viewer's layers, keeps those added and counts the alpha-effect
// changes.
class RecordingRenderer final : public ZObject, public MCYPRenderer {
 public:
  static constexpr char kClassName[] = "RecordingRenderer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RecordingRenderer, ZObject, MCYPRenderer>(this, name); }

  void setLayersAlphaEffect(bool enabled) override { alphaEffects.push_back(enabled); }
  void useDefaultScreenMode() override {}
  bool layersReady() override { return false; }
  ZSmartPtr<CYPLayer> createFrameBufferLayer(RFBFramebuffer* frameBuffer) override {
    return CYGLFrameBufferLayer::create(frameBuffer);
  }
  ZSmartPtr<CYPLayer> createSharedLayer(CYPLayer* source) override {
    return CYGLSharedFrameBufferLayer::create(zCastBorrowed<CYGLLayer>(source));
  }
  ZSmartPtr<CYPLayer> createVideoAlphaLayer(RFBFramebuffer* alphaSource) override {
    return videoLayers ? CYGLVideoAlphaLayer::create(alphaSource) : nullptr;
  }
  void addLayer(MObject* layer) override { layers.push_back(layer); }
  void removeLayer(MObject* layer) override { std::erase(layers, layer); }
  ZIntRect desktopRect() override { return {}; }
  void setDesktopRect(ZIntRect) override {}

  std::vector<MObject*> layers;
  std::vector<bool> alphaEffects;
  // Off: it makes no video layers, as a renderer that cannot show video.
  bool videoLayers = true;
};

// What the windows' layers are made by.
MCYPRenderer* layerMaker() {
  static const ZSmartPtr<RecordingRenderer> maker(new RecordingRenderer());
  return maker.get();
}

ZSmartPtr<RFBFramebuffer> frameBuffer(int64_t width = 40, int64_t height = 30) {
  ZSmartPtr<RFBFramebuffer> buffer(new RFBFramebuffer(0));
  buffer->setPixelFormat(kZBitmapFormatBGRA32);
  buffer->resize(width, height);
  return buffer;
}

ZSmartPtr<CYWindow> plainWindow() {
  return CYWindow::create(7, layerMaker(), frameBuffer().get(), nullptr, true, false, 1.0f);
}

ZSmartPtr<ZMediaSample> sample() {
  ZSmartPtr<ZData> pixels = ZData::createWithBytes("abcd", 4);
  return ZMediaSample::create(ZMediaType::create(0).get(), ZMediaSampleBufferMemory::create(pixels.get()).get());
}

// --- Creation

TEST(CYWindow, StartsWithTheDefaultsAndTheFrameBuffersSize) {
  ZSmartPtr<CYWindow> window =
      CYWindow::create(42, layerMaker(), frameBuffer(64, 48).get(), nullptr, true, false, 1.5f);
  EXPECT_EQ(window->identifier(), 42u);
  EXPECT_EQ(std::string(window->title()->utf8String()), "");
  EXPECT_EQ(window->showState(), 0);
  EXPECT_TRUE(window->wasHidden());
  EXPECT_EQ(window->displayMode(), 2);
  EXPECT_FALSE(window->contentFlag());
  EXPECT_EQ(window->contentSize(), (ZIntSize{64, 48}));
  EXPECT_FLOAT_EQ(window->scale(), 1.5f);
  EXPECT_TRUE(window->isFrameBufferLayer());
  EXPECT_STREQ(window->className(), "CYWindow");
  EXPECT_EQ(zCastBorrowed<CYWindow>(window.get()), window.get());
}

TEST(CYWindow, LayerFollowsTheKindAsked) {
  ZSmartPtr<RFBFramebuffer> buffer = frameBuffer();
  ZSmartPtr<CYGLFrameBufferLayer> source = CYGLFrameBufferLayer::create(buffer.get());
  ZSmartPtr<CYWindow> alpha = CYWindow::create(1, layerMaker(), buffer.get(), nullptr, true, true, 1.0f);
  EXPECT_TRUE(zCastBorrowed<CYGLVideoAlphaLayer>(alpha->layer().get()));
  EXPECT_EQ(alpha->alphaSource().get(), buffer.get());
  ZSmartPtr<CYWindow> plain = CYWindow::create(2, layerMaker(), buffer.get(), nullptr, true, false, 1.0f);
  EXPECT_TRUE(zCastBorrowed<MCYPFrameBufferLayer>(plain->layer().get()));
  EXPECT_FALSE(zCastBorrowed<MCYPSharedLayer>(plain->layer().get()));
  EXPECT_EQ(plain->alphaSource().get(), buffer.get());
  ZSmartPtr<CYWindow> shared = CYWindow::create(3, layerMaker(), buffer.get(), source.get(), false, false, 1.0f);
  EXPECT_TRUE(zCastBorrowed<CYGLSharedFrameBufferLayer>(shared->layer().get()));
}

TEST(CYWindow, WithoutALayerMakerThereIsNoLayer) {
  ZSmartPtr<CYWindow> window = CYWindow::create(5, nullptr, frameBuffer().get(), nullptr, true, false, 1.0f);
  EXPECT_FALSE(window->layer());
  EXPECT_FALSE(window->alphaSource());
  EXPECT_EQ(window->contentSize(), (ZIntSize{40, 30}));
}

TEST(CYWindow, NullTitleIsTheEmptyString) {
  ZSmartPtr<CYWindow> window = plainWindow();
  window->setTitle(zString("Editor").get());
  EXPECT_EQ(std::string(window->title()->utf8String()), "Editor");
  window->setTitle(nullptr);
  EXPECT_EQ(std::string(window->title()->utf8String()), "");
}

// --- Show states and moves

// A normal window at `normal` that is then maximised to `maximised`.
ZSmartPtr<CYWindow> maximisedWindow(const ZIntRect& normal, const ZIntRect& maximised) {
  ZSmartPtr<CYWindow> window = plainWindow();
  window->setShowState(CYWindow::kNormal);
  window->setRect(normal);
  window->setMoving(false);  // the session saves the normal rectangle this way
  EXPECT_EQ(window->savedRect(), normal);
  window->setShowState(CYWindow::kMaximised);
  window->setRect(maximised);
  return window;
}

constexpr ZIntRect kNormal{100, 80, 640, 480};
constexpr ZIntRect kFull{0, 0, 1920, 1080};

TEST(CYWindow, RestoreFromMaximisedPutsTheSavedRectangleBack) {
  ZSmartPtr<CYWindow> window = maximisedWindow(kNormal, kFull);
  EXPECT_TRUE(window->setShowState(CYWindow::kNormal));
  EXPECT_EQ(window->rect(), kNormal);
  EXPECT_EQ(window->showState(), CYWindow::kNormal);
}

// While the user moves, the restore waits; a move in the meantime changes
// where it goes back to but not its size; the end of the move restores.
TEST(CYWindow, RestoreWhileMovingWaitsForTheMoveToEnd) {
  ZSmartPtr<CYWindow> window = maximisedWindow(kNormal, kFull);
  EXPECT_FALSE(window->setMoving(true));
  EXPECT_FALSE(window->setShowState(CYWindow::kNormal));
  EXPECT_TRUE(window->isRestorePending());
  EXPECT_EQ(window->rect(), kFull);
  window->setRect({300, 200, 1920, 1080});
  EXPECT_EQ(window->savedRect(), (ZIntRect{300, 200, 640, 480}));
  EXPECT_TRUE(window->setMoving(false));
  EXPECT_EQ(window->rect(), (ZIntRect{300, 200, 640, 480}));
  EXPECT_FALSE(window->isRestorePending());
}

// A saved position above the top of the screen keeps the restore waiting.
TEST(CYWindow, RestoreWaitsWhileTheSavedPositionIsAboveTheScreen) {
  ZSmartPtr<CYWindow> window = maximisedWindow(kNormal, kFull);
  window->setMoving(true);
  window->setShowState(CYWindow::kNormal);
  window->setRect({50, -20, 1920, 1080});
  EXPECT_FALSE(window->setMoving(false));
  EXPECT_TRUE(window->isRestorePending());
  EXPECT_EQ(window->rect(), (ZIntRect{50, -20, 1920, 1080}));
  window->setRect({50, 10, 1920, 1080});
  EXPECT_TRUE(window->setMoving(false));
  EXPECT_EQ(window->rect(), (ZIntRect{50, 10, 640, 480}));
}

struct NoRestoreCase {
  const char* name;
  ZIntRect saved;
};

class CYWindowNoRestore : public testing::TestWithParam<NoRestoreCase> {};

// A saved rectangle without a positive width and height is never restored.
TEST_P(CYWindowNoRestore, KeepsTheRectangle) {
  ZSmartPtr<CYWindow> window = maximisedWindow(GetParam().saved, kFull);
  EXPECT_FALSE(window->setShowState(CYWindow::kNormal));
  EXPECT_EQ(window->rect(), kFull);

  ZSmartPtr<CYWindow> moving = maximisedWindow(GetParam().saved, kFull);
  moving->setMoving(true);
  moving->setShowState(CYWindow::kNormal);
  EXPECT_FALSE(moving->setMoving(false));
  EXPECT_EQ(moving->rect(), kFull);
  EXPECT_FALSE(moving->isRestorePending());
}

INSTANTIATE_TEST_SUITE_P(Saved, CYWindowNoRestore,
                         testing::Values(NoRestoreCase{"zeroWidth", {10, 10, 0, 300}},
                                         NoRestoreCase{"zeroHeight", {10, 10, 300, 0}},
                                         NoRestoreCase{"negative", {10, 10, -5, 300}}),
                         [](const testing::TestParamInfo<NoRestoreCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(CYWindow, OnlyARestoreFromMaximisedRestores) {
  ZSmartPtr<CYWindow> window = plainWindow();
  window->setShowState(CYWindow::kNormal);
  window->setRect(kNormal);
  window->setMoving(false);
  window->setShowState(CYWindow::kHidden);
  window->setRect(kFull);
  EXPECT_FALSE(window->setShowState(CYWindow::kNormal));
  EXPECT_EQ(window->rect(), kFull);
  EXPECT_FALSE(window->setShowState(9));
  EXPECT_EQ(window->showState(), 9);
}

// Moving saves the rectangle of a normal window only.
TEST(CYWindow, MovingSavesTheNormalRectangle) {
  ZSmartPtr<CYWindow> window = plainWindow();
  window->setShowState(CYWindow::kMaximised);
  window->setRect(kFull);
  window->setMoving(true);
  EXPECT_EQ(window->savedRect(), (ZIntRect{}));
  window->setShowState(CYWindow::kNormal);
  window->setRect(kNormal);
  window->setMoving(true);
  EXPECT_EQ(window->savedRect(), kNormal);
}

TEST(CYWindow, HidingMarksTheWindowHidden) {
  ZSmartPtr<CYWindow> window = plainWindow();
  window->setShowState(CYWindow::kNormal);
  EXPECT_TRUE(window->wasHidden());
  window->setShowState(CYWindow::kHidden);
  EXPECT_TRUE(window->wasHidden());
}

TEST(CYWindow, StoresWhatTheSessionGives) {
  ZSmartPtr<CYWindow> window = plainWindow();
  window->setWindowKind(1);
  window->setContentSize(300, 200);
  window->setClientArea(1, -2, 3, 4);
  ZSmartPtr<ZString> icon = zString("icon");
  window->setIcon(icon.get());
  EXPECT_EQ(window->windowKind(), 1);
  EXPECT_EQ(window->contentSize(), (ZIntSize{300, 200}));
  int32_t area[4];
  window->clientArea(area);
  EXPECT_EQ(std::vector<int32_t>(area, area + 4), (std::vector<int32_t>{1, -2, 3, 4}));
  EXPECT_EQ(window->icon().get(), icon.get());
}

// --- Content flag and video

TEST(CYWindow, ContentFlagReachesTheRendererOnChangeOnly) {
  ZSmartPtr<CYWindow> window = plainWindow();
  window->setContentFlag(true);  // no renderer yet: stored only
  EXPECT_TRUE(window->contentFlag());
  ZSmartPtr<RecordingRenderer> renderer(new RecordingRenderer());
  window->setRenderer(renderer.get());
  window->setContentFlag(true);
  window->setContentFlag(false);
  window->setContentFlag(false);
  window->setContentFlag(true);
  EXPECT_EQ(renderer->alphaEffects, (std::vector<bool>{false, true}));
}

TEST(CYWindow, VideoWithoutARendererIsKept) {
  ZSmartPtr<CYWindow> window = plainWindow();
  ZSmartPtr<ZObject> layer = window->layer();
  ZSmartPtr<ZMutableArray> first = ZMutableArray::create();
  first->addObject(sample().get());
  window->pushVideoFrames(first.get());
  ZSmartPtr<ZMutableArray> second = ZMutableArray::create();
  window->pushVideoFrames(second.get());
  EXPECT_EQ(window->pendingSamples().get(), second.get());
  EXPECT_EQ(window->layer().get(), layer.get());
}

// A frame-buffer layer gives way once to a video layer with alpha over the
// same frame buffer, at the same place; later pushes reuse it. Elements
// that are not samples are passed over.
TEST(CYWindow, VideoReplacesAFrameBufferLayerOnce) {
  ZSmartPtr<RFBFramebuffer> buffer = frameBuffer();
  ZSmartPtr<CYWindow> window = CYWindow::create(9, layerMaker(), buffer.get(), nullptr, true, false, 1.0f);
  ZSmartPtr<ZObject> old = window->layer();
  CYGLLayer* oldLayer = zCastBorrowed<CYGLLayer>(old.get());
  oldLayer->setFrameRect({10, 20, 40, 30});
  oldLayer->setContentRect({0, 0, 40, 30});
  ZSmartPtr<RecordingRenderer> renderer(new RecordingRenderer());
  renderer->addLayer(old.get());
  window->setRenderer(renderer.get());

  ZSmartPtr<ZMutableArray> samples = ZMutableArray::create();
  samples->addObject(zString("not a picture").get());
  window->pushVideoFrames(samples.get());
  ZSmartPtr<ZObject> video = window->layer();
  CYGLVideoAlphaLayer* videoLayer = zCastBorrowed<CYGLVideoAlphaLayer>(video.get());
  ASSERT_TRUE(videoLayer);
  EXPECT_FALSE(videoLayer->isReady());
  EXPECT_EQ(videoLayer->alphaSource().get(), buffer.get());
  EXPECT_EQ(videoLayer->frameRect(), (ZIntRect{10, 20, 40, 30}));
  EXPECT_EQ(videoLayer->contentRect(), (ZIntRect{0, 0, 40, 30}));
  EXPECT_EQ(renderer->layers, (std::vector<MObject*>{video.get()}));
  EXPECT_EQ(window->alphaSource().get(), buffer.get());

  samples->addObject(sample().get());
  window->pushVideoFrames(samples.get());
  EXPECT_EQ(window->layer().get(), video.get());
  EXPECT_TRUE(videoLayer->isReady());
  EXPECT_EQ(renderer->layers, (std::vector<MObject*>{video.get()}));
}

// Gives the window the renderer, then one picture.
void pushOneSample(CYWindow* window, RecordingRenderer* renderer) {
  window->setRenderer(renderer);
  ZSmartPtr<ZMutableArray> samples = ZMutableArray::create();
  samples->addObject(sample().get());
  window->pushVideoFrames(samples.get());
}

TEST(CYWindow, VideoGoesStraightToAVideoLayer) {
  ZSmartPtr<CYWindow> window = CYWindow::create(4, layerMaker(), frameBuffer().get(), nullptr, false, true, 1.0f);
  ZSmartPtr<ZObject> layer = window->layer();
  ZSmartPtr<RecordingRenderer> renderer(new RecordingRenderer());
  pushOneSample(window.get(), renderer.get());
  EXPECT_EQ(window->layer().get(), layer.get());
  EXPECT_TRUE(renderer->layers.empty());
  EXPECT_TRUE(zCastBorrowed<CYGLVideoLayer>(layer.get())->isReady());
}

TEST(CYWindow, VideoLeavesTheLayerWhenTheRendererMakesNoVideoLayer) {
  ZSmartPtr<CYWindow> window = plainWindow();
  ZSmartPtr<ZObject> layer = window->layer();
  ZSmartPtr<RecordingRenderer> renderer(new RecordingRenderer());
  renderer->videoLayers = false;
  pushOneSample(window.get(), renderer.get());
  EXPECT_EQ(window->layer().get(), layer.get());
  EXPECT_TRUE(renderer->layers.empty());
}

}  // namespace

namespace {

// The session's thread and the screens change one window at once.
TEST(CYWindow, OperationsFromTwoThreadsKeepItConsistent) {
  ZSmartPtr<CYWindow> window = maximisedWindow(kNormal, kFull);
  std::thread session([&] {
    for (int i = 0; i < 2000; ++i) {
      window->setShowState(i % 2 ? CYWindow::kNormal : CYWindow::kMaximised);
      window->setRect({i % 50, i % 40, 640, 480});
      window->setTitle(zString("title").get());
    }
  });
  for (int i = 0; i < 2000; ++i) {
    window->setMoving(i % 3 == 0);
    window->setContentFlag(i % 2 == 0);
    EXPECT_TRUE(window->title());
  }
  session.join();
  window->setMoving(false);
  EXPECT_GE(window->rect().width, 1);
}

}  // namespace
