// The Metal video sprite on the software device: memory pictures and pixel
// buffers drawn at 1:1 and compared pixel for pixel with a Y'CbCr → RGB
// reference of this file, the effects chosen by layout and alpha, the
// no-copy path of pixel buffers, and the checks on sizes from the media type.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLVideoSprite.h"
#include "graphics/ZGLZIntRectValue.h"
#include "graphics2d/ZColor.h"
#include "media/ZMediaSample.h"
#include "media/ZMediaSampleBufferCVPB.h"
#include "metal/ZGLMetalStateManager.h"
#include "metal/ZGLMetalVideoSprite.h"
#include "platform/CoreVideo/CVMetalTextureCache.h"
#include "platform/CoreVideo/CVPixelBuffer.h"
#include "platform/IOSurface/IOSurface.h"

namespace {

using scene_test::kViewHeight;
using scene_test::kViewWidth;
using scene_test::Pixel;
using scene_test::pixelAt;

// --- The reference: BT.601 limited range in integer fixed point.

uint8_t clampByte(int32_t value) { return uint8_t(std::clamp(value, 0, 255)); }

Pixel referenceColor(int32_t y, int32_t cb, int32_t cr) {
  const int32_t c = y - 16, d = cb - 128, e = cr - 128;
  return {clampByte((298 * c + 516 * d + 128) >> 8), clampByte((298 * c - 100 * d - 208 * e + 128) >> 8),
          clampByte((298 * c + 409 * e + 128) >> 8), 255};
}

// A linearly filtered read of one channel of a half-size plane at the centre
// of full-size pixel (x, y), as the device's sampler weighs texels (8-bit
// fractions, edges clamped), as a byte.
int32_t filteredByte(const std::function<int32_t(int64_t, int64_t)>& texel, int64_t x, int64_t y, int64_t width,
                     int64_t height, int64_t planeWidth, int64_t planeHeight) {
  auto taps = [](int64_t i, int64_t size, int64_t planeSize, int64_t index[2], int64_t weight[2]) {
    const double t = (double(i) + 0.5) * double(planeSize) / double(size) - 0.5;
    const auto fixed = int64_t(std::floor(t * 256 + 0.5));
    index[0] = std::clamp<int64_t>(fixed >> 8, 0, planeSize - 1);
    index[1] = std::clamp<int64_t>((fixed >> 8) + 1, 0, planeSize - 1);
    weight[0] = 256 - (fixed & 255);
    weight[1] = fixed & 255;
  };
  int64_t xs[2], wx[2], ys[2], wy[2];
  taps(x, width, planeWidth, xs, wx);
  taps(y, height, planeHeight, ys, wy);
  int64_t sum = 0;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) sum += wx[i] * wy[j] * texel(xs[i], ys[j]);
  const auto sample = float(double(sum) / (255.0 * 65536.0));
  return int32_t(std::lround(sample * 255.0f));
}

// Test pictures with values beyond the video range, so the clamps show.
int32_t lumaAt(int64_t x, int64_t y) { return int32_t((x * 7 + y * 13) % 256); }
int32_t cbAt(int64_t x, int64_t y) { return int32_t((x * 29 + y * 3 + 40) % 256); }
int32_t crAt(int64_t x, int64_t y) { return int32_t((x * 5 + y * 31 + 90) % 256); }

struct Nv12Layout {
  int64_t width, height;
  int64_t lumaOffset, lumaPitch, chromaOffset, chromaPitch;
  int64_t length;
};

// A memory NV12 picture: the planes at their offsets, padded rows.
Nv12Layout nv12Layout(int64_t width, int64_t height) {
  Nv12Layout layout{width, height, 16, width + 8, 0, width / 2 + 4, 0};
  layout.chromaOffset = layout.lumaOffset + height * layout.lumaPitch + 32;
  layout.length = layout.chromaOffset + (height / 2) * 2 * layout.chromaPitch;
  return layout;
}

