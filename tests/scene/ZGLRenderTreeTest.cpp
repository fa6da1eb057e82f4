#include "graphics/ZGLRenderTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZNumber.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLFloatArrayValue.h"
#include "graphics/ZGLFrameBuffer.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderersHolder.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLSprite.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLTransformValue.h"
#include "graphics/ZGLVertexRepo.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZColor.h"
#include "metal/ZGLMetalTexture.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

using scene_test::Pixel;
using scene_test::pixelAt;

// Nothing in the engine turns the tree's culling on; a subclass may.
class CullingTree : public ZGLRenderTree {
 public:
  static ZSmartPtr<CullingTree> create() {
    ZSmartPtr<CullingTree> tree(new CullingTree());
    tree->m_treeCullingEnabled = true;
    return tree;
  }
  const std::array<std::array<float, 4>, 6>& clipPlanes() const { return m_clipPlanes; }
};

bool sameMatrix(const ZGLMatrix& a, const ZGLMatrix& b) { return ZGLMatrix::differs(a, b) == 0; }

// BGRA of an opaque colour as the drawable stores it.
Pixel opaque(uint8_t r, uint8_t g, uint8_t b) { return {b, g, r, 255}; }

const Pixel kRed = opaque(255, 0, 0);
const Pixel kGreen = opaque(0, 255, 0);
const Pixel kBlue = opaque(0, 0, 255);
const Pixel kWhite = opaque(255, 255, 255);
// The tree's initial clear colour (0.2, 0.3, 0.5, 1).
const Pixel kDefaultClear = opaque(51, 77, 128);

class RenderTreeTest : public scene_test::SceneTest {
 protected:
  // An opaque sprite of one colour over the frame, added to the parent.
  ZSmartPtr<ZGLSprite> addSprite(ZGLSceneObject* parent, const ZRect& frame, const Pixel& color) {
    ZSmartPtr<ZBitmap> bitmap = ZBitmap::createPlatform(kZBitmapFormatRGBA32, nullptr);
    bitmap->resize(int64_t(frame.width), int64_t(frame.height));
    bitmap->lockPixels();
    for (int64_t y = 0; y < int64_t(frame.height); ++y) {
      uint8_t* row = bitmap->rowPointer(y);
      for (int64_t x = 0; x < int64_t(frame.width); ++x) {
        row[4 * x] = color.r;
        row[4 * x + 1] = color.g;
        row[4 * x + 2] = color.b;
        row[4 * x + 3] = color.a;
      }
    }
    bitmap->unlockPixels();
    ZSmartPtr<ZGLSprite> sprite = ZGLSprite::create();
    sprite->attach(m_manager.get());
    sprite->setFrame(frame);
    sprite->setBitmap(bitmap.get());
    parent->addChild(sprite.get());
    commit();
    return sprite;
  }

  void setKey(ZGLObject* object, ZObject* value, int32_t key) {
    m_manager->setProperty(object, value, key);
    commit();
  }

  void setColor(ZGLRenderTree* tree, const Pixel& color) {
    tree->setClearColor(ZColor::create(color.r, color.g, color.b, color.a).get());
    commit();
  }

  // Counts the pixels of that colour.
  static int64_t count(const CAPresentedImage& image, const Pixel& color) {
    int64_t n = 0;
    for (int64_t y = 0; y < image.height; ++y) {
      for (int64_t x = 0; x < image.width; ++x) n += pixelAt(image, x, y) == color;
    }
    return n;
  }
};

TEST_F(RenderTreeTest, DirectTreeClearsAndDrawsItsNodesIntoTheFrame) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  addSprite(tree.get(), {10, 20, 30, 40}, kRed);
  const CAPresentedImage image = drawFrameInBothThreadModes(tree.get());
  // y up: rows 240 − 60 to 240 − 20 from the top.
  EXPECT_EQ(pixelAt(image, 10, 180), kRed);
  EXPECT_EQ(pixelAt(image, 39, 219), kRed);
  EXPECT_EQ(pixelAt(image, 9, 180), kDefaultClear);
  EXPECT_EQ(pixelAt(image, 40, 219), kDefaultClear);
  EXPECT_EQ(pixelAt(image, 10, 179), kDefaultClear);
  EXPECT_EQ(pixelAt(image, 10, 220), kDefaultClear);
  EXPECT_EQ(count(image, kRed), 30 * 40);
  EXPECT_EQ(tree->frameBuffer(), nullptr);
}

