// The shadow around a connection layer: its model (eight quads around an
// undrawn centre), the border it takes from its image, its transform update,
// and what it draws, worked out texel by texel and kept as a golden.

#include "app/viewer-scene/CYGLShadowSprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/viewer-scene/CYGLMetalShaderCreator.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLTransformValue.h"
#include "graphics/ZGLVertexRepo.h"
#include "graphics2d/ZColor.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/scene/SpriteTestSupport.h"
#include "tests/support/GoldenImage.h"

namespace {

using scene_test::kViewHeight;
using scene_test::kViewWidth;
using scene_test::Pixel;
using scene_test::pixelAt;

// --- The model.

TEST(CYGLShadowSpriteModelTest, IsModelSixOfTwoFourComponentAttributes) {
  const ZSmartPtr<ZGLModel> model = CYGLShadowSprite::createModel();
  ASSERT_TRUE(model);
  const ZGLModelSettings& settings = model->settings();
  EXPECT_EQ(settings.modelId, 6);
  EXPECT_EQ(settings.floatsPerVertex, 8);
  for (int32_t attribute = 0; attribute < kZGLModelAttributeCount; ++attribute) {
    EXPECT_EQ(settings.attributeSizes[attribute], attribute == 0 || attribute == 2 ? 4 : 0) << attribute;
  }
  EXPECT_EQ(model->floatCount(), 16u * 8);
  EXPECT_EQ(model->indexCount(), 48u);
  EXPECT_TRUE(isEmptyBBox(model->boundingBox()));
}

// With the unit frame and a border of 1 each vertex lands at (x + ex, y + ey):
// the triangles must tile the 3 × 3 square around the frame exactly once,
// all but the frame itself.
TEST(CYGLShadowSpriteModelTest, EightQuadsTileTheBorderAndLeaveTheCentre) {
  const ZSmartPtr<ZGLModel> model = CYGLShadowSprite::createModel();
  const float* v = model->vertices();
  const uint16_t* indices = model->indices();
  // Coverage of each unit cell of the square from (−1, −1) to (2, 2), by
  // signed area, so a triangle wound the other way or drawn twice shows.
  double cells[3][3] = {};
  for (uint32_t t = 0; t < model->indexCount(); t += 3) {
    double x[3], y[3];
    for (int corner = 0; corner < 3; ++corner) {
      const float* vertex = v + indices[t + corner] * 8;
      x[corner] = vertex[0] + vertex[2];
      y[corner] = vertex[1] + vertex[3];
    }
    const double area = ((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) / 2;
    const double cx = (x[0] + x[1] + x[2]) / 3, cy = (y[0] + y[1] + y[2]) / 3;
    ASSERT_EQ(std::fabs(area), 0.5) << "triangle " << t / 3;
    cells[int(std::floor(cy)) + 1][int(std::floor(cx)) + 1] += std::fabs(area);
    // Every triangle lies within one cell.
    for (int corner = 0; corner < 3; ++corner) {
      EXPECT_LE(std::fabs(x[corner] - std::floor(cx) - 0.5), 0.5) << "triangle " << t / 3;
      EXPECT_LE(std::fabs(y[corner] - std::floor(cy) - 0.5), 0.5) << "triangle " << t / 3;
    }
  }
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      EXPECT_EQ(cells[row][column], row == 1 && column == 1 ? 0.0 : 1.0) << "cell " << column << ", " << row;
    }
  }
}

// --- The sprite in a render manager that holds model 6, as the renderer's
// does.