ZSmartPtr<ZMediaSample> nv12Sample(const Nv12Layout& layout, const std::function<int32_t(int64_t, int64_t)>& cb,
                                   const std::function<int32_t(int64_t, int64_t)>& cr) {
  std::vector<uint8_t> bytes(size_t(layout.length), 0);
  for (int64_t y = 0; y < layout.height; ++y)
    for (int64_t x = 0; x < layout.width; ++x)
      bytes[size_t(layout.lumaOffset + y * layout.lumaPitch + x)] = uint8_t(lumaAt(x, y));
  for (int64_t y = 0; y < layout.height / 2; ++y) {
    for (int64_t x = 0; x < layout.width / 2; ++x) {
      uint8_t* pair = bytes.data() + layout.chromaOffset + y * 2 * layout.chromaPitch + 2 * x;
      pair[0] = uint8_t(cb(x, y));
      pair[1] = uint8_t(cr(x, y));
    }
  }
  ZSmartPtr<ZMediaType> type = ZMediaType::create(kZMediaTypeNV12);
  type->setIntValueForKey(kZMediaTypeWidth, layout.width);
  type->setIntValueForKey(kZMediaTypeHeight, layout.height);
  type->setIntValueForKey(kZMediaTypeYOffset, layout.lumaOffset);
  type->setIntValueForKey(kZMediaTypeYPitch, layout.lumaPitch);
  type->setIntValueForKey(kZMediaTypeUVOffset, layout.chromaOffset);
  type->setIntValueForKey(kZMediaTypeUVPitch, layout.chromaPitch);
  ZSmartPtr<ZData> data = ZData::createWithBytes(bytes.data(), bytes.size());
  return ZMediaSample::create(type.get(), ZMediaSampleBufferMemory::create(data.get()).get());
}

// Pairs Cb Y0 Cr Y1 of a packed picture.
void fillPacked(uint8_t* rows, int64_t pitch, int64_t width, int64_t height) {
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; x += 2) {
      uint8_t* pair = rows + y * pitch + 2 * x;
      pair[0] = uint8_t(cbAt(x / 2, y));
      pair[1] = uint8_t(lumaAt(x, y));
      pair[2] = uint8_t(crAt(x / 2, y));
      pair[3] = uint8_t(lumaAt(x + 1, y));
    }
  }
}

ZSmartPtr<ZMediaSample> packedSample(int64_t width, int64_t height, int64_t pitch, int64_t length) {
  std::vector<uint8_t> bytes(size_t(length), 0);
  // Only what the bytes hold is filled, whatever the media type claims.
  fillPacked(bytes.data(), pitch, std::min(width, pitch / 2) & ~int64_t{1}, std::min(height, length / pitch));
  ZSmartPtr<ZMediaType> type = ZMediaType::create(kZMediaType2VUY);
  type->setIntValueForKey(kZMediaTypeWidth, width);
  type->setIntValueForKey(kZMediaTypeHeight, height);
  type->setIntValueForKey(kZMediaTypePitch, pitch);
  ZSmartPtr<ZData> data = ZData::createWithBytes(bytes.data(), bytes.size());
  return ZMediaSample::create(type.get(), ZMediaSampleBufferMemory::create(data.get()).get());
}

ZSmartPtr<CVPixelBuffer> pixelBuffer(int64_t width, int64_t height, uint32_t format) {
  ZSmartPtr<CVPixelBuffer> buffer;
  EXPECT_EQ(CVPixelBufferCreate(width, height, format, &buffer), kCVReturnSuccess);
  return buffer;
}

ZSmartPtr<ZMediaSample> pixelBufferSample(CVPixelBuffer* buffer, int32_t format) {
  return ZMediaSample::create(ZMediaType::create(format).get(), ZMediaSampleBufferCVPB::create(buffer).get());
}

// A bi-planar pixel buffer holding the test picture.
ZSmartPtr<CVPixelBuffer> biPlanarBuffer(int64_t width, int64_t height) {
  ZSmartPtr<CVPixelBuffer> buffer = pixelBuffer(width, height, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  uint8_t* luma = CVPixelBufferGetBaseAddressOfPlane(buffer.get(), 0);
  const int64_t lumaPitch = CVPixelBufferGetBytesPerRowOfPlane(buffer.get(), 0);
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) luma[y * lumaPitch + x] = uint8_t(lumaAt(x, y));
  uint8_t* chroma = CVPixelBufferGetBaseAddressOfPlane(buffer.get(), 1);
  const int64_t chromaPitch = CVPixelBufferGetBytesPerRowOfPlane(buffer.get(), 1);
  for (int64_t y = 0; y < CVPixelBufferGetHeightOfPlane(buffer.get(), 1); ++y) {
    for (int64_t x = 0; x < CVPixelBufferGetWidthOfPlane(buffer.get(), 1); ++x) {
      chroma[y * chromaPitch + 2 * x] = uint8_t(cbAt(x, y));
      chroma[y * chromaPitch + 2 * x + 1] = uint8_t(crAt(x, y));
    }
  }
  return buffer;
}