TEST_F(RenderTreeTest, OffscreenTreeShowsTheSamePictureThroughItsOwnTexture) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  addSprite(tree.get(), {10, 20, 30, 40}, kRed);
  addSprite(tree.get(), {100, 50, 64, 16}, kGreen);
  const CAPresentedImage direct = drawFrame(tree.get());
  ASSERT_EQ(count(direct, kRed), 30 * 40);

  setKey(tree.get(), ZNumber::numberWithBool(true).get(), ZGLRenderTree::kKeyOffscreen);
  ASSERT_TRUE(tree->offscreen());
  const CAPresentedImage offscreen = drawFrameInBothThreadModes(tree.get());
  ASSERT_TRUE(tree->frameBuffer());
  ASSERT_TRUE(tree->texture());
  EXPECT_EQ(tree->frameBuffer()->texture(), tree->texture());
  EXPECT_EQ(tree->texture()->size(), (ZIntSize{scene_test::kViewWidth, scene_test::kViewHeight}));
  EXPECT_FALSE(tree->targetDirty());
  EXPECT_TRUE(direct.bytes == offscreen.bytes);
}

TEST_F(RenderTreeTest, TreeWithAParentDrawsOffscreenAndShowsAsASprite) {
  ZSmartPtr<ZGLRenderTree> outer = makeRootTree();
  setColor(outer.get(), kRed);
  ZSmartPtr<ZGLRenderTree> nested = ZGLRenderTree::create();
  nested->attach(m_manager.get());
  nested->setFrame({0, 0, 160, 240});
  outer->addChild(nested.get());
  commit();
  setColor(nested.get(), kBlue);
  ASSERT_FALSE(nested->offscreen());

  const CAPresentedImage image = drawFrameInBothThreadModes(outer.get());
  // Drawn straight, the nested tree would have cleared the whole frame.
  EXPECT_EQ(pixelAt(image, 0, 0), kBlue);
  EXPECT_EQ(pixelAt(image, 159, 239), kBlue);
  EXPECT_EQ(pixelAt(image, 160, 0), kRed);
  EXPECT_EQ(pixelAt(image, 319, 239), kRed);
  EXPECT_EQ(count(image, kBlue), 160 * 240);
  ASSERT_TRUE(nested->frameBuffer());
  EXPECT_EQ(nested->texture()->size(), (ZIntSize{160, 240}));
}

struct ClearCase {
  int32_t mask;
  // The test clears the colour itself after the tree, with whatever clear
  // colour the state manager then holds.
  bool clearAfter;
  Pixel expected;
};

TEST_F(RenderTreeTest, ClearMaskDecidesWhatADirectTreeClearsAndWhetherItSetsTheColour) {
  ZSmartPtr<ZGLRenderTree> below = makeRootTree();
  setColor(below.get(), kRed);
  ZSmartPtr<ZGLRenderTree> above = makeRootTree();
  setColor(above.get(), kBlue);
  const ClearCase cases[] = {
      {0, false, kRed},  // clears nothing
      {0, true, kRed},   // and leaves the clear colour alone
      {2, true, kRed},   // depth only: the colour is not even set
      {1, false, kBlue}, {3, true, kBlue},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE("mask " + std::to_string(c.mask) + (c.clearAfter ? ", cleared after" : ""));
    above->setClearMask(c.mask);
    commit();
    EXPECT_EQ(above->clearMask(), c.mask);
    below->prepareFrame(0);
    above->prepareFrame(0);
    ASSERT_EQ(stateManager()->beginDrawableFrame(), 0);
    below->renderFrame();
    above->renderFrame();
    if (c.clearAfter) stateManager()->clear(kZGLClearColor);
    stateManager()->endFrame(0);
    const CAPresentedImage image = presented();
    EXPECT_EQ(pixelAt(image, 0, 0), c.expected);
    EXPECT_EQ(pixelAt(image, 319, 239), c.expected);
  }
}

