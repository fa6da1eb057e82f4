// Whole scenes drawn through render trees into the headless 320×240 view:
// the reference scene against its goldens, pixel rules worked out by hand
// from the device's arithmetic, and random scenes that one and four raster
// threads, with the fast loops on and off, must draw to the same bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLAnimatedSprite.h"
#include "graphics/ZGLLayer.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLMosaicSprite.h"
#include "graphics/ZGLTransformValue.h"
#include "graphics2d/ZBitmapCanvas.h"
#include "graphics2d/ZColor.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/GoldenImage.h"

namespace scene_test {
namespace {

// A rotation of the node about the point (cx, cy) of its parent's space.
ZGLMatrix rotationAbout(float radians, float cx, float cy) {
  return multiplyMatrix4(multiplyMatrix4(makeTranslationMatrix4(cx, cy, 0), makeRotationZMatrix4(radians)),
                         makeTranslationMatrix4(-cx, -cy, 0));
}

void setLocalTransform(ZGLRenderManager* manager, ZGLSceneObject* node, const ZGLMatrix& matrix) {
  manager->setProperty(node, ZGLTransformValue::create(matrix).get(), ZGLSceneObject::kKeyLocalTransform);
}

void expectGolden(const std::string& name, const CAPresentedImage& image) {
  golden::expectMatchesGolden(name, image.width, image.height, image.bytes.data(), image.width * 4,
                              golden::PixelFormat::kBGRA8);
}

// A layer whose content is a few filled rectangles in canvas coordinates
// (origin top left): a light panel, a red bar along its top edge and a blue
// square towards its bottom right, so the golden shows which way up the
// canvas reaches the screen.
class PanelLayer final : public ZGLLayer {
 public:
  static ZSmartPtr<PanelLayer> create() { return zNew<PanelLayer>(); }

  void drawContent(const ZRect& rect, ZBitmapCanvas* canvas) override {
    ++m_draws;
    const int64_t width = int64_t(rect.width), height = int64_t(rect.height);
    canvas->fillRect32(rgbaWord(220, 220, 210, 255), {0, 0, width, height});
    canvas->fillRect32(rgbaWord(200, 30, 30, 255), {0, 0, width, 8});
    canvas->fillRect32(rgbaWord(30, 60, 200, 255), {width - 20, height - 20, 14, 14});
  }

  int draws() const { return m_draws; }

 private:
  int m_draws = 0;
};

// Four quadrants, top row first: red | green over blue | yellow.
ZSmartPtr<ZBitmap> quadrantBitmap() {
  const uint32_t r = rgbaWord(230, 40, 40, 255), g = rgbaWord(40, 200, 60, 255), b = rgbaWord(40, 60, 230, 255),
                 y = rgbaWord(240, 220, 40, 255);
  return rgbaBitmap(4, 4, {r, r, g, g, r, r, g, g, b, b, y, y, b, b, y, y});
}

// A 16×12 tile with a dark top row and a dark left column over a 4-pixel
// checker, so each tile's cut edges are visible.
ZSmartPtr<ZBitmap> mosaicTile() {
  std::vector<uint32_t> words;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      if (y == 0 || x == 0) {
        words.push_back(rgbaWord(20, 20, 20, 255));
      } else {
        words.push_back((x / 4 + y / 4) % 2 ? rgbaWord(250, 160, 60, 255) : rgbaWord(250, 240, 200, 255));
      }
    }
  }
  return rgbaBitmap(16, 12, words);
}

constexpr double kAnimationFramesPerSecond = 10;

class SceneGoldenTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The blending the viewer's renderer sets up for every tree: colour is
    // premultiplied.
    stateManager()->setBlendingEnabled(kZGLBlendingPremultiplied);
  }

  // The reference scene: every kind of node the engine draws, side by side.
  void buildReferenceScene() {
    m_root = makeRootTree();
    ZGLRenderManager* manager = m_manager.get();
    m_root->setClearColor(ZColor::create(40, 80, 120, 255).get());

    // Bottom left: a mosaic of 5 × 5 tiles, the last column 6 wide and the
    // bottom row 2 high. Its tiles start at its own origin, so it is placed
    // by its transform.
    ZSmartPtr<ZGLMosaicSprite> mosaic = ZGLMosaicSprite::create();
    mosaic->attach(manager);
    manager->setProperty(mosaic.get(), ZNumber::numberWithInt(ZGLTexturedObject::kFilterPoint).get(),
                         ZGLTexturedObject::kKeyTextureFilter);
    mosaic->setFrame({0, 0, 70, 50});
    setLocalTransform(manager, mosaic.get(), makeTranslationMatrix4(10, 20, 0));
    mosaic->setBitmap(mosaicTile().get());
    m_root->addChild(mosaic.get());

    // Top left: an opaque sprite, and a translucent one half over it.
    m_root->addChild(makeSprite(manager, {10, 150, 64, 64}, quadrantBitmap().get()).get());
    ZSmartPtr<ZGLSprite> translucent =
        makeSprite(manager, {50, 125, 60, 50}, solidBitmap(2, 2, rgbaWord(255, 128, 0, 255)).get());
    translucent->setAlpha(0.5f);
    m_root->addChild(translucent.get());

    // Top middle: a sprite turned 30° clockwise about its centre (the
    // engine's z rotation turns +x towards −y), its top half magenta and its
    // bottom half cyan.
    const uint32_t m = rgbaWord(220, 40, 200, 255), c = rgbaWord(40, 210, 220, 255);
    ZSmartPtr<ZGLSprite> rotated = makeSprite(manager, {130, 150, 60, 30}, rgbaBitmap(2, 2, {m, m, c, c}).get());
    setLocalTransform(manager, rotated.get(), rotationAbout(float(std::numbers::pi / 6), 160, 165));
    m_root->addChild(rotated.get());

    // Bottom middle: four frames of flat colour at 10 frames per second,
    // centred on (125, 45).
    m_animated = ZGLAnimatedSprite::create();
    m_animated->attach(manager);
    m_animated->setFrame({0, 0, 40, 40});
    m_animated->setAnchor({125, 45});
    manager->setProperty(m_animated.get(), ZNumber::numberWithInt(int32_t(kAnimationFramesPerSecond)).get(),
                         ZGLAnimatedSprite::kKeyFramesPerSecond);
    m_animated->setFrames(ZArray::createWithObjects(solidBitmap(4, 4, rgbaWord(230, 40, 40, 255)),
                                                    solidBitmap(4, 4, rgbaWord(40, 200, 60, 255)),
                                                    solidBitmap(4, 4, rgbaWord(40, 60, 230, 255)),
                                                    solidBitmap(4, 4, rgbaWord(250, 250, 250, 255)))
                              .get());
    m_root->addChild(m_animated.get());

    // Bottom right of the middle: a layer drawn by code.
    m_layer = PanelLayer::create();
    m_layer->attach(manager);
    m_layer->setFrame({170, 20, 60, 50});
    m_root->addChild(m_layer.get());

    // Right: a tree drawn off-screen over a dark grey clear colour. Its nodes
    // are prepared with the tree's parent's placement, so they are given in
    // the root's space and the tree's image shows that space shrunk to the
    // tree's frame, here a quarter in each direction: a yellow block over its
    // bottom-left quarter and a translucent white band across its middle.
    ZSmartPtr<ZGLRenderTree> nested = ZGLRenderTree::create();
    nested->attach(manager);
    nested->setFrame({240, 130, 80, 60});
    nested->setClearColor(ZColor::create(60, 60, 60, 255).get());
    nested->addChild(makeSprite(manager, {0, 0, 160, 120}, solidBitmap(2, 2, rgbaWord(240, 220, 40, 255)).get()).get());
    ZSmartPtr<ZGLSprite> veil =
        makeSprite(manager, {80, 100, 200, 40}, solidBitmap(2, 2, rgbaWord(255, 255, 255, 255)).get());
    veil->setAlpha(0.5f);
    nested->addChild(veil.get());
    m_root->addChild(nested.get());

    commit();
    m_animated->setPlaying(true);
    commit();
  }

  ZSmartPtr<ZGLRenderTree> m_root;
  ZSmartPtr<ZGLAnimatedSprite> m_animated;
  ZSmartPtr<PanelLayer> m_layer;
};

