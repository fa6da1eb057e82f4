// The scrolling render tree: pans held inside the content (and half past it
// with bouncing), the edge bounce and inertia of the scrolling step, zoom
// limits with and without zoom bouncing, the anchored rescale, what
// suspends the step, where the scene is drawn, and the scroll bars' thumbs
// and fades, also for content no larger than the view.

#include "graphics/ZGLScrollRenderTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "foundation/ZNumber.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMarginValue.h"
#include "graphics/ZGLNumberValue.h"
#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLScrollBar.h"
#include "graphics/ZGLZPointValue.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/GoldenImage.h"

namespace {

using scene_test::Pixel;

// The tree as its subclass holds it: its flags set directly, and its steps
// counted.
class TestScrollTree final : public ZGLScrollRenderTree {
 public:
  static ZSmartPtr<TestScrollTree> create() { return ZSmartPtr<TestScrollTree>(new TestScrollTree()); }

  bool stepScrolling(const ZSize& view, double dt) override {
    ++m_steps;
    return ZGLScrollRenderTree::stepScrolling(view, dt);
  }

  void setAlwaysRound(bool round) { m_alwaysRound = round; }
  int steps() const { return m_steps; }

 private:
  TestScrollTree() = default;

  int m_steps = 0;
};

constexpr double kFrameStep = 1.0 / 60;
constexpr Pixel kRed = {0, 0, 255, 255};

class ScrollRenderTreeTest : public scene_test::SceneTest {
 protected:
  // A root tree with a 500 × 400 frame showing the centre of 1000 × 800
  // content at zoom 1.
  void SetUp() override {
    SceneTest::SetUp();
    m_tree = TestScrollTree::create();
    m_tree->attach(m_manager.get());
    m_tree->setFrame({0, 0, 500, 400});
    m_manager->addRenderTree(m_tree.get());
    m_tree->setContentRect({0, 0, 1000, 800});
    m_tree->setContentOffset({500, 400});
    commit();
  }

  void set(ZObject* value, int32_t key) {
    m_manager->setProperty(m_tree.get(), value, key);
    commit();
  }
  void setBool(int32_t key, bool flag) { set(ZNumber::numberWithBool(flag).get(), key); }
  void setFloat(int32_t key, float number) { set(ZNumber::numberWithFloat(number).get(), key); }
  void setPoint(int32_t key, const ZPoint& point) { set(ZGLZPointValue::create(point).get(), key); }

  void pan(int32_t state, double tx, double ty, double vx = 0, double vy = 0) {
    m_tree->handleHiLevelEvent(ZGLPanEvent::create(state, 1, 0, 0, tx, ty, vx, vy).get());
    commit();
  }
  void zoom(int32_t state, float scale) {
    m_tree->handleHiLevelEvent(ZGLZoomEvent::create(state, 2, 0, 0, scale, 0).get());
    commit();
  }

  // Frames of the prepare pass until the tree stops asking for one; answers
  // how many asked.
  int runUntilSettled(int limit = 10000) {
    for (int frame = 0; frame < limit; ++frame) {
      if (!m_tree->prepareFrame(float(kFrameStep))) return frame;
    }
    ADD_FAILURE() << "still moving after " << limit << " frames";
    return limit;
  }

