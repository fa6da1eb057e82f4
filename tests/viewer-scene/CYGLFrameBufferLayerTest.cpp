// The frame-buffer layers: the tiles their node uploads again (counted in
// bytes and seen in the textures), the choice of the update rectangle and
// the redraw bits, the pixels they draw at zoom 1 for every frame-buffer
// format, a writer thread racing the frames, and the shared layer.

#include "app/viewer-scene/CYGLFrameBufferLayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/viewer-scene/CYGLMetalShaderCreator.h"
#include "graphics/ZGLEffect.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "tests/viewer-scene/LayerTestSupport.h"

namespace {

using layer_test::filledFrameBuffer;
using layer_test::paint;
using layer_test::patternWord;
using layer_test::texel;
using layer_test::tileAt;
using layer_test::uploadedBytes;
using scene_test::Pixel;
using scene_test::pixelAt;

class FrameBufferLayerTest : public layer_test::LayerTest {
 protected:
  // A layer on the frame buffer showing `content`, its node made and its
  // first update run (every tile built and uploaded).
  ZSmartPtr<CYGLFrameBufferLayer> builtLayer(RFBFramebuffer* frameBuffer, const ZIntRect& content) {
    ZSmartPtr<CYGLFrameBufferLayer> layer = CYGLFrameBufferLayer::create(frameBuffer);
    layer->setContentRect(content);
    layer->setFrameRect(content);
    layer->createNode(m_manager.get());
    commit();
    EXPECT_TRUE(layer->needsUpdate());
    int32_t mask = 0;
    layer->update(&mask);
    EXPECT_FALSE(layer->tiledNode()->tilesDirty());
    return layer;
  }

  // A 300 × 200 frame buffer shown whole by a layer in a holder under a
  // root tree, on a desktop of its size, with the nearest filter and its
  // first update run.
  ZSmartPtr<CYGLFrameBufferLayer> layerOnScreen(RFBFramebuffer* frameBuffer, ZSmartPtr<CYGLLayerHolder>* holder,
                                                ZSmartPtr<ZGLRenderTree>* tree) {
    *holder = holderInTree(tree);
    (*holder)->setDesktopRect({0, 0, 300, 200});
    ZSmartPtr<CYGLFrameBufferLayer> layer = CYGLFrameBufferLayer::create(frameBuffer);
    layer->setContentRect({0, 0, 300, 200});
    layer->setFrameRect({0, 0, 300, 200});
    (*holder)->addLayer(layer.get());
    commitAll();
    (*holder)->setTextureFilter(0);
    runLayers(holder->get());
    return layer;
  }
};

// --- Casts and creation.

TEST_F(FrameBufferLayerTest, LayersAnswerTheirNamesTheirBasesAndTheirInterfaces) {
  const ZSmartPtr<CYGLFrameBufferLayer> layer = CYGLFrameBufferLayer::create(nullptr);
  const ZSmartPtr<CYGLSharedFrameBufferLayer> shared = CYGLSharedFrameBufferLayer::create(layer.get());
  for (ZClassName name : {CYGLFrameBufferLayer::kClassName, CYGLLayer::kClassName, CYPLayer::kClassName,
                          ZObject::kClassName, MCYPFrameBufferLayer::kClassName}) {
    EXPECT_TRUE(layer->castTo(name)) << name;
    EXPECT_TRUE(shared->castTo(name)) << name;
  }
  EXPECT_FALSE(layer->castTo(MCYPSharedLayer::kClassName));
  EXPECT_TRUE(shared->castTo(MCYPSharedLayer::kClassName));
  EXPECT_STREQ(shared->className(), "CYGLSharedFrameBufferLayer");
  // "MObject" is the one table whichever route the cast took.
  EXPECT_EQ(layer->castTo(MObject::kClassName), static_cast<MObject*>(layer.get()));
  EXPECT_EQ(zCastBorrowed<MCYPFrameBufferLayer>(layer.get())->frameBuffer(), nullptr);
}

TEST_F(FrameBufferLayerTest, TheNodeIsATiledSpriteOnTheFrameBufferDrawnWithTheNormalEffect) {
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 64, 48);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = CYGLFrameBufferLayer::create(frameBuffer.get());
  const ZSmartPtr<ZGLSceneObject> node = layer->createNode(m_manager.get());
  commit();
  auto* sprite = zCastBorrowed<CYGLTiledSprite>(node.get());
  ASSERT_TRUE(sprite);
  EXPECT_EQ(layer->createNode(m_manager.get()), node) << "made once";
  EXPECT_TRUE(sprite->castTo(ZGLUpdatableTiledSprite2::kClassName));
  EXPECT_TRUE(sprite->castTo(ZGLTiledSprite2::kClassName));
  EXPECT_EQ(sprite->frameBuffer(), frameBuffer.get());
  ASSERT_TRUE(sprite->effect());
  EXPECT_EQ(sprite->effect()->effectId(), CYGLMetalShaderCreator::kEffectNormal);
  EXPECT_FALSE(sprite->userInteractionEnabled());
  // Key 22 is taken and ignored; key 27 replaces the frame buffer, anything
  // else clears it.
  EXPECT_TRUE(sprite->setPropertyValue(nullptr, CYGLTiledSprite::kKeyIgnored));
  sprite->setPropertyValue(layer.get(), CYGLTiledSprite::kKeyFrameBuffer);
  EXPECT_EQ(sprite->frameBuffer(), nullptr);
  sprite->setPropertyValue(frameBuffer.get(), CYGLTiledSprite::kKeyFrameBuffer);
  EXPECT_EQ(sprite->getPropertyValue(CYGLTiledSprite::kKeyFrameBuffer).get(), frameBuffer.get());
}

