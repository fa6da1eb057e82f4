// The video layers: the queue of pictures pushed before the node exists,
// the pictures that go straight to the sprite afterwards, the placement and
// crop of the sprite, and the alpha layer whose mask follows its source.

#include "app/viewer-scene/CYGLVideoLayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "graphics/ZGLVideoSprite.h"
#include "graphics/ZGLZIntRectValue.h"
#include "media/ZMediaSample.h"
#include "media/ZMediaSampleBuffer.h"
#include "media/ZMediaType.h"
#include "metal/ZGLMetalVideoSprite.h"
#include "tests/viewer-scene/LayerTestSupport.h"

namespace {

using layer_test::filledFrameBuffer;
using layer_test::paint;
using layer_test::patternWord;
using layer_test::texel;

// A video sprite that keeps the pictures it is given, in order. It suits a
// context only while a test asks for it, so the other tests get the Metal
// sprite.
std::atomic<bool> g_recordingWanted{false};

class RecordingVideoSprite final : public ZGLVideoSprite {
 public:
  static constexpr char kClassName[] = "RecordingVideoSprite";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RecordingVideoSprite, ZGLVideoSprite>(this, name); }

  bool supportsContext(ZGLContext*) override { return g_recordingWanted.load(); }
  void applyOption(int32_t) override {}
  void applySample(ZMediaSample* sample) override { m_samples.push_back(ZSmartPtr<ZMediaSample>(sample)); }

  std::vector<ZSmartPtr<ZMediaSample>> m_samples;

 private:
  friend class ZClassRegistration<RecordingVideoSprite>;
  RecordingVideoSprite() = default;
  ~RecordingVideoSprite() override = default;
};

// Ahead of the Metal sprite (priority 1).
ZClassRegistration<RecordingVideoSprite> s_recordingSprite(ZGLVideoSprite::kClassName, 0);

ZSmartPtr<ZMediaSample> pictureOfWidth(int64_t width) {
  ZSmartPtr<ZMediaType> type = ZMediaType::create(kZMediaTypeNV12);
  type->setIntValueForKey(kZMediaTypeWidth, width);
  type->setIntValueForKey(kZMediaTypeHeight, 48);
  const uint8_t bytes[4] = {};
  return ZMediaSample::create(type.get(), ZMediaSampleBufferMemory::create(ZData::createWithBytes(bytes, 4).get()).get());
}

class VideoLayerTest : public layer_test::LayerTest {
 protected:
  void TearDown() override {
    g_recordingWanted.store(false);
    LayerTest::TearDown();
  }

  RecordingVideoSprite* recordingNode(CYGLVideoLayer* layer) {
    g_recordingWanted.store(true);
    const ZSmartPtr<ZGLSceneObject> node = layer->createNode(m_manager.get());
    g_recordingWanted.store(false);
    return zCastBorrowed<RecordingVideoSprite>(node.get());
  }
};

TEST_F(VideoLayerTest, LayersAnswerTheirNamesTheirBasesAndTheirInterfaces) {
  const ZSmartPtr<CYGLVideoLayer> video = CYGLVideoLayer::create();
  const ZSmartPtr<CYGLVideoAlphaLayer> alpha = CYGLVideoAlphaLayer::create(nullptr);
  for (ZClassName name : {CYGLVideoLayer::kClassName, CYGLLayer::kClassName, CYPLayer::kClassName,
                          MCYPVideoLayer::kClassName}) {
    EXPECT_TRUE(video->castTo(name)) << name;
    EXPECT_TRUE(alpha->castTo(name)) << name;
  }
  EXPECT_FALSE(video->castTo(MCYPVideoAlphaLayer::kClassName));
  EXPECT_TRUE(alpha->castTo(MCYPVideoAlphaLayer::kClassName));
  EXPECT_FALSE(alpha->castTo(MCYPFrameBufferLayer::kClassName));
  EXPECT_STREQ(alpha->className(), "CYGLVideoAlphaLayer");
}

