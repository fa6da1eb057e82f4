#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZAllocation.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLSphereModel.h"
#include "graphics/ZGLVertexRepo.h"
#include "graphics/ZGLZIntSizeValue.h"
#include "tests/graphics/BackendTestSupport.h"
#include "tests/graphics/ModelTestSupport.h"

namespace backend_test {
namespace {

using Calls = std::vector<std::string>;

ZGLModelSettings layout(int32_t floatsPerVertex, int32_t positionSize, int32_t textureSize = 0) {
  ZGLModelSettings settings;
  settings.floatsPerVertex = floatsPerVertex;
  settings.attributeSizes[0] = positionSize;
  settings.attributeSizes[2] = textureSize;
  return settings;
}

void expectBox(const ZGLBBox& box, const ZGLBBox& expected, const std::string& name) {
  EXPECT_EQ(box.x, expected.x) << name;
  EXPECT_EQ(box.y, expected.y) << name;
  EXPECT_EQ(box.z, expected.z) << name;
  EXPECT_EQ(box.width, expected.width) << name;
  EXPECT_EQ(box.height, expected.height) << name;
  EXPECT_EQ(box.depth, expected.depth) << name;
}

TEST(ZGLModelTest, CreateCopiesBothArraysAndACountOfZeroKeepsNone) {
  const float vertices[6] = {1, 2, 3, 4, 5, 6};
  const uint16_t indices[3] = {0, 1, 0};
  const ZSmartPtr<ZGLModel> model = ZGLModel::create(layout(3, 3), vertices, 6, indices, 3);
  ASSERT_NE(model->vertices(), nullptr);
  EXPECT_NE(model->vertices(), vertices);
  EXPECT_EQ(std::vector<float>(model->vertices(), model->vertices() + 6), std::vector<float>(vertices, vertices + 6));
  EXPECT_NE(model->indices(), indices);
  EXPECT_EQ(model->indices()[1], 1);
  EXPECT_EQ(model->floatCount(), 6u);
  EXPECT_EQ(model->indexCount(), 3u);
  EXPECT_EQ(model->vertexBuffer(), nullptr);

  const ZSmartPtr<ZGLModel> empty = ZGLModel::create(layout(3, 3), vertices, 0, indices, 0, true);
  EXPECT_EQ(empty->vertices(), nullptr);
  EXPECT_EQ(empty->indices(), nullptr);
  EXPECT_EQ(empty->floatCount(), 0u);
  EXPECT_EQ(empty->indexCount(), 0u);
  expectBox(empty->boundingBox(), {}, "a float count of 0 gives an empty box even when asked");
}

TEST(ZGLModelTest, TheBoundingBoxCoversThePositionsOnTheirAxes) {
  const struct {
    const char* name;
    ZGLModelSettings settings;
    std::vector<float> vertices;
    bool computeBox;
    ZGLBBox box;
  } cases[] = {
      {"three axes", layout(3, 3), {1, 2, 3, -1, 5, 0.5f}, true, {-1, 2, 0.5, 2, 3, 2.5}},
      {"one vertex", layout(3, 3), {2, 3, 4}, true, {2, 3, 4, 0, 0, 0}},
      {"not asked", layout(3, 3), {1, 2, 3, -1, 5, 0.5f}, false, {}},
      // Only the position counts, not the texture coordinates beside it.
      {"position and texture", layout(5, 3, 2), {0, 0, 0, 9, 9, 1, 1, 0, -9, -9}, true, {0, 0, 0, 1, 1, 0}},
      {"two position components: z = 0 and depth 0",
       layout(4, 2, 2),
       {1, 2, 9, 9, 3, -1, 9, 9},
       true,
       {1, -1, 0, 2, 3, 0}},
      {"one position component", layout(3, 1), {4, 7, 7, -2, 7, 7}, true, {-2, 0, 0, 6, 0, 0}},
      {"a four-component position uses three axes", layout(4, 4), {0, 0, 0, 5, 1, 2, 3, 6}, true, {0, 0, 0, 1, 2, 3}},
      {"floatsPerVertex 2: empty whatever the data", layout(2, 2), {1, 2, 3, 4}, true, {}},
      {"no position attribute", layout(3, 0), {1, 2, 3}, true, {}},
      // Read as floats, kept as doubles.
      {"float precision",
       layout(3, 3),
       {0.1f, 0, 0, 0.3f, 0, 0},
       true,
       {0.1f, 0, 0, double{0.3f} - double{0.1f}, 0, 0}},
  };
  for (const auto& c : cases) {
    const ZSmartPtr<ZGLModel> model = ZGLModel::create(
        c.settings, c.vertices.data(), static_cast<uint32_t>(c.vertices.size()), nullptr, 0, c.computeBox);
    expectBox(model->boundingBox(), c.box, c.name);
  }
}

TEST(ZGLModelTest, TheBoundingBoxReadsOnlyWholePositions) {
  // Seven floats with a stride of 3: the third vertex has one float, so its
  // position would lie past the array (AddressSanitizer reports the read).
  const float vertices[7] = {1, 1, 1, 2, 3, 4, 100};
  const ZSmartPtr<ZGLModel> model = ZGLModel::create(layout(3, 3), vertices, 7, nullptr, 0, true);
  expectBox(model->boundingBox(), {1, 1, 1, 1, 2, 3}, "the partial vertex is left out");
}

TEST(ZGLModelTest, CreateAdoptingTakesTheArraysAsTheyAre) {
  auto* vertices = static_cast<float*>(zMalloc(sizeof(float) * 6));
  auto* indices = static_cast<uint16_t*>(zMalloc(sizeof(uint16_t) * 3));
  const float values[6] = {0, 0, 0, 2, 4, 8};
  for (int i = 0; i < 6; ++i) vertices[i] = values[i];
  for (uint16_t i = 0; i < 3; ++i) indices[i] = i;
  const ZSmartPtr<ZGLModel> model = ZGLModel::createAdopting(layout(3, 3), vertices, 6, indices, 3, true);
  EXPECT_EQ(model->vertices(), vertices);
  EXPECT_EQ(model->indices(), indices);
  expectBox(model->boundingBox(), {0, 0, 0, 2, 4, 8}, "adopted");

  // An array handed over with a count of 0 is not kept, and not leaked
  // (LeakSanitizer reports it otherwise).
  auto* unused = static_cast<float*>(zMalloc(sizeof(float) * 4));
  const ZSmartPtr<ZGLModel> empty = ZGLModel::createAdopting(layout(3, 3), unused, 0, nullptr, 0, true);
  EXPECT_EQ(empty->vertices(), nullptr);
  EXPECT_EQ(empty->floatCount(), 0u);
}

TEST(ZGLModelTest, ACopyIsAPlainModelWithItsOwnArraysAndABoxWhenTheSourceHadOne) {
  const float vertices[6] = {1, 2, 3, 4, 6, 8};
  const uint16_t indices[3] = {0, 1, 1};
  ZGLModelSettings settings = layout(3, 3);
  settings.modelId = 9;
  settings.layoutCount = 2;
  settings.layoutGap = 3;
  for (const bool withBox : {false, true}) {
    const ZSmartPtr<ZGLModel> source = ZGLModel::create(settings, vertices, 6, indices, 3, withBox);
    const ZSmartPtr<ZGLModel> copy = zCopyAs<ZGLModel>(source.get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(copy->settings().modelId, 9);
    EXPECT_EQ(copy->settings().floatsPerVertex, 3);
    EXPECT_EQ(copy->settings().layoutCount, 2);
    EXPECT_EQ(copy->settings().layoutGap, 3);
    EXPECT_NE(copy->vertices(), source->vertices());
    EXPECT_NE(copy->indices(), source->indices());
    EXPECT_EQ(std::vector<float>(copy->vertices(), copy->vertices() + copy->floatCount()),
              std::vector<float>(vertices, vertices + 6));
    EXPECT_EQ(std::vector<uint16_t>(copy->indices(), copy->indices() + copy->indexCount()),
              std::vector<uint16_t>(indices, indices + 3));
    expectBox(copy->boundingBox(), withBox ? ZGLBBox{1, 2, 3, 3, 4, 5} : ZGLBBox{}, withBox ? "box" : "no box");
  }

  // A sphere's copy is a plain model with the sphere's data.
  const ZSmartPtr<ZGLModel> sphere = ZGLSphereModel::create(4, 4);
  const ZSmartPtr<ZGLModel> copy = zCopyAs<ZGLModel>(sphere.get());
  EXPECT_STREQ(copy->className(), "ZGLModel");
  EXPECT_EQ(copy->floatCount(), sphere->floatCount());
  EXPECT_EQ(copy->indexCount(), sphere->indexCount());
}

TEST(ZGLModelTest, APlainModelsVariantIsACopyWhateverTheArgument) {
  const float vertices[3] = {1, 2, 3};
  const ZSmartPtr<ZGLModel> model = ZGLModel::create(layout(3, 3), vertices, 3, nullptr, 0);
  for (const ZSmartPtr<ZObject>& argument : {ZSmartPtr<ZObject>(), ZSmartPtr<ZObject>(ZNumber::numberWithInt(8)),
                                             ZSmartPtr<ZObject>(ZString::createWithUTF8String("8"))}) {
    const ZSmartPtr<ZGLModel> variant = model->makeVariant(argument.get());
    ASSERT_TRUE(variant);
    EXPECT_NE(variant.get(), model.get());
    EXPECT_STREQ(variant->className(), "ZGLModel");
    EXPECT_EQ(variant->floatCount(), 3u);
    EXPECT_EQ(variant->vertices()[2], 3.0f);
  }
}

TEST(ZGLModelTest, TheModelsNamesCastAsEveryObjectDoes) {
  const ZSmartPtr<ZGLModel> sphere = ZGLSphereModel::create(3, 3);
  EXPECT_STREQ(sphere->className(), "ZGLSphereModel");
  EXPECT_TRUE(zCast<ZGLModel>(sphere));
  EXPECT_TRUE(zCast<ZGLSphereModel>(sphere));
  const ZSmartPtr<ZGLModel> plain = ZGLModel::create(layout(3, 3), nullptr, 0, nullptr, 0);
  EXPECT_FALSE(zCast<ZGLSphereModel>(plain));

  const ZSmartPtr<ZGLZIntSizeValue> size = ZGLZIntSizeValue::create({-3, 5000000000});
  EXPECT_STREQ(size->className(), "ZGLZIntSizeValue");
  EXPECT_EQ(size->value().width, -3);
  EXPECT_EQ(size->value().height, 5000000000);
  EXPECT_TRUE(zCast<ZGLZIntSizeValue>(static_cast<ZObject*>(size.get())));
  EXPECT_FALSE(zCast<ZGLZIntSizeValue>(static_cast<ZObject*>(plain.get())));
}

// --- Device loss of the built-in models, through the state manager's walks.

class ModelDeviceLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ZSmartPtr<ZGLVertexRepo> repository = ZGLVertexRepo::create();
    for (int32_t id = 2; id <= 5; ++id) {
      ZSmartPtr<ZGLModel> model = repository->modelWithId(id);
      ASSERT_TRUE(model);
      ASSERT_TRUE(model->prepare(m_manager.get()));
      static_cast<RecordingVertexBuffer*>(model->vertexBuffer())->setName("M" + std::to_string(id));
      m_models.push_back(model);
    }
    log().clear();
  }

