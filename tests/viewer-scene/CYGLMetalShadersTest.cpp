// The viewer's shader functions drawn through the engine into the headless
// view's drawable, against values worked out here from the device's rules:
// a shader's output x is stored as floor(clamp(x) × 255 + ½), and blending
// (One, OneMinusSourceAlpha) adds d' = s + (d × (255 − sa) + 127) / 255 in
// integers. Each sprite covers its bitmap one texel per pixel, sampled
// nearest, so every pixel shows exactly one texel.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/screen/RFBFramebuffer.h"
#include "app/viewer-scene/CYGLMetalShaderCreator.h"
#include "graphics/ZGLEffect.h"
#include "graphics2d/ZColor.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

using scene_test::kViewHeight;
using scene_test::Pixel;
using scene_test::pixelAt;

// How a target stores a component the shader answered.
uint8_t unorm8(float value) {
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return uint8_t(double(value) * 255 + 0.5);
}

// A texel byte as the sampler hands it to the shader.
float unit(uint8_t byte) { return float(byte / 255.0); }

uint8_t blend(uint8_t source, uint8_t sourceAlpha, uint8_t destination) {
  return uint8_t(source + (destination * (255 - sourceAlpha) + 127) / 255);
}

struct RGBA {
  uint8_t r, g, b, a;
};

// What a premultiplied source pixel (r, g, b, a) makes of the destination.
Pixel over(const RGBA& source, const Pixel& destination) {
  return {blend(source.b, source.a, destination.b), blend(source.g, source.a, destination.g),
          blend(source.r, source.a, destination.r), blend(source.a, source.a, destination.a)};
}

// A texel of its own at every (x, y), with alpha bytes from 0 to 255 among
// them.
RGBA patternTexel(int64_t x, int64_t y) {
  return {uint8_t(x * 7 + y * 3), uint8_t((x * 13) ^ (y * 5)), uint8_t(x + y * 11), uint8_t(x * y * 37 + x)};
}

// The same with its colour premultiplied, as images from bitmaps are.
RGBA premultipliedTexel(int64_t x, int64_t y) {
  const RGBA t = patternTexel(x, y);
  const auto times = [&](uint8_t c) { return uint8_t((c * t.a + 127) / 255); };
  return {times(t.r), times(t.g), times(t.b), t.a};
}

constexpr int64_t kWidth = 64;
constexpr int64_t kHeight = 48;
// The sprites' frame: 10 right, 20 up from the bottom left of the view.
constexpr ZRect kFrame{10, 20, double(kWidth), double(kHeight)};
// The drawable's row of the sprite's top row.
constexpr int64_t kTop = kViewHeight - 20 - kHeight;

class ViewerShaderTest : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    m_tree = makeRootTree();
    // Neither black nor opaque, so that a source that lets the destination
    // through shows in every channel.
    m_tree->setClearColor(ZColor::create(40, 80, 120, 200).get());
    commit();
  }

  // A sprite over kFrame drawn with the effect, sampling its bitmap nearest.
  ZSmartPtr<ZGLSprite> addSprite(int32_t effectId, ZBitmap* bitmap, float alpha = 1) {
    ZSmartPtr<ZGLSprite> sprite = scene_test::makeSprite(m_manager.get(), kFrame, bitmap);
    sprite->setEffectId(effectId);
    sprite->setAlpha(alpha);
    m_tree->addChild(sprite.get());
    commit();
    return sprite;
  }

  // The frame as the viewer draws it, with premultiplied blending.
  CAPresentedImage draw() {
    stateManager()->setBlendingEnabled(kZGLBlendingPremultiplied);
    return drawFrameInBothThreadModes(m_tree.get());
  }

  // Every pixel of the sprite is what `expected` says of its texel (x, y),
  // and the pixels around it keep the clear colour.
  template <class Expected>
  void expectSpritePixels(const CAPresentedImage& image, Expected&& expected) {
    const Pixel clear = pixelAt(image, 0, 0);
    for (int64_t y = 0; y < kHeight; ++y) {
      for (int64_t x = 0; x < kWidth; ++x) {
        ASSERT_EQ(pixelAt(image, 10 + x, kTop + y), expected(x, y, clear)) << "texel " << x << ", " << y;
      }
    }
    for (int64_t x = 9; x <= 10 + kWidth; ++x) {
      EXPECT_EQ(pixelAt(image, x, kTop - 1), clear) << x;
      EXPECT_EQ(pixelAt(image, x, kTop + kHeight), clear) << x;
    }
    for (int64_t y = kTop; y < kTop + kHeight; ++y) {
      EXPECT_EQ(pixelAt(image, 9, y), clear) << y;
      EXPECT_EQ(pixelAt(image, 10 + kWidth, y), clear) << y;
    }
  }

  ZSmartPtr<ZGLRenderTree> m_tree;
};