TEST_F(VideoLayerTest, TwentyPicturesWaitForTheNodeAndReachItInPushOrder) {
  const ZSmartPtr<CYGLVideoLayer> layer = CYGLVideoLayer::create();
  EXPECT_FALSE(layer->isReady());
  std::vector<ZSmartPtr<ZMediaSample>> pushed;
  for (int64_t i = 0; i < 20; ++i) {
    pushed.push_back(pictureOfWidth(2 * (i + 1)));
    EXPECT_EQ(layer->pushFrame(pushed.back().get(), {0, 0, 2 * (i + 1), 48}), 0) << i;
  }
  EXPECT_TRUE(layer->isReady());
  // The 21st is dropped, and its rectangle with it.
  const ZSmartPtr<ZMediaSample> dropped = pictureOfWidth(999);
  EXPECT_EQ(layer->pushFrame(dropped.get(), {0, 0, 999, 48}), -1);
  EXPECT_EQ(layer->contentRect(), (ZIntRect{0, 0, 40, 48}));
  EXPECT_EQ(layer->pushFrame(nullptr, {0, 0, 1, 1}), -1);
  RecordingVideoSprite* sprite = recordingNode(layer.get());
  ASSERT_TRUE(sprite);
  EXPECT_TRUE(sprite->m_samples.empty()) << "pictures travel as writes";
  EXPECT_FALSE(sprite->userInteractionEnabled());
  EXPECT_FALSE(sprite->alphaEnabled());
  commit();
  ASSERT_EQ(sprite->m_samples.size(), 20u);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(sprite->m_samples[i], pushed[i]) << i;
  // Once the node exists every picture goes straight to it.
  const ZSmartPtr<ZMediaSample> later = pictureOfWidth(64);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(layer->pushFrame(later.get(), {0, 0, 64, 48}), 0);
  commit();
  EXPECT_EQ(sprite->m_samples.size(), 50u);
  EXPECT_EQ(layer->contentRect(), (ZIntRect{0, 0, 64, 48}));
}

TEST_F(VideoLayerTest, PicturesPushedFromAWorkerWhileTheNodeIsMadeAreNeitherLostNorDuplicated) {
  const ZSmartPtr<CYGLVideoLayer> layer = CYGLVideoLayer::create();
  const ZSmartPtr<ZMediaSample> picture = pictureOfWidth(64);
  std::atomic<int> taken{0};
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i)
      if (layer->pushFrame(picture.get(), {0, 0, 64, 48}) == 0) taken.fetch_add(1);
  });
  RecordingVideoSprite* sprite = recordingNode(layer.get());
  worker.join();
  commit();
  ASSERT_TRUE(sprite);
  EXPECT_EQ(int(sprite->m_samples.size()), taken.load());
  EXPECT_GE(taken.load(), 1);
}

TEST_F(VideoLayerTest, UpdatePlacesTheSpriteAndCropsItToTheContentRectangle) {
  const ZSmartPtr<CYGLVideoLayer> layer = CYGLVideoLayer::create();
  RecordingVideoSprite* sprite = recordingNode(layer.get());
  ASSERT_TRUE(sprite);
  EXPECT_FALSE(layer->needsUpdate());
  layer->setContentRect({0, 0, 960, 540});
  layer->setFrameRect({0, 0, 1920, 1080});
  EXPECT_TRUE(layer->needsUpdate());
  runLayer(layer.get());
  EXPECT_FALSE(layer->needsUpdate());
  EXPECT_EQ(sprite->committedCropRect(), (ZIntRect{0, 0, 960, 540}));
  EXPECT_TRUE(ZRect::isEqual(sprite->currentFrame(), {0, -1080, 1920, 1080}));
  layer->setAlphaEffect(true);
  EXPECT_TRUE(sprite->alphaEnabled());
  layer->setTextureFilter(0);
}

TEST_F(VideoLayerTest, WithoutASpriteForTheContextPicturesStayQueued) {
  // No graphics context: no video sprite suits it.
  const ZSmartPtr<ZGLRenderManager> bare = ZGLRenderManager::create();
  const ZSmartPtr<CYGLVideoLayer> layer = CYGLVideoLayer::create();
  EXPECT_FALSE(layer->createNode(bare.get()));
  EXPECT_EQ(layer->pushFrame(pictureOfWidth(8).get(), {0, 0, 8, 48}), 0);
  RecordingVideoSprite* sprite = recordingNode(layer.get());
  commit();
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->m_samples.size(), 1u);
  bare->shutdown();
}

// --- The alpha layer on the Metal sprite.

class VideoAlphaLayerTest : public layer_test::LayerTest {
 protected:
  // The alpha texture's word at (x, y), as RGBA32 bytes.
  uint32_t alphaTexel(ZGLVideoSprite* sprite, int64_t x, int64_t y) {
    return texel(zCastBorrowed<ZGLMetalTexture>(sprite->texture()), x, y);
  }
};

