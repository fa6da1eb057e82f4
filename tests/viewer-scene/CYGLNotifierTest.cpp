// The notifiers in a viewer's scene under the manual engine clock: where the
// layout puts them, how the style changes them, how long a flash shows, and
// the blinking notifier's period and hover.

#include "app/viewer-scene/CYGLNotifier.h"

#include <gtest/gtest.h>

#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMarginValue.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLTexture.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZPixelConversion.h"
#include "tests/viewer-scene/RendererTestSupport.h"

namespace {

using renderer_test::RendererTest;
using renderer_test::bitmapOfSize;

constexpr double kScreenWidth = 640;
constexpr double kScreenHeight = 480;

ZSmartPtr<ZGLPrepareInfo> frameInfo(float elapsed) {
  return ZGLPrepareInfo::create(makeIdentityMatrix4(), makeIdentityMatrix4(), makeOrthoMatrix4(0, 640, 0, 480, -1, 1),
                                {0, 0, 640, 480}, {0, 0, 640, 480}, false, false, {}, elapsed, 1);
}

class NotifierTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    makeViewer(kScreenWidth, kScreenHeight);
  }

  // Written values reach the objects in the next frame.
  void commit() { m_host->frame(); }

  // The host's frames over the seconds, ten a second.
  void runFor(double seconds) {
    for (int i = 0; i < int(seconds * 10 + 0.5); ++i) {
      m_clock->advance(0.1);
      m_host->frame();
    }
  }

  // A notifier with a 20 × 10 icon and no text.
  CYGLNotifier* notifierWithIcon() {
    CYGLNotifier* notifier = m_renderer->notifier();
    notifier->iconSprite()->setBitmap(bitmapOfSize(20, 10).get());
    commit();
    return notifier;
  }
};

struct PlacementCase {
  int32_t position;
  ZRect frame;
};

// An icon of 20 × 10 with paddings of 10 gives a 40 × 30 box, 10 from the
// screen edges.
TEST_F(NotifierTest, EachPositionPlacesTheBoxOnTheScreen) {
  const PlacementCase cases[] = {
      {0, {300, 225, 40, 30}}, {1, {590, 10, 40, 30}},  {2, {590, 440, 40, 30}}, {3, {10, 10, 40, 30}},
      {4, {10, 440, 40, 30}},  {5, {300, 10, 40, 30}}, {6, {300, 440, 40, 30}},
  };
  CYGLNotifier* notifier = notifierWithIcon();
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.position);
    notifier->setPosition(c.position);
    notifier->layout({0, 0, kScreenWidth, kScreenHeight});
    const ZRect frame = notifier->currentFrame();
    EXPECT_EQ(frame.x, c.frame.x);
    EXPECT_EQ(frame.y, c.frame.y);
    EXPECT_EQ(frame.width, c.frame.width);
    EXPECT_EQ(frame.height, c.frame.height);
  }
}

TEST_F(NotifierTest, AnUnknownPositionLeavesTheFrameWhereItWas) {
  CYGLNotifier* notifier = notifierWithIcon();
  notifier->setPosition(3);
  notifier->layout({0, 0, kScreenWidth, kScreenHeight});
  notifier->setPosition(7);
  notifier->layout({0, 0, kScreenWidth, kScreenHeight});
  EXPECT_EQ(notifier->currentFrame().x, 10);
  EXPECT_EQ(notifier->currentFrame().y, 10);
}

// Without a text the icon sits on the bottom padding, centred across.
TEST_F(NotifierTest, AnIconWithoutTextSitsOnTheBottomPadding) {
  CYGLNotifier* notifier = notifierWithIcon();
  notifier->layout({0, 0, kScreenWidth, kScreenHeight});
  const ZRect icon = notifier->iconSprite()->currentFrame();
  EXPECT_EQ(icon.x, 10);
  EXPECT_EQ(icon.y, 10);
  EXPECT_EQ(icon.width, 20);
  EXPECT_EQ(icon.height, 10);
}

// A background larger than the content gives the box the image's size, with
// the icon in its middle.
TEST_F(NotifierTest, ALargerBackgroundSizesTheBoxAndCentresTheIcon) {
  CYGLNotifier* notifier = notifierWithIcon();
  CYGLNotifier::setStyle(notifier, ZDictionary::createWithObjectForKey(bitmapOfSize(100, 60).get(),
                                                                      zString("background").get()).get());
  commit();
  notifier->layout({0, 0, kScreenWidth, kScreenHeight});
  EXPECT_EQ(notifier->currentFrame().width, 100);
  EXPECT_EQ(notifier->currentFrame().height, 60);
  const ZRect icon = notifier->iconSprite()->currentFrame();
  EXPECT_EQ(icon.x, 40);
  EXPECT_EQ(icon.y, 25);
  ASSERT_TRUE(notifier->texture());
  EXPECT_TRUE(notifier->texture()->hasContent());
}