  ZSmartPtr<TestScrollTree> m_tree;
};

// --- Keys.

TEST_F(ScrollRenderTreeTest, KeysReadBackAndNullGivesTheirDefaults) {
  using Tree = ZGLScrollRenderTree;
  auto number = [&](int32_t key) { return zglFloatOf(m_tree->getPropertyValue(key).get(), -100); };
  auto point = [&](int32_t key) {
    const ZSmartPtr<ZGLZPointValue> value = zCast<ZGLZPointValue>(m_tree->getPropertyValue(key).get());
    return value ? value->value() : ZPoint{-100, -100};
  };
  setPoint(Tree::kKeyZoomAnchor, {30, 40});
  setPoint(Tree::kKeyScrollVelocity, {5, 6});
  set(ZGLMarginValue::create({1, 2, 3, 4}).get(), Tree::kKeyScrollBarInsets);
  setFloat(Tree::kKeyMinZoomScale, 0.25f);
  setFloat(Tree::kKeyMaxZoomScale, 8);
  setBool(Tree::kKeyZooming, true);
  EXPECT_EQ(point(Tree::kKeyZoomAnchor).y, 40);
  EXPECT_EQ(point(Tree::kKeyScrollVelocity).x, 5);
  EXPECT_EQ(number(Tree::kKeyMinZoomScale), 0.25f);
  EXPECT_EQ(number(Tree::kKeyMaxZoomScale), 8);
  EXPECT_EQ(number(Tree::kKeyZooming), 1);
  EXPECT_EQ(number(Tree::kKeyBounces), 1);
  const auto insets = zCast<ZGLMarginValue>(m_tree->getPropertyValue(Tree::kKeyScrollBarInsets).get());
  ASSERT_TRUE(insets);
  EXPECT_EQ(insets->values()[3], 4);

  for (const int32_t key : {28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}) {
    m_manager->setProperty(m_tree.get(), nullptr, key);
  }
  commit();
  for (const int32_t key : {Tree::kKeyInteracting, Tree::kKeyZooming, Tree::kKeyZoomScale, Tree::kKeyMinZoomScale,
                            Tree::kKeyMaxZoomScale, Tree::kKeyBounces, Tree::kKeyBouncesZoom}) {
    EXPECT_EQ(number(key), 0) << key;
  }
  // A cleared anchor keeps its y.
  EXPECT_EQ(point(Tree::kKeyZoomAnchor).x, -1);
  EXPECT_EQ(point(Tree::kKeyZoomAnchor).y, 40);
  EXPECT_EQ(point(Tree::kKeyContentOffset).x, 0);
  EXPECT_EQ(point(Tree::kKeyScrollVelocity).y, 0);
  EXPECT_EQ(m_tree->committedContentRect().width, 0);
  const auto cleared = zCast<ZGLMarginValue>(m_tree->getPropertyValue(Tree::kKeyScrollBarInsets).get());
  ASSERT_TRUE(cleared);
  for (const double inset : cleared->values()) EXPECT_EQ(inset, 0);
}

// --- Pans and the edge bounce.

TEST_F(ScrollRenderTreeTest, PanPastTheEdgeStopsAtItOrGoesHalfwayWithBounce) {
  struct Case {
    bool bounces;
    double duringPan;
  };
  // The pan asks for offset 100; the lowest offset that keeps the view on
  // the content is 250.
  for (const Case& c : {Case{false, 250}, Case{true, 175}}) {
    SCOPED_TRACE(c.bounces ? "bouncing" : "not bouncing");
    m_tree->setContentOffset({500, 400});
    setBool(ZGLScrollRenderTree::kKeyBounces, c.bounces);
    pan(ZGLHiLevelEvent::kStateBegan, 0, 0);
    pan(ZGLHiLevelEvent::kStateChanged, 400, 0);
    EXPECT_EQ(m_tree->committedContentOffset().x, c.duringPan);
    EXPECT_EQ(m_tree->committedContentOffset().y, 400);
    // The step leaves a pan in progress alone.
    EXPECT_TRUE(m_tree->prepareFrame(float(kFrameStep)));
    EXPECT_EQ(m_tree->committedContentOffset().x, c.duringPan);
    pan(ZGLHiLevelEvent::kStateEnded, 400, 0);
    double last = m_tree->committedContentOffset().x;
    for (int frame = 0; frame < 1000 && m_tree->prepareFrame(float(kFrameStep)); ++frame) {
      EXPECT_GT(m_tree->committedContentOffset().x, last);
      last = m_tree->committedContentOffset().x;
    }
    EXPECT_EQ(m_tree->committedContentOffset().x, 250);
    EXPECT_FALSE(m_tree->prepareFrame(float(kFrameStep)));
  }
}

TEST_F(ScrollRenderTreeTest, ContentNarrowerThanTheViewEndsCentred) {
  for (const bool bounces : {false, true}) {
    SCOPED_TRACE(bounces ? "bouncing" : "not bouncing");
    setBool(ZGLScrollRenderTree::kKeyBounces, bounces);
    m_tree->setContentRect({100, 50, 300, 200});
    m_tree->setContentOffset({120, 80});
    commit();
    const int frames = runUntilSettled();
    // At once without bouncing, over several frames with it.
    if (bounces) {
      EXPECT_GT(frames, 1);
    } else {
      EXPECT_EQ(frames, 0);
    }
    EXPECT_EQ(m_tree->committedContentOffset().x, 250);
    EXPECT_EQ(m_tree->committedContentOffset().y, 150);
  }
}

TEST_F(ScrollRenderTreeTest, PanVelocityTurnsIntoInertiaThatDecaysAndStops) {
  struct Case {
    bool alwaysRound;
    // The step at which the axis stops: the first whose move (rounding) or
    // velocity itself is at most 1, 600 × 0.9^n × 0.1 ≤ 1 at n = 39 and
    // 600 × 0.9^n ≤ 1 at n = 61.
    int stoppingStep;
  };
  for (const Case& c : {Case{true, 39}, Case{false, 61}}) {
    SCOPED_TRACE(c.alwaysRound ? "rounding" : "not rounding");
    m_tree->setAlwaysRound(c.alwaysRound);
    m_tree->setContentRect({0, 0, 10000, 800});
    m_tree->setContentOffset({5000, 400});
    commit();
    // A pan moving left at 600 points per second scrolls the content right.
    pan(ZGLHiLevelEvent::kStateBegan, 0, 0);
    pan(ZGLHiLevelEvent::kStateChanged, 0, 0, -600, 0);
    EXPECT_EQ(m_tree->committedScrollVelocity().x, 600);
    pan(ZGLHiLevelEvent::kStateEnded, 0, 0);
    ASSERT_TRUE(m_tree->prepareFrame(0.1f));
    const double v1 = 600 * double(0.9f);
    EXPECT_DOUBLE_EQ(m_tree->committedContentOffset().x, 5000 + v1 * double(0.1f));
    EXPECT_DOUBLE_EQ(m_tree->committedScrollVelocity().x, v1);
    EXPECT_FALSE(m_tree->settled());
    int step = 1;
    while (step < 1000) {
      ++step;
      if (!m_tree->prepareFrame(0.1f)) break;
    }
    EXPECT_EQ(step, c.stoppingStep);
    EXPECT_EQ(m_tree->committedScrollVelocity().x, 0);
    EXPECT_TRUE(m_tree->settled());
    // Nowhere near the edge, so the whole way was inertia: about 540.
    EXPECT_NEAR(m_tree->committedContentOffset().x, 5540, 10);
  }
}

// --- Zoom.

TEST_F(ScrollRenderTreeTest, PinchPastTheMaximumBouncesOrStops) {
  struct Case {
    bool bouncesZoom;
    float towards20;
    float towards100;
  };
  // Halfway past the limit, then at most three times it; or the limit.
  for (const Case& c : {Case{true, 15, 30}, Case{false, 10, 10}}) {
    SCOPED_TRACE(c.bouncesZoom ? "bouncing" : "not bouncing");
    setFloat(ZGLScrollRenderTree::kKeyZoomScale, 1);
    setBool(ZGLScrollRenderTree::kKeyBouncesZoom, c.bouncesZoom);
    zoom(ZGLHiLevelEvent::kStateBegan, 1);
    zoom(ZGLHiLevelEvent::kStateChanged, 20);
    EXPECT_EQ(m_tree->committedZoomScale(), c.towards20);
    zoom(ZGLHiLevelEvent::kStateChanged, 100);
    EXPECT_EQ(m_tree->committedZoomScale(), c.towards100);
    zoom(ZGLHiLevelEvent::kStateEnded, 1);
    runUntilSettled();
    EXPECT_EQ(m_tree->committedZoomScale(), 10);
  }
}

TEST_F(ScrollRenderTreeTest, PinchBelowTheMinimumReturnsToIt) {
  setFloat(ZGLScrollRenderTree::kKeyMinZoomScale, 0.5f);
  zoom(ZGLHiLevelEvent::kStateBegan, 1);
  zoom(ZGLHiLevelEvent::kStateChanged, 0.25f);
  EXPECT_EQ(m_tree->committedZoomScale(), 0.375f);
  zoom(ZGLHiLevelEvent::kStateEnded, 1);
  runUntilSettled();
  EXPECT_EQ(m_tree->committedZoomScale(), 0.5f);
}

TEST_F(ScrollRenderTreeTest, AnchoredRescaleKeepsTheAnchorInPlace) {
  setPoint(ZGLScrollRenderTree::kKeyZoomAnchor, {300, 200});
  setFloat(ZGLScrollRenderTree::kKeyZoomScale, 2);
  // a + (o − a) / 2.
  EXPECT_EQ(m_tree->committedContentOffset().x, 400);
  EXPECT_EQ(m_tree->committedContentOffset().y, 300);
  // During a pinch the gesture places the offset itself.
  setBool(ZGLScrollRenderTree::kKeyInteracting, true);
  setFloat(ZGLScrollRenderTree::kKeyZoomScale, 4);
  EXPECT_EQ(m_tree->committedContentOffset().x, 400);
  EXPECT_EQ(m_tree->committedContentOffset().y, 300);
}

TEST_F(ScrollRenderTreeTest, ZeroZoomWriteLeavesTheAnchoredOffsetFinite) {
  setPoint(ZGLScrollRenderTree::kKeyZoomAnchor, {300, 200});
  set(nullptr, ZGLScrollRenderTree::kKeyZoomScale);
  EXPECT_EQ(m_tree->committedZoomScale(), 0);
  EXPECT_EQ(m_tree->committedContentOffset().x, 500);
  EXPECT_EQ(m_tree->committedContentOffset().y, 400);
}

TEST_F(ScrollRenderTreeTest, ZoomAnchorIsStoredOnlyInsideTheContent) {
  // The view's centre shows (500, 400); a view point 100 right and 50 up of
  // it is content point (600, 450) at zoom 1.
  m_tree->setZoomAnchor({350, 250});
  commit();
  EXPECT_EQ(m_tree->zoomAnchor().x, 600);
  EXPECT_EQ(m_tree->zoomAnchor().y, 450);
  // At zoom 1 a view point maps inside; far off to the left it does not.
  m_tree->setContentOffset({250, 400});
  commit();
  m_tree->setZoomAnchor({-10, 250});
  commit();
  EXPECT_EQ(m_tree->zoomAnchor().x, -1);
  EXPECT_EQ(m_tree->zoomAnchor().y, -1);
}

TEST_F(ScrollRenderTreeTest, PinchAroundAnAnchorMovesTheOffsetTowardsIt) {
  setPoint(ZGLScrollRenderTree::kKeyZoomAnchor, {600, 450});
  zoom(ZGLHiLevelEvent::kStateBegan, 1);
  zoom(ZGLHiLevelEvent::kStateChanged, 2);
  EXPECT_EQ(m_tree->committedZoomScale(), 2);
  EXPECT_EQ(m_tree->committedContentOffset().x, 550);
  EXPECT_EQ(m_tree->committedContentOffset().y, 425);
}

TEST_F(ScrollRenderTreeTest, ZoomToBringsTheOffsetIntoRangeForTheScale) {
  m_tree->setContentOffset({900, 100});
  commit();
  m_tree->zoomTo(2);
  commit();
  // At zoom 2 the view shows 250 × 200 of the content.
  EXPECT_EQ(m_tree->committedContentOffset().x, 875);
  EXPECT_EQ(m_tree->committedContentOffset().y, 100);
  EXPECT_EQ(m_tree->committedZoomScale(), 2);
  m_tree->zoomTo(50);
  commit();
  EXPECT_EQ(m_tree->committedZoomScale(), 10);
}

// --- What the step waits for.

TEST_F(ScrollRenderTreeTest, AnimatedOffsetSuspendsTheScrollingStep) {
  setPoint(ZGLScrollRenderTree::kKeyScrollVelocity, {600, 0});
  const int before = m_tree->steps();
  m_manager->setPropertyAnimated(m_tree.get(), nullptr, ZGLZPointValue::create({600, 400}).get(),
                                 ZGLScrollRenderTree::kKeyContentOffset, true, true, 1.0f, 0);
  commit();
  ASSERT_TRUE(m_tree->hasAnimationForKey(ZGLScrollRenderTree::kKeyContentOffset));
  m_tree->prepareFrame(float(kFrameStep));
  EXPECT_EQ(m_tree->steps(), before);
  EXPECT_EQ(m_tree->committedScrollVelocity().x, 600);
  stepAfter(2);
  ASSERT_FALSE(m_tree->hasAnimationForKey(ZGLScrollRenderTree::kKeyContentOffset));
  m_tree->prepareFrame(float(kFrameStep));
  EXPECT_EQ(m_tree->steps(), before + 1);
}

TEST_F(ScrollRenderTreeTest, OtherHiLevelEventsEndAtTheTree) {
  const ZSmartPtr<ZGLTapEvent> tap = ZGLTapEvent::create(1, 1, 10, 10);
  m_tree->handleHiLevelEvent(tap.get());
  EXPECT_FALSE(tap->isIgnored());
  EXPECT_EQ(m_tree->committedContentOffset().x, 500);
}

// The transactional writers run on any thread while the main thread commits
// and steps the tree; the last write of each key wins.
TEST_F(ScrollRenderTreeTest, WritersOnAnotherThreadMeetTheFrameSafely) {
  constexpr int kWrites = 300;
  std::atomic<bool> done = false;
  std::thread writer([&] {
    for (int i = 1; i <= kWrites; ++i) {
      m_tree->setContentOffset({500.0 + i % 7, 400});
      m_tree->setZoomAnchor({250, 200});
      m_tree->setZoomScale(1 + float(i % 3), 0, 0);
      m_tree->setBounceEnabled(i % 2 == 0);
    }
    m_tree->setContentOffset({520, 410});
    m_tree->setZoomScale(2, 0, 0);
    done = true;
  });
  while (!done) {
    commit();
    m_tree->prepareFrame(float(kFrameStep));
  }
  writer.join();
  stepAfter(0.1);
  EXPECT_EQ(m_tree->committedZoomScale(), 2);
  EXPECT_TRUE(m_tree->isBounceEnabled());
}

// --- Drawing.

TEST_F(ScrollRenderTreeTest, SceneShowsTheOffsetAtTheViewCentreScaledByTheZoom) {
  m_tree->setFrame({0, 0, double(scene_test::kViewWidth), double(scene_test::kViewHeight)});
  m_tree->setContentRect({0, 0, 400, 400});
  m_tree->setContentOffset({100, 100});
  commit();
  setFloat(ZGLScrollRenderTree::kKeyZoomScale, 2);
  setBool(ZGLScrollRenderTree::kKeyBounces, false);
  // A 10 × 10 red square at content (100, 100) shows 20 × 20 from the view's
  // centre (160, 120).
  const ZSmartPtr<ZGLSprite> square = scene_test::makeSprite(
      m_manager.get(), {100, 100, 10, 10}, scene_test::solidBitmap(1, 1, scene_test::rgbaWord(255, 0, 0, 255)).get());
  m_manager->addChild(m_tree.get(), square.get());
  commit();
  const scene_test::Coverage drawn = scene_test::coverageOf(drawFrame(m_tree.get()), {kRed});
  EXPECT_EQ(drawn.count, 400);
  EXPECT_EQ(drawn.left, 160);
  EXPECT_EQ(drawn.right, 180);
  EXPECT_EQ(drawn.bottom, 120);
  EXPECT_EQ(drawn.top, 140);
}

// Inside another tree the scroll tree draws its scene into its own image,
// shown at its frame: the offset lands at the frame's centre.
TEST_F(ScrollRenderTreeTest, NestedTreeShowsTheOffsetAtItsFramesCentre) {
  const ZSmartPtr<ZGLRenderTree> root = makeRootTree();
  const ZSmartPtr<TestScrollTree> nested = TestScrollTree::create();
  nested->attach(m_manager.get());
  nested->setFrame({40, 30, 200, 100});
  nested->setContentRect({0, 0, 400, 400});
  nested->setContentOffset({100, 100});
  m_manager->addChild(root.get(), nested.get());
  const ZSmartPtr<ZGLSprite> square = scene_test::makeSprite(
      m_manager.get(), {100, 100, 10, 10}, scene_test::solidBitmap(1, 1, scene_test::rgbaWord(255, 0, 0, 255)).get());
  m_manager->addChild(nested.get(), square.get());
  commit();
  const scene_test::Coverage drawn = scene_test::coverageOf(drawFrame(root.get()), {kRed});
  // The frame's centre is (140, 80).
  EXPECT_EQ(drawn.count, 100);
  EXPECT_EQ(drawn.left, 140);
  EXPECT_EQ(drawn.bottom, 80);
}

// --- Scroll bars.

class ScrollBarsTest : public ScrollRenderTreeTest {
 protected:
  void SetUp() override {
    ScrollRenderTreeTest::SetUp();
    // Bars 8 points thick (8 × 16 and 16 × 8 images at content scale 1).
    m_tree->setVerticalScrollBar(scene_test::solidBitmap(16, 8, scene_test::rgbaWord(0, 0, 0, 255)).get());
    m_tree->setHorizontalScrollBar(scene_test::solidBitmap(16, 8, scene_test::rgbaWord(0, 0, 0, 255)).get());
    m_tree->setFrame({0, 0, 500, 400});
    commit();
  }