  BackendLog& log() { return m_manager->log(); }

  ZSmartPtr<RecordingStateManager> m_manager = RecordingStateManager::create(kZGLBackendMetal);
  std::vector<ZSmartPtr<ZGLModel>> m_models;
};

TEST_F(ModelDeviceLossTest, EveryPreparedModelIsRegisteredAndGivesUpItsObjects) {
  EXPECT_EQ(m_manager->registeredModelCount(), 4u);
  m_manager->releaseAll();
  EXPECT_EQ(log().callsStartingWith("vertexBuffer."),
            (Calls{"vertexBuffer.releaseDeviceObjects M2", "vertexBuffer.releaseDeviceObjects M3",
                   "vertexBuffer.releaseDeviceObjects M4", "vertexBuffer.releaseDeviceObjects M5"}));
}

TEST_F(ModelDeviceLossTest, RestoringRebuildsEachBufferFromTheModelsOwnArrays) {
  m_manager->releaseDeviceResources();
  EXPECT_EQ(log().callsStartingWith("vertexBuffer."),
            (Calls{"vertexBuffer.releaseDeviceObjects M2", "vertexBuffer.releaseDeviceObjects M3",
                   "vertexBuffer.releaseDeviceObjects M4", "vertexBuffer.releaseDeviceObjects M5"}));
  log().clear();
  std::vector<ZGLVertexBuffer*> old;
  for (const auto& model : m_models) old.push_back(model->vertexBuffer());
  m_manager->restoreDeviceResources();
  // Quads: 4 vertices of 5 floats; cube: 24 of 6; sphere: 1,054 of 8.
  EXPECT_EQ(log().callsStartingWith("vertexBuffer.init"),
            (Calls{"vertexBuffer.init 20 6", "vertexBuffer.init 20 6", "vertexBuffer.init 144 36",
                   "vertexBuffer.init 8432 5760"}));
  for (size_t i = 0; i < m_models.size(); ++i) {
    auto* buffer = static_cast<RecordingVertexBuffer*>(m_models[i]->vertexBuffer());
    EXPECT_NE(buffer, old[i]);
    EXPECT_EQ(buffer->m_vertices, m_models[i]->vertices());
    EXPECT_EQ(buffer->m_indices, m_models[i]->indices());
    EXPECT_EQ(buffer->layout(), &m_models[i]->settings());
  }
  EXPECT_EQ(m_manager->registeredModelCount(), 4u);
}

TEST_F(ModelDeviceLossTest, ReloadingHandsEachBufferItsModelsArraysAndStopsAtTheFirstFailure) {
  EXPECT_EQ(m_manager->reloadResources(kZGLReloadModels), 0);
  EXPECT_EQ(log().calls,
            (Calls{"vertexBuffer.reloadDeviceResources M2 20 6", "vertexBuffer.reloadDeviceResources M3 20 6",
                   "vertexBuffer.reloadDeviceResources M4 144 36", "vertexBuffer.reloadDeviceResources M5 8432 5760"}));
  // The Metal back end answers −7, which the walk passes on at once.
  log().clear();
  log().vertexBufferReload = kZResultNotImplemented;
  EXPECT_EQ(m_manager->reloadResources(kZGLReloadModels), kZResultNotImplemented);
  EXPECT_EQ(log().calls, (Calls{"vertexBuffer.reloadDeviceResources M2 20 6"}));
}

TEST_F(ModelDeviceLossTest, AModelLeavesTheRegistryWhenItsLastOwnerLetsGo) {
  // The repository is gone; the test holds the last references.
  m_models.pop_back();
  EXPECT_EQ(m_manager->registeredModelCount(), 3u);
  m_models.clear();
  EXPECT_EQ(m_manager->registeredModelCount(), 0u);
  m_manager->releaseAll();
  EXPECT_TRUE(log().callsStartingWith("vertexBuffer.").empty());
}

}  // namespace
}  // namespace backend_test