TEST_F(RenderTreeTest, ScissorToFrameLimitsDrawingToThePixelFrame) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  addSprite(tree.get(), {0, 0, 320, 240}, kRed);
  m_manager->setContentScale(0.5f);
  setKey(tree.get(), ZNumber::numberWithBool(true).get(), ZGLRenderTree::kKeyScissorToFrame);
  ASSERT_EQ(tree->contentScale(), 0.5f);
  const ZRect pixels = tree->pixelFrame();
  EXPECT_TRUE(ZRect::isEqual(pixels, {0, 0, 160, 120}));

  const CAPresentedImage image = drawFrame(tree.get());
  // The clear fills the whole target; the nodes only the bottom-left pixel
  // frame.
  EXPECT_EQ(count(image, kRed), 160 * 120);
  EXPECT_EQ(pixelAt(image, 0, 239), kRed);
  EXPECT_EQ(pixelAt(image, 159, 120), kRed);
  EXPECT_EQ(pixelAt(image, 160, 120), kDefaultClear);
  EXPECT_EQ(pixelAt(image, 0, 119), kDefaultClear);
}

TEST_F(RenderTreeTest, ProjectionKeyTakesTransformRectOrSixFloats) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  const ZGLMatrix translation = makeTranslationMatrix4(1, 2, 3);

  setKey(tree.get(), ZGLFloatArrayValue::create({0, 100, 0, 50, -1, 1}).get(), ZGLRenderTree::kKeyProjection);
  EXPECT_TRUE(sameMatrix(tree->cullingMatrix(), makeOrthoMatrix4(0, 100, 0, 50, -1, 1)));
  EXPECT_TRUE(sameMatrix(tree->projection(), stateManager()->makeOrthoProjection(0, 100, 0, 50, -1, 1)));

  setKey(tree.get(), ZGLTransformValue::create(translation).get(), ZGLRenderTree::kKeyProjection);
  EXPECT_TRUE(sameMatrix(tree->projection(), translation));
  EXPECT_TRUE(sameMatrix(tree->cullingMatrix(), translation));
  const ZSmartPtr<ZGLTransformValue> readBack =
      m_manager->getProperty<ZGLTransformValue>(tree.get(), ZGLRenderTree::kKeyProjection);
  ASSERT_TRUE(readBack);
  EXPECT_TRUE(sameMatrix(readBack->value(), translation));

  tree->setProjectionRect({10, 20, 30, 40});
  commit();
  EXPECT_TRUE(sameMatrix(tree->projection(), stateManager()->makeProjectionForRect({10, 20, 30, 40})));
  EXPECT_TRUE(sameMatrix(tree->cullingMatrix(), makeOrthoMatrix4(10, 40, 20, 60, -1, 1)));

  // Any other value, null among them, resets both.
  const ZSmartPtr<ZObject> others[] = {ZSmartPtr<ZObject>(ZNumber::numberWithInt(5)), ZSmartPtr<ZObject>()};
  for (const ZSmartPtr<ZObject>& other : others) {
    setKey(tree.get(), ZGLTransformValue::create(translation).get(), ZGLRenderTree::kKeyProjection);
    setKey(tree.get(), other.get(), ZGLRenderTree::kKeyProjection);
    EXPECT_TRUE(sameMatrix(tree->projection(), makeIdentityMatrix4()));
    EXPECT_TRUE(sameMatrix(tree->cullingMatrix(), makeIdentityMatrix4()));
  }
}

TEST_F(RenderTreeTest, FrameChangeMovesTheProjectionAndDirtiesTheTarget) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  setKey(tree.get(), ZNumber::numberWithBool(true).get(), ZGLRenderTree::kKeyOffscreen);
  drawFrame(tree.get());
  ASSERT_FALSE(tree->targetDirty());
  tree->setFrame({0, 0, 100, 50});
  commit();
  EXPECT_TRUE(tree->targetDirty());
  EXPECT_TRUE(sameMatrix(tree->projection(), stateManager()->makeProjectionForRect({0, 0, 100, 50})));
  EXPECT_TRUE(sameMatrix(tree->cullingMatrix(), makeOrthoMatrix4(0, 100, 0, 50, -1, 1)));
  drawFrame(tree.get());
  EXPECT_EQ(tree->texture()->size(), (ZIntSize{100, 50}));
}

