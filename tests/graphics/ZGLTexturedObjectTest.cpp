// Shaded, polygon and textured nodes: effects and models by id, the model's
// counts and box, the bitmap's texture, the scaled bitmap size, and device
// objects that a node attached to a manager lets go only behind the
// transaction queue.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZNumber.h"
#include "graphics/ZGLBBoxValue.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLTexturedObject.h"
#include "graphics/ZGLVertexRepo.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "tests/graphics/BackendTestSupport.h"
#include "tests/graphics/TransactionTestSupport.h"

namespace transaction_test {
namespace {

using backend_test::RecordingStateManager;

class Textured final : public ZGLTexturedObject {
 public:
  Textured() = default;
};

ZSmartPtr<ZGLModel> makeModel(int32_t floatsPerVertex, uint32_t floatCount, uint32_t indexCount,
                              bool computeBox = false) {
  ZGLModelSettings settings;
  settings.floatsPerVertex = floatsPerVertex;
  settings.attributeSizes[0] = floatsPerVertex >= 3 ? 3 : 0;
  std::vector<float> vertices(floatCount);
  for (uint32_t i = 0; i < floatCount; ++i) vertices[i] = static_cast<float>(i);
  const std::vector<uint16_t> indices(indexCount, 0);
  return ZGLModel::create(settings, vertices.data(), floatCount, indices.data(), indexCount, computeBox);
}

ZSmartPtr<ZBitmap> makeBitmap(int64_t width, int64_t height) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  EXPECT_EQ(bitmap->resize(width, height), 0);
  return bitmap;
}

class TexturedObjectTest : public TransactionTest {
 protected:
  ZSmartPtr<Textured> attachedNode() { return attached<Textured>(); }
  void commitAndStep() {
    m_manager->commitTransactions();
    frame();
  }