// An RGBA32 bitmap of the texels.
ZSmartPtr<ZBitmap> patternBitmap(RGBA (*texel)(int64_t, int64_t) = &patternTexel) {
  std::vector<uint32_t> words;
  for (int64_t y = 0; y < kHeight; ++y) {
    for (int64_t x = 0; x < kWidth; ++x) {
      const RGBA t = texel(x, y);
      words.push_back(scene_test::rgbaWord(t.r, t.g, t.b, t.a));
    }
  }
  return scene_test::rgbaBitmap(kWidth, kHeight, words);
}

// --- cyNormal: the remote screen.

// A frame buffer of the format whose pixel (x, y) the pattern sets, and the
// colour each pixel must show: its channels widened as the format's rules
// say, alpha 255 whatever the pixel's own alpha byte or spare bit.
struct FrameBufferCase {
  ZBitmapFormat format;
  const char* name;
};

Pixel shownColour(ZBitmapFormat format, const uint8_t* pixel) {
  uint16_t v = 0;
  std::memcpy(&v, pixel, sizeof v);
  switch (format) {
    case kZBitmapFormatRGBA32: return {pixel[2], pixel[1], pixel[0], 255};
    case kZBitmapFormatBGRA32: return {pixel[0], pixel[1], pixel[2], 255};
    case kZBitmapFormatRGB565:
      return {uint8_t((v << 3 & 0xF8) | (v >> 2 & 7)), uint8_t((v >> 3 & 0xFC) | (v >> 9 & 3)),
              uint8_t((v >> 8 & 0xF8) | v >> 13), 255};
    default: return {uint8_t(v << 3 & 0xF8), uint8_t(v >> 2 & 0xF8), uint8_t(v >> 7 & 0xF8), 255};
  }
}

TEST_F(ViewerShaderTest, TheNormalEffectShowsTheFrameBufferExactlyAndOpaque) {
  for (const FrameBufferCase& c :
       {FrameBufferCase{kZBitmapFormatBGRA32, "BGRA32"}, FrameBufferCase{kZBitmapFormatRGBA32, "RGBA32"},
        FrameBufferCase{kZBitmapFormatRGB565, "RGB565"}, FrameBufferCase{kZBitmapFormatRGB555, "RGB555"}}) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<RFBFramebuffer> framebuffer = zNew<RFBFramebuffer>(0);
    framebuffer->setPixelFormat(c.format);
    ASSERT_EQ(framebuffer->resize(kWidth, kHeight), 0);
    ZBitmap* bitmap = framebuffer->bitmap();
    const int64_t bytesPerPixel = bitmap->bytesPerPixel();
    for (int64_t y = 0; y < kHeight; ++y) {
      for (int64_t x = 0; x < kWidth; ++x) {
        const RGBA t = patternTexel(x, y);
        const uint8_t bytes[4] = {t.r, t.g, t.b, t.a};
        std::memcpy(bitmap->rowPointer(y) + x * bytesPerPixel, bytes, size_t(bytesPerPixel));
      }
    }
    const ZSmartPtr<ZGLSprite> sprite = addSprite(CYGLMetalShaderCreator::kEffectNormal, bitmap);
    expectSpritePixels(draw(), [&](int64_t x, int64_t y, const Pixel&) {
      return shownColour(c.format, bitmap->rowPointer(y) + x * bytesPerPixel);
    });
    sprite->setVisible(false);
    commit();
  }
}