TEST_F(RenderTreeTest, ClearColourIsStoredPremultiplied) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  tree->setClearColor(ZColor::create(255, 128, 0, 128).get());
  commit();
  // r × a / 65025, g × a / 65025, b × a / 65025, a / 255.
  const std::array<float, 4> expected = {255.0f * 128 / 65025, 128.0f * 128 / 65025, 0, 128.0f / 255};
  for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(tree->clearColor()[i], expected[i]) << i;
  const ZSmartPtr<ZColor> readBack = m_manager->getProperty<ZColor>(tree.get(), ZGLRenderTree::kKeyClearColor);
  ASSERT_TRUE(readBack);
  EXPECT_TRUE(readBack->isEqual(ZColor::createWithFloats(expected[0], expected[1], expected[2], expected[3]).get()));

  setKey(tree.get(), nullptr, ZGLRenderTree::kKeyClearColor);
  EXPECT_EQ(tree->clearColor(), (std::array<float, 4>{0, 0, 0, 0}));
}

struct FlagCase {
  int32_t key;
  bool (*committed)(const ZGLRenderTree&);
};

TEST_F(RenderTreeTest, FlagKeysStoreAndReadBackTheirValue) {
  const FlagCase cases[] = {
      {ZGLRenderTree::kKeyScissorToFrame, nullptr},
      {ZGLRenderTree::kKeyOffscreen, [](const ZGLRenderTree& t) { return t.offscreen(); }},
      {ZGLRenderTree::kKeyPickingEnabled, nullptr},
  };
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.key);
    for (const bool on : {true, false}) {
      setKey(tree.get(), ZNumber::numberWithBool(on).get(), c.key);
      const ZSmartPtr<ZNumber> readBack = m_manager->getProperty<ZNumber>(tree.get(), c.key);
      ASSERT_TRUE(readBack);
      EXPECT_EQ(readBack->boolValue(), on);
      if (c.committed) {
        EXPECT_EQ(c.committed(*tree), on);
      }
    }
    setKey(tree.get(), ZNumber::numberWithBool(true).get(), c.key);
    setKey(tree.get(), nullptr, c.key);
    EXPECT_FALSE(m_manager->getProperty<ZNumber>(tree.get(), c.key)->boolValue());
  }
  setKey(tree.get(), ZNumber::numberWithBool(true).get(), ZGLRenderTree::kKeyPickingEnabled);
  EXPECT_TRUE(tree->pickingEnabledCommitted());
  // The transactional reader sees a queued write at once.
  m_manager->setProperty(tree.get(), ZNumber::numberWithBool(false).get(), ZGLRenderTree::kKeyPickingEnabled);
  EXPECT_FALSE(tree->isPickingEnabled());
  EXPECT_TRUE(tree->pickingEnabledCommitted());
  commit();

  setKey(tree.get(), ZNumber::numberWithInt(5).get(), ZGLRenderTree::kKeyClearMask);
  EXPECT_EQ(tree->clearMask(), 5);
  EXPECT_EQ(m_manager->getProperty<ZNumber>(tree.get(), ZGLRenderTree::kKeyClearMask)->intValue(), 5);
  setKey(tree.get(), nullptr, ZGLRenderTree::kKeyClearMask);
  EXPECT_EQ(tree->clearMask(), 0);
}

TEST_F(RenderTreeTest, OnlyAChangedRenderScaleRebuildsTheTarget) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  setKey(tree.get(), ZNumber::numberWithBool(true).get(), ZGLRenderTree::kKeyOffscreen);
  drawFrame(tree.get());
  ASSERT_FALSE(tree->targetDirty());

  setKey(tree.get(), ZNumber::numberWithFloat(1.0f).get(), ZGLRenderTree::kKeyRenderScale);
  EXPECT_FALSE(tree->targetDirty());
  setKey(tree.get(), ZNumber::numberWithFloat(0.5f).get(), ZGLRenderTree::kKeyRenderScale);
  EXPECT_TRUE(tree->targetDirty());
  EXPECT_EQ(m_manager->getProperty<ZNumber>(tree.get(), ZGLRenderTree::kKeyRenderScale)->floatValue(), 0.5f);
  drawFrame(tree.get());
  EXPECT_EQ(tree->texture()->size(), (ZIntSize{160, 120}));
  ASSERT_FALSE(tree->targetDirty());
  // Null is 1.0, a change.
  setKey(tree.get(), nullptr, ZGLRenderTree::kKeyRenderScale);
  EXPECT_EQ(tree->renderScale(), 1.0f);
  EXPECT_TRUE(tree->targetDirty());
}

