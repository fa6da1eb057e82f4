// The rasteriser's fast loops against its general span loop: random layouts of
// tiled sprites and video pictures, drawn through the engine's own effects,
// must give the same bytes with the fast loops on and off and with one and
// four raster threads, and the fast loops' counters show they drew them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/viewer-scene/CYGLMetalShaderCreator.h"
#include "foundation/ZData.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLTiledSprite2.h"
#include "graphics/ZGLTransformValue.h"
#include "graphics/ZGLVideoSprite.h"
#include "graphics/ZGLZIntRectValue.h"
#include "graphics/ZGLZIntSizeValue.h"
#include "graphics2d/ZColor.h"
#include "media/ZMediaSample.h"
#include "media/ZMediaSampleBuffer.h"
#include "metal/ZGLMetalVideoSprite.h"
#include "platform/Metal/SMFastPath.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

using scene_test::kViewHeight;
using scene_test::kViewWidth;

// The engine's texture effects: the render trees' own (2), the premultiplied
// default (3), the remote screen (9) and its straight-alpha form (10).
struct TextureEffect {
  const char* name;
  int32_t id;
  bool premultipliedTexels;
};
constexpr TextureEffect kTextureEffects[] = {
    {"texturing", 2, true},
    {"texturing_alphaPremul", 3, true},
    {"cyNormal", CYGLMetalShaderCreator::kEffectNormal, false},
    {"cyAlpha", CYGLMetalShaderCreator::kEffectAlpha, false},
};

class FastPathTest : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    stateManager()->setBlendingEnabled(kZGLBlendingPremultiplied);
    m_threads = smRasterThreads();
    m_fast = smFastPathsEnabled();
    m_streamedTargetBytes = smStreamedTargetBytes();
  }

  void TearDown() override {
    smSetRasterThreads(m_threads);
    smSetFastPathsEnabled(m_fast);
    smSetStreamedTargetBytes(m_streamedTargetBytes);
    SceneTest::TearDown();
  }

  // The tree drawn by the general loop on one thread, then by the fast loops
  // on one and on four threads: all three the same bytes. Answers how many
  // triangles the fast loops drew in the two fast frames.
  int64_t expectSameBytesFastAndGeneral(ZGLRenderTree* tree) {
    smSetFastPathsEnabled(false);
    smSetRasterThreads(1);
    smResetFastPathCounters();
    const CAPresentedImage general = drawFrame(tree);
    EXPECT_EQ(smFastPathCounters().triangles.load(), 0) << "the switch did not turn the fast loops off";
    smSetFastPathsEnabled(true);
    const CAPresentedImage fastSingle = drawFrame(tree);
    smSetRasterThreads(4);
    const CAPresentedImage fastParallel = drawFrame(tree);
    // The view is smaller than a drawable whose copied rows are streamed.
    smSetStreamedTargetBytes(0);
    const CAPresentedImage fastStreamed = drawFrame(tree);
    smSetStreamedTargetBytes(m_streamedTargetBytes);
    EXPECT_EQ(firstDifference(general, fastSingle), "") << "fast loops, one thread";
    EXPECT_EQ(firstDifference(general, fastParallel), "") << "fast loops, four threads";
    EXPECT_EQ(firstDifference(general, fastStreamed), "") << "fast loops, four threads, rows streamed";
    return smFastPathCounters().triangles.load();
  }

  static std::string firstDifference(const CAPresentedImage& a, const CAPresentedImage& b) {
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    for (int64_t y = 0; y < a.height; ++y) {
      for (int64_t x = 0; x < a.width; ++x) {
        const scene_test::Pixel p = scene_test::pixelAt(a, x, y), q = scene_test::pixelAt(b, x, y);
        if (!(p == q)) {
          return "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(p.b) + " " +
                 std::to_string(p.g) + " " + std::to_string(p.r) + " " + std::to_string(p.a) + " against " +
                 std::to_string(q.b) + " " + std::to_string(q.g) + " " + std::to_string(q.r) + " " +
                 std::to_string(q.a);
        }
      }
    }
    return "";
  }

  void setTransform(ZGLSceneObject* node, const ZGLMatrix& matrix) {
    m_manager->setProperty(node, ZGLTransformValue::create(matrix).get(), ZGLSceneObject::kKeyLocalTransform);
  }

  // A zoom of the ranges the viewer uses, 1 and 2 among them.
  double randomZoom() {
    switch (m_random() % 4) {
      case 0: return 1;
      case 1: return 2;
      default: return 0.37 + (3.9 - 0.37) * unit();
    }
  }

  // An offset in points with any sub-pixel part, sometimes far enough to
  // push the content past an edge of the view.
  double randomOffset(double limit) { return std::floor((-limit * 0.3 + limit * 1.1 * unit()) * 64) / 64; }

  double unit() { return std::uniform_real_distribution<double>(0, 1)(m_random); }
  uint8_t byte() { return uint8_t(m_random() & 0xFF); }

  std::mt19937 m_random{20261219};
  int m_threads = 1;
  bool m_fast = true;
  int64_t m_streamedTargetBytes = kSMStreamedTargetBytes;
};

