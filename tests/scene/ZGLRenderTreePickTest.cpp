#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLFrameBuffer.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLLookupColorTableEntry.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLRenderTree.h"
#include "graphics/ZGLRenderersHolder.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLSprite.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

using Log = std::vector<std::string>;

// White, what the pick pass clears to.
constexpr uint32_t kBackground = 0xFFFFFF;

// The pick colour of an opaque RGB colour: red in the low byte.
constexpr uint32_t pickColorOf(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16;
}

// A sprite of one colour that notes the high-level events it handles and
// takes them, or declines them when told to.
class PickSprite final : public ZGLSprite {
 public:
  static ZSmartPtr<PickSprite> create(std::string name, Log* log) {
    ZSmartPtr<PickSprite> sprite(new PickSprite());
    sprite->m_name = std::move(name);
    sprite->m_log = log;
    return sprite;
  }

  void handleHiLevelEvent(ZGLHiLevelEvent* event) override {
    m_log->push_back(m_name);
    if (declines) event->setIgnored(true);
  }

  bool declines = false;

 private:
  std::string m_name;
  Log* m_log = nullptr;
};

// A root tree that notes its own high-level handling, which a root tree
// ends by declining the event, or takes the event when told to.
class PickTree final : public ZGLRenderTree {
 public:
  static ZSmartPtr<PickTree> create(std::string name, Log* log) {
    ZSmartPtr<PickTree> tree(new PickTree());
    tree->m_name = std::move(name);
    tree->m_log = log;
    return tree;
  }

  void handleHiLevelEvent(ZGLHiLevelEvent* event) override {
    m_log->push_back(m_name + " default");
    if (!takes) ZGLRenderTree::handleHiLevelEvent(event);
  }

  bool takes = false;

 private:
  std::string m_name;
  Log* m_log = nullptr;
};

class RenderTreePickTest : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The off-screen frame of a pick takes the size of the last drawable.
    ASSERT_EQ(stateManager()->beginDrawableFrame(), 0);
    stateManager()->endFrame(0);
  }

  void setKey(ZGLObject* object, ZObject* value, int32_t key) {
    m_manager->setProperty(object, value, key);
    commit();
  }

  void setPickTarget(int32_t integer5) {
    ZGLContextAttributes attributes = m_context->attributes();
    attributes.integer5 = integer5;
    m_context->setAttributes(attributes);
  }

  // A root tree over the whole view with picking on, listed with the
  // manager.
  ZSmartPtr<PickTree> makePickTree(const std::string& name, double scale = 1) {
    ZSmartPtr<PickTree> tree = PickTree::create(name, &m_log);
    tree->attach(m_manager.get());
    tree->setFrame({0, 0, scene_test::kViewWidth / scale, scene_test::kViewHeight / scale});
    m_manager->addRenderTree(tree.get());
    setKey(tree.get(), ZNumber::numberWithBool(true).get(), ZGLRenderTree::kKeyPickingEnabled);
    return tree;
  }

  // An opaque sprite of the colour over the frame with the second effect
  // that makes the pick pass draw it, added to the tree.
  ZSmartPtr<PickSprite> addNode(ZGLRenderTree* tree, const std::string& name, const ZRect& frame, uint8_t r, uint8_t g,
                                uint8_t b) {
    ZSmartPtr<PickSprite> sprite = PickSprite::create(name, &m_log);
    sprite->attach(m_manager.get());
    m_manager->setProperty(sprite.get(), ZNumber::numberWithInt(ZGLTexturedObject::kFilterPoint).get(),
                           ZGLTexturedObject::kKeyTextureFilter);
    sprite->setFrame(frame);
    const ZSmartPtr<ZBitmap> bitmap =
        scene_test::solidBitmap(int64_t(frame.width), int64_t(frame.height), scene_test::rgbaWord(r, g, b, 255));
    sprite->setBitmap(bitmap.get());
    m_manager->setProperty(sprite.get(), m_manager->shaderRepo()->effectWithId(3).get(),
                           ZGLShadedObject::kKeySecondEffect);
    tree->addChild(sprite.get());
    commit();
    return sprite;
  }

  // What the render manager would enter for a node that owns the colour.
  void enterPickColor(uint32_t color, ZGLSceneObject* node) {
    const ZSmartPtr<ZGLLookupColorTableEntry> entry =
        ZGLLookupColorTableEntry::create(ZNumber::numberWithUnsignedInt(color).get(), reinterpret_cast<uint64_t>(node));
    setKey(m_manager->renderersHolder(), entry.get(), ZGLRenderersHolder::kKeyLookupColor);
  }

  // Empties the holder's list for the next case.
  void dropTrees() {
    setKey(m_manager->renderersHolder(), ZArray::create().get(), ZGLRenderersHolder::kKeyRenderTrees);
  }

  void listenForUnhandled() {
    m_manager->unhandledHiLevelEventListeners().addSelector(
        &m_unhandled, [this](ZGLHiLevelEvent* event) { m_unhandled.push_back(event); });
  }

  Log takeLog() { return std::exchange(m_log, {}); }

  Log m_log;
  std::vector<ZGLHiLevelEvent*> m_unhandled;
};