class VideoSpriteTest : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    stateManager()->setBlendingEnabled(kZGLBlendingPremultiplied);
    m_root = makeRootTree();
    m_root->setClearColor(ZColor::create(kClear.r, kClear.g, kClear.b, 255).get());
    ZSmartPtr<ZGLVideoSprite> sprite = ZGLVideoSprite::create(m_manager.get(), m_context.get());
    ASSERT_TRUE(sprite);
    m_sprite = zCast<ZGLMetalVideoSprite>(sprite);
    ASSERT_TRUE(m_sprite);
    m_root->addChild(m_sprite.get());
    commit();
  }

  // The sprite over (0, 0, width, height) points, showing the crop.
  void place(int64_t width, int64_t height, const ZIntRect& crop) {
    m_sprite->setFrame({0, 0, double(width), double(height)});
    m_manager->setProperty(m_sprite.get(), ZGLZIntRectValue::create(crop).get(), ZGLVideoSprite::kKeyCropRect);
    commit();
  }

  void show(ZMediaSample* sample) {
    m_sprite->setSample(sample);
    commit();
  }

  void setAlphaEnabled(bool enabled) {
    m_manager->setProperty(m_sprite.get(), ZNumber::numberWithBool(enabled).get(), ZGLVideoSprite::kKeyAlphaEnabled);
    commit();
  }

  int32_t effectId() const { return m_sprite->effect() ? m_sprite->effect()->effectId() : 0; }

  // Every drawn pixel of the picture against the expectation for (x, y) of
  // the picture (rows top first); the sprite sits at the view's bottom left.
  int64_t countWrong(const CAPresentedImage& image, int64_t width, int64_t height,
                     const std::function<Pixel(int64_t, int64_t)>& expected) {
    int64_t wrong = 0;
    for (int64_t y = 0; y < std::min(height, kViewHeight); ++y) {
      for (int64_t x = 0; x < std::min(width, kViewWidth); ++x) {
        const Pixel want = expected(x, y);
        const Pixel got = pixelAt(image, x, kViewHeight - height + y);
        if (!(got == want) && wrong++ < 5)
          ADD_FAILURE() << "at " << x << ", " << y << ": got " << int(got.r) << " " << int(got.g) << " " << int(got.b)
                        << ", want " << int(want.r) << " " << int(want.g) << " " << int(want.b);
      }
    }
    return wrong;
  }

  // The crop rectangle the last draw gave the vertex function (u_width).
  SMFloat4 drawnCrop() const {
    SMFloat4 crop;
    std::memcpy(&crop, zCastBorrowed<ZGLMetalStateManager>(stateManager())->vertexUniforms() + 64, sizeof crop);
    return crop;
  }

  static constexpr Pixel kClear{120, 80, 40, 255};
  ZSmartPtr<ZGLRenderTree> m_root;
  ZSmartPtr<ZGLMetalVideoSprite> m_sprite;
};

// The bi-planar reference at 1:1: each pixel's own Y, chroma filtered from
// the half-size plane.
Pixel nv12Expected(int64_t x, int64_t y, int64_t width, int64_t height) {
  const int64_t cw = width / 2, ch = height / 2;
  return referenceColor(lumaAt(x, y), filteredByte(cbAt, x, y, width, height, cw, ch),
                        filteredByte(crAt, x, y, width, height, cw, ch));
}

TEST_F(VideoSpriteTest, MemoryNv12PictureMatchesTheReference) {
  const Nv12Layout layout = nv12Layout(64, 48);
  place(64, 48, {0, 0, 64, 48});
  show(nv12Sample(layout, cbAt, crAt).get());
  EXPECT_EQ(m_sprite->mode(), ZGLMetalVideoSprite::kModeBiPlanar);
  EXPECT_EQ(effectId(), ZGLMetalVideoSprite::kEffectBiPlanar);
  const CAPresentedImage image = drawFrameInBothThreadModes(m_root.get());
  EXPECT_EQ(countWrong(image, 64, 48, [](int64_t x, int64_t y) { return nv12Expected(x, y, 64, 48); }), 0);
  // Outside the frame the clear colour stays.
  EXPECT_EQ(pixelAt(image, 64, kViewHeight - 1), kClear);
  EXPECT_EQ(pixelAt(image, 0, kViewHeight - 49), kClear);
}

