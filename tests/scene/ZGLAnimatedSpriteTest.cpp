#include <gtest/gtest.h>

#include <cmath>

#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLAnimatedSprite.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLZPointValue.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/scene/SpriteTestSupport.h"

namespace {

using scene_test::bgraWord;
using scene_test::Pixel;
using scene_test::pixelAt;
using scene_test::solidBitmap;
using sprite_test::prepareInfo;

// Frame i is a solid picture whose red channel is 20 × (i + 1).
ZSmartPtr<ZMutableArray> numberedFrames(int count, int64_t width = 4, int64_t height = 4) {
  ZSmartPtr<ZMutableArray> frames = ZMutableArray::create();
  for (int i = 0; i < count; ++i) {
    frames->addObject(
        solidBitmap(kZBitmapFormatBGRA32, width, height, bgraWord(0, 0, uint8_t(20 * (i + 1)), 255)).get());
  }
  return frames;
}

class AnimatedSpriteTest : public scene_test::SceneTest {
 protected:
  ZSmartPtr<ZGLAnimatedSprite> attachedAnimation(ZArray* frames, const ZRect& frame = {0, 0, 20, 10}) {
    ZSmartPtr<ZGLAnimatedSprite> sprite = ZGLAnimatedSprite::create();
    sprite->attach(m_manager.get());
    sprite->setFrame(frame);
    sprite->setFrames(frames);
    commit();
    return sprite;
  }
};

TEST_F(AnimatedSpriteTest, TenFramesAtThirtyPerSecondEndHiddenAtTheFirstFrameAThirdOfASecondIn) {
  const ZSmartPtr<ZGLAnimatedSprite> sprite = attachedAnimation(numberedFrames(10).get());
  ASSERT_EQ(sprite->frameTextureCount(), 10u);
  sprite->setPlaying(true);
  commit();
  // Frames every 1/64 s (exact steps of the test clock): the sprite plays
  // frame trunc(t × 30) while t < 1/3, and the first frame at t ≥ 1/3
  // finds it ended.
  for (int step = 0;; ++step) {
    const ZSmartPtr<ZGLPrepareInfo> info = prepareInfo();
    sprite->updateTransform(info.get());
    const double t = step / 64.0;
    if (step * 3 < 64) {
      ASSERT_TRUE(sprite->playing()) << "step " << step;
      ASSERT_TRUE(sprite->visibleCommitted()) << "step " << step;
      ASSERT_EQ(sprite->currentFrameIndex(), int32_t(t * 30)) << "step " << step;
      ASSERT_TRUE(info->redrawRequested()) << "step " << step;
    } else {
      EXPECT_FALSE(sprite->playing());
      EXPECT_FALSE(sprite->visibleCommitted());
      EXPECT_FALSE(sprite->isVisible());
      EXPECT_EQ(sprite->currentFrameIndex(), 0);
      EXPECT_FALSE(info->redrawRequested());
      EXPECT_EQ(step, 22);
      break;
    }
    m_clock->advance(1.0 / 64);
  }
}

TEST_F(AnimatedSpriteTest, StoppingRewindsAndAStoppedSpriteAsksNoFrames) {
  const ZSmartPtr<ZGLAnimatedSprite> sprite = attachedAnimation(numberedFrames(10).get());
  sprite->setPlaying(true);
  commit();
  m_clock->advance(0.125);
  sprite->updateTransform(prepareInfo().get());
  ASSERT_EQ(sprite->currentFrameIndex(), 3);
  sprite->setPlaying(false);
  commit();
  EXPECT_EQ(sprite->currentFrameIndex(), 0);
  m_clock->advance(0.125);
  const ZSmartPtr<ZGLPrepareInfo> info = prepareInfo();
  sprite->updateTransform(info.get());
  EXPECT_EQ(sprite->currentFrameIndex(), 0);
  EXPECT_FALSE(info->redrawRequested());
  EXPECT_TRUE(sprite->visibleCommitted());
}

TEST_F(AnimatedSpriteTest, PlayingAgainStartsFromTheFirstFrameAtTheNewTime) {
  const ZSmartPtr<ZGLAnimatedSprite> sprite = attachedAnimation(numberedFrames(10).get());
  sprite->setPlaying(true);
  commit();
  m_clock->advance(0.25);
  sprite->updateTransform(prepareInfo().get());
  ASSERT_EQ(sprite->currentFrameIndex(), 7);
  sprite->setPlaying(true);
  commit();
  m_clock->advance(0.0625);
  sprite->updateTransform(prepareInfo().get());
  EXPECT_EQ(sprite->currentFrameIndex(), 1);
}

TEST_F(AnimatedSpriteTest, OnlyBitmapsBecomeFrameTextures) {
  ZSmartPtr<ZMutableArray> frames = numberedFrames(2);
  frames->addObject(ZNumber::numberWithInt(5).get());
  frames->addObject(solidBitmap(kZBitmapFormatRGBA32, 2, 2, 0xFFFFFFFF).get());
  const ZSmartPtr<ZGLAnimatedSprite> sprite = attachedAnimation(frames.get());
  EXPECT_EQ(sprite->frameTextureCount(), 3u);
  EXPECT_EQ(sprite->getPropertyValue(ZGLAnimatedSprite::kKeyFrames).get(), static_cast<ZObject*>(frames.get()));

  // New frames replace the textures; null drops them all.
  const uint64_t before = stateManager()->registeredTextureCount();
  sprite->setFrames(numberedFrames(1).get());
  commit();
  EXPECT_EQ(sprite->frameTextureCount(), 1u);
  sprite->setFrames(nullptr);
  commit();
  EXPECT_EQ(sprite->frameTextureCount(), 0u);
  EXPECT_FALSE(sprite->getPropertyValue(ZGLAnimatedSprite::kKeyFrames));
  // The old textures leave through the release queue, behind the writes
  // made before them.
  commit();
  EXPECT_EQ(stateManager()->registeredTextureCount(), before - 3);
}

TEST_F(AnimatedSpriteTest, TheFilterReachesEveryFrameTexture) {
  const ZSmartPtr<ZGLAnimatedSprite> sprite = attachedAnimation(numberedFrames(3).get());
  m_manager->setProperty(sprite.get(), ZNumber::numberWithInt(kZGLTextureFilterPixelated).get(),
                         ZGLTexturedObject::kKeyTextureFilter);
  commit();
  EXPECT_EQ(sprite->textureFilter(), kZGLTextureFilterPixelated);
  const auto expectFrameFilters = [&](uint64_t count, int32_t filter) {
    ASSERT_EQ(sprite->frameTextureCount(), count);
    for (uint64_t i = 0; i < count; ++i) {
      ASSERT_TRUE(sprite->frameTexture(i)) << "frame " << i;
      EXPECT_EQ(sprite->frameTexture(i)->filter(), filter) << "frame " << i;
    }
    EXPECT_EQ(sprite->frameTexture(count), nullptr);
  };
  expectFrameFilters(3, kZGLTextureFilterPixelated);
  // Frames set afterwards are made with the filter too.
  sprite->setFrames(numberedFrames(2).get());
  commit();
  expectFrameFilters(2, kZGLTextureFilterPixelated);
  m_manager->setProperty(sprite.get(), ZNumber::numberWithInt(kZGLTextureFilterSmooth).get(),
                         ZGLTexturedObject::kKeyTextureFilter);
  commit();
  EXPECT_EQ(sprite->textureFilter(), kZGLTextureFilterSmooth);
  expectFrameFilters(2, kZGLTextureFilterSmooth);
}

TEST_F(AnimatedSpriteTest, PlayingSizesTheSpriteByItsFirstFrame) {
  const ZSmartPtr<ZGLAnimatedSprite> sprite = attachedAnimation(numberedFrames(2, 30, 12).get(), {0, 0, 0, 0});
  EXPECT_EQ(sprite->preferredSize().width, 0);
  sprite->setPlaying(true);
  commit();
  EXPECT_EQ(sprite->preferredSize().width, 30);
  EXPECT_EQ(sprite->preferredSize().height, 12);
}

TEST_F(AnimatedSpriteTest, KeysAnswerTheirCommittedValues) {
  const ZSmartPtr<ZGLAnimatedSprite> sprite = attachedAnimation(nullptr);
  m_manager->setProperty(sprite.get(), ZNumber::numberWithInt(12).get(), ZGLAnimatedSprite::kKeyFramesPerSecond);
  sprite->setAnchor({3, 4});
  sprite->setPlaying(true);
  commit();
  const ZSmartPtr<ZNumber> rate = zCast<ZNumber>(sprite->getPropertyValue(ZGLAnimatedSprite::kKeyFramesPerSecond));
  ASSERT_TRUE(rate);
  EXPECT_EQ(rate->intValue(), 12);
  const ZSmartPtr<ZGLZPointValue> anchor =
      zCast<ZGLZPointValue>(sprite->getPropertyValue(ZGLAnimatedSprite::kKeyAnchor));
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->value().x, 3);
  EXPECT_EQ(anchor->value().y, 4);
  const ZSmartPtr<ZNumber> playing = zCast<ZNumber>(sprite->getPropertyValue(ZGLAnimatedSprite::kKeyPlaying));
  ASSERT_TRUE(playing);
  EXPECT_TRUE(playing->boolValue());
}