TEST_F(RenderTreeTest, HiddenNodeAndItsSubtreeAreNotDrawn) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  ZSmartPtr<ZGLSprite> parent = addSprite(tree.get(), {0, 0, 100, 100}, kRed);
  ZSmartPtr<ZGLSprite> child = addSprite(parent.get(), {150, 0, 20, 20}, kGreen);
  CAPresentedImage image = drawFrame(tree.get());
  ASSERT_TRUE(parent->drawnThisFrame());
  ASSERT_TRUE(child->drawnThisFrame());
  ASSERT_EQ(count(image, kGreen), 20 * 20);

  parent->setVisible(false);
  commit();
  image = drawFrame(tree.get());
  EXPECT_FALSE(parent->drawnThisFrame());
  EXPECT_EQ(count(image, kRed), 0);
  EXPECT_EQ(count(image, kGreen), 0);
}

TEST_F(RenderTreeTest, ChildrenArePlacedFromTheirParentSpritesFrameOrigin) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  ZSmartPtr<ZGLSprite> parent = addSprite(tree.get(), {10, 20, 100, 100}, kRed);
  ZSmartPtr<ZGLSprite> child = addSprite(parent.get(), {5, 6, 10, 10}, kGreen);
  ZSmartPtr<ZGLSprite> grandchild = addSprite(child.get(), {1, 2, 4, 4}, kBlue);
  const CAPresentedImage image = drawFrame(tree.get());
  EXPECT_EQ(parent->originOffset().x, 0);
  EXPECT_EQ(child->originOffset().x, 10);
  EXPECT_EQ(child->originOffset().y, 20);
  EXPECT_EQ(grandchild->originOffset().x, 15);
  EXPECT_EQ(grandchild->originOffset().y, 26);
  // The child covers x 15 … 24, y 26 … 35: rows 204 … 213 from the top.
  EXPECT_EQ(pixelAt(image, 15, 213), kGreen);
  EXPECT_EQ(pixelAt(image, 14, 213), kRed);
  // The grandchild covers x 16 … 19, y 28 … 31.
  EXPECT_EQ(pixelAt(image, 16, 211), kBlue);
  EXPECT_EQ(count(image, kBlue), 16);
}

struct CullCase {
  const char* name;
  ZRect frame;
  bool nodeCulling;
  bool drawn;
};

TEST_F(RenderTreeTest, CullingDropsNodesWhollyOutsideTheFrustum) {
  ZSmartPtr<CullingTree> tree = CullingTree::create();
  tree->attach(m_manager.get());
  tree->setFrame({0, 0, double(scene_test::kViewWidth), double(scene_test::kViewHeight)});
  m_manager->addRenderTree(tree.get());
  commit();
  const CullCase cases[] = {
      {"inside", {10, 10, 20, 20}, true, true},
      {"beyond the right edge", {330, 10, 20, 20}, true, false},
      {"beyond the left edge", {-40, 10, 20, 20}, true, false},
      {"above the top", {10, 250, 20, 20}, true, false},
      {"below the bottom", {10, -30, 20, 20}, true, false},
      {"across the right edge", {310, 10, 20, 20}, true, true},
      {"touching the right edge from outside", {320, 10, 20, 20}, true, false},
      {"outside but not cullable", {330, 10, 20, 20}, false, true},
  };
  std::vector<ZSmartPtr<ZGLSprite>> sprites;
  for (const CullCase& c : cases) {
    sprites.push_back(addSprite(tree.get(), c.frame, kRed));
    sprites.back()->setCullingEnabled(c.nodeCulling);
  }
  drawFrame(tree.get());
  for (size_t i = 0; i < sprites.size(); ++i) EXPECT_EQ(sprites[i]->drawnThisFrame(), cases[i].drawn) << cases[i].name;
  // The right plane of the frame's orthographic box, normalised: x ≤ 320.
  const std::array<float, 4>& right = tree->clipPlanes()[0];
  EXPECT_FLOAT_EQ(right[0], -1);
  EXPECT_NEAR(right[1], 0, 1e-6);
  EXPECT_NEAR(right[2], 0, 1e-6);
  EXPECT_FLOAT_EQ(right[3], 320);
}