  ZSmartPtr<RecordingStateManager> m_backend = RecordingStateManager::create();
};

TEST_F(TexturedObjectTest, CountsComeFromTheModel) {
  struct Case {
    int32_t stride;
    uint32_t floats;
    uint32_t indices;
    int32_t vertices;
    int32_t triangles;
  };
  const Case cases[] = {
      {3, 12, 7, 4, 2},  // 7 indices make two whole triangles
      {0, 12, 6, 0, 2},  // no stride, no vertices
      {5, 12, 0, 2, 0},  // a partial vertex does not count
      {4, 0, 3, 0, 1},
  };
  for (const Case& c : cases) {
    const ZSmartPtr<Textured> node = attachedNode();
    node->setModel(makeModel(c.stride, c.floats, c.indices).get());
    commitAndStep();
    EXPECT_EQ(node->vertexCount(), c.vertices) << c.stride << " " << c.floats;
    EXPECT_EQ(node->triangleCount(), c.triangles) << c.indices;
  }
  const ZSmartPtr<Textured> empty = attachedNode();
  EXPECT_EQ(empty->vertexCount(), 0);
  EXPECT_EQ(empty->triangleCount(), 0);
}

// The vertex count and the box read the newest model; the triangle count the
// committed one.
TEST_F(TexturedObjectTest, AQueuedModelIsSeenByTheReadersThatReadThroughTheManager) {
  const ZSmartPtr<Textured> node = attachedNode();
  node->setModel(makeModel(3, 9, 3, true).get());

  EXPECT_EQ(node->vertexCount(), 3);
  EXPECT_EQ(node->triangleCount(), 0);
  EXPECT_EQ(node->boundingBox().width, 6);
  EXPECT_TRUE(isEmptyBBox(node->committedBoundingBox()));

  commitAndStep();
  EXPECT_EQ(node->triangleCount(), 1);
  // Vertices (0, 1, 2), (3, 4, 5), (6, 7, 8).
  const ZGLBBox box = node->committedBoundingBox();
  EXPECT_EQ(box.x, 0);
  EXPECT_EQ(box.y, 1);
  EXPECT_EQ(box.z, 2);
  EXPECT_EQ(box.width, 6);
  EXPECT_EQ(box.height, 6);
  EXPECT_EQ(box.depth, 6);
}

TEST_F(TexturedObjectTest, AModelWithoutBoxKeepsTheNodesBoxAndNullClearsIt) {
  const ZSmartPtr<Textured> node = attachedNode();
  node->setPropertyValue(ZGLBBoxValue::create({1, 2, 0, 30, 40, 0}).get(), ZGLSceneObject::kKeyBoundingBox);

  node->setPropertyValue(makeModel(3, 9, 3).get(), ZGLPolyObject::kKeyModel);
  EXPECT_EQ(node->committedBoundingBox().width, 30);
  EXPECT_TRUE(isEmptyBBox(node->boundingBox()));

  node->setPropertyValue(nullptr, ZGLPolyObject::kKeyModel);
  EXPECT_EQ(node->model(), nullptr);
  EXPECT_TRUE(isEmptyBBox(node->committedBoundingBox()));
}

TEST_F(TexturedObjectTest, ModelsAndEffectsAreLookedUpByIdAndUnknownIdsWriteNull) {
  const ZSmartPtr<Textured> node = attachedNode();
  const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(41, nullptr);
  m_manager->shaderRepo()->addEffect(effect.get());

  node->setModelId(ZGLVertexRepo::kQuadModelId);
  node->setEffectId(41);
  commitAndStep();
  EXPECT_EQ(node->model(), m_manager->vertexRepo()->modelWithId(ZGLVertexRepo::kQuadModelId).get());
  EXPECT_NE(node->model(), nullptr);
  EXPECT_EQ(node->effect(), effect.get());
  // Without a state manager the effect stays unprepared.
  EXPECT_EQ(effect->program(), nullptr);

  node->setModelId(999);
  node->setEffectId(999);
  commitAndStep();
  EXPECT_EQ(node->model(), nullptr);
  EXPECT_EQ(node->effect(), nullptr);
}

TEST_F(TexturedObjectTest, EveryBitmapIsUploadedIntoTheTextureAndNullReleasesIt) {
  const ZSmartPtr<Textured> node = attachedNode();
  node->setPropertyValue(m_backend->newTextureWithFilter(kZGLTextureFilterSmooth).get(),
                         ZGLTexturedObject::kKeyTexture);
  const ZSmartPtr<ZBitmap> bitmap = makeBitmap(4, 4);
  m_backend->log().clear();

  node->setBitmap(bitmap.get());
  commitAndStep();
  node->setBitmap(bitmap.get());
  commitAndStep();
  EXPECT_EQ(m_backend->log().callsStartingWith("texture.setBitmap"),
            (std::vector<std::string>{"texture.setBitmap bitmap", "texture.setBitmap bitmap"}));
  EXPECT_EQ(node->committedBitmap(), bitmap.get());
  EXPECT_EQ(node->getPropertyValue(ZGLTexturedObject::kKeyBitmap).get(), bitmap.get());
  EXPECT_EQ(node->getPropertyValue(ZGLTexturedObject::kKeyTexture), nullptr);

  node->setBitmap(nullptr);
  commitAndStep();
  EXPECT_EQ(node->texture(), nullptr);
  EXPECT_EQ(node->committedBitmap(), nullptr);
  // The released texture is queued like a write: it goes at the step after
  // the next commit.
  EXPECT_EQ(m_backend->registeredTextureCount(), 1u);
  frame();
  EXPECT_EQ(m_backend->registeredTextureCount(), 1u);
  commitAndStep();
  EXPECT_EQ(m_backend->registeredTextureCount(), 0u);

  // The manager has no state manager here, so a new bitmap finds no texture.
  node->setBitmap(bitmap.get());
  commitAndStep();
  EXPECT_EQ(node->texture(), nullptr);
}

TEST_F(TexturedObjectTest, TheFilterIsStoredAndHandedToTheTexture) {
  const ZSmartPtr<Textured> node = attachedNode();
  EXPECT_EQ(node->textureFilter(), ZGLTexturedObject::kFilterSmooth);
  node->setPropertyValue(ZNumber::numberWithInt(ZGLTexturedObject::kFilterPoint).get(),
                         ZGLTexturedObject::kKeyTextureFilter);
  EXPECT_EQ(node->textureFilter(), ZGLTexturedObject::kFilterPoint);

  node->setPropertyValue(m_backend->newTextureWithFilter(kZGLTextureFilterSmooth).get(),
                         ZGLTexturedObject::kKeyTexture);
  m_backend->log().clear();
  node->applyTextureFilter(ZGLTexturedObject::kFilterPoint);
  EXPECT_EQ(m_backend->log().calls, (std::vector<std::string>{"texture.setFilter 0"}));
  EXPECT_EQ(node->texture()->filter(), kZGLTextureFilterPixelated);
  const ZSmartPtr<ZNumber> filter = zCast<ZNumber>(node->getPropertyValue(ZGLTexturedObject::kKeyTextureFilter).get());
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->intValue(), ZGLTexturedObject::kFilterPoint);
}

