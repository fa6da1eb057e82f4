#pragma once
// What the scene tests share: a render manager attached to a Metal context
// on a headless 320×240 view of the software device (so it has the state
// manager, the built-in effects and the main tree), a manual engine clock,
// and helpers that commit queued writes and draw a render tree into the
// view's drawable the way the frame loop does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/ZClock.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLRenderTree.h"
#include "graphics/ZGLSprite.h"
#include "graphics/ZGLStateManager.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "metal/ZGLMetalContext.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/SMFastPath.h"
#include "platform/Metal/SMSettings.h"
#include "platform/MetalKit/MTKView.h"
#include "platform/QuartzCore/CAMetalLayer.h"
#include "platform/QuartzCore/CAPresentationSink.h"

namespace scene_test {

inline constexpr int64_t kViewWidth = 320;
inline constexpr int64_t kViewHeight = 240;

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clock = ZManualClock::create();
    ZGLEngineClock::setClock(m_clock.get());
    m_device = MTLCreateSystemDefaultDevice();
    m_view = zNew<MTKView>(m_device.get(), double(kViewWidth), double(kViewHeight), 1.0);
    m_context = ZGLMetalContext::create(m_view.get());
    ZGLContextAttributes attributes;
    attributes.backendType = kZGLBackendMetal;
    m_context->setAttributes(attributes);
    m_manager = ZGLRenderManager::create(m_context.get());
    ASSERT_TRUE(m_manager->stateManager());
    ASSERT_TRUE(m_manager->mainTree());
    // What the viewer's layout writes: the view in points and the drawable
    // in pixels, which becomes the state manager's viewport.
    ZGLNotifierRenderer::setScreenRect(m_manager->mainTree(), {0, 0, double(kViewWidth), double(kViewHeight)});
    ZGLNotifierRenderer::setDrawableViewport(m_manager->mainTree(), {0, 0, double(kViewWidth), double(kViewHeight)});
    commit();
  }

  void TearDown() override {
    if (m_manager) m_manager->shutdown();
    ZGLEngineClock::setClock(nullptr);
  }

  ZGLStateManager* stateManager() const { return m_manager->stateManager(); }

  // Queued writes reach the objects: the commit the main loop would run,
  // then one frame step of the transactions.
  void commit() {
    m_manager->commitTransactions();
    m_manager->advanceTransactions();
  }

  // The clock moves on, then two commits: a delayed write lands at the frame
  // step after its delay has passed.
  void stepAfter(double seconds) {
    m_clock->advance(seconds);
    commit();
    commit();
  }

  // A root tree covering the whole view, attached and listed with the
  // manager, committed.
  ZSmartPtr<ZGLRenderTree> makeRootTree() {
    ZSmartPtr<ZGLRenderTree> tree = ZGLRenderTree::create();
    tree->attach(m_manager.get());
    tree->setFrame({0, 0, double(kViewWidth), double(kViewHeight)});
    m_manager->addRenderTree(tree.get());
    commit();
    return tree;
  }

  // One frame of the tree into the view's drawable, as the frame loop draws
  // it: the prepare pass, then the tree between frame begin and end. Answers
  // the presented picture (rows top first, BGRA).
  CAPresentedImage drawFrame(ZGLRenderTree* tree, float elapsed = 0) {
    tree->prepareFrame(elapsed);
    EXPECT_EQ(stateManager()->beginDrawableFrame(), 0);
    tree->renderFrame();
    stateManager()->endFrame(0);
    return presented();
  }

  // The same frame drawn with one and with four raster threads; the two
  // pictures must be the same bytes.
  CAPresentedImage drawFrameInBothThreadModes(ZGLRenderTree* tree, float elapsed = 0) {
    const int threads = smRasterThreads();
    smSetRasterThreads(1);
    const CAPresentedImage single = drawFrame(tree, elapsed);
    smSetRasterThreads(4);
    const CAPresentedImage parallel = drawFrame(tree, elapsed);
    smSetRasterThreads(threads);
    EXPECT_TRUE(single.bytes == parallel.bytes) << "one and four raster threads drew different bytes";
    return single;
  }

  // The same frame drawn with one and four raster threads, each with the
  // fast loops on and off; all four pictures must be the same bytes.
  CAPresentedImage drawFrameInEveryRasterMode(ZGLRenderTree* tree, float elapsed = 0) {
    const bool fast = smFastPathsEnabled();
    smSetFastPathsEnabled(false);
    const CAPresentedImage general = drawFrameInBothThreadModes(tree, elapsed);
    smSetFastPathsEnabled(true);
    const CAPresentedImage withFastLoops = drawFrameInBothThreadModes(tree, elapsed);
    smSetFastPathsEnabled(fast);
    EXPECT_TRUE(general.bytes == withFastLoops.bytes) << "the fast loops and the general loop drew different bytes";
    return general;
  }

  CAPresentedImage presented() const {
    return zCastBorrowed<CAHeadlessPresentationSink>(m_view->layer()->presentationSink())->presentedImage();
  }

  ZSmartPtr<ZManualClock> m_clock;
  ZSmartPtr<MTLDevice> m_device;
  ZSmartPtr<MTKView> m_view;
  ZSmartPtr<ZGLMetalContext> m_context;
  ZSmartPtr<ZGLRenderManager> m_manager;
};