TEST_F(FrameBufferLayerTest, AlphaEffectAndFilterReachTheNode) {
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 64, 48);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = builtLayer(frameBuffer.get(), {0, 0, 64, 48});
  CYGLTiledSprite* sprite = layer->tiledNode();
  layer->setAlphaEffect(true);
  EXPECT_EQ(sprite->effect()->effectId(), CYGLMetalShaderCreator::kEffectAlpha);
  layer->setAlphaEffect(false);
  EXPECT_EQ(sprite->effect()->effectId(), CYGLMetalShaderCreator::kEffectNormal);
  layer->setTextureFilter(0);
  EXPECT_EQ(sprite->textureFilter(), 0);
  EXPECT_EQ(layer_test::tileAt(sprite, 0)->filter(), 0);
}

// --- Readiness.

TEST_F(FrameBufferLayerTest, WithoutItsFullFrameALayerIsNotReadyAndUploadsNothing) {
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 300, 200);
  frameBuffer->setFullFrameReceived(false);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = CYGLFrameBufferLayer::create(frameBuffer.get());
  layer->setContentRect({0, 0, 300, 200});
  layer->createNode(m_manager.get());
  commit();
  EXPECT_FALSE(layer->isReady());
  paint(frameBuffer.get(), {0, 0, 300, 200}, 2);
  const int64_t before = uploadedBytes();
  EXPECT_EQ(runLayer(layer.get()), 0);
  EXPECT_EQ(uploadedBytes(), before);
  EXPECT_FALSE(layer->tiledNode()->tileTextures());
  // The dirty rectangle waits for the full frame.
  EXPECT_EQ(frameBuffer->dirtyRect(), (ZIntRect{0, 0, 300, 200}));
  frameBuffer->setFullFrameReceived(true);
  EXPECT_TRUE(layer->isReady());
  runLayer(layer.get());
  EXPECT_GT(uploadedBytes(), before);
  // A layer without frame buffer never becomes ready.
  EXPECT_FALSE(CYGLFrameBufferLayer::create(nullptr)->isReady());
}

// --- The tiles.

TEST_F(FrameBufferLayerTest, AThousandBySixHundredPictureIsFourByThreeTilesWithTheRemaindersLastAndAtTheBottom) {
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 1000, 600);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = builtLayer(frameBuffer.get(), {0, 0, 1000, 600});
  CYGLTiledSprite* sprite = layer->tiledNode();
  EXPECT_EQ(sprite->tileSize(), (ZIntSize{256, 256}));
  ASSERT_EQ(sprite->tileColumns(), 4);
  ASSERT_EQ(sprite->tileRows(), 3);
  const int64_t widths[] = {256, 256, 256, 232};
  const int64_t heights[] = {88, 256, 256};  // bottom row first
  const int64_t firstLines[] = {512, 256, 0};
  for (int64_t row = 0; row < 3; ++row) {
    for (int64_t column = 0; column < 4; ++column) {
      ZGLMetalTexture* tile = tileAt(sprite, uint64_t(row * 4 + column));
      ASSERT_EQ(tile->size(), (ZIntSize{widths[column], heights[row]})) << row << ", " << column;
      EXPECT_EQ(texel(tile, 0, 0), patternWord(column * 256, firstLines[row], 1)) << row << ", " << column;
    }
  }
  EXPECT_EQ(frameBuffer->dirtyRect(), ZIntRect{});
}

