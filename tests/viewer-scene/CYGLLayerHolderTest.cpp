// The layer holder: its layer list and the scene it builds from it (nodes in
// list order after one container of shadows), the desktop rectangle that
// places the layers, the per-frame services, and list changes from several
// threads at once.

#include "app/viewer-scene/CYGLLayerHolder.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/viewer-scene/CYGLFrameBufferLayer.h"
#include "app/viewer-scene/CYGLMetalShaderCreator.h"
#include "graphics/ZGLEffect.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "tests/viewer-scene/LayerTestSupport.h"

namespace {

using layer_test::filledFrameBuffer;

class LayerHolderTest : public layer_test::LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    m_holder = holderInTree();
  }

  static ZSmartPtr<CYGLFrameBufferLayer> layerOn(RFBFramebuffer* frameBuffer, const ZIntRect& frame) {
    ZSmartPtr<CYGLFrameBufferLayer> layer = CYGLFrameBufferLayer::create(frameBuffer);
    layer->setContentRect({0, 0, frame.width, frame.height});
    layer->setFrameRect(frame);
    return layer;
  }

  ZSmartPtr<CYGLLayerHolder> m_holder;
};

TEST_F(LayerHolderTest, AnswersItsNameAndItsBases) {
  EXPECT_STREQ(m_holder->className(), "CYGLLayerHolder");
  for (ZClassName name : {ZGLSceneObject::kClassName, ZGLObject::kClassName, ZObject::kClassName})
    EXPECT_TRUE(m_holder->castTo(name)) << name;
  EXPECT_FALSE(m_holder->castTo(ZGLSprite::kClassName));
}

TEST_F(LayerHolderTest, LayersAreReadyOnlyWhenThereAreSomeAndEachHasItsFullFrame) {
  EXPECT_FALSE(m_holder->layersReady());
  EXPECT_FALSE(m_holder->needsUpdate());
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 64, 48);
  frameBuffer->setFullFrameReceived(false);
  m_holder->addLayer(layerOn(frameBuffer.get(), {0, 0, 64, 48}).get());
  EXPECT_FALSE(m_holder->layersReady());
  frameBuffer->setFullFrameReceived(true);
  // The newest list counts, committed or not.
  EXPECT_TRUE(m_holder->layersReady());
  const ZSmartPtr<RFBFramebuffer> second = filledFrameBuffer(kZBitmapFormatBGRA32, 64, 48);
  second->setFullFrameReceived(false);
  m_holder->addLayer(layerOn(second.get(), {0, 0, 64, 48}).get());
  EXPECT_FALSE(m_holder->layersReady());
}

TEST_F(LayerHolderTest, AddingPutsTheNodesInListOrderAfterTheShadowContainer) {
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 64, 48);
  const ZSmartPtr<CYGLFrameBufferLayer> first = layerOn(frameBuffer.get(), {0, 0, 64, 48});
  const ZSmartPtr<CYGLFrameBufferLayer> second = layerOn(frameBuffer.get(), {0, 0, 32, 24});
  m_holder->addLayer(first.get());
  m_holder->addLayer(nullptr);
  m_holder->addLayer(second.get());
  EXPECT_FALSE(first->holder()) << "nothing before the commit";
  commitAll();
  ZMutableArray* children = m_holder->children();
  ASSERT_EQ(children->count(), 3u);
  ZGLSceneObject* container = m_holder->shadowContainer();
  ASSERT_TRUE(container);
  EXPECT_EQ(children->objectAtIndexNoRetain(0), container);
  EXPECT_EQ(children->objectAtIndexNoRetain(1), first->node().get());
  EXPECT_EQ(children->objectAtIndexNoRetain(2), second->node().get());
  ASSERT_EQ(container->children()->count(), 2u);
  EXPECT_EQ(container->children()->objectAtIndexNoRetain(0), first->shadow());
  EXPECT_EQ(container->children()->objectAtIndexNoRetain(1), second->shadow());
  EXPECT_EQ(first->holder(), m_holder.get());
  EXPECT_EQ(second->holder(), m_holder.get());
  ASSERT_TRUE(first->shadow()->effect());
  EXPECT_EQ(first->shadow()->effect()->effectId(), CYGLMetalShaderCreator::kEffectShadow);
  EXPECT_FALSE(first->shadow()->userInteractionEnabled());
  // The first layer taken out: the second moves up, its shadow too.
  m_holder->removeLayer(first.get());
  commitAll();
  ASSERT_EQ(children->count(), 2u);
  EXPECT_EQ(children->objectAtIndexNoRetain(0), container);
  EXPECT_EQ(children->objectAtIndexNoRetain(1), second->node().get());
  ASSERT_EQ(container->children()->count(), 1u);
  EXPECT_EQ(container->children()->objectAtIndexNoRetain(0), second->shadow());
  EXPECT_FALSE(first->holder());
  // It keeps its node and shadow, and may come back: at the end.
  const ZSmartPtr<ZGLSceneObject> node = first->node();
  CYGLShadowSprite* shadow = first->shadow();
  m_holder->addLayer(first.get());
  commitAll();
  EXPECT_EQ(first->node(), node);
  EXPECT_EQ(first->shadow(), shadow);
  EXPECT_EQ(children->objectAtIndexNoRetain(2), node.get());
}