// The BGRA pixel at (x, y), rows counted from the top.
struct Pixel {
  uint8_t b, g, r, a;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

inline Pixel pixelAt(const CAPresentedImage& image, int64_t x, int64_t y) {
  const uint8_t* p = image.bytes.data() + (y * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The pixels of the given colours in a picture, and the rectangle they lie
// in, in the scene's y-up coordinates (right and top exclusive).
struct Coverage {
  int64_t count = 0;
  int64_t left = INT64_MAX, right = INT64_MIN, bottom = INT64_MAX, top = INT64_MIN;
};

inline Coverage coverageOf(const CAPresentedImage& image, const std::vector<Pixel>& colours) {
  Coverage coverage;
  for (int64_t row = 0; row < image.height; ++row) {
    for (int64_t x = 0; x < image.width; ++x) {
      if (std::find(colours.begin(), colours.end(), pixelAt(image, x, row)) == colours.end()) continue;
      const int64_t y = image.height - 1 - row;
      ++coverage.count;
      coverage.left = std::min(coverage.left, x);
      coverage.right = std::max(coverage.right, x + 1);
      coverage.bottom = std::min(coverage.bottom, y);
      coverage.top = std::max(coverage.top, y + 1);
    }
  }
  return coverage;
}

// A bitmap of RGBA words (red in the low byte), top row first.
inline ZSmartPtr<ZBitmap> rgbaBitmap(int64_t width, int64_t height, const std::vector<uint32_t>& words) {
  return ZBitmapGeneric::createWithData(kZBitmapFormatRGBA32, width, height, width * 4, false, words.data(), true);
}

// A width × height bitmap of the format with every pixel the given 32-bit
// word (as the format stores it: BGRA for BGRA32, RGBA for RGBA32).
inline ZSmartPtr<ZBitmapGeneric> solidBitmap(ZBitmapFormat format, int64_t width, int64_t height, uint32_t word) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(format);
  EXPECT_EQ(bitmap->resize(width, height), 0);
  for (int64_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap->rowPointer(y));
    for (int64_t x = 0; x < width; ++x) row[x] = word;
  }
  return bitmap;
}

// BGRA32 words, bytes B, G, R, A in memory (little-endian).
inline constexpr uint32_t bgraWord(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

// A bitmap of one RGBA word, premultiplied as the textures expect.
inline ZSmartPtr<ZBitmap> solidBitmap(int64_t width, int64_t height, uint32_t rgba) {
  return solidBitmap(kZBitmapFormatRGBA32, width, height, rgba);
}

// The RGBA word of four bytes.
constexpr uint32_t rgbaWord(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

// A sprite attached to the manager with its texture filter, frame and bitmap
// written; the caller adds it to a parent and commits.
inline ZSmartPtr<ZGLSprite> makeSprite(ZGLRenderManager* manager, const ZRect& frame, ZBitmap* bitmap,
                                       int32_t filter = ZGLTexturedObject::kFilterPoint) {
  ZSmartPtr<ZGLSprite> sprite = ZGLSprite::create();
  sprite->attach(manager);
  manager->setProperty(sprite.get(), ZNumber::numberWithInt(filter).get(), ZGLTexturedObject::kKeyTextureFilter);
  sprite->setFrame(frame);
  sprite->setBitmap(bitmap);
  return sprite;
}

}  // namespace scene_test