struct UploadCase {
  const char* name;
  std::vector<ZIntRect> dirty;
  bool needsUpdate;
  std::set<uint64_t> tiles;
};

TEST_F(FrameBufferLayerTest, OnlyTheTilesUnderTheDirtyRectanglesCutToTheContentAreUploadedAgain) {
  // The bitmap is larger than the 1000 × 600 content rectangle, so a
  // rectangle beside the content is a real dirty rectangle of the frame
  // buffer. Tiles count from the bottom row: 8 to 11 are the top row.
  const UploadCase cases[] = {
      {"top-left pixel", {{0, 0, 1, 1}}, true, {8}},
      {"two rectangles in one frame", {{0, 0, 10, 10}, {300, 300, 10, 10}}, true, {4, 5, 8, 9}},
      {"across a corner", {{250, 250, 12, 12}}, true, {4, 5, 8, 9}},
      {"over the content's corner", {{990, 590, 100, 100}}, true, {3}},
      {"starts at x 1001", {{1001, 0, 5, 5}}, false, {}},
      {"touches the right edge", {{1000, 0, 5, 5}}, false, {}},
      {"touches the bottom edge", {{0, 600, 5, 5}}, false, {}},
      {"everything", {{0, 0, 1200, 700}}, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  const int64_t widths[] = {256, 256, 256, 232};
  const int64_t heights[] = {88, 256, 256};
  for (const UploadCase& c : cases) {
    const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 1200, 700);
    const ZSmartPtr<CYGLFrameBufferLayer> layer = builtLayer(frameBuffer.get(), {0, 0, 1000, 600});
    CYGLTiledSprite* sprite = layer->tiledNode();
    // Every pixel changes; only the tiles uploaded again show it.
    paint(frameBuffer.get(), {0, 0, 1200, 700}, 2, false);
    for (const ZIntRect& rect : c.dirty) frameBuffer->addDirtyRect(rect);
    EXPECT_EQ(layer->needsUpdate(), c.needsUpdate) << c.name;
    const int64_t before = uploadedBytes();
    int32_t mask = 0;
    layer->update(&mask);
    EXPECT_EQ(mask, 0) << c.name;
    int64_t expectedBytes = 0;
    for (uint64_t tile = 0; tile < 12; ++tile) {
      const int64_t row = int64_t(tile) / 4, column = int64_t(tile) % 4;
      const bool uploaded = c.tiles.count(tile) != 0;
      if (uploaded) expectedBytes += widths[column] * heights[row] * 4;
      EXPECT_EQ(texel(tileAt(sprite, tile), widths[column] - 1, 0),
                patternWord(256 * column + widths[column] - 1, 256 * (2 - row), uploaded ? 2 : 1))
          << c.name << ": tile " << tile;
    }
    EXPECT_EQ(uploadedBytes() - before, expectedBytes) << c.name;
    // What was uploaded is spent; what lay outside the content waits.
    if (c.needsUpdate) {
      EXPECT_EQ(frameBuffer->dirtyRect(), ZIntRect{}) << c.name;
    }
  }
}

TEST_F(FrameBufferLayerTest, ChangedDirtyRectanglesAreRelativeToTheContentRectangle) {
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 1000, 600);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = builtLayer(frameBuffer.get(), {300, 100, 600, 400});
  CYGLTiledSprite* sprite = layer->tiledNode();
  ASSERT_EQ(sprite->tileColumns(), 3);
  ASSERT_EQ(sprite->tileRows(), 2);
  // (600, 400) is (300, 300) of the content: column 1 of the bottom row.
  paint(frameBuffer.get(), {600, 400, 1, 1}, 2);
  const int64_t before = uploadedBytes();
  runLayer(layer.get());
  EXPECT_EQ(uploadedBytes() - before, 256 * 144 * 4);
  EXPECT_EQ(texel(tileAt(sprite, 1), 44, 44), patternWord(600, 400, 2));
}