TEST_F(RenderTreeTest, DepthSortPutsTheFarthestChildFirstAndKeepsTies) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  ZSmartPtr<ZGLSprite> holder = addSprite(tree.get(), {0, 0, 10, 10}, kRed);
  holder->setSortChildrenByDepth(true);
  ZSmartPtr<ZGLSprite> nearA = addSprite(holder.get(), {0, 0, 10, 10}, kRed);
  ZSmartPtr<ZGLSprite> far = addSprite(holder.get(), {200, 100, 10, 10}, kGreen);
  ZSmartPtr<ZGLSprite> nearB = addSprite(holder.get(), {0, 0, 10, 10}, kBlue);
  ZSmartPtr<ZGLSprite> middle = addSprite(holder.get(), {50, 50, 10, 10}, kRed);
  drawFrame(tree.get());
  const std::vector<ZGLSprite*> expected = {far.get(), middle.get(), nearA.get(), nearB.get()};
  ASSERT_EQ(holder->children()->count(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(holder->children()->objectAtIndexNoRetain(i), expected[i]) << i;
}

TEST_F(RenderTreeTest, WithoutAStateManagerNothingIsDrawnOrBuilt) {
  ZSmartPtr<ZGLRenderManager> bare = ZGLRenderManager::create();
  ZSmartPtr<ZGLRenderTree> tree = ZGLRenderTree::create();
  tree->attach(bare.get());
  tree->setFrame({0, 0, 50, 50});
  bare->setProperty(tree.get(), ZNumber::numberWithBool(true).get(), ZGLRenderTree::kKeyOffscreen);
  bare->commitTransactions();
  bare->advanceTransactions();
  EXPECT_FALSE(tree->prepareFrame(0));
  tree->renderFrame();
  EXPECT_EQ(tree->frameBuffer(), nullptr);
  EXPECT_TRUE(tree->targetDirty());
  // The projection still follows the frame.
  EXPECT_TRUE(sameMatrix(tree->projection(), makeOrthoMatrix4(0, 50, 0, 50, -1, 1)));
  bare->shutdown();
}

// A node that keeps the rectangles the tree handed it in the last prepare
// and draw.
class RecordingNode final : public ZGLSceneObject {
 public:
  static ZSmartPtr<RecordingNode> create() { return ZSmartPtr<RecordingNode>(new RecordingNode()); }

  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override {
    m_prepared = info->viewport();
    m_preparedTree = info->treeRect();
    return ZGLSceneObject::updateTransform(info);
  }
  void render(ZGLRenderInfo* info) override {
    m_drawn = info->viewport();
    m_drawnTree = info->treeRect();
  }

  ZRect m_prepared, m_preparedTree, m_drawn, m_drawnTree;
};

// How a tree chooses its target in the colour-picking pass and what it draws
// there, what it makes for its off-screen image, which rectangle it hands its
// nodes, and how it lets go of its frame buffer.
class RenderTreePassTest : public RenderTreeTest {
 protected:
  void setPickTarget(int32_t integer5) {
    ZGLContextAttributes attributes = m_context->attributes();
    attributes.integer5 = integer5;
    m_context->setAttributes(attributes);
  }

  // Fills the drawable with blue, so that what a tree leaves alone shows.
  ZSmartPtr<ZGLRenderTree> makeBlueBackground() {
    ZSmartPtr<ZGLRenderTree> background = makeRootTree();
    setColor(background.get(), kBlue);
    return background;
  }

  // The pick pass as colour picking runs it: a second-pass prepare, then
  // the tree's render with the second-pass flag, inside a frame over the
  // blue background.
  CAPresentedImage drawPickPass(ZGLRenderTree* background, ZGLRenderTree* tree) {
    const ZRect frame = tree->currentFrame();
    background->prepareFrame(0);
    const ZSmartPtr<ZGLPrepareInfo> prepare =
        ZGLPrepareInfo::create(tree->localTransform(), tree->projection(), stateManager()->makeViewMatrix(), frame,
                               frame, false, true, {frame.x, frame.y}, 0, tree->renderScale());
    tree->updateTransform(prepare.get());
    EXPECT_EQ(stateManager()->beginDrawableFrame(), 0);
    background->renderFrame();
    tree->render(prepare.get());
    stateManager()->endFrame(0);
    return presented();
  }

  // The pixel at (x, y) of a tree's own image, rows from the top.
  static Pixel imagePixel(ZGLRenderTree* tree, int64_t x, int64_t y) {
    auto* texture = zCastBorrowed<ZGLMetalTexture>(tree->frameBuffer()->texture());
    uint8_t bytes[4] = {};
    texture->metalTexture()->getBytes(bytes, 4, MTLRegionMake2D(x, y, 1, 1), 0);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
  }
};

struct PickCase {
  const char* name;
  bool offscreen;
  int32_t integer5;
  // Whether the pick pass draws into the tree's frame buffer rather than
  // straight into the drawable.
  bool ownTarget;
};

TEST_F(RenderTreePassTest, ThePickPassClearsWhiteAndDrawsOnlyNodesWithASecondEffect) {
  const PickCase cases[] = {
      {"drawn straight", false, 1, false},
      // Outside the pick pass it would draw into its own image.
      {"off-screen, picked in the frame", true, 1, false},
      {"picked in the tree's frame buffer", false, 0, true},
      {"any value but 1 picks in the frame buffer", true, 7, true},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    setPickTarget(c.integer5);
    ZSmartPtr<ZGLRenderTree> background = makeBlueBackground();
    ZSmartPtr<ZGLRenderTree> tree = ZGLRenderTree::create();
    tree->attach(m_manager.get());
    tree->setFrame({0, 0, double(scene_test::kViewWidth), double(scene_test::kViewHeight)});
    setKey(tree.get(), ZNumber::numberWithBool(c.offscreen).get(), ZGLRenderTree::kKeyOffscreen);
    tree->setClearColor(ZColor::create(255, 0, 0, 255).get());
    commit();
    // Only the green sprite has an effect for the pick pass.
    addSprite(tree.get(), {0, 0, 10, 10}, kRed);
    ZSmartPtr<ZGLSprite> pickable = addSprite(tree.get(), {50, 50, 10, 10}, kGreen);
    setKey(pickable.get(), m_manager->shaderRepo()->effectWithId(3).get(), ZGLShadedObject::kKeySecondEffect);
    EXPECT_EQ(tree->rendersOffscreen(true), c.ownTarget);

    const CAPresentedImage image = drawPickPass(background.get(), tree.get());
    if (c.ownTarget) {
      // The image is drawn and not shown: the drawable keeps the background.
      ASSERT_TRUE(tree->frameBuffer());
      EXPECT_EQ(pixelAt(image, 5, 234), kBlue);
      EXPECT_EQ(pixelAt(image, 55, 184), kBlue);
      EXPECT_EQ(imagePixel(tree.get(), 5, 234), kWhite);
      EXPECT_EQ(imagePixel(tree.get(), 55, 184), kGreen);
      EXPECT_EQ(imagePixel(tree.get(), 319, 0), kWhite);
    } else {
      // An off-screen tree has made its target all the same.
      EXPECT_EQ(tree->frameBuffer() != nullptr, c.offscreen);
      // White, not the tree's red clear colour, and the whole frame.
      EXPECT_EQ(pixelAt(image, 5, 234), kWhite);
      EXPECT_EQ(pixelAt(image, 55, 184), kGreen);
      EXPECT_EQ(pixelAt(image, 319, 0), kWhite);
    }
  }
}

TEST_F(RenderTreePassTest, TheOffscreenTargetIsTheFlippedQuadWithTheTexturingEffect) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  setKey(tree.get(), ZNumber::numberWithBool(true).get(), ZGLRenderTree::kKeyOffscreen);
  EXPECT_EQ(tree->model(), nullptr);
  EXPECT_EQ(tree->effect(), nullptr);
  drawFrame(tree.get());
  ASSERT_TRUE(tree->model());
  EXPECT_EQ(tree->model()->settings().modelId, ZGLVertexRepo::kFlippedQuadModelId);
  ASSERT_TRUE(tree->effect());
  EXPECT_EQ(tree->effect()->effectId(), 2);
  // The tree keeps its frame as its box, not the quad's unit box.
  EXPECT_TRUE(
      ZRect::isEqual(tree->currentFrame(), {0, 0, double(scene_test::kViewWidth), double(scene_test::kViewHeight)}));
}

