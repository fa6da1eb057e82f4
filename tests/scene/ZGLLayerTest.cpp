#include <gtest/gtest.h>

#include <vector>

#include "foundation/ZNull.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLLayer.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLTransformValue.h"
#include "graphics2d/ZBitmapCanvas.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/scene/SpriteTestSupport.h"

namespace {

using scene_test::bgraWord;
using scene_test::Pixel;
using scene_test::pixelAt;
using sprite_test::prepareInfo;

// Fills its whole canvas with one colour and notes every redraw's rectangle.
class FillLayer : public ZGLLayer {
 public:
  static ZSmartPtr<FillLayer> create(uint32_t bgra) { return ZSmartPtr<FillLayer>(new FillLayer(bgra)); }

  void drawContent(const ZRect& rect, ZBitmapCanvas* canvas) override {
    m_redraws.push_back(rect);
    canvas->fillRectBGRA(m_bgra, {int64_t(rect.x), int64_t(rect.y), int64_t(rect.width), int64_t(rect.height)});
  }

  const std::vector<ZRect>& redraws() const { return m_redraws; }

 private:
  explicit FillLayer(uint32_t bgra) : m_bgra(bgra) {}

  uint32_t m_bgra;
  std::vector<ZRect> m_redraws;
};

class LayerTest : public scene_test::SceneTest {
 protected:
  ZSmartPtr<FillLayer> attachedLayer(const ZRect& frame, float contentScale = 1) {
    ZSmartPtr<FillLayer> layer = FillLayer::create(bgraWord(255, 0, 0, 255));
    layer->attach(m_manager.get());
    layer->setContentScale(contentScale);
    layer->setFrame(frame);
    commit();
    return layer;
  }
};

TEST_F(LayerTest, TheCanvasIsTheFrameInScreenPixels) {
  const ZSmartPtr<FillLayer> layer = attachedLayer({5, 5, 20, 10}, 2);
  ZBitmap* canvas = layer->committedBitmap();
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->pixelFormat(), kZBitmapFormatBGRA32);
  EXPECT_EQ(canvas->size(), (ZIntSize{40, 20}));
  ASSERT_TRUE(layer->texture());
  EXPECT_TRUE(layer->contentDirty());

  layer->updateTransform(prepareInfo().get());
  ASSERT_EQ(layer->redraws().size(), 1u);
  EXPECT_TRUE(ZRect::isEqual(layer->redraws()[0], ZRect{0, 0, 40, 20}));
  EXPECT_FALSE(layer->contentDirty());
  // The texture holds what was drawn.
  EXPECT_TRUE(layer->texture()->hasContent());
  EXPECT_EQ(layer->texture()->size(), (ZIntSize{40, 20}));
}

TEST_F(LayerTest, ALayerRedrawsOnlyWhenDirtyAndNotInASecondPass) {
  const ZSmartPtr<FillLayer> layer = attachedLayer({0, 0, 8, 8});
  layer->updateTransform(prepareInfo().get());
  layer->updateTransform(prepareInfo().get());
  EXPECT_EQ(layer->redraws().size(), 1u);

  // Any value of key 21 marks the content dirty.
  m_manager->setProperty(layer.get(), ZNumber::numberWithInt(0).get(), ZGLLayer::kKeyContentDirty);
  commit();
  ASSERT_TRUE(layer->contentDirty());
  layer->updateTransform(prepareInfo({}, {}, {}, true).get());
  EXPECT_EQ(layer->redraws().size(), 1u);
  EXPECT_TRUE(layer->contentDirty());
  layer->updateTransform(prepareInfo().get());
  EXPECT_EQ(layer->redraws().size(), 2u);
  EXPECT_FALSE(layer->contentDirty());
}

TEST_F(LayerTest, MovingKeepsTheCanvasAndResizingRedrawsIt) {
  const ZSmartPtr<FillLayer> layer = attachedLayer({0, 0, 8, 8});
  layer->updateTransform(prepareInfo().get());
  ZBitmap* canvas = layer->committedBitmap();
  layer->setFrame({30, 40, 8, 8});
  commit();
  EXPECT_FALSE(layer->contentDirty());
  EXPECT_EQ(layer->committedBitmap(), canvas);
  layer->setFrame({30, 40, 12, 8});
  commit();
  EXPECT_TRUE(layer->contentDirty());
  EXPECT_EQ(layer->committedBitmap()->size(), (ZIntSize{12, 8}));
  layer->updateTransform(prepareInfo().get());
  ASSERT_EQ(layer->redraws().size(), 2u);
  EXPECT_TRUE(ZRect::isEqual(layer->redraws()[1], ZRect{0, 0, 12, 8}));
}