TEST_F(FrameBufferLayerTest, AContentScaleChangeOrsItsBitsAndUploadsEverything) {
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 1000, 600);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = CYGLFrameBufferLayer::create(frameBuffer.get());
  layer->setContentRect({0, 0, 1000, 600});
  layer->createNode(m_manager.get());
  commit();
  // The first update: new tiles and a first content scale.
  EXPECT_EQ(runLayer(layer.get()), CYGLTiledSprite::kRedrawTilesRebuilt | CYGLTiledSprite::kRedrawContentScale);
  CYGLTiledSprite* sprite = layer->tiledNode();
  EXPECT_EQ(sprite->lastContentScale(), 1.0f);
  sprite->setContentScale(2);
  commit();
  paint(frameBuffer.get(), {0, 0, 1000, 600}, 2, false);
  frameBuffer->addDirtyRect({0, 0, 1, 1});
  const int64_t before = uploadedBytes();
  EXPECT_EQ(runLayer(layer.get()), CYGLTiledSprite::kRedrawContentScale);
  EXPECT_EQ(uploadedBytes() - before, 1000 * 600 * 4);
  EXPECT_EQ(sprite->lastContentScale(), 2.0f);
  EXPECT_EQ(texel(tileAt(sprite, 3), 231, 87), patternWord(999, 599, 2));
}

TEST_F(FrameBufferLayerTest, TheUploadAllBitUploadsTheWholeContentRectangle) {
  // The content rectangle lies away from the bitmap's origin: the update
  // rectangle is content-relative, so every tile is uploaded, each once.
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 1000, 600);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = builtLayer(frameBuffer.get(), {300, 100, 600, 400});
  paint(frameBuffer.get(), {0, 0, 1000, 600}, 2, false);
  frameBuffer->addDirtyRect({300, 100, 1, 1});
  const int64_t before = uploadedBytes();
  EXPECT_EQ(runLayer(layer.get(), CYGLTiledSprite::kRedrawUploadAll), CYGLTiledSprite::kRedrawUploadAll);
  EXPECT_EQ(uploadedBytes() - before, 600 * 400 * 4);
  EXPECT_EQ(texel(tileAt(layer->tiledNode(), 5), 87, 0), patternWord(899, 100, 2));
}

// Changed behaviour: an invalidated region no longer stands in for the frame
// buffer's dirty rectangle; both are uploaded, and the dirty one is not
// cleared without its pixels reaching the tiles.
TEST_F(FrameBufferLayerTest, AnInvalidatedRegionAndTheDirtyRectangleAreBothUploaded) {
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 1000, 600);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = builtLayer(frameBuffer.get(), {0, 0, 1000, 600});
  CYGLTiledSprite* sprite = layer->tiledNode();
  paint(frameBuffer.get(), {0, 0, 1000, 600}, 2, false);
  layer->invalidateRect({0, 0, 1, 1});
  // An empty region changes nothing.
  layer->invalidateRect({500, 500, 0, 0});
  EXPECT_EQ(sprite->invalidRect(), (ZIntRect{0, 0, 1, 1}));
  frameBuffer->addDirtyRect({990, 590, 5, 5});
  const int64_t before = uploadedBytes();
  runLayer(layer.get());
  // Tiles 8 (the region) to 3 (the dirty rectangle): their union's tiles.
  EXPECT_EQ(uploadedBytes() - before, 1000 * 600 * 4);
  EXPECT_EQ(texel(tileAt(sprite, 3), 231, 87), patternWord(999, 599, 2));
  EXPECT_EQ(texel(tileAt(sprite, 8), 0, 0), patternWord(0, 0, 2));
  EXPECT_EQ(sprite->invalidRect(), ZIntRect{});
  EXPECT_EQ(frameBuffer->dirtyRect(), ZIntRect{});
}

TEST_F(FrameBufferLayerTest, InvalidateAllMarksTheWholeBitmapDirty) {
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 640, 480);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = builtLayer(frameBuffer.get(), {0, 0, 640, 480});
  layer->invalidateAll();
  EXPECT_EQ(frameBuffer->dirtyRect(), (ZIntRect{0, 0, 640, 480}));
  EXPECT_TRUE(layer->needsUpdate());
}