TEST_F(RenderTreePassTest, AnOffscreenTreeWhoseImageCannotBeMadeDrawsNothing) {
  ZSmartPtr<ZGLRenderTree> background = makeBlueBackground();
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  // Wider than any texture the device makes.
  tree->setFrame({0, 0, 20000, 100});
  commit();
  setKey(tree.get(), ZNumber::numberWithBool(true).get(), ZGLRenderTree::kKeyOffscreen);
  tree->setClearColor(ZColor::create(255, 0, 0, 255).get());
  commit();
  addSprite(tree.get(), {0, 0, 10, 10}, kGreen);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    log_test::LogCapture log;
    background->prepareFrame(0);
    tree->prepareFrame(0);
    ASSERT_EQ(stateManager()->beginDrawableFrame(), 0);
    background->renderFrame();
    tree->renderFrame();
    stateManager()->endFrame(0);
    const CAPresentedImage image = presented();
    for (const auto& [x, y] : std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {5, 234}, {319, 239}})
      EXPECT_EQ(pixelAt(image, x, y), kBlue) << x << ", " << y;
    // The frame buffer holds no target, so no pass without colour is begun.
    ASSERT_TRUE(tree->frameBuffer());
    EXPECT_EQ(tree->frameBuffer()->texture(), nullptr);
    EXPECT_FALSE(log.has("Invalid render encoder")) << log.text();
  }
}