// The texture and the model of a node released while attached go only at
// the frame step that passes every write made before; a node never attached
// lets them go at once.
TEST_F(TexturedObjectTest, DeviceObjectsOfAnAttachedNodeGoBehindTheTransactionQueue) {
  for (const bool attach : {true, false}) {
    ZSmartPtr<Textured> node = attach ? attachedNode() : zNew<Textured>();
    node->setPropertyValue(m_backend->newTextureWithFilter(kZGLTextureFilterSmooth).get(),
                           ZGLTexturedObject::kKeyTexture);
    const ZSmartPtr<ZGLModel> model = makeModel(3, 9, 3);
    ASSERT_TRUE(model->prepare(m_backend.get()));
    node->setPropertyValue(model.get(), ZGLPolyObject::kKeyModel);
    const ZSmartPtr<Recorder> other = attached<Recorder>();
    m_manager->setProperty(other.get(), number(5).get(), 1);
    ASSERT_EQ(m_backend->registeredTextureCount(), 1u);
    ASSERT_EQ(m_backend->registeredModelCount(), 1u);

    node = nullptr;

    if (attach) {
      EXPECT_EQ(m_backend->registeredTextureCount(), 1u);
      EXPECT_EQ(model->retainCount(), 2);
      m_manager->commitTransactions();
      EXPECT_EQ(m_backend->registeredTextureCount(), 1u);
      EXPECT_TRUE(other->applied.empty());
      frame();
      EXPECT_EQ(other->numbers(1), (std::vector<float>{5}));
    }
    EXPECT_EQ(m_backend->registeredTextureCount(), 0u) << attach;
    EXPECT_EQ(model->retainCount(), 1) << attach;
    commitAndStep();
  }
}

TEST_F(TexturedObjectTest, TheScaledBitmapSizeRoundsHalvesAwayFromZero) {
  struct Case {
    int64_t width;
    int64_t height;
    float imageScale;
    float contentScale;
    int64_t expectedWidth;
    int64_t expectedHeight;
  };
  const Case cases[] = {
      {201, 3, 1, 2, 101, 2},                           // 100.5 and 1.5
      {199, 1, 1, 2, 100, 1},                           // 99.5 and 0.5
      {100, 50, 2, 1, 200, 100}, {10, 11, 1, 3, 3, 4},  // 3.33 and 3.67
      {7, 7, 1.5f, 1, 11, 11},   {5, 5, 1, 0, 0, 0},    // no content scale: no size in points
  };
  for (const Case& c : cases) {
    const ZSmartPtr<Textured> node = attachedNode();
    const ZSmartPtr<ZBitmap> bitmap = makeBitmap(c.width, c.height);
    node->setBitmap(bitmap.get());
    node->setImageScale(c.imageScale);
    node->setContentScale(c.contentScale);
    // Before the commit only the newest values know the size.
    EXPECT_EQ(node->currentScaledBitmapSize(), (ZIntSize{c.expectedWidth, c.expectedHeight})) << c.width;
    EXPECT_EQ(node->scaledBitmapSize(), (ZIntSize{}));
    commitAndStep();
    EXPECT_EQ(node->scaledBitmapSize(), (ZIntSize{c.expectedWidth, c.expectedHeight})) << c.width;
  }
}

}  // namespace
}  // namespace transaction_test