// --- What is drawn.

// The drawable's pixel for pattern word `word` stored in the format: the
// widening rules worked out here, apart from the texture's.
Pixel expectedPixel(ZBitmapFormat format, uint32_t word) {
  const auto bits = [](uint32_t value, int shift, int width) { return (value >> shift) & ((1u << width) - 1); };
  switch (format) {
    case kZBitmapFormatBGRA32: return {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), 255};
    case kZBitmapFormatRGBA32: return {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), 255};
    case kZBitmapFormatRGB565: {
      const uint32_t r = bits(word, 11, 5), g = bits(word, 5, 6), b = bits(word, 0, 5);
      return {uint8_t(b << 3 | b >> 2), uint8_t(g << 2 | g >> 4), uint8_t(r << 3 | r >> 2), 255};
    }
    default: {
      const uint32_t r = bits(word, 10, 5), g = bits(word, 5, 5), b = bits(word, 0, 5);
      return {uint8_t(b << 3), uint8_t(g << 3), uint8_t(r << 3), 255};
    }
  }
}

// Drawable row 40 + y holds picture row y: the 300 × 200 layer sits at the
// bottom left of the 320 × 240 view.
void expectDrawableIsFrameBuffer(const CAPresentedImage& image, ZBitmapFormat format, uint32_t seed,
                                 const std::string& what) {
  for (int64_t y = 0; y < 200; ++y) {
    for (int64_t x = 0; x < 300; ++x) {
      ASSERT_EQ(pixelAt(image, x, 40 + y), expectedPixel(format, patternWord(x, y, seed)))
          << what << ": " << x << ", " << y;
    }
  }
}

TEST_F(FrameBufferLayerTest, AtZoomOneWithTheNearestFilterTheDrawableHoldsTheFrameBuffersPixels) {
  for (const ZBitmapFormat format :
       {kZBitmapFormatBGRA32, kZBitmapFormatRGBA32, kZBitmapFormatRGB565, kZBitmapFormatRGB555}) {
    ZSmartPtr<ZGLRenderTree> tree;
    const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(format, 300, 200, 3);
    ZSmartPtr<CYGLLayerHolder> holder;
    const ZSmartPtr<CYGLFrameBufferLayer> layer = layerOnScreen(frameBuffer.get(), &holder, &tree);
    const std::string what = "format " + std::to_string(format);
    expectDrawableIsFrameBuffer(drawFrameInBothThreadModes(tree.get()), format, 3, what);
    // A change reaches the drawable through the dirty tiles alone.
    paint(frameBuffer.get(), {0, 0, 300, 200}, 4);
    runLayers(holder.get());
    expectDrawableIsFrameBuffer(drawFrame(tree.get()), format, 4, what + " after a change");
  }
}

// Changed behaviour: a worker thread keeps painting numbered rectangles
// under the frame buffer's lock while frames run. The dirty rectangle is
// taken and cleared in one step with the copy of the pixels, so no rectangle
// is lost between the copy and the clear, and no pixel is read while it is
// written: after the writer stops, one more frame shows the frame buffer.
TEST_F(FrameBufferLayerTest, NoRectangleWrittenDuringTheFramesIsLost) {
  ZSmartPtr<ZGLRenderTree> tree;
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 300, 200, 1);
  ZSmartPtr<CYGLLayerHolder> holder;
  const ZSmartPtr<CYGLFrameBufferLayer> layer = layerOnScreen(frameBuffer.get(), &holder, &tree);
  drawFrame(tree.get());

  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    for (uint32_t n = 0; !stop.load() || n < 200; ++n) {
      // Small rectangles all over the picture, each with its own number.
      const ZIntRect rect{int64_t(n * 37 % 290), int64_t(n * 53 % 190), int64_t(n % 9 + 2), int64_t(n % 7 + 2)};
      paint(frameBuffer.get(), rect, 10 + n);
      written.fetch_add(1);
    }
  });
  int frames = 0;
  while (frames < 20 || written.load() < 200) {
    runLayers(holder.get());
    drawFrame(tree.get());
    ++frames;
  }
  stop.store(true);
  writer.join();
  runLayers(holder.get());
  const CAPresentedImage image = drawFrame(tree.get());
  const RFBFramebuffer::Lock lock(*frameBuffer);
  ZBitmap* bitmap = frameBuffer->bitmap();
  for (int64_t y = 0; y < 200; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(bitmap->rowPointer(y));
    for (int64_t x = 0; x < 300; ++x) {
      ASSERT_EQ(pixelAt(image, x, 40 + y), expectedPixel(kZBitmapFormatBGRA32, row[x]))
          << x << ", " << y << " after " << frames << " frames";
    }
  }
}