TEST_F(AnimatedSpriteTest, TheCurrentFrameIsDrawnCentredOnTheAnchor) {
  const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  const ZSmartPtr<ZGLAnimatedSprite> sprite = attachedAnimation(numberedFrames(10).get());
  sprite->setAnchor({50, 50});
  sprite->setPlaying(true);
  tree->addChild(sprite.get());
  commit();
  const auto frameColour = [](int i) { return Pixel{0, 0, uint8_t(20 * (i + 1)), 255}; };
  // 20 × 10 around (50, 50): columns 40 to 59, rows 45 to 54 from the
  // bottom, 185 to 194 from the top.
  for (const int frame : {0, 2, 9}) {
    const CAPresentedImage image = drawFrameInBothThreadModes(tree.get());
    ASSERT_EQ(sprite->currentFrameIndex(), frame);
    const Pixel background = pixelAt(image, 0, 0);
    for (int64_t y = 183; y < 197; ++y) {
      for (int64_t x = 38; x < 62; ++x) {
        const bool inside = x >= 40 && x < 60 && y >= 185 && y < 195;
        ASSERT_EQ(pixelAt(image, x, y), inside ? frameColour(frame) : background) << x << ", " << y;
      }
    }
    m_clock->advance(frame == 0 ? 0.078125 : 0.25);
  }
  // A third of a second has passed: the sprite hides and draws nothing.
  const CAPresentedImage image = drawFrame(tree.get());
  EXPECT_EQ(pixelAt(image, 50, 190), pixelAt(image, 0, 0));
}

}  // namespace