  ZGLScrollBar* horizontal() const { return m_tree->horizontalScrollBar(); }
  ZGLScrollBar* vertical() const { return m_tree->verticalScrollBar(); }
};

TEST_F(ScrollBarsTest, BarsLieInsideTheInsetsAndStartHidden) {
  ASSERT_TRUE(horizontal() && vertical());
  EXPECT_TRUE(vertical()->vertical());
  EXPECT_FALSE(horizontal()->vertical());
  EXPECT_EQ(horizontal()->alpha(), 0);
  const ZRect frame = horizontal()->currentFrame();
  EXPECT_EQ(frame.x, 5);
  EXPECT_EQ(frame.y, 5);
  EXPECT_EQ(frame.width, 490);
  EXPECT_EQ(frame.height, 390);
  set(ZGLMarginValue::create({1, 2, 3, 4}).get(), ZGLScrollRenderTree::kKeyScrollBarInsets);
  m_tree->setFrame({0, 0, 500, 400});
  commit();
  const ZRect moved = vertical()->currentFrame();
  EXPECT_EQ(moved.x, 1);
  EXPECT_EQ(moved.y, 3);
  EXPECT_EQ(moved.width, 497);
  EXPECT_EQ(moved.height, 393);
}

TEST_F(ScrollBarsTest, ThumbIsTheViewsShareOfTheTrack) {
  m_tree->prepareFrame(0);
  // Horizontal: the track is 490 less the vertical bar's 8; half of it is
  // the thumb, and the view is centred, so it starts halfway along the rest.
  EXPECT_EQ(horizontal()->thumbLength(), 241);
  EXPECT_EQ(horizontal()->thumbPosition(), 120.5f);
  // Vertical: 390 − 8 = 382 from 8; the view shows half the height.
  EXPECT_EQ(vertical()->thumbLength(), 191);
  EXPECT_EQ(vertical()->thumbPosition(), 8 + 95.5f);
  // At the right edge the thumb ends at the track's end.
  m_tree->setContentOffset({750, 400});
  commit();
  m_tree->prepareFrame(0);
  EXPECT_EQ(horizontal()->thumbPosition() + horizontal()->thumbLength(), 482);
}

TEST_F(ScrollBarsTest, ThumbPastTheTrackShrinksByTwiceTheOvershoot) {
  setBool(ZGLScrollRenderTree::kKeyInteracting, true);
  // 50 points before the lowest offset: the thumb would start 24.1 before
  // the track.
  m_tree->setContentOffset({200, 400});
  commit();
  m_tree->prepareFrame(0);
  EXPECT_EQ(horizontal()->thumbPosition(), 0);
  EXPECT_NEAR(horizontal()->thumbLength(), 241 - 2 * 24.1, 1e-3);
  // Far past it the thumb is never shorter than the bar is thick.
  m_tree->setContentOffset({-400, 400});
  commit();
  m_tree->prepareFrame(0);
  EXPECT_EQ(horizontal()->thumbLength(), 8);
  EXPECT_EQ(horizontal()->thumbPosition(), 0);
}

TEST_F(ScrollBarsTest, ContentNoLargerThanTheViewKeepsTheLastThumb) {
  m_tree->prepareFrame(0);
  const float length = horizontal()->thumbLength();
  const float position = horizontal()->thumbPosition();
  for (const ZRect& content : {ZRect{0, 0, 500, 400}, ZRect{0, 0, 300, 200}, ZRect{0, 0, 0, 0}}) {
    SCOPED_TRACE(content.width);
    m_tree->setContentRect(content);
    commit();
    m_tree->prepareFrame(0);
    EXPECT_EQ(horizontal()->thumbLength(), length);
    EXPECT_EQ(horizontal()->thumbPosition(), position);
    EXPECT_TRUE(std::isfinite(vertical()->thumbLength()));
    EXPECT_TRUE(std::isfinite(vertical()->thumbPosition()));
  }
}

TEST_F(ScrollBarsTest, BarsFadeInWhileDraggingAndOutAfter) {
  pan(ZGLHiLevelEvent::kStateBegan, 0, 0);
  m_tree->prepareFrame(float(kFrameStep));
  commit();
  EXPECT_TRUE(horizontal()->hasAnimationForKey(ZGLSprite::kKeyAlpha));
  stepAfter(0.2);
  m_tree->prepareFrame(float(kFrameStep));
  EXPECT_EQ(horizontal()->alpha(), 1);
  EXPECT_EQ(vertical()->alpha(), 1);
  pan(ZGLHiLevelEvent::kStateEnded, 0, 0);
  m_tree->prepareFrame(float(kFrameStep));
  commit();
  stepAfter(0.6);
  m_tree->prepareFrame(float(kFrameStep));
  EXPECT_EQ(horizontal()->alpha(), 0);
  EXPECT_EQ(vertical()->alpha(), 0);
}

TEST_F(ScrollBarsTest, NoBarWhenTheContentFitsOrAtTheMinimumZoom) {
  m_tree->setContentRect({0, 0, 400, 300});
  commit();
  pan(ZGLHiLevelEvent::kStateBegan, 0, 0);
  m_tree->prepareFrame(float(kFrameStep));
  commit();
  stepAfter(0.2);
  EXPECT_EQ(horizontal()->alpha(), 0);
  pan(ZGLHiLevelEvent::kStateEnded, 0, 0);
  m_tree->setContentRect({0, 0, 1000, 800});
  setFloat(ZGLScrollRenderTree::kKeyMinZoomScale, 1);
  pan(ZGLHiLevelEvent::kStateBegan, 0, 0);
  m_tree->prepareFrame(float(kFrameStep));
  commit();
  stepAfter(0.2);
  EXPECT_EQ(horizontal()->alpha(), 0);
}

// The whole picture while dragging a zoomed scene: a 4 × 4 checker content
// at zoom 1.5 near its top-right corner, both bars faded in over it.
TEST_F(ScrollBarsTest, DraggedZoomedSceneWithBarsMatchesItsGolden) {
  std::vector<uint32_t> checker(16);
  for (int i = 0; i < 16; ++i) {
    checker[size_t(i)] =
        (i / 4 + i % 4) % 2 ? scene_test::rgbaWord(240, 200, 60, 255) : scene_test::rgbaWord(40, 90, 160, 255);
  }
  // Half-transparent grey bar images, premultiplied, darker along their
  // middle: 6 points thick across each bar.
  std::vector<uint32_t> verticalImage(6 * 12, scene_test::rgbaWord(64, 64, 64, 128));
  std::vector<uint32_t> horizontalImage(12 * 6, scene_test::rgbaWord(64, 64, 64, 128));
  for (size_t along = 0; along < 12; ++along) {
    for (const size_t across : {size_t(2), size_t(3)}) {
      verticalImage[along * 6 + across] = scene_test::rgbaWord(32, 32, 32, 160);
      horizontalImage[across * 12 + along] = scene_test::rgbaWord(32, 32, 32, 160);
    }
  }
  m_tree->setVerticalScrollBar(scene_test::rgbaBitmap(6, 12, verticalImage).get());
  m_tree->setHorizontalScrollBar(scene_test::rgbaBitmap(12, 6, horizontalImage).get());
  m_tree->setFrame({0, 0, double(scene_test::kViewWidth), double(scene_test::kViewHeight)});
  m_tree->setContentRect({0, 0, 400, 400});
  m_tree->setContentOffset({330, 340});
  const ZSmartPtr<ZGLSprite> content =
      scene_test::makeSprite(m_manager.get(), {0, 0, 400, 400}, scene_test::rgbaBitmap(4, 4, checker).get());
  m_manager->addChild(m_tree.get(), content.get());
  commit();
  setFloat(ZGLScrollRenderTree::kKeyZoomScale, 1.5f);
  stateManager()->setBlendingEnabled(kZGLBlendingPremultiplied);
  pan(ZGLHiLevelEvent::kStateBegan, 0, 0);
  m_tree->prepareFrame(0);
  commit();
  stepAfter(0.2);
  ASSERT_EQ(horizontal()->alpha(), 1);
  const CAPresentedImage image = drawFrameInBothThreadModes(m_tree.get());
  golden::expectMatchesGolden("scene/scroll_tree_bars", image.width, image.height, image.bytes.data(), image.width * 4,
                              golden::PixelFormat::kBGRA8);
}

}  // namespace