// A frame buffer's bitmap that runs a step of the test when the upload
// locks its pixels, that is while the tiles are being copied.
class InterruptingBitmap final : public ZBitmapGeneric {
 public:
  InterruptingBitmap() : ZBitmapGeneric(kZBitmapFormatBGRA32) {}
  void lockPixels() override {
    if (!m_whileCopying) return;
    const std::function<void()> step = std::move(m_whileCopying);
    m_whileCopying = nullptr;
    step();
  }

  std::function<void()> m_whileCopying;

 private:
  ~InterruptingBitmap() override = default;
};

// Changed behaviour: a rectangle a decoder marks while the tiles are being
// copied is neither copied half-written nor cleared unseen: the decoder waits
// for the copy, and its rectangle is uploaded by the next update.
TEST_F(FrameBufferLayerTest, ARectangleMarkedDuringTheUploadIsUploadedByTheNextOne) {
  const ZSmartPtr<RFBFramebuffer> frameBuffer = zNew<RFBFramebuffer>(1);
  const ZSmartPtr<InterruptingBitmap> bitmap = zNew<InterruptingBitmap>();
  frameBuffer->setBitmap(bitmap.get());
  ASSERT_EQ(frameBuffer->resize(300, 200), 0);
  paint(frameBuffer.get(), {0, 0, 300, 200}, 1, false);
  frameBuffer->setFullFrameReceived(true);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = builtLayer(frameBuffer.get(), {0, 0, 300, 200});
  // Tile 0 is x 0 to 255, tile 1 the rest.
  paint(frameBuffer.get(), {0, 0, 10, 10}, 2);
  std::atomic<bool> decoderDone{false};
  std::thread decoder;
  bitmap->m_whileCopying = [&] {
    decoder = std::thread([&] {
      paint(frameBuffer.get(), {280, 100, 10, 10}, 3);
      decoderDone.store(true);
    });
    // Long enough for a decoder that need not wait to finish.
    for (int i = 0; i < 100 && !decoderDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  runLayer(layer.get());
  decoder.join();
  EXPECT_TRUE(layer->needsUpdate());
  runLayer(layer.get());
  CYGLTiledSprite* sprite = layer->tiledNode();
  EXPECT_EQ(texel(tileAt(sprite, 0), 9, 9), patternWord(9, 9, 2));
  EXPECT_EQ(texel(tileAt(sprite, 1), 280 - 256, 100), patternWord(280, 100, 3));
  EXPECT_EQ(texel(tileAt(sprite, 1), 289 - 256, 109), patternWord(289, 109, 3));
}

// --- Placement.

TEST_F(FrameBufferLayerTest, RotationsPlaceTheNodeAroundItsCentre) {
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 64, 48);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = CYGLFrameBufferLayer::create(frameBuffer.get());
  layer->setContentRect({0, 0, 64, 48});
  layer->setFrameRect({10, 0, 64, 48});
  layer->createNode(m_manager.get());
  commit();
  struct Case {
    int32_t rotation;
    ZRect frame;
    float angle;
    double cx, cy;
  };
  // Without a holder the desktop rectangle is all 0: the scene rectangle
  // is (10, −48, 64, 48).
  for (const Case& c : {Case{1, {-48, -10, 48, 64}, 1.5707964f, -24, 22},
                       Case{2, {-48, -10, 48, 64}, -1.5707964f, -24, 22}, Case{3, {-10, 48, 64, 48}, 3.14159265f, 22, 72}}) {
    layer->setRotation(c.rotation);
    layer->setFrameRect({10, 0, 64, 48});
    runLayer(layer.get());
    CYGLTiledSprite* sprite = layer->tiledNode();
    EXPECT_TRUE(ZRect::isEqual(sprite->currentFrame(), c.frame)) << c.rotation;
    ZGLMatrix expected = makeTranslationMatrix4(float(c.cx), float(c.cy), 0);
    rotateZMatrix4(expected, c.angle);
    translateMatrix4(expected, float(-c.cx), float(-c.cy), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sprite->localTransform().m[i], expected.m[i]) << c.rotation << " " << i;
  }
}

// --- The shared layer.

TEST_F(FrameBufferLayerTest, ASharedLayerShowsTheSourcesPixelsAndNeverClearsTheDirtyRectangle) {
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 600, 300);
  const ZSmartPtr<CYGLFrameBufferLayer> source = builtLayer(frameBuffer.get(), {0, 0, 600, 300});
  const ZSmartPtr<CYGLSharedFrameBufferLayer> shared = CYGLSharedFrameBufferLayer::create(source.get());
  EXPECT_EQ(shared->source(), source.get());
  EXPECT_EQ(shared->frameBuffer(), frameBuffer);
  shared->setContentRect({0, 0, 600, 300});
  shared->createNode(m_manager.get());
  commit();
  EXPECT_EQ(shared->tiledNode()->frameBuffer(), frameBuffer.get());
  EXPECT_TRUE(shared->isReady());
  paint(frameBuffer.get(), {10, 10, 20, 20}, 2);
  runLayer(shared.get());
  EXPECT_EQ(frameBuffer->dirtyRect(), (ZIntRect{10, 10, 20, 20}));
  // Only the invalidated region makes the shared layer upload again.
  EXPECT_FALSE(shared->needsUpdate());
  paint(frameBuffer.get(), {300, 200, 5, 5}, 3);
  shared->invalidateRect({300, 200, 5, 5});
  EXPECT_TRUE(shared->needsUpdate());
  runLayer(shared.get());
  EXPECT_EQ(frameBuffer->dirtyRect(), (ZIntRect{10, 10, 295, 195}));
  runLayer(source.get());
  EXPECT_EQ(frameBuffer->dirtyRect(), ZIntRect{});
  // Both nodes hold the same pixels, tile for tile.
  CYGLTiledSprite* a = source->tiledNode();
  CYGLTiledSprite* b = shared->tiledNode();
  ASSERT_EQ(a->tileTextures()->count(), b->tileTextures()->count());
  for (uint64_t tile = 0; tile < a->tileTextures()->count(); ++tile) {
    const ZIntSize size = tileAt(a, tile)->size();
    ASSERT_EQ(tileAt(b, tile)->size(), size);
    std::vector<uint8_t> first(size_t(size.width * size.height * 4)), second(first.size());
    tileAt(a, tile)->metalTexture()->getBytes(first.data(), size.width * 4,
                                              MTLRegionMake2D(0, 0, size.width, size.height), 0);
    tileAt(b, tile)->metalTexture()->getBytes(second.data(), size.width * 4,
                                              MTLRegionMake2D(0, 0, size.width, size.height), 0);
    EXPECT_TRUE(first == second) << "tile " << tile;
  }
  EXPECT_EQ(texel(tileAt(b, 4), 44, 200), patternWord(300, 200, 3));
}