TEST_F(LayerTest, AScaleChangeRedrawsAtTheNewPixelSize) {
  const ZSmartPtr<FillLayer> layer = attachedLayer({0, 0, 8, 4});
  layer->updateTransform(prepareInfo().get());
  struct ScaleCase {
    int32_t key;
    float scale;
    ZIntSize canvas;
  };
  // Only the content scale changes the pixel size; each scale redraws.
  for (const ScaleCase c :
       {ScaleCase{ZGLSceneObject::kKeyContentScale, 2, {16, 8}}, ScaleCase{ZGLSceneObject::kKeyImageScale, 3, {16, 8}},
        ScaleCase{ZGLSceneObject::kKeyTextScale, 4, {16, 8}}}) {
    m_manager->setProperty(layer.get(), ZNumber::numberWithFloat(c.scale).get(), c.key);
    commit();
    EXPECT_TRUE(layer->contentDirty()) << "key " << c.key;
    EXPECT_EQ(layer->committedBitmap()->size(), c.canvas) << "key " << c.key;
    layer->updateTransform(prepareInfo().get());
    EXPECT_TRUE(ZRect::isEqual(layer->redraws().back(), ZRect{0, 0, 16, 8})) << "key " << c.key;
  }
  EXPECT_EQ(layer->redraws().size(), 4u);
}

TEST_F(LayerTest, AZeroWidthLayerHasNoCanvasAndPassesItsParentTransformOn) {
  const ZSmartPtr<FillLayer> layer = attachedLayer({10, 10, 20, 20});
  ASSERT_TRUE(layer->committedBitmap());
  m_manager->setProperty(layer.get(), ZGLTransformValue::create(makeScaleMatrix4(3, 3, 1)).get(),
                         ZGLSceneObject::kKeyLocalTransform);
  layer->setFrame({10, 10, 0, 20});
  commit();
  EXPECT_FALSE(layer->committedBitmap());
  EXPECT_FALSE(layer->texture());

  const ZGLMatrix parent = makeTranslationMatrix4(7, 9, 0);
  const ZGLMatrix passed = layer->updateTransform(prepareInfo(parent).get());
  EXPECT_EQ(ZGLMatrix::differs(passed, parent), 0);
  EXPECT_EQ(ZGLMatrix::differs(layer->worldTransform(), parent), 0);
  EXPECT_EQ(ZGLMatrix::differs(layer->publishedTransform(), parent), 0);
  EXPECT_TRUE(layer->redraws().empty());

  // A layer made with a zero width never has a canvas either.
  const ZSmartPtr<FillLayer> empty = attachedLayer({0, 0, 0, 5});
  EXPECT_FALSE(empty->committedBitmap());
  EXPECT_EQ(ZGLMatrix::differs(empty->updateTransform(prepareInfo(parent).get()), parent), 0);

  // Given an area again, the layer gets a canvas and a texture again.
  layer->setFrame({10, 10, 4, 4});
  commit();
  ASSERT_TRUE(layer->committedBitmap());
  EXPECT_TRUE(layer->texture());
  layer->updateTransform(prepareInfo(parent).get());
  EXPECT_EQ(layer->redraws().size(), 1u);
}

TEST_F(LayerTest, ACanvasSizeTheBitmapRefusesIsNeverDrawnInto) {
  // Wider than any bitmap may be: the canvas stays without pixels.
  const ZSmartPtr<FillLayer> layer = attachedLayer({0, 0, 40000, 2});
  ASSERT_TRUE(layer->committedBitmap());
  EXPECT_FALSE(layer->committedBitmap()->data());
  layer->updateTransform(prepareInfo().get());
  EXPECT_TRUE(layer->redraws().empty());
  // A size it can hold brings the canvas back.
  layer->setFrame({0, 0, 4, 2});
  commit();
  layer->updateTransform(prepareInfo().get());
  ASSERT_EQ(layer->redraws().size(), 1u);
  EXPECT_EQ(layer->committedBitmap()->size(), (ZIntSize{4, 2}));
}

TEST_F(LayerTest, ALayerShowsWhatItDrew) {
  const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  const ZSmartPtr<FillLayer> layer = attachedLayer({50, 60, 20, 10});
  tree->addChild(layer.get());
  commit();
  const CAPresentedImage image = drawFrameInBothThreadModes(tree.get());
  const Pixel background = pixelAt(image, 0, 0);
  const Pixel blue{255, 0, 0, 255};
  // Rows 60 to 69 from the bottom are rows 170 to 179 from the top.
  for (int64_t y = 165; y < 185; ++y) {
    for (int64_t x = 45; x < 75; ++x) {
      const bool inside = x >= 50 && x < 70 && y >= 170 && y < 180;
      ASSERT_EQ(pixelAt(image, x, y), inside ? blue : background) << x << ", " << y;
    }
  }
  // The second frame did not redraw the canvas.
  EXPECT_EQ(layer->redraws().size(), 1u);
}

}  // namespace