TEST_F(LayerHolderTest, AddThenRemoveLeavesNothingAndTheLayerWithoutHolder) {
  const ZSmartPtr<CYGLFrameBufferLayer> layer = layerOn(nullptr, {0, 0, 64, 48});
  m_holder->addLayer(layer.get());
  m_holder->removeLayer(layer.get());
  commitAll();
  EXPECT_EQ(m_holder->layers()->count(), 0u);
  EXPECT_FALSE(layer->holder());
  // Both writes were applied in order: the node was made and taken out.
  ASSERT_TRUE(layer->node());
  EXPECT_EQ(m_holder->children()->count(), 1u);
}

TEST_F(LayerHolderTest, ALayerTwiceInTheListIsShownTwiceAndRemovedAtOnce) {
  const ZSmartPtr<CYGLFrameBufferLayer> layer = layerOn(nullptr, {0, 0, 64, 48});
  m_holder->addLayer(layer.get());
  m_holder->addLayer(layer.get());
  commitAll();
  EXPECT_EQ(m_holder->children()->count(), 3u);
  m_holder->removeLayer(layer.get());
  commitAll();
  EXPECT_EQ(m_holder->children()->count(), 1u);
  EXPECT_EQ(m_holder->shadowContainer()->children()->count(), 0u);
}

TEST_F(LayerHolderTest, AValueThatIsNotAMutableArrayEmptiesTheHolder) {
  const ZSmartPtr<CYGLFrameBufferLayer> layer = layerOn(nullptr, {0, 0, 64, 48});
  m_holder->addLayer(layer.get());
  commitAll();
  m_manager->setProperty(m_holder.get(), ZArray::createWithObject(layer.get()).get(), CYGLLayerHolder::kKeyLayers);
  commitAll();
  EXPECT_FALSE(m_holder->layers());
  EXPECT_FALSE(layer->holder());
  EXPECT_FALSE(m_holder->layersReady());
  EXPECT_FALSE(m_holder->needsUpdate());
  m_holder->addLayer(layer.get());
  commitAll();
  ASSERT_TRUE(m_holder->layers());
  EXPECT_EQ(m_holder->layers()->count(), 1u);
}

TEST_F(LayerHolderTest, HiddenShadowsStayHiddenForLayersAddedLater) {
  const ZSmartPtr<CYGLFrameBufferLayer> first = layerOn(nullptr, {0, 0, 64, 48});
  m_holder->addLayer(first.get());
  commitAll();
  EXPECT_TRUE(first->shadow()->visibleCommitted());
  m_holder->setShadowsVisible(false);
  commitAll();
  EXPECT_FALSE(m_holder->shadowsVisible());
  EXPECT_FALSE(first->shadow()->visibleCommitted());
  const ZSmartPtr<CYGLFrameBufferLayer> second = layerOn(nullptr, {0, 0, 64, 48});
  m_holder->addLayer(second.get());
  commitAll();
  EXPECT_FALSE(second->shadow()->visibleCommitted());
  EXPECT_FALSE(first->shadow()->visibleCommitted());
}