// A sprite at (40, 30, 20, 20) whose colour has an entry, one at
// (100, 100, 20, 20) whose colour has none.
struct PickCase {
  const char* name;
  double scale;
  double x, y;
  uint32_t pickColor;
  const char* handler;
  bool handled;
};

TEST_F(RenderTreePickTest, TheColourUnderTheEventChoosesTheNodeThatHandlesIt) {
  const PickCase cases[] = {
      {"on the node with an entry", 1, 45, 35, pickColorOf(10, 20, 30), "A", true},
      {"its far corner", 1, 59.5, 49.5, pickColorOf(10, 20, 30), "A", true},
      // Counted from the top the point would lie on the node.
      {"the row mirrored from the top", 1, 45, 240 - 35, kBackground, "tree default", false},
      {"between the nodes", 1, 80, 80, kBackground, "tree default", false},
      {"on a node whose colour has no entry", 1, 105, 105, pickColorOf(200, 150, 100), "tree default", false},
      // Points times the content scale: the node's pixels lie at (80, 60).
      {"content scale 2", 2, 45, 35, pickColorOf(10, 20, 30), "A", true},
      {"content scale 2, unscaled the point misses", 2, 25, 20, kBackground, "tree default", false},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    m_manager->setContentScale(float(c.scale));
    commit();
    ZSmartPtr<PickTree> tree = makePickTree("tree", c.scale);
    ZSmartPtr<PickSprite> a = addNode(tree.get(), "A", {40, 30, 20, 20}, 10, 20, 30);
    addNode(tree.get(), "B", {100, 100, 20, 20}, 200, 150, 100);
    enterPickColor(pickColorOf(10, 20, 30), a.get());

    const ZSmartPtr<ZGLTapEvent> tap = ZGLTapEvent::create(1, 1, c.x, c.y);
    EXPECT_EQ(tree->pickAndDispatch(tap.get()), c.handled);
    EXPECT_EQ(tap->pickColor(), c.pickColor);
    EXPECT_EQ(takeLog(), Log{c.handler});
    m_manager->renderersHolder()->removePickColor(ZNumber::numberWithUnsignedInt(pickColorOf(10, 20, 30)).get());
    dropTrees();
  }
}

TEST_F(RenderTreePickTest, APointNoImageHasIsReadAsTheBackground) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double x, y;
  } cases[] = {
      {"left of the view", -1, 35}, {"below the view", 45, -0.5}, {"right of the view", 320, 35},
      {"above the view", 45, 240},  {"beyond 32 bits", 45, 1e12}, {"far negative", -1e12, 35},
      {"not a number", kNaN, 35},   {"infinite", 45, kInfinity},
  };
  ZSmartPtr<PickTree> tree = makePickTree("tree");
  // A node under the whole view, so any pixel that is read finds it.
  ZSmartPtr<PickSprite> all = addNode(tree.get(), "all", {0, 0, 320, 240}, 10, 20, 30);
  enterPickColor(pickColorOf(10, 20, 30), all.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ZSmartPtr<ZGLTapEvent> tap = ZGLTapEvent::create(1, 1, c.x, c.y);
    EXPECT_FALSE(tree->pickAndDispatch(tap.get()));
    EXPECT_EQ(tap->pickColor(), kBackground);
    EXPECT_EQ(takeLog(), Log{"tree default"});
  }
}