class ShadowSpriteTest : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    m_manager->vertexRepo()->addModel(CYGLShadowSprite::createModel().get());
  }

  ZSmartPtr<CYGLShadowSprite> attachedShadow(const ZRect& frame, ZBitmap* image) {
    ZSmartPtr<CYGLShadowSprite> shadow = CYGLShadowSprite::create();
    shadow->attach(m_manager.get());
    m_manager->setProperty(shadow.get(), ZNumber::numberWithInt(ZGLTexturedObject::kFilterPoint).get(),
                           ZGLTexturedObject::kKeyTextureFilter);
    shadow->setFrame(frame);
    shadow->setBitmap(image);
    commit();
    return shadow;
  }

  // A root tree with the light clear colour the drawn tests show the shadow
  // over, drawn with premultiplied blending as the viewer draws.
  ZSmartPtr<ZGLRenderTree> shadowTree(ZGLSceneObject* shadow) {
    ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
    tree->setClearColor(ZColor::create(230, 225, 210, 255).get());
    tree->addChild(shadow);
    commit();
    stateManager()->setBlendingEnabled(kZGLBlendingPremultiplied);
    return tree;
  }
};

TEST_F(ShadowSpriteTest, AttachingGivesModelSixAndTheShadowEffect) {
  const ZSmartPtr<CYGLShadowSprite> shadow = attachedShadow({0, 0, 10, 10}, nullptr);
  EXPECT_EQ(shadow->model(), m_manager->vertexRepo()->modelWithId(6).get());
  ASSERT_TRUE(shadow->effect());
  EXPECT_EQ(shadow->effect()->effectId(), CYGLMetalShaderCreator::kEffectShadow);
  EXPECT_STREQ(shadow->className(), "CYGLShadowSprite");
  EXPECT_TRUE(shadow->castTo(ZGLSprite::kClassName));
}

TEST_F(ShadowSpriteTest, TheBorderComesFromTheImageAndItsScales) {
  struct Case {
    int64_t width, height;
    float contentScale, imageScale;
    float border[4];
  };
  // Border = round((W − k) ÷ 2k) points, k = content ÷ image scale, halves
  // away from zero; half a texel = content scale ÷ 2W.
  const Case cases[] = {
      {41, 41, 1, 1, {20, 20, 1.0f / 82, 1.0f / 82}},
      {41, 21, 1, 1, {20, 10, 1.0f / 82, 1.0f / 42}},
      {41, 41, 2, 1, {10, 10, 2.0f / 82, 2.0f / 82}},  // 39 ÷ 4 = 9.75
      {41, 41, 2, 2, {20, 20, 2.0f / 82, 2.0f / 82}},
      {2, 4, 1, 1, {1, 2, 0.25f, 0.125f}},  // 0.5 and 1.5 round up
      {1, 1, 1, 1, {0, 0, 0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.contentScale << " / "
                                    << c.imageScale);
    const ZSmartPtr<CYGLShadowSprite> shadow = CYGLShadowSprite::create();
    shadow->attach(m_manager.get());
    shadow->setContentScale(c.contentScale);
    shadow->setImageScale(c.imageScale);
    shadow->setBitmap(scene_test::solidBitmap(c.width, c.height, 0xFF000000u).get());
    commit();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shadow->border()[i], c.border[i]) << i;
  }
}

TEST_F(ShadowSpriteTest, NoImageOrAnEmptyOneKeepsTheBorder) {
  const ZSmartPtr<CYGLShadowSprite> shadow =
      attachedShadow({0, 0, 10, 10}, scene_test::solidBitmap(41, 41, 0xFF000000u).get());
  ASSERT_EQ(shadow->border()[0], 20);
  const ZSmartPtr<ZBitmapGeneric> empty = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  for (ZBitmap* image : {static_cast<ZBitmap*>(nullptr), static_cast<ZBitmap*>(empty.get())}) {
    shadow->setBitmap(image);
    commit();
    const float expected[4] = {20, 20, 1.0f / 82, 1.0f / 82};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shadow->border()[i], expected[i]) << i;
    EXPECT_TRUE(std::isfinite(shadow->border()[2]));
  }
}