TEST_F(LayerHolderTest, TheShadowImageReachesEveryShadowAndLaterOnes) {
  const ZSmartPtr<CYGLFrameBufferLayer> first = layerOn(nullptr, {0, 0, 64, 48});
  m_holder->addLayer(first.get());
  commitAll();
  const ZSmartPtr<ZBitmap> image = scene_test::solidBitmap(41, 41, scene_test::rgbaWord(0, 0, 0, 128));
  m_holder->setShadowImage(image.get());
  commitAll();
  EXPECT_EQ(first->shadow()->committedBitmap(), image.get());
  EXPECT_EQ(first->shadow()->border()[0], 20.0f);
  const ZSmartPtr<CYGLFrameBufferLayer> second = layerOn(nullptr, {0, 0, 64, 48});
  m_holder->addLayer(second.get());
  commitAll();
  EXPECT_EQ(second->shadow()->committedBitmap(), image.get());
}

TEST_F(LayerHolderTest, TheDesktopRectangleIsVisibleBeforeTheCommit) {
  EXPECT_EQ(m_holder->desktopRect(), ZIntRect{});
  m_holder->setDesktopRect({0, 0, 1280, 800});
  EXPECT_EQ(m_holder->desktopRect(), (ZIntRect{0, 0, 1280, 800}));
  EXPECT_EQ(m_holder->committedDesktopRect(), ZIntRect{});
  commitAll();
  EXPECT_EQ(m_holder->committedDesktopRect(), (ZIntRect{0, 0, 1280, 800}));
  // Null stores all 0.
  m_manager->setProperty(m_holder.get(), nullptr, CYGLLayerHolder::kKeyDesktopRect);
  commitAll();
  EXPECT_EQ(m_holder->committedDesktopRect(), ZIntRect{});
}

TEST_F(LayerHolderTest, FrameRectanglesOnTheDesktopBecomeSceneFramesWithYUpwards) {
  struct Case {
    ZIntRect desktop, frame;
    ZRect expected;
  };
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 64, 48);
  for (const Case& c : {Case{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
                       Case{{0, 0, 1920, 1080}, {0, 100, 800, 600}, {0, 380, 800, 600}},
                       Case{{100, 50, 1000, 700}, {150, 60, 200, 100}, {50, 590, 200, 100}}}) {
    const ZSmartPtr<CYGLFrameBufferLayer> layer = layerOn(frameBuffer.get(), c.frame);
    m_holder->setDesktopRect(c.desktop);
    m_holder->addLayer(layer.get());
    commitAll();
    layer_test::LayerTest::runLayers(m_holder.get());
    const ZRect frame = zCastBorrowed<ZGLSprite>(layer->node().get())->currentFrame();
    EXPECT_TRUE(ZRect::isEqual(frame, c.expected)) << frame.x << " " << frame.y << " " << frame.width << " " << frame.height;
    EXPECT_TRUE(ZRect::isEqual(layer->shadow()->currentFrame(), c.expected));
    EXPECT_TRUE(ZRect::isEqual(CYGLLayer::sceneRect(c.desktop, c.frame), c.expected));
    m_holder->removeLayer(layer.get());
    commitAll();
  }
}

TEST_F(LayerHolderTest, AlphaEffectAndTextureFilterGoToEveryLayer) {
  const ZSmartPtr<RFBFramebuffer> frameBuffer = filledFrameBuffer(kZBitmapFormatBGRA32, 64, 48);
  const ZSmartPtr<CYGLFrameBufferLayer> first = layerOn(frameBuffer.get(), {0, 0, 64, 48});
  const ZSmartPtr<CYGLFrameBufferLayer> second = layerOn(frameBuffer.get(), {0, 0, 64, 48});
  m_holder->addLayer(first.get());
  m_holder->addLayer(second.get());
  commitAll();
  m_holder->setLayersAlphaEffect(true);
  commitAll();
  for (CYGLFrameBufferLayer* layer : {first.get(), second.get()}) {
    EXPECT_EQ(layer->tiledNode()->effect()->effectId(), CYGLMetalShaderCreator::kEffectAlpha);
  }
  m_holder->setTextureFilter(0);
  EXPECT_EQ(first->tiledNode()->textureFilter(), 0);
  EXPECT_EQ(second->tiledNode()->textureFilter(), 0);
}