TEST_F(RenderTreePassTest, NodesGetTheMainTreesScreenOrTheTreesOwnRectangle) {
  ZGLNotifierRenderer::setScreenRect(m_manager->mainTree(), {0, 0, 111, 222});
  commit();
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  tree->setFrame({5, 6, 50, 60});
  commit();
  ZSmartPtr<RecordingNode> node = RecordingNode::create();
  node->attach(m_manager.get());
  tree->addChild(node.get());
  commit();
  for (const bool offscreen : {false, true}) {
    SCOPED_TRACE(offscreen ? "off-screen" : "drawn straight");
    setKey(tree.get(), ZNumber::numberWithBool(offscreen).get(), ZGLRenderTree::kKeyOffscreen);
    drawFrame(tree.get());
    const ZRect expected = offscreen ? ZRect{5, 6, 50, 60} : ZRect{0, 0, 111, 222};
    EXPECT_TRUE(ZRect::isEqual(node->m_prepared, expected));
    EXPECT_TRUE(ZRect::isEqual(node->m_drawn, expected));
    EXPECT_TRUE(ZRect::isEqual(node->m_preparedTree, {5, 6, 50, 60}));
    EXPECT_TRUE(ZRect::isEqual(node->m_drawnTree, {5, 6, 50, 60}));
  }
}

TEST_F(RenderTreePassTest, ADestroyedTreesFrameBufferWaitsForTheFrameStep) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  setKey(tree.get(), ZNumber::numberWithBool(true).get(), ZGLRenderTree::kKeyOffscreen);
  drawFrame(tree.get());
  ZSmartPtr<ZGLFrameBuffer> frameBuffer(tree->frameBuffer());
  ASSERT_TRUE(frameBuffer);
  setKey(m_manager->renderersHolder(), ZMutableArray::create().get(), ZGLRenderersHolder::kKeyRenderTrees);
  tree = nullptr;
  // The manager holds it until the step after every earlier write.
  EXPECT_EQ(frameBuffer->retainCount(), 2);
  commit();
  EXPECT_EQ(frameBuffer->retainCount(), 1);
}

}  // namespace