// --- Tiled sprites through the four texture functions.

ZSmartPtr<ZBitmapGeneric> randomBitmap(std::mt19937& random, ZBitmapFormat format, int64_t width, int64_t height,
                                       bool premultiplied) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(format);
  EXPECT_EQ(bitmap->resize(width, height), 0);
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* row = bitmap->rowPointer(y);
    for (int64_t x = 0; x < width; ++x) {
      // Runs of equal texels as a screen has, and every alpha from 0 to
      // opaque.
      const uint32_t word = random();
      uint8_t* pixel = row + 4 * x;
      const uint8_t alpha = (word & 3) == 0 ? uint8_t(word >> 24) : 255;
      for (int c = 0; c < 3; ++c) {
        const auto value = uint8_t(word >> (8 * c));
        pixel[c] = premultiplied ? uint8_t(value * alpha / 255) : value;
      }
      pixel[3] = alpha;
    }
  }
  return bitmap;
}

TEST_F(FastPathTest, TiledSpritesDrawTheSameBytesThroughEveryTextureFunction) {
  constexpr int kLayoutsPerEffect = 12;
  for (const TextureEffect& effect : kTextureEffects) {
    int64_t fastTriangles = 0;
    for (int layout = 0; layout < kLayoutsPerEffect; ++layout) {
      SCOPED_TRACE(std::string(effect.name) + ", layout " + std::to_string(layout));
      ZSmartPtr<ZGLRenderTree> root = makeRootTree();
      root->setClearColor(ZColor::create(byte(), byte(), byte(), 255).get());
      // Two sprites, the second partly over the first, so blending over
      // drawn pixels is compared too.
      for (int s = 0; s < 2; ++s) {
        const ZBitmapFormat format = m_random() % 2 ? kZBitmapFormatBGRA32 : kZBitmapFormatRGBA32;
        const int64_t width = 20 + int64_t(m_random() % 300), height = 20 + int64_t(m_random() % 220);
        ZSmartPtr<ZGLTiledSprite2> sprite = ZGLTiledSprite2::create();
        sprite->attach(m_manager.get());
        const int32_t filter = m_random() % 2 ? ZGLTexturedObject::kFilterSmooth : ZGLTexturedObject::kFilterPoint;
        m_manager->setProperty(sprite.get(), ZNumber::numberWithInt(filter).get(), ZGLTexturedObject::kKeyTextureFilter);
        const int32_t tile = 16 << (m_random() % 5);
        m_manager->setProperty(sprite.get(), ZGLZIntSizeValue::create({tile, tile}).get(),
                               ZGLTiledSprite2::kKeyTileSize);
        sprite->setEffectId(effect.id);
        sprite->setBitmap(randomBitmap(m_random, format, width, height, effect.premultipliedTexels).get());
        const double zoom = randomZoom();
        // Mostly the same zoom across and down, as the viewer zooms.
        const double zoomY = m_random() % 4 ? zoom : randomZoom();
        // The content is stretched over the frame.
        sprite->setFrame({randomOffset(kViewWidth), randomOffset(kViewHeight), double(width) * zoom,
                          double(height) * zoomY});
        if (m_random() % 3 == 0) sprite->setAlpha(float(unit()));
        root->addChild(sprite.get());
      }
      commit();
      fastTriangles += expectSameBytesFastAndGeneral(root.get());
    }
    // A silent fall back to the general loop would compare equal too.
    EXPECT_GT(fastTriangles, 0) << effect.name << " never took a fast loop";
  }
}

