#include <gtest/gtest.h>

#include <vector>

#include "foundation/ZNumber.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLFrameBuffer.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderTree.h"
#include "graphics/ZGLRenderersHolder.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLSprite.h"
#include "graphics/ZGLVertexRepo.h"
#include "graphics2d/ZColor.h"
#include "metal/ZGLMetalTexture.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/scene/SceneTestSupport.h"

// How a render tree chooses its target in the colour-picking pass, what it
// draws there, what it makes for its off-screen image, which rectangle it
// hands its nodes, and how it lets go of its frame buffer.

namespace {

using scene_test::Pixel;
using scene_test::pixelAt;

constexpr uint32_t kRedWord = scene_test::rgbaWord(255, 0, 0, 255);
constexpr uint32_t kGreenWord = scene_test::rgbaWord(0, 255, 0, 255);
const Pixel kGreen{0, 255, 0, 255};
const Pixel kBlue{255, 0, 0, 255};
const Pixel kWhite{255, 255, 255, 255};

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

class RenderTreePassTest : public scene_test::SceneTest {
 protected:
  ZSmartPtr<ZGLSprite> addSprite(ZGLSceneObject* parent, const ZRect& frame, uint32_t word) {
    ZSmartPtr<ZGLSprite> sprite = scene_test::makeSprite(
        m_manager.get(), frame, scene_test::solidBitmap(int64_t(frame.width), int64_t(frame.height), word).get());
    parent->addChild(sprite.get());
    commit();
    return sprite;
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

  // Fills the drawable with blue, so that what a tree leaves alone shows.
  ZSmartPtr<ZGLRenderTree> makeBlueBackground() {
    ZSmartPtr<ZGLRenderTree> background = makeRootTree();
    background->setClearColor(ZColor::create(0, 0, 255, 255).get());
    commit();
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
    addSprite(tree.get(), {0, 0, 10, 10}, kRedWord);
    ZSmartPtr<ZGLSprite> pickable = addSprite(tree.get(), {50, 50, 10, 10}, kGreenWord);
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
  addSprite(tree.get(), {0, 0, 10, 10}, kGreenWord);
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
