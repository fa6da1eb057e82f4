// A frame of many sprites that share one texture and one effect makes its
// device state once: after the first frame, drawing again creates no
// pipeline state and no texture, and every sprite is still one draw.

#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/ZGLTexture.h"
#include "tests/scene/SceneTestSupport.h"

namespace scene_test {
namespace {

constexpr int kSprites = 500;

class SceneDrawOverheadTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The blending the viewer's renderer sets up for every tree.
    stateManager()->setBlendingEnabled(kZGLBlendingPremultiplied);
  }
};

TEST_F(SceneDrawOverheadTest, CachedFramesCreateNoDeviceState) {
  ZSmartPtr<ZGLRenderTree> root = makeRootTree();
  ZSmartPtr<ZBitmap> bitmap = solidBitmap(2, 2, rgbaWord(200, 120, 40, 255));
  ZSmartPtr<ZGLTexture> texture = stateManager()->newTextureFromBitmap(bitmap.get(), ZGLTexturedObject::kFilterPoint);
  ASSERT_TRUE(texture);
  for (int i = 0; i < kSprites; ++i) {
    ZSmartPtr<ZGLSprite> sprite = ZGLSprite::create();
    sprite->attach(m_manager.get());
    sprite->setFrame({double(i % 25) * 12 + 4, double(i / 25) * 11 + 4, 2, 2});
    m_manager->setProperty(sprite.get(), texture.get(), ZGLTexturedObject::kKeyTexture);
    root->addChild(sprite.get());
  }
  commit();

  // Each of the view's rotating drawables gets its own depth texture on first
  // use, so the warm-up draws one frame into each.
  for (int frame = 0; frame < kCAMetalLayerDrawableCount; ++frame) drawFrame(root.get());
  const int64_t pipelines = smCounters().pipelineStatesCreated.load();
  const int64_t textures = smCounters().texturesCreated.load();
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    const int64_t draws = smCounters().draws.load();
    const CAPresentedImage image = drawFrameInBothThreadModes(root.get());
    // The first sprite, frame (4, 4, 2, 2), shows the shared texture.
    EXPECT_EQ(pixelAt(image, 4, 235), (Pixel{40, 120, 200, 255}));
    // Two frames, each one draw per sprite: the sprites are really drawn.
    EXPECT_EQ(smCounters().draws.load() - draws, 2 * kSprites);
    EXPECT_EQ(smCounters().pipelineStatesCreated.load(), pipelines);
    EXPECT_EQ(smCounters().texturesCreated.load(), textures);
  }
}

}  // namespace
}  // namespace scene_test