// Changed behaviour: a layer whose content rectangle changed gets its tiles
// at the next update even when the holder's dirty test stopped at an earlier
// layer; before, it kept no tiles until its picture next changed.
TEST_F(LayerHolderTest, TheDirtyTestStopsAtTheFirstLayerAndTheOthersAreFoundLater) {
  const ZSmartPtr<RFBFramebuffer> firstPicture = filledFrameBuffer(kZBitmapFormatBGRA32, 64, 48);
  const ZSmartPtr<RFBFramebuffer> secondPicture = filledFrameBuffer(kZBitmapFormatBGRA32, 64, 48);
  const ZSmartPtr<CYGLFrameBufferLayer> first = layerOn(firstPicture.get(), {0, 0, 64, 48});
  const ZSmartPtr<CYGLFrameBufferLayer> second = layerOn(secondPicture.get(), {0, 0, 64, 48});
  m_holder->addLayer(first.get());
  m_holder->addLayer(second.get());
  commitAll();
  runLayers(m_holder.get());
  ASSERT_TRUE(second->tiledNode()->tileTextures());
  EXPECT_EQ(second->tiledNode()->tileTextures()->count(), 1u);
  EXPECT_FALSE(m_holder->needsUpdate());
  // Both pictures change; the first layer answers the test, the second keeps
  // its dirty rectangle for the next frame.
  layer_test::paint(firstPicture.get(), {0, 0, 4, 4}, 2);
  layer_test::paint(secondPicture.get(), {0, 0, 4, 4}, 2);
  runLayers(m_holder.get());
  EXPECT_EQ(firstPicture->dirtyRect(), ZIntRect{});
  EXPECT_EQ(secondPicture->dirtyRect(), (ZIntRect{0, 0, 4, 4}));
  EXPECT_TRUE(m_holder->needsUpdate());
  runLayers(m_holder.get());
  EXPECT_EQ(secondPicture->dirtyRect(), ZIntRect{});
  EXPECT_EQ(layer_test::texel(layer_test::tileAt(second->tiledNode(), 0), 3, 3), layer_test::patternWord(3, 3, 2));
}

TEST_F(LayerHolderTest, ADestroyedHolderLeavesNoLayerPointingAtIt) {
  const ZSmartPtr<CYGLFrameBufferLayer> layer = layerOn(nullptr, {0, 0, 64, 48});
  {
    ZSmartPtr<CYGLLayerHolder> holder = CYGLLayerHolder::create();
    holder->attach(m_manager.get());
    holder->addLayer(layer.get());
    commitAll();
    EXPECT_EQ(layer->holder(), holder.get());
  }
  EXPECT_FALSE(layer->holder());
}

// Changed behaviour: the list is read and written under one hold of the
// manager's mutex, so two threads changing it at once lose nothing.
TEST_F(LayerHolderTest, TwoThreadsChangingTheListLoseNothing) {
  constexpr int kLayers = 64;
  std::vector<ZSmartPtr<CYGLFrameBufferLayer>> kept, dropped;
  for (int i = 0; i < kLayers; ++i) {
    kept.push_back(layerOn(nullptr, {0, 0, 8, 8}));
    dropped.push_back(layerOn(nullptr, {0, 0, 8, 8}));
  }
  std::thread adder([&] {
    for (int i = 0; i < kLayers; ++i) m_holder->addLayer(kept[size_t(i)].get());
  });
  std::thread churner([&] {
    for (int i = 0; i < kLayers; ++i) {
      m_holder->addLayer(dropped[size_t(i)].get());
      m_holder->removeLayer(dropped[size_t(i)].get());
    }
  });
  adder.join();
  churner.join();
  commitAll();
  ZMutableArray* layers = m_holder->layers();
  ASSERT_EQ(layers->count(), uint64_t(kLayers));
  for (int i = 0; i < kLayers; ++i) {
    EXPECT_EQ(layers->objectAtIndexNoRetain(uint64_t(i)), kept[size_t(i)].get()) << i;
    EXPECT_FALSE(dropped[size_t(i)]->holder()) << i;
  }
}

}  // namespace