TEST_F(ShadowSpriteTest, TheTransformUpdatePublishesNothing) {
  const ZSmartPtr<CYGLShadowSprite> shadow = attachedShadow({0, 0, 10, 10}, nullptr);
  m_manager->setProperty(shadow.get(), ZGLTransformValue::create(makeScaleMatrix4(2, 2, 1)).get(),
                         ZGLSceneObject::kKeyLocalTransform);
  commit();
  const ZGLMatrix parent = makeTranslationMatrix4(5, 0, 0);
  const ZGLMatrix world = shadow->updateTransform(sprite_test::prepareInfo(parent, {1, 2}, {3, 4}).get());
  const ZGLMatrix expected = multiplyMatrix4(parent, makeScaleMatrix4(2, 2, 1));
  EXPECT_EQ(ZGLMatrix::differs(world, expected), 0);
  EXPECT_EQ(ZGLMatrix::differs(shadow->worldTransform(), expected), 0);
  EXPECT_EQ(shadow->originOffset().x, 1);
  EXPECT_EQ(shadow->originOffset().y, 2);
  EXPECT_EQ(shadow->viewOrigin().x, 3);
  EXPECT_EQ(shadow->viewOrigin().y, 4);
  // The shadow takes no events: nothing of its placement is published for
  // hit tests.
  EXPECT_EQ(ZGLMatrix::differs(shadow->publishedTransform(), makeIdentityMatrix4()), 0);
  EXPECT_EQ(shadow->position().x, 0);
  EXPECT_EQ(shadow->position().y, 0);
}

// --- Drawing. The layer's frame covers pixels 100 to 219 across and rows
// 100 to 159 down (80 to 140 up from the bottom); a 41 × 41 image gives a
// 20-pixel border around it.

constexpr int64_t kLeft = 100, kRight = 220, kTop = 100, kBottom = 160, kBorder = 20;

// A texel of its own at every (x, y), opaque.
Pixel imageTexel(int64_t x, int64_t y) { return {uint8_t(128 + x), uint8_t(6 * y), uint8_t(6 * x), 255}; }

ZSmartPtr<ZBitmap> texelImage() {
  std::vector<uint32_t> words;
  for (int64_t y = 0; y < 41; ++y) {
    for (int64_t x = 0; x < 41; ++x) {
      const Pixel t = imageTexel(x, y);
      words.push_back(scene_test::rgbaWord(t.r, t.g, t.b, t.a));
    }
  }
  return scene_test::rgbaBitmap(41, 41, words);
}

// The image's texel index along one axis for a pixel of the border, −1
// outside the border: the 20 texels before the middle one map one to one onto
// the 20 pixels before the frame, the 20 after it onto the 20 pixels after
// the frame, and the middle texel stretches along the frame.
int64_t texelIndex(int64_t pixel, int64_t low, int64_t high) {
  if (pixel < low - kBorder || pixel >= high + kBorder) return -1;
  if (pixel < low) return pixel - (low - kBorder);
  if (pixel >= high) return 21 + (pixel - high);
  return 20;
}

uint8_t unorm8(float value) { return uint8_t(std::floor(std::clamp(double(value), 0.0, 1.0) * 255 + 0.5)); }

uint8_t blend(uint8_t source, uint8_t sourceAlpha, uint8_t destination) {
  return uint8_t(source + (destination * (255 - sourceAlpha) + 127) / 255);
}