TEST_F(RenderTreePickTest, IntegerFiveOfTheContextDecidesWhereThePickDraws) {
  const struct {
    const char* name;
    int32_t integer5;
    bool ownTarget;
  } cases[] = {
      {"straight into the off-screen frame", 1, false},
      {"into the tree's frame buffer", 0, true},
      {"any value but 1 uses the frame buffer", 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setPickTarget(c.integer5);
    ZSmartPtr<PickTree> tree = makePickTree("tree");
    ZSmartPtr<PickSprite> a = addNode(tree.get(), "A", {40, 30, 20, 20}, 10, 20, 30);
    enterPickColor(pickColorOf(10, 20, 30), a.get());

    const ZSmartPtr<ZGLTapEvent> tap = ZGLTapEvent::create(1, 1, 45, 35);
    // Read from the frame buffer's image, not the empty off-screen frame.
    EXPECT_TRUE(tree->pickAndDispatch(tap.get()));
    EXPECT_EQ(tap->pickColor(), pickColorOf(10, 20, 30));
    EXPECT_EQ(takeLog(), Log{"A"});
    EXPECT_EQ(tree->frameBuffer() != nullptr, c.ownTarget);
    // Later drawing goes to the default target again.
    EXPECT_EQ(stateManager()->currentFrameBuffer(), nullptr);
    dropTrees();
  }
}

TEST_F(RenderTreePickTest, WithoutEventPickingOrStateManagerNothingIsPicked) {
  ZSmartPtr<PickTree> tree = makePickTree("tree");
  ZSmartPtr<PickSprite> a = addNode(tree.get(), "A", {40, 30, 20, 20}, 10, 20, 30);
  enterPickColor(pickColorOf(10, 20, 30), a.get());
  EXPECT_FALSE(tree->pickAndDispatch(nullptr));

  setKey(tree.get(), ZNumber::numberWithBool(false).get(), ZGLRenderTree::kKeyPickingEnabled);
  const ZSmartPtr<ZGLTapEvent> tap = ZGLTapEvent::create(1, 1, 45, 35);
  EXPECT_FALSE(tree->pickAndDispatch(tap.get()));
  EXPECT_EQ(tap->pickColor(), 0u);
  EXPECT_FALSE(tap->isIgnored());
  EXPECT_EQ(takeLog(), Log{});

  ZSmartPtr<ZGLRenderManager> bare = ZGLRenderManager::create();
  ZSmartPtr<PickTree> detached = PickTree::create("detached", &m_log);
  detached->attach(bare.get());
  bare->setProperty(detached.get(), ZNumber::numberWithBool(true).get(), ZGLRenderTree::kKeyPickingEnabled);
  bare->commitTransactions();
  bare->advanceTransactions();
  ASSERT_TRUE(detached->pickingEnabledCommitted());
  EXPECT_FALSE(detached->pickAndDispatch(tap.get()));
  EXPECT_EQ(tap->pickColor(), 0u);
  EXPECT_EQ(takeLog(), Log{});
  bare->shutdown();
}

// Three trees, the first listed at the bottom, each with a node over the
// event's point; the event is a queued tap that reaches the holder at the
// commit.
struct OfferCase {
  const char* name;
  // One letter per tree, bottom first: '-' picking off; 'N' its node's
  // colour has an entry and the node takes the event, 'D' the same node
  // declines it; 'x' no entry, the tree's own handling declines it, 'T' no
  // entry and the tree takes it.
  const char* trees;
  Log expected;
  bool unhandled;
};

TEST_F(RenderTreePickTest, AQueuedEventIsOfferedFromTheTopmostTreeDown) {
  const OfferCase cases[] = {
      {"the top tree's node takes it", "NNN", {"top node"}, false},
      {"a tree without picking is skipped", "NN-", {"middle node"}, false},
      {"a node that declines passes it to the next tree", "NND", {"top node", "middle node"}, false},
      {"a colour without entry falls back to the tree", "Nxx", {"top default", "middle default", "bottom node"}, false},
      // Handled by nodes, though each declined: no listener hears of it.
      {"declined by every node", "DDD", {"top node", "middle node", "bottom node"}, false},
      {"declined by every tree", "xxx", {"top default", "middle default", "bottom default"}, true},
      // Taken, but by no node: the walk stops and the listeners hear of it.
      {"a tree's own handling takes it", "xTx", {"top default", "middle default"}, true},
      {"no tree picks", "---", {}, true},
  };
  listenForUnhandled();
  const char* const names[3] = {"bottom", "middle", "top"};
  for (const OfferCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZSmartPtr<PickTree>> trees;
    for (int i = 0; i < 3; ++i) {
      const char role = c.trees[i];
      ZSmartPtr<PickTree> tree = makePickTree(names[i]);
      if (role == '-') setKey(tree.get(), ZNumber::numberWithBool(false).get(), ZGLRenderTree::kKeyPickingEnabled);
      tree->takes = role == 'T';
      const auto shade = uint8_t(40 * (i + 1));
      ZSmartPtr<PickSprite> node =
          addNode(tree.get(), std::string(names[i]) + " node", {40, 30, 20, 20}, shade, 20, 30);
      node->declines = role == 'D';
      if (role == 'N' || role == 'D') enterPickColor(pickColorOf(shade, 20, 30), node.get());
      trees.push_back(tree);
    }

    const ZSmartPtr<ZGLTapEvent> tap = ZGLTapEvent::create(1, 1, 45, 35);
    tap->setQueued(true);
    m_manager->dispatchEvent(tap.get());
    EXPECT_EQ(takeLog(), Log{});
    commit();
    EXPECT_EQ(takeLog(), c.expected);
    EXPECT_FALSE(tap->isIgnored());
    EXPECT_EQ(m_unhandled, c.unhandled ? std::vector<ZGLHiLevelEvent*>{tap.get()} : std::vector<ZGLHiLevelEvent*>{});
    m_unhandled.clear();
    for (int i = 0; i < 3; ++i) {
      m_manager->renderersHolder()->removePickColor(
          ZNumber::numberWithUnsignedInt(pickColorOf(uint8_t(40 * (i + 1)), 20, 30)).get());
    }
    dropTrees();
  }
}

TEST_F(RenderTreePickTest, AQueuedValueThatIsNoEventReachesNoOne) {
  listenForUnhandled();
  ZSmartPtr<PickTree> tree = makePickTree("tree");
  setKey(m_manager->renderersHolder(), nullptr, ZGLRenderersHolder::kKeyQueuedHiLevelEvent);
  setKey(m_manager->renderersHolder(), ZNumber::numberWithInt(1).get(), ZGLRenderersHolder::kKeyQueuedHiLevelEvent);
  EXPECT_EQ(takeLog(), Log{});
  EXPECT_TRUE(m_unhandled.empty());
}

}  // namespace