// Changed behaviour: a change of the alpha source reaches the alpha texture
// through the region update, and the layer stops asking for updates once it
// has taken the change.
TEST_F(VideoAlphaLayerTest, TheMaskFollowsItsSourceAndThePendingFlagClears) {
  const ZSmartPtr<RFBFramebuffer> source = filledFrameBuffer(kZBitmapFormatRGBA32, 64, 48, 1);
  const ZSmartPtr<CYGLVideoAlphaLayer> layer = CYGLVideoAlphaLayer::create(source.get());
  EXPECT_EQ(layer->alphaSource(), source);
  layer->setContentRect({0, 0, 64, 48});
  const ZSmartPtr<ZGLSceneObject> node = layer->createNode(m_manager.get());
  auto* sprite = zCastBorrowed<ZGLMetalVideoSprite>(node.get());
  ASSERT_TRUE(sprite);
  commit();
  layer->setAlphaEffect(true);
  // The first update makes the alpha texture from the whole source.
  EXPECT_TRUE(layer->needsUpdate());
  runLayer(layer.get());
  EXPECT_FALSE(layer->alphaPending());
  EXPECT_FALSE(layer->needsUpdate()) << "no update at every frame";
  ASSERT_EQ(sprite->alphaTextureSize(), (ZIntSize{64, 48}));
  EXPECT_EQ(alphaTexel(sprite, 63, 47), patternWord(63, 47, 1));
  // A change of the source: only its region is uploaded.
  paint(source.get(), {0, 0, 64, 48}, 2, false);
  source->addDirtyRect({40, 30, 3, 2});
  EXPECT_TRUE(layer->needsUpdate());
  const int64_t before = layer_test::uploadedBytes();
  runLayer(layer.get());
  EXPECT_EQ(layer_test::uploadedBytes() - before, 3 * 2 * 4);
  EXPECT_EQ(alphaTexel(sprite, 42, 31), patternWord(42, 31, 2));
  EXPECT_EQ(alphaTexel(sprite, 40, 30), patternWord(40, 30, 2));
  EXPECT_EQ(alphaTexel(sprite, 43, 31), patternWord(43, 31, 1));
  EXPECT_EQ(alphaTexel(sprite, 42, 32), patternWord(42, 32, 1));
  EXPECT_EQ(source->dirtyRect(), ZIntRect{});
  EXPECT_FALSE(layer->needsUpdate());
}

TEST_F(VideoAlphaLayerTest, TheMaskIsNeverReadBeyondASmallerSource) {
  const ZSmartPtr<RFBFramebuffer> source = filledFrameBuffer(kZBitmapFormatRGBA32, 32, 24, 1);
  const ZSmartPtr<CYGLVideoAlphaLayer> layer = CYGLVideoAlphaLayer::create(source.get());
  layer->setContentRect({0, 0, 640, 480});
  const ZSmartPtr<ZGLSceneObject> node = layer->createNode(m_manager.get());
  auto* sprite = zCastBorrowed<ZGLMetalVideoSprite>(node.get());
  ASSERT_TRUE(sprite);
  layer->setAlphaEffect(true);
  runLayer(layer.get());
  EXPECT_EQ(sprite->alphaTextureSize(), (ZIntSize{32, 24}));
  EXPECT_EQ(alphaTexel(sprite, 31, 23), patternWord(31, 23, 1));
}

TEST_F(VideoAlphaLayerTest, WithoutTheAlphaSwitchOrTheFullFrameNoMaskIsMade) {
  const ZSmartPtr<RFBFramebuffer> source = filledFrameBuffer(kZBitmapFormatRGBA32, 64, 48, 1);
  const ZSmartPtr<CYGLVideoAlphaLayer> layer = CYGLVideoAlphaLayer::create(source.get());
  layer->setContentRect({0, 0, 64, 48});
  const ZSmartPtr<ZGLSceneObject> node = layer->createNode(m_manager.get());
  auto* sprite = zCastBorrowed<ZGLMetalVideoSprite>(node.get());
  runLayer(layer.get());
  EXPECT_EQ(sprite->alphaTextureSize(), ZIntSize{});
  layer->setAlphaEffect(true);
  source->setFullFrameReceived(false);
  layer->setFrameRect({0, 0, 64, 48});
  runLayer(layer.get());
  EXPECT_EQ(sprite->alphaTextureSize(), ZIntSize{});
}

}  // namespace