TEST_F(ShadowSpriteTest, TheImageFramesTheLayerWithItsCornersOneToOneAndNoCentre) {
  struct Case {
    const char* name;
    ZRect frame;
    ZGLMatrix transform;
    float alpha;
  };
  // The border is pushed out after the node's transform: a node scaled by 2
  // puts its frame on the same pixels and keeps the border 20 points wide.
  const Case cases[] = {
      {"plain", {100, 80, 120, 60}, makeIdentityMatrix4(), 1},
      {"scaled node", {50, 40, 60, 30}, makeScaleMatrix4(2, 2, 1), 1},
      {"half alpha", {100, 80, 120, 60}, makeIdentityMatrix4(), 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZSmartPtr<CYGLShadowSprite> shadow = attachedShadow(c.frame, texelImage().get());
    m_manager->setProperty(shadow.get(), ZGLTransformValue::create(c.transform).get(),
                           ZGLSceneObject::kKeyLocalTransform);
    shadow->setAlpha(c.alpha);
    const ZSmartPtr<ZGLRenderTree> tree = shadowTree(shadow.get());
    const CAPresentedImage image = drawFrameInBothThreadModes(tree.get());
    const Pixel clear = pixelAt(image, 0, 0);
    const uint8_t alpha = unorm8(c.alpha);
    const auto faded = [&](uint8_t texel, uint8_t destination) {
      return blend(unorm8(float(texel / 255.0) * c.alpha), alpha, destination);
    };
    for (int64_t y = 0; y < kViewHeight; ++y) {
      for (int64_t x = 0; x < kViewWidth; ++x) {
        const int64_t tx = texelIndex(x, kLeft, kRight), ty = texelIndex(y, kTop, kBottom);
        const bool centre = x >= kLeft && x < kRight && y >= kTop && y < kBottom;
        Pixel expected = clear;
        if (tx >= 0 && ty >= 0 && !centre) {
          const Pixel t = imageTexel(tx, ty);
          expected = {faded(t.b, clear.b), faded(t.g, clear.g), faded(t.r, clear.r), faded(t.a, clear.a)};
        }
        ASSERT_EQ(pixelAt(image, x, y), expected) << x << ", " << y;
      }
    }
    tree->setVisible(false);
    commit();
  }
}

TEST_F(ShadowSpriteTest, WithoutImageOrModelNothingIsDrawn) {
  struct Case {
    const char* name;
    bool image;
    bool model;
  };
  for (const Case& c : {Case{"no image", false, true}, Case{"no model", true, false}}) {
    SCOPED_TRACE(c.name);
    const ZSmartPtr<CYGLShadowSprite> shadow = CYGLShadowSprite::create();
    shadow->attach(m_manager.get());
    if (!c.model) m_manager->setProperty(shadow.get(), nullptr, ZGLPolyObject::kKeyModel);
    shadow->setFrame({100, 80, 120, 60});
    if (c.image) shadow->setBitmap(texelImage().get());
    commit();
    const ZSmartPtr<ZGLRenderTree> tree = shadowTree(shadow.get());
    const CAPresentedImage image = drawFrame(tree.get());
    const Pixel clear = pixelAt(image, 0, 0);
    for (int64_t y = 0; y < kViewHeight; ++y) {
      for (int64_t x = 0; x < kViewWidth; ++x) ASSERT_EQ(pixelAt(image, x, y), clear) << x << ", " << y;
    }
    tree->setVisible(false);
    commit();
  }
}

// A shadow as the viewer's image gives it: black, premultiplied, strongest at
// the middle texel and fading to nothing at the image's edge, round at the
// corners.
ZSmartPtr<ZBitmap> softShadowImage() {
  std::vector<uint32_t> words;
  for (int64_t y = 0; y < 41; ++y) {
    for (int64_t x = 0; x < 41; ++x) {
      const double r = std::hypot(double(x - 20), double(y - 20)) / 20.5;
      const double strength = std::max(0.0, 1 - r);
      words.push_back(scene_test::rgbaWord(0, 0, 0, uint8_t(std::lround(200 * strength * strength))));
    }
  }
  return scene_test::rgbaBitmap(41, 41, words);
}

TEST_F(ShadowSpriteTest, AShadowAroundALayerMatchesItsGolden) {
  const ZSmartPtr<CYGLShadowSprite> shadow = attachedShadow({100, 80, 120, 60}, softShadowImage().get());
  const ZSmartPtr<ZGLRenderTree> tree = shadowTree(shadow.get());
  const CAPresentedImage image = drawFrameInBothThreadModes(tree.get());
  golden::expectMatchesGolden("viewer-scene/shadow_frame", image.width, image.height, image.bytes.data(),
                              image.width * 4, golden::PixelFormat::kBGRA8);
}

}  // namespace