TEST_F(SceneGoldenTest, ReferenceSceneMatchesItsGoldens) {
  buildReferenceScene();

  // Half-way through the second frame, then half-way through the last: the
  // clock is never near a frame boundary.
  m_clock->advance(1.5 / kAnimationFramesPerSecond);
  expectGolden("scene_reference", drawFrameInEveryRasterMode(m_root.get()));
  EXPECT_EQ(m_animated->currentFrameIndex(), 1);

  m_clock->advance(2 / kAnimationFramesPerSecond);
  expectGolden("scene_reference_later", drawFrameInEveryRasterMode(m_root.get()));
  EXPECT_EQ(m_animated->currentFrameIndex(), 3);
  // The layer drew its content once: nothing since made it dirty.
  EXPECT_EQ(m_layer->draws(), 1);
}

// The clear colour's bytes: the premultiplied components of an opaque
// colour are the colour itself.
constexpr Pixel kClear{120, 80, 40, 255};

TEST_F(SceneGoldenTest, OpaqueSpriteCoversExactlyItsFrame) {
  ZSmartPtr<ZGLRenderTree> root = makeRootTree();
  root->setClearColor(ZColor::create(kClear.r, kClear.g, kClear.b, 255).get());
  root->addChild(
      makeSprite(m_manager.get(), {10, 20, 30, 40}, solidBitmap(2, 2, rgbaWord(200, 100, 50, 255)).get()).get());
  commit();

  const CAPresentedImage image = drawFrameInEveryRasterMode(root.get());
  ASSERT_EQ(image.width, kViewWidth);
  ASSERT_EQ(image.height, kViewHeight);
  // The frame's y runs up from the bottom: 20 … 60 from the bottom are rows
  // 180 … 219 from the top. Every pixel is checked, so a row or column too
  // many or too few on any side shows.
  const Pixel sprite{50, 100, 200, 255};
  int64_t wrong = 0;
  for (int64_t y = 0; y < kViewHeight; ++y) {
    for (int64_t x = 0; x < kViewWidth; ++x) {
      const bool inside = x >= 10 && x <= 39 && y >= 180 && y <= 219;
      if (pixelAt(image, x, y) != (inside ? sprite : kClear)) {
        if (wrong++ == 0) ADD_FAILURE() << "first wrong pixel at (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The device's rules: a shader's colour becomes a byte as
// floor(clamp(x) × 255 + ½), and the engine blends premultiplied colour
// with (One, OneMinusSourceAlpha) in integers:
//   d' = s + (d × (255 − sa) + 127) / 255, truncating.
uint8_t unorm8(double x) { return uint8_t(std::floor(std::fmin(std::fmax(x, 0.0), 1.0) * 255 + 0.5)); }

uint8_t over(uint8_t s, uint8_t sa, uint8_t d) { return uint8_t(s + (d * (255 - sa) + 127) / 255); }

TEST_F(SceneGoldenTest, TranslucentSpriteBlendsWithTheClearColourExactly) {
  struct Case {
    const char* name;
    uint8_t clear[3];
    // The bitmap's premultiplied bytes and the sprite's alpha.
    uint8_t texel[4];
    float alpha;
    // Worked by hand from the rules above, to pin the derivation too.
    Pixel expected;
  };
  const Case cases[] = {
      // s = 128 everywhere: 128 + (40 × 127 + 127) / 255 = 148, and so on.
      {"white at half alpha", {40, 80, 120}, {255, 255, 255, 255}, 0.5f, {188, 168, 148, 255}},
      {"white at half alpha over black", {0, 0, 0}, {255, 255, 255, 255}, 0.5f, {128, 128, 128, 255}},
      {"white at half alpha over white", {255, 255, 255}, {255, 255, 255, 255}, 0.5f, {255, 255, 255, 255}},
      // The bitmap's own alpha: sa = 128, so d × 127 as above.
      {"translucent texel", {40, 80, 120}, {128, 64, 0, 128}, 1.0f, {60, 104, 148, 255}},
      // Both: s = floor(200 / 255 × 0.25 × 255 + ½) = 50, sa = 64.
      {"translucent texel at quarter alpha", {40, 80, 120}, {200, 100, 0, 255}, 0.25f, {90, 85, 80, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<ZGLRenderTree> root = makeRootTree();
    root->setClearColor(ZColor::create(c.clear[0], c.clear[1], c.clear[2], 255).get());
    ZSmartPtr<ZGLSprite> sprite =
        makeSprite(m_manager.get(), {100, 100, 20, 20},
                   solidBitmap(2, 2, rgbaWord(c.texel[0], c.texel[1], c.texel[2], c.texel[3])).get());
    sprite->setAlpha(c.alpha);
    root->addChild(sprite.get());
    commit();

    uint8_t s[4];
    for (int i = 0; i < 4; ++i) s[i] = unorm8(double(float(c.texel[i] / 255.0f) * c.alpha));
    const Pixel derived{over(s[2], s[3], c.clear[2]), over(s[1], s[3], c.clear[1]), over(s[0], s[3], c.clear[0]),
                        over(s[3], s[3], 255)};
    EXPECT_EQ(derived, c.expected);

    const CAPresentedImage image = drawFrameInEveryRasterMode(root.get());
    // Frame (100, 100, 20, 20): columns 100 … 119, rows 120 … 139 from the top.
    for (const auto& [x, y] : {std::pair{100, 120}, {119, 139}, {110, 130}}) {
      EXPECT_EQ(pixelAt(image, x, y), c.expected) << "at (" << x << ", " << y << ")";
    }
    EXPECT_EQ(pixelAt(image, 99, 130), (Pixel{c.clear[2], c.clear[1], c.clear[0], 255}));
  }
}

// Random scenes: sprites with random frames (quarter points, partly off
// the view), alpha and rotation, over textures drawn with smooth filtering.
TEST_F(SceneGoldenTest, RandomScenesDrawTheSameBytesInEveryRasterMode) {
  std::mt19937 random(20240530);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto quarter = [&](double low, double high) { return std::round((low + (high - low) * unit(random)) * 4) / 4; };
  const auto byte = [&] { return uint8_t(random() & 0xFF); };

  constexpr int kScenes = 6;
  constexpr int kSpritesPerScene = 24;
  for (int scene = 0; scene < kScenes; ++scene) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    ZSmartPtr<ZGLRenderTree> root = makeRootTree();
    for (int i = 0; i < kSpritesPerScene; ++i) {
      // A 3 × 3 texture of random premultiplied colours.
      std::vector<uint32_t> words;
      for (int p = 0; p < 9; ++p) {
        const uint8_t a = byte();
        const auto premultiplied = [&](uint8_t v) { return uint8_t(v * a / 255); };
        words.push_back(rgbaWord(premultiplied(byte()), premultiplied(byte()), premultiplied(byte()), a));
      }
      const ZRect frame{quarter(-30, 320), quarter(-30, 240), quarter(1, 120), quarter(1, 90)};
      ZSmartPtr<ZGLSprite> sprite =
          makeSprite(m_manager.get(), frame, rgbaBitmap(3, 3, words).get(), ZGLTexturedObject::kFilterSmooth);
      sprite->setAlpha(float(unit(random)));
      const float cx = float(frame.x + frame.width / 2), cy = float(frame.y + frame.height / 2);
      setLocalTransform(m_manager.get(), sprite.get(),
                        rotationAbout(float(unit(random) * 2 * std::numbers::pi), cx, cy));
      root->addChild(sprite.get());
    }
    commit();

    const CAPresentedImage image = drawFrameInEveryRasterMode(root.get());
    // Something was drawn: a scene of only the clear colour would pass the
    // comparison without testing anything.
    const Pixel clear = pixelAt(image, 0, 0);
    int64_t drawn = 0;
    for (int64_t y = 0; y < kViewHeight; ++y) {
      for (int64_t x = 0; x < kViewWidth; ++x) drawn += pixelAt(image, x, y) != clear;
    }
    EXPECT_GT(drawn, kViewWidth * kViewHeight / 10);
  }
}

}  // namespace
}  // namespace scene_test