// An odd width truncates the chroma plane: 1279 gives 639 pairs a row. With
// one chroma value the filtering cannot matter, so every drawn column is
// checked against the luma alone.
TEST_F(VideoSpriteTest, OddWidthMemoryPictureHasTruncatedChroma) {
  const Nv12Layout layout = nv12Layout(1279, 6);
  auto flatCb = [](int64_t, int64_t) { return 100; };
  auto flatCr = [](int64_t, int64_t) { return 170; };
  place(1279, 6, {0, 0, 1279, 6});
  show(nv12Sample(layout, flatCb, flatCr).get());
  ASSERT_TRUE(m_sprite->chromaTexture());
  EXPECT_EQ(m_sprite->chromaTexture()->size(), (ZIntSize{639, 3}));
  EXPECT_EQ(m_sprite->lumaTexture()->size(), (ZIntSize{1279, 6}));
  const CAPresentedImage image = drawFrame(m_root.get());
  EXPECT_EQ(countWrong(image, 1279, 6, [](int64_t x, int64_t y) { return referenceColor(lumaAt(x, y), 100, 170); }), 0);
}

TEST_F(VideoSpriteTest, MemoryPackedPictureMatchesTheReference) {
  place(64, 48, {0, 0, 64, 48});
  show(packedSample(64, 48, 64 * 2 + 12, (64 * 2 + 12) * 48).get());
  EXPECT_EQ(m_sprite->mode(), ZGLMetalVideoSprite::kModePacked);
  EXPECT_EQ(effectId(), ZGLMetalVideoSprite::kEffectPacked);
  const CAPresentedImage image = drawFrameInBothThreadModes(m_root.get());
  EXPECT_EQ(
      countWrong(image, 64, 48,
                 [](int64_t x, int64_t y) { return referenceColor(lumaAt(x, y), cbAt(x / 2, y), crAt(x / 2, y)); }),
      0);
}

TEST_F(VideoSpriteTest, PackedPixelBufferIsDrawnThroughTheCacheWithoutCopy) {
  ZSmartPtr<CVPixelBuffer> buffer = pixelBuffer(64, 48, kCVPixelFormatType_422YpCbCr8);
  fillPacked(CVPixelBufferGetBaseAddressOfPlane(buffer.get(), 0), CVPixelBufferGetBytesPerRowOfPlane(buffer.get(), 0),
             64, 48);
  place(64, 48, {0, 0, 64, 48});
  smResetCounters();
  show(pixelBufferSample(buffer.get(), kZMediaType2VUY).get());
  ASSERT_TRUE(m_sprite->textureCache());
  const CAPresentedImage image = drawFrame(m_root.get());
  EXPECT_EQ(smCounters().bytesUploaded.load(), 0);
  EXPECT_EQ(
      countWrong(image, 64, 48,
                 [](int64_t x, int64_t y) { return referenceColor(lumaAt(x, y), cbAt(x / 2, y), crAt(x / 2, y)); }),
      0);
}

TEST_F(VideoSpriteTest, BiPlanarPixelBufferIsDrawnWithoutCopy) {
  ZSmartPtr<CVPixelBuffer> buffer = biPlanarBuffer(64, 48);
  place(64, 48, {0, 0, 64, 48});
  show(pixelBufferSample(buffer.get(), kZMediaType420VideoRange).get());
  smResetCounters();
  const CAPresentedImage before = drawFrame(m_root.get());
  EXPECT_EQ(countWrong(before, 64, 48, [](int64_t x, int64_t y) { return nv12Expected(x, y, 64, 48); }), 0);
  // New bytes in the planes show at the next draw without any upload.
  uint8_t* luma = CVPixelBufferGetBaseAddressOfPlane(buffer.get(), 0);
  const int64_t pitch = CVPixelBufferGetBytesPerRowOfPlane(buffer.get(), 0);
  for (int64_t y = 0; y < 48; ++y) std::memset(luma + y * pitch, 235, 64);
  const CAPresentedImage after = drawFrame(m_root.get());
  EXPECT_EQ(smCounters().bytesUploaded.load(), 0);
  EXPECT_EQ(countWrong(after, 64, 48,
                       [](int64_t x, int64_t y) {
                         return referenceColor(235, filteredByte(cbAt, x, y, 64, 48, 32, 24),
                                               filteredByte(crAt, x, y, 64, 48, 32, 24));
                       }),
            0);
}