// A screen's layer of 256-point tiles drawn smaller and larger, straight and
// mirrored: on four threads the bands of rows split each tile, and a texel row
// read on both sides of a band's edge, while the threads share the taps of
// every tile's columns.
TEST_F(FastPathTest, ScaledLayerDrawsTheSameBytesInEveryBand) {
  struct Case {
    double zoom;
    bool mirrored;
  };
  constexpr Case kCases[] = {{0.75, false}, {0.75, true}, {0.5, false}, {0.37, true},
                             {1.5, false},  {1.5, true},  {1, false},   {0.9, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE("zoom " + std::to_string(c.zoom) + (c.mirrored ? ", mirrored" : ""));
    ZSmartPtr<ZGLRenderTree> root = makeRootTree();
    ZSmartPtr<ZGLTiledSprite2> sprite = ZGLTiledSprite2::create();
    sprite->attach(m_manager.get());
    m_manager->setProperty(sprite.get(), ZNumber::numberWithInt(ZGLTexturedObject::kFilterSmooth).get(),
                           ZGLTexturedObject::kKeyTextureFilter);
    m_manager->setProperty(sprite.get(), ZGLZIntSizeValue::create({256, 256}).get(), ZGLTiledSprite2::kKeyTileSize);
    sprite->setEffectId(CYGLMetalShaderCreator::kEffectNormal);
    const int64_t width = 421, height = 301;
    sprite->setBitmap(randomBitmap(m_random, kZBitmapFormatBGRA32, width, height, false).get());
    // Frames count up from the bottom: the content's top row at the view's.
    const double shownWidth = double(width) * c.zoom, shownHeight = double(height) * c.zoom;
    sprite->setFrame({0.25, double(kViewHeight) - shownHeight + 0.375, shownWidth, shownHeight});
    if (c.mirrored)
      setTransform(sprite.get(), makeScaleTranslateMatrix4(-1, 1, 1, float(kViewWidth), 0, 0));
    root->addChild(sprite.get());
    commit();
    EXPECT_GT(expectSameBytesFastAndGeneral(root.get()), 0) << "the fast loops drew nothing";
  }
}

TEST_F(FastPathTest, TurnedSpriteTakesTheGeneralLoop) {
  ZSmartPtr<ZGLRenderTree> root = makeRootTree();
  ZSmartPtr<ZGLTiledSprite2> sprite = ZGLTiledSprite2::create();
  sprite->attach(m_manager.get());
  sprite->setEffectId(CYGLMetalShaderCreator::kEffectNormal);
  sprite->setBitmap(randomBitmap(m_random, kZBitmapFormatBGRA32, 100, 80, false).get());
  sprite->setFrame({0, 0, 100, 80});
  setTransform(sprite.get(), multiplyMatrix4(makeTranslationMatrix4(150, 100, 0), makeRotationZMatrix4(0.3f)));
  root->addChild(sprite.get());
  commit();
  EXPECT_EQ(expectSameBytesFastAndGeneral(root.get()), 0);
}

// --- Video pictures through the four Y'CbCr functions.

// A memory picture of random bytes: NV12 (bi-planar, chroma planes of half
// the columns and rows, rounded down) or 2vuy (packed pairs Cb Y0 Cr Y1, so
// of even width).
ZSmartPtr<ZMediaSample> randomPicture(std::mt19937& random, bool biPlanar, int64_t width, int64_t height) {
  ZSmartPtr<ZMediaType> type = ZMediaType::create(biPlanar ? kZMediaTypeNV12 : kZMediaType2VUY);
  type->setIntValueForKey(kZMediaTypeWidth, width);
  type->setIntValueForKey(kZMediaTypeHeight, height);
  std::vector<uint8_t> bytes;
  if (biPlanar) {
    const int64_t chromaOffset = width * height;
    bytes.resize(size_t(chromaOffset + (height / 2) * (width / 2) * 2));
    type->setIntValueForKey(kZMediaTypeYOffset, 0);
    type->setIntValueForKey(kZMediaTypeYPitch, width);
    type->setIntValueForKey(kZMediaTypeUVOffset, chromaOffset);
    type->setIntValueForKey(kZMediaTypeUVPitch, width / 2);
  } else {
    bytes.resize(size_t(width * 2 * height));
    type->setIntValueForKey(kZMediaTypePitch, width * 2);
  }
  for (uint8_t& b : bytes) b = uint8_t(random());
  ZSmartPtr<ZData> data = ZData::createWithBytes(bytes.data(), bytes.size());
  return ZMediaSample::create(type.get(), ZMediaSampleBufferMemory::create(data.get()).get());
}

TEST_F(FastPathTest, VideoPicturesDrawTheSameBytesThroughEveryYCbCrFunction) {
  struct VideoCase {
    const char* name;
    bool biPlanar, masked;
  };
  constexpr VideoCase kCases[] = {
      {"nonPlanarNormal", false, false},
      {"nonPlanarAlpha", false, true},
      {"biPlanarNormal", true, false},
      {"biPlanarAlpha", true, true},
  };
  constexpr int kLayoutsPerCase = 10;
  for (const VideoCase& c : kCases) {
    int64_t fastTriangles = 0;
    for (int layout = 0; layout < kLayoutsPerCase; ++layout) {
      SCOPED_TRACE(std::string(c.name) + ", layout " + std::to_string(layout));
      ZSmartPtr<ZGLRenderTree> root = makeRootTree();
      root->setClearColor(ZColor::create(byte(), byte(), byte(), 255).get());
      ZSmartPtr<ZGLVideoSprite> video = ZGLVideoSprite::create(m_manager.get(), m_context.get());
      ZSmartPtr<ZGLMetalVideoSprite> sprite = zCast<ZGLMetalVideoSprite>(video);
      ASSERT_TRUE(sprite);
      root->addChild(sprite.get());
      const int64_t width = 2 * (8 + int64_t(m_random() % 120)), height = 2 * (8 + int64_t(m_random() % 90));
      // 1:1 in a third of the layouts, else a random zoom; the frame's
      // origin anywhere, to quarter points.
      const bool oneToOne = m_random() % 3 == 0;
      const double shownWidth = oneToOne ? double(width) : double(width) * randomZoom();
      const double shownHeight = oneToOne ? double(height) : double(height) * randomZoom();
      const double x = oneToOne ? std::floor(randomOffset(kViewWidth)) : randomOffset(kViewWidth);
      const double y = oneToOne ? std::floor(randomOffset(kViewHeight)) : randomOffset(kViewHeight);
      sprite->setFrame({x, y, shownWidth, shownHeight});
      const ZIntRect crop = m_random() % 2 ? ZIntRect{0, 0, int32_t(width), int32_t(height)}
                                           : ZIntRect{2, 4, int32_t(width - 6), int32_t(height - 4)};
      m_manager->setProperty(sprite.get(), ZGLZIntRectValue::create(crop).get(), ZGLVideoSprite::kKeyCropRect);
      if (c.masked) {
        std::vector<uint8_t> mask(size_t(width * height));
        for (uint8_t& b : mask) b = m_random() % 3 == 0 ? uint8_t(m_random()) : 255;
        const ZIntSize size{int32_t(width), int32_t(height)};
        ASSERT_EQ(sprite->createAlphaTexture(mask.data(), &size, 7, width, false), 0);
        m_manager->setProperty(sprite.get(), ZNumber::numberWithBool(true).get(), ZGLVideoSprite::kKeyAlphaEnabled);
      } else if (m_random() % 3 == 0) {
        sprite->setAlpha(float(unit()));
      }
      commit();
      sprite->setSample(randomPicture(m_random, c.biPlanar, width, height).get());
      commit();
      const int32_t expectedEffect =
          ZGLMetalVideoSprite::effectIdFor(c.biPlanar ? ZGLMetalVideoSprite::kModeBiPlanar
                                                      : ZGLMetalVideoSprite::kModePacked,
                                           c.masked);
      ASSERT_TRUE(sprite->effect());
      ASSERT_EQ(sprite->effect()->effectId(), expectedEffect);
      fastTriangles += expectSameBytesFastAndGeneral(root.get());
    }
    EXPECT_GT(fastTriangles, 0) << c.name << " never took a fast loop";
  }
}

// Unfaded pictures drawn eight pixels at a time: widths that are odd (NV12) or
// not a multiple of eight, a 1279-wide picture (639 chroma columns), at 1:1
// and scaled, and pushed past each edge of the drawable.
TEST_F(FastPathTest, UnfadedVideoDrawsTheSameBytesAtEveryWidthAndEdge) {
  struct EdgeCase {
    bool biPlanar;
    int64_t width, height;
    double x, y, zoom;
  };
  constexpr EdgeCase kCases[] = {
      {true, 1279, 64, -300, 10, 1},         {false, 1278, 64, -301, 10, 1},
      {true, 1279, 40, 0, 0, 0.5},           {false, 1278, 40, 0, 0, 0.5},
      {true, 17, 18, 3, 5, 1},               {false, 18, 18, 3, 5, 1},
      {true, 9, 10, kViewWidth - 5, 7, 1},   {false, 10, 10, kViewWidth - 5, 7, 1},
      {true, 23, 30, 11, -7, 1.75},          {false, 22, 30, 11, -7, 1.75},
      {true, 1, 2, 4, 4, 3},                 {false, 2, 2, 4, 4, 3},
      {true, 40, 24, 8, kViewHeight - 9, 1}, {false, 40, 24, 8, kViewHeight - 9, 1},
      {true, 31, 16, -12.25, 3.5, 0.8},      {false, 30, 16, -12.25, 3.5, 0.8},
  };
  int64_t fastTriangles = 0;
  for (const EdgeCase& c : kCases) {
    SCOPED_TRACE((c.biPlanar ? "NV12 " : "2vuy ") + std::to_string(c.width) + "×" + std::to_string(c.height) +
                 " at " + std::to_string(c.x) + ", " + std::to_string(c.y) + " zoom " + std::to_string(c.zoom));
    ZSmartPtr<ZGLRenderTree> root = makeRootTree();
    root->setClearColor(ZColor::create(byte(), byte(), byte(), 255).get());
    ZSmartPtr<ZGLVideoSprite> video = ZGLVideoSprite::create(m_manager.get(), m_context.get());
    ASSERT_TRUE(video);
    root->addChild(video.get());
    video->setFrame({c.x, c.y, double(c.width) * c.zoom, double(c.height) * c.zoom});
    m_manager->setProperty(video.get(), ZGLZIntRectValue::create({0, 0, int32_t(c.width), int32_t(c.height)}).get(),
                           ZGLVideoSprite::kKeyCropRect);
    commit();
    video->setSample(randomPicture(m_random, c.biPlanar, c.width, c.height).get());
    commit();
    fastTriangles += expectSameBytesFastAndGeneral(root.get());
  }
  EXPECT_GT(fastTriangles, 0) << "no picture took a fast loop";
}

}  // namespace