TEST_F(FrameBufferLayerTest, ASharedLayerWithoutAFrameBufferLayerSourceShowsNothing) {
  const ZSmartPtr<CYGLSharedFrameBufferLayer> shared = CYGLSharedFrameBufferLayer::create(nullptr);
  EXPECT_FALSE(shared->source());
  EXPECT_FALSE(shared->frameBuffer());
  EXPECT_FALSE(shared->isReady());
  shared->lock();
  shared->unlock();
  shared->setContentRect({0, 0, 10, 10});
  shared->createNode(m_manager.get());
  int32_t mask = 0;
  shared->update(&mask);
  EXPECT_EQ(mask, 0);
  EXPECT_FALSE(shared->tiledNode()->tileTextures());
}

TEST_F(FrameBufferLayerTest, TheSharedLayersLockIsTheSourcesMutex) {
  const ZSmartPtr<CYGLFrameBufferLayer> source = CYGLFrameBufferLayer::create(nullptr);
  const ZSmartPtr<CYGLSharedFrameBufferLayer> shared = CYGLSharedFrameBufferLayer::create(source.get());
  shared->lock();
  std::thread other([&] {
    EXPECT_FALSE(source->mutex().tryLock());
    EXPECT_TRUE(shared->mutex().tryLock());
    shared->mutex().unlock();
  });
  other.join();
  shared->unlock();
}

}  // namespace