TEST_F(VideoSpriteTest, FullHdPixelBufferGivesHalfSizeChromaAndTheAlphaEffectOnRequest) {
  ZSmartPtr<CVPixelBuffer> buffer = pixelBuffer(1920, 1080, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange);
  show(pixelBufferSample(buffer.get(), kZMediaType420FullRange).get());
  ASSERT_TRUE(m_sprite->lumaTexture());
  ASSERT_TRUE(m_sprite->chromaTexture());
  EXPECT_EQ(m_sprite->lumaTexture()->size(), (ZIntSize{1920, 1080}));
  EXPECT_EQ(m_sprite->chromaTexture()->size(), (ZIntSize{960, 540}));
  EXPECT_EQ(effectId(), ZGLMetalVideoSprite::kEffectBiPlanar);
  setAlphaEnabled(true);
  show(pixelBufferSample(buffer.get(), kZMediaType420FullRange).get());
  EXPECT_EQ(effectId(), ZGLMetalVideoSprite::kEffectBiPlanarAlpha);
}

TEST_F(VideoSpriteTest, CropRectangleReachesTheVertexFunctionInTextureUnits) {
  ZSmartPtr<CVPixelBuffer> buffer = pixelBuffer(1920, 1080, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  place(64, 48, {0, 0, 960, 540});
  show(pixelBufferSample(buffer.get(), kZMediaType420VideoRange).get());
  drawFrame(m_root.get());
  const SMFloat4 crop = drawnCrop();
  EXPECT_EQ(crop.x, 0.0f);
  EXPECT_EQ(crop.y, 0.0f);
  EXPECT_EQ(crop.z, 0.5f);
  EXPECT_EQ(crop.w, 0.5f);
  EXPECT_EQ(m_sprite->bitmapPixelSize(), (ZIntSize{960, 540}));
}

TEST_F(VideoSpriteTest, UnknownFormatShowsNothingNewAndKeepsThePicture) {
  const Nv12Layout layout = nv12Layout(64, 48);
  place(64, 48, {0, 0, 64, 48});
  show(nv12Sample(layout, cbAt, crAt).get());
  const CAPresentedImage before = drawFrame(m_root.get());
  ZSmartPtr<ZMediaType> yv12 = ZMediaType::create(kZMediaTypeYV12);
  yv12->setIntValueForKey(kZMediaTypeWidth, 64);
  yv12->setIntValueForKey(kZMediaTypeHeight, 48);
  const std::vector<uint8_t> zeros(64 * 48 * 2, 0);
  show(ZMediaSample::create(
           yv12.get(), ZMediaSampleBufferMemory::create(ZData::createWithBytes(zeros.data(), zeros.size()).get()).get())
           .get());
  // A pixel buffer under a layout the sprite does not draw changes nothing
  // either.
  ZSmartPtr<CVPixelBuffer> buffer = biPlanarBuffer(16, 16);
  show(pixelBufferSample(buffer.get(), kZMediaTypeYV12).get());
  EXPECT_EQ(m_sprite->mode(), ZGLMetalVideoSprite::kModeBiPlanar);
  EXPECT_TRUE(drawFrame(m_root.get()).bytes == before.bytes);
}

TEST_F(VideoSpriteTest, PackedThenBiPlanarPixelBufferReleasesTheCache) {
  ZSmartPtr<CVPixelBuffer> packed = pixelBuffer(64, 48, kCVPixelFormatType_422YpCbCr8);
  ZSmartPtr<CVPixelBuffer> biPlanar = biPlanarBuffer(64, 48);
  show(pixelBufferSample(packed.get(), kZMediaType2VUY).get());
  ZSmartPtr<CVMetalTextureCache> first(m_sprite->textureCache());
  ASSERT_TRUE(first);
  show(pixelBufferSample(packed.get(), kZMediaType2VUY).get());
  EXPECT_EQ(m_sprite->textureCache(), first.get());
  show(pixelBufferSample(biPlanar.get(), kZMediaType420VideoRange).get());
  EXPECT_FALSE(m_sprite->textureCache());
  EXPECT_FALSE(m_sprite->packedTexture());
  // Only this test still holds the old cache.
  EXPECT_EQ(first->retainCount(), 1);
  show(pixelBufferSample(packed.get(), kZMediaType2VUY).get());
  ASSERT_TRUE(m_sprite->textureCache());
  EXPECT_NE(m_sprite->textureCache(), first.get());
  EXPECT_FALSE(m_sprite->lumaTexture());
}

// A memory picture after a pixel buffer of the same size gets textures of
// its own: the decoder's buffer is never written.
TEST_F(VideoSpriteTest, MemoryPictureAfterPixelBufferLeavesTheBufferAlone) {
  ZSmartPtr<CVPixelBuffer> buffer = biPlanarBuffer(64, 48);
  show(pixelBufferSample(buffer.get(), kZMediaType420VideoRange).get());
  const uint8_t* luma = CVPixelBufferGetBaseAddressOfPlane(buffer.get(), 0);
  const std::vector<uint8_t> saved(luma, luma + CVPixelBufferGetBytesPerRowOfPlane(buffer.get(), 0) * 48);
  const Nv12Layout layout = nv12Layout(64, 48);
  show(nv12Sample(layout, crAt, cbAt).get());
  EXPECT_EQ(std::memcmp(saved.data(), luma, saved.size()), 0);
}

// The CoreVideo objects of a destroyed sprite go through the manager's
// release entries: they are let go at the next frame step, after the writes
// queued before them, and not at once.
TEST_F(VideoSpriteTest, DestroyedSpriteLetsGoOfItsPixelBufferAtTheNextStep) {
  ZSmartPtr<CVPixelBuffer> packed = pixelBuffer(64, 48, kCVPixelFormatType_422YpCbCr8);
  ZSmartPtr<CVPixelBuffer> biPlanar = biPlanarBuffer(64, 48);
  const int32_t packedAlone = CVPixelBufferGetIOSurface(packed.get())->retainCount();
  const int32_t biPlanarAlone = CVPixelBufferGetIOSurface(biPlanar.get())->retainCount();
  ZSmartPtr<ZGLVideoSprite> first = ZGLVideoSprite::create(m_manager.get(), m_context.get());
  ZSmartPtr<ZGLVideoSprite> second = ZGLVideoSprite::create(m_manager.get(), m_context.get());
  first->applySample(pixelBufferSample(packed.get(), kZMediaType2VUY).get());
  second->applySample(pixelBufferSample(biPlanar.get(), kZMediaType420VideoRange).get());
  // Their attachment's writes are applied: nothing else holds the sprites.
  commit();
  EXPECT_GT(CVPixelBufferGetIOSurface(packed.get())->retainCount(), packedAlone);
  EXPECT_GT(CVPixelBufferGetIOSurface(biPlanar.get())->retainCount(), biPlanarAlone);
  first = nullptr;
  second = nullptr;
  EXPECT_GT(CVPixelBufferGetIOSurface(packed.get())->retainCount(), packedAlone);
  EXPECT_GT(CVPixelBufferGetIOSurface(biPlanar.get())->retainCount(), biPlanarAlone);
  commit();
  EXPECT_EQ(CVPixelBufferGetIOSurface(packed.get())->retainCount(), packedAlone);
  EXPECT_EQ(CVPixelBufferGetIOSurface(biPlanar.get())->retainCount(), biPlanarAlone);
}

TEST_F(VideoSpriteTest, AlphaTextureGivesTheOpacity) {
  place(64, 48, {0, 0, 64, 48});
  // Left half transparent, right half opaque.
  std::vector<uint8_t> mask(64 * 48);
  for (int64_t y = 0; y < 48; ++y)
    for (int64_t x = 0; x < 64; ++x) mask[size_t(y * 64 + x)] = x < 32 ? 0 : 255;
  const ZIntSize size{64, 48};
  ASSERT_EQ(m_sprite->createAlphaTexture(mask.data(), &size, 7, 64, false), 0);
  EXPECT_EQ(m_sprite->alphaTextureSize(), size);
  setAlphaEnabled(true);
  show(packedSample(64, 48, 128, 128 * 48).get());
  EXPECT_EQ(effectId(), ZGLMetalVideoSprite::kEffectPackedAlpha);
  const CAPresentedImage image = drawFrame(m_root.get());
  EXPECT_EQ(countWrong(image, 64, 48,
                       [](int64_t x, int64_t y) {
                         return x < 32 ? kClear : referenceColor(lumaAt(x, y), cbAt(x / 2, y), crAt(x / 2, y));
                       }),
            0);
  // The mask follows a region update.
  const std::vector<uint8_t> opaque(32 * 48, 255);
  const ZIntRect left{0, 0, 32, 48};
  EXPECT_EQ(m_sprite->updateAlphaTexture(opaque.data(), &left, 7, 32, false), 0);
  EXPECT_EQ(
      countWrong(drawFrame(m_root.get()), 64, 48,
                 [](int64_t x, int64_t y) { return referenceColor(lumaAt(x, y), cbAt(x / 2, y), crAt(x / 2, y)); }),
      0);
}

TEST_F(VideoSpriteTest, AlphaOperationsWithoutTextureOrManager) {
  const ZIntRect region{0, 0, 1, 1};
  const uint8_t byte = 0;
  EXPECT_EQ(m_sprite->updateAlphaTexture(&byte, &region, 7, 1, false), -1);
  EXPECT_EQ(m_sprite->alphaTextureSize(), (ZIntSize{0, 0}));
  ZSmartPtr<ZGLMetalVideoSprite> detached =
      zCast<ZGLMetalVideoSprite>(ZClassFactory::shared()->createInstance(0, ZGLMetalVideoSprite::kClassName, 0));
  ASSERT_TRUE(detached);
  const ZIntSize size{1, 1};
  EXPECT_EQ(detached->createAlphaTexture(&byte, &size, 7, 1, false), -1);
}

TEST_F(VideoSpriteTest, CreateNeedsAMetalContext) {
  EXPECT_FALSE(ZGLVideoSprite::create(m_manager.get(), nullptr));
  EXPECT_TRUE(m_sprite->supportsContext(m_context.get()));
}

TEST_F(VideoSpriteTest, VideoPropertiesAreStoredAndReadBack) {
  ZGLRenderManager* manager = m_manager.get();
  manager->setProperty(m_sprite.get(), ZNumber::numberWithInt(7).get(), ZGLVideoSprite::kKeyOption);
  manager->setProperty(m_sprite.get(), ZGLZIntRectValue::create({1, 2, 3, 4}).get(), ZGLVideoSprite::kKeyCropRect);
  setAlphaEnabled(true);
  EXPECT_EQ(m_sprite->option(), 7);
  EXPECT_EQ(m_sprite->cropRect(), (ZIntRect{1, 2, 3, 4}));
  EXPECT_TRUE(m_sprite->isAlphaEnabled());
  // Null values store the defaults; a null sample is ignored.
  manager->setProperty(m_sprite.get(), nullptr, ZGLVideoSprite::kKeyOption);
  manager->setProperty(m_sprite.get(), nullptr, ZGLVideoSprite::kKeyCropRect);
  manager->setProperty(m_sprite.get(), nullptr, ZGLVideoSprite::kKeyAlphaEnabled);
  manager->setProperty(m_sprite.get(), nullptr, ZGLVideoSprite::kKeySample);
  commit();
  EXPECT_EQ(m_sprite->option(), 0);
  EXPECT_EQ(m_sprite->committedCropRect(), (ZIntRect{}));
  EXPECT_FALSE(m_sprite->alphaEnabled());
  EXPECT_EQ(m_sprite->mode(), ZGLMetalVideoSprite::kModeNone);
}

// --- Sizes from the media type are checked against the buffer before any
// upload. Each case breaks one check; the picture shown before stays, whole.

struct BadNv12 {
  const char* name;
  std::function<void(ZMediaType*, int64_t& length)> breakIt;
};

class VideoSpriteNv12Checks : public VideoSpriteTest, public ::testing::WithParamInterface<BadNv12> {};

TEST_P(VideoSpriteNv12Checks, RefusedPictureKeepsThePreviousOne) {
  const Nv12Layout layout = nv12Layout(64, 48);
  place(64, 48, {0, 0, 64, 48});
  show(nv12Sample(layout, cbAt, crAt).get());
  const CAPresentedImage before = drawFrame(m_root.get());

  ZSmartPtr<ZMediaSample> good = nv12Sample(layout, crAt, cbAt);
  ZSmartPtr<ZMediaType> type = ZMediaType::create(kZMediaTypeNV12);
  for (int32_t key : {kZMediaTypeWidth, kZMediaTypeHeight, kZMediaTypeYOffset, kZMediaTypeYPitch, kZMediaTypeUVOffset,
                      kZMediaTypeUVPitch})
    type->setIntValueForKey(key, good->mediaType()->intValueForKey(key));
  int64_t length = layout.length;
  GetParam().breakIt(type.get(), length);
  // Exactly `length` bytes, so a read past them is caught.
  const auto* memory = zCastBorrowed<ZMediaSampleBufferMemory>(good->buffer());
  ZSmartPtr<ZData> data = ZData::createWithBytes(memory->data(), uint64_t(std::min(length, layout.length)));
  show(ZMediaSample::create(type.get(), ZMediaSampleBufferMemory::create(data.get()).get()).get());
  EXPECT_TRUE(drawFrame(m_root.get()).bytes == before.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoSpriteNv12Checks,
    ::testing::Values(
        BadNv12{"ChromaRowsPastTheEnd", [](ZMediaType*, int64_t& length) { length -= 1; }},
        BadNv12{"LumaRowsPastTheEnd",
                [](ZMediaType* t, int64_t& length) {
                  t->setIntValueForKey(kZMediaTypeYOffset, t->intValueForKey(kZMediaTypeUVOffset));
                }},
        BadNv12{"LumaOffsetBeyondTheEnd",
                [](ZMediaType* t, int64_t& length) { t->setIntValueForKey(kZMediaTypeYOffset, length + 64); }},
        BadNv12{"NegativeLumaOffset", [](ZMediaType* t, int64_t&) { t->setIntValueForKey(kZMediaTypeYOffset, -16); }},
        BadNv12{"NegativeChromaOffset",
                [](ZMediaType* t, int64_t&) { t->setIntValueForKey(kZMediaTypeUVOffset, -4096); }},
        BadNv12{"LumaPitchShorterThanARow",
                [](ZMediaType* t, int64_t&) { t->setIntValueForKey(kZMediaTypeYPitch, 63); }},
        BadNv12{"ChromaPitchShorterThanARow",
                [](ZMediaType* t, int64_t&) { t->setIntValueForKey(kZMediaTypeUVPitch, 31); }},
        BadNv12{"ChromaPitchThatOverflowsWhenDoubled",
                [](ZMediaType* t, int64_t&) {
                  t->setIntValueForKey(kZMediaTypeUVPitch, std::numeric_limits<int64_t>::max() / 2 + 1);
                }},
        BadNv12{"ChromaPitchAtTheLowestInteger",
                [](ZMediaType* t, int64_t&) {
                  t->setIntValueForKey(kZMediaTypeUVPitch, std::numeric_limits<int64_t>::min());
                }},
        BadNv12{"LumaPitchAtTheLowestInteger",
                [](ZMediaType* t, int64_t&) {
                  t->setIntValueForKey(kZMediaTypeYPitch, std::numeric_limits<int64_t>::min());
                }},
        BadNv12{"HugePitchTimesRows",
                [](ZMediaType* t, int64_t&) { t->setIntValueForKey(kZMediaTypeYPitch, int64_t{1} << 58); }},
        BadNv12{"WidthBeyondTheDevice",
                [](ZMediaType* t, int64_t&) {
                  t->setIntValueForKey(kZMediaTypeWidth, 16386);
                  t->setIntValueForKey(kZMediaTypeYPitch, 16386);
                  t->setIntValueForKey(kZMediaTypeHeight, 1);
                  t->setIntValueForKey(kZMediaTypeUVPitch, 0);
                }},
        BadNv12{"OnePixelWideHasNoChroma", [](ZMediaType* t, int64_t&) { t->setIntValueForKey(kZMediaTypeWidth, 1); }},
        BadNv12{"OnePixelHighHasNoChroma", [](ZMediaType* t, int64_t&) { t->setIntValueForKey(kZMediaTypeHeight, 1); }},
        BadNv12{"ZeroHeight", [](ZMediaType* t, int64_t&) { t->setIntValueForKey(kZMediaTypeHeight, 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadPacked {
  const char* name;
  int64_t width, height, pitch, length;
};

class VideoSpritePackedChecks : public VideoSpriteTest, public ::testing::WithParamInterface<BadPacked> {};

TEST_P(VideoSpritePackedChecks, RefusedPictureKeepsThePreviousOne) {
  place(64, 48, {0, 0, 64, 48});
  show(packedSample(64, 48, 128, 128 * 48).get());
  const CAPresentedImage before = drawFrame(m_root.get());
  const BadPacked& c = GetParam();
  show(packedSample(c.width, c.height, c.pitch, c.length).get());
  EXPECT_TRUE(drawFrame(m_root.get()).bytes == before.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoSpritePackedChecks,
                         ::testing::Values(BadPacked{"RowsPastTheEnd", 64, 48, 128, 128 * 48 - 1},
                                           BadPacked{"PitchShorterThanARow", 64, 48, 127, 128 * 48},
                                           BadPacked{"PitchAtTheLowestInteger", 64, 48,
                                                     std::numeric_limits<int64_t>::min(), 128 * 48},
                                           BadPacked{"OddWidth", 63, 48, 128, 128 * 48},
                                           BadPacked{"HugeHeight", 64, int64_t{1} << 40, 128, 128 * 48},
                                           BadPacked{"WidthWhoseRowOverflows", int64_t{1} << 62, 1, 128, 128 * 48}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