TEST_F(NotifierTest, AStyleWithoutPositionPlacesAtTheBottomRightAndKeepsTheBackground) {
  CYGLNotifier* notifier = notifierWithIcon();
  const ZSmartPtr<ZBitmap> background = bitmapOfSize(8, 8);
  notifier->setPosition(6);
  CYGLNotifier::setStyle(notifier,
                         ZDictionary::createWithObjectForKey(background.get(), zString("background").get()).get());
  commit();
  EXPECT_EQ(notifier->position(), CYGLNotifier::kPositionBottomRight);
  CYGLNotifier::setStyle(notifier, ZDictionary::createWithObjectForKey(ZNumber::numberWithInt(4).get(),
                                                                      zString("position").get()).get());
  commit();
  EXPECT_EQ(notifier->position(), CYGLNotifier::kPositionTopLeft);
  EXPECT_EQ(notifier->backgroundImage(), background.get());
}

TEST_F(NotifierTest, MarginsComeInTheOrderLeftRightBottomTop) {
  CYGLNotifier* notifier = m_renderer->notifier();
  m_renderer->renderManager()->setProperty(notifier, ZGLMarginValue::create({1, 2, 3, 4}).get(),
                                           CYGLNotifier::kKeyMargins);
  commit();
  EXPECT_EQ(notifier->marginLeft(), 1);
  EXPECT_EQ(notifier->marginRight(), 2);
  EXPECT_EQ(notifier->marginBottom(), 3);
  EXPECT_EQ(notifier->marginTop(), 4);
}

TEST_F(NotifierTest, AFlashShowsFadesAndHidesItself) {
  CYGLNotifier* notifier = notifierWithIcon();
  notifier->layout({0, 0, kScreenWidth, kScreenHeight});
  EXPECT_FALSE(notifier->visibleCommitted());
  notifier->flash(0.25f, 2.0f, 0.5f);
  m_host->frame();
  EXPECT_TRUE(notifier->visibleCommitted());
  // The first flash fades in too: a hidden notifier is transparent.
  runFor(0.1);
  EXPECT_GT(notifier->alpha(), 0.0f);
  EXPECT_LT(notifier->alpha(), 1.0f);
  runFor(0.9);
  EXPECT_FLOAT_EQ(notifier->alpha(), 1.0f);
  runFor(1.7);
  EXPECT_TRUE(notifier->visibleCommitted());
  EXPECT_GT(notifier->alpha(), 0.0f);
  runFor(0.1);
  EXPECT_FALSE(notifier->visibleCommitted());
}

TEST_F(NotifierTest, HidingFadesOutAndThenHides) {
  CYGLNotifier* notifier = notifierWithIcon();
  notifier->show(0.25f);
  runFor(0.5);
  EXPECT_TRUE(notifier->visibleCommitted());
  EXPECT_FLOAT_EQ(notifier->iconSprite()->alpha(), 1.0f);
  notifier->hide(0.5f);
  runFor(0.3);
  EXPECT_TRUE(notifier->visibleCommitted());
  runFor(0.3);
  EXPECT_FALSE(notifier->visibleCommitted());
}

// Frames of 1/64 s add up exactly: the icon turns after its two seconds are
// over, and again two seconds later.
TEST_F(NotifierTest, TheBlinkingIconIsOnForTwoSecondsAndOffForTwo) {
  CYGLBlinkNotifier* blink = m_renderer->blinkNotifier();
  ZGLSprite* icon = blink->iconSprite();
  auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) blink->updateTransform(frameInfo(1.0f / 64).get());
  };
  frames(128);
  EXPECT_TRUE(icon->visibleCommitted());
  frames(1);
  EXPECT_FALSE(icon->visibleCommitted());
  frames(128);
  EXPECT_FALSE(icon->visibleCommitted());
  frames(1);
  EXPECT_TRUE(icon->visibleCommitted());
  const ZSmartPtr<ZGLPrepareInfo> info = frameInfo(0);
  blink->updateTransform(info.get());
  EXPECT_TRUE(info->redrawRequested());
}

TEST_F(NotifierTest, HoveringTheBlinkingNotifierDimsItsIcon) {
  CYGLBlinkNotifier* blink = m_renderer->blinkNotifier();
  blink->handleHiLevelEvent(ZGLHoverEvent::create(0, 1, 1).get());
  commit();
  EXPECT_FLOAT_EQ(blink->iconSprite()->alpha(), 0.2f);
  blink->handleHiLevelEvent(ZGLHoverEvent::create(1, 1, 1).get());
  commit();
  EXPECT_FLOAT_EQ(blink->iconSprite()->alpha(), 0.2f);
  blink->handleHiLevelEvent(ZGLHoverEvent::create(2, 1, 1).get());
  commit();
  EXPECT_FLOAT_EQ(blink->iconSprite()->alpha(), 1.0f);
}

}  // namespace