TEST_F(ViewerShaderTest, TheNormalEffectFadesTheOpaqueColour) {
  for (float alpha : {0.5f, 0.25f, 0.0f}) {
    SCOPED_TRACE(alpha);
    const ZSmartPtr<ZGLSprite> sprite = addSprite(CYGLMetalShaderCreator::kEffectNormal, patternBitmap().get(), alpha);
    expectSpritePixels(draw(), [&](int64_t x, int64_t y, const Pixel& clear) {
      const RGBA t = patternTexel(x, y);
      return over({unorm8(unit(t.r) * alpha), unorm8(unit(t.g) * alpha), unorm8(unit(t.b) * alpha), unorm8(alpha)},
                  clear);
    });
    sprite->setVisible(false);
    commit();
  }
}

// --- cyAlpha: a frame buffer whose alpha means something.

TEST_F(ViewerShaderTest, TheAlphaEffectPremultipliesStraightAlphaAndHasNoFade) {
  // The sprite's alpha reaches no uniform: the texel's own alpha decides.
  for (float alpha : {1.0f, 0.5f}) {
    SCOPED_TRACE(alpha);
    const ZSmartPtr<ZGLSprite> sprite = addSprite(CYGLMetalShaderCreator::kEffectAlpha, patternBitmap().get(), alpha);
    expectSpritePixels(draw(), [&](int64_t x, int64_t y, const Pixel& clear) {
      const RGBA t = patternTexel(x, y);
      const float a = unit(t.a);
      return over({unorm8(unit(t.r) * a), unorm8(unit(t.g) * a), unorm8(unit(t.b) * a), t.a}, clear);
    });
    sprite->setVisible(false);
    commit();
  }
}

// --- cyFace: a premultiplied image, faded as a whole.

TEST_F(ViewerShaderTest, TheFaceEffectScalesThePremultipliedImage) {
  for (float alpha : {1.0f, 0.5f}) {
    SCOPED_TRACE(alpha);
    const ZSmartPtr<ZGLSprite> sprite =
        addSprite(CYGLMetalShaderCreator::kEffectFace, patternBitmap(&premultipliedTexel).get(), alpha);
    expectSpritePixels(draw(), [&](int64_t x, int64_t y, const Pixel& clear) {
      const RGBA t = premultipliedTexel(x, y);
      return over(
          {unorm8(unit(t.r) * alpha), unorm8(unit(t.g) * alpha), unorm8(unit(t.b) * alpha), unorm8(unit(t.a) * alpha)},
          clear);
    });
    sprite->setVisible(false);
    commit();
  }
}

// --- The layers-alpha switch: a frame-buffer layer's node goes from effect 9
// to 10 and back.

TEST_F(ViewerShaderTest, SwitchingToTheAlphaEffectAndBackLeavesTheNormalEffect) {
  const ZSmartPtr<ZBitmap> bitmap = patternBitmap();
  const ZSmartPtr<ZGLSprite> sprite = addSprite(CYGLMetalShaderCreator::kEffectNormal, bitmap.get());
  sprite->setEffectId(CYGLMetalShaderCreator::kEffectAlpha);
  commit();
  ASSERT_TRUE(sprite->effect());
  EXPECT_EQ(sprite->effect()->effectId(), CYGLMetalShaderCreator::kEffectAlpha);
  draw();
  sprite->setEffectId(CYGLMetalShaderCreator::kEffectNormal);
  commit();
  ASSERT_TRUE(sprite->effect());
  EXPECT_EQ(sprite->effect()->effectId(), CYGLMetalShaderCreator::kEffectNormal);
  expectSpritePixels(draw(), [&](int64_t x, int64_t y, const Pixel&) {
    const RGBA t = patternTexel(x, y);
    return Pixel{t.b, t.g, t.r, 255};
  });
}

}  // namespace
