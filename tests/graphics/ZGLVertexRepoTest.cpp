#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLSphereModel.h"
#include "graphics/ZGLVertexRepo.h"
#include "tests/graphics/ModelTestSupport.h"

namespace model_test {
namespace {

std::vector<float> allVertices(const ZGLModel* model) {
  return std::vector<float>(model->vertices(), model->vertices() + model->floatCount());
}

std::vector<uint16_t> allIndices(const ZGLModel* model) {
  return std::vector<uint16_t>(model->indices(), model->indices() + model->indexCount());
}

ZSmartPtr<ZGLModel> modelWithIdentity(int32_t modelId, float marker) {
  ZGLModelSettings settings;
  settings.modelId = modelId;
  settings.floatsPerVertex = 3;
  settings.attributeSizes[0] = 3;
  const float vertices[3] = {marker, 0, 0};
  return ZGLModel::create(settings, vertices, 3, nullptr, 0);
}

class VertexRepoTest : public ::testing::Test {
 protected:
  ZSmartPtr<ZGLVertexRepo> m_repository = ZGLVertexRepo::create();
};

TEST_F(VertexRepoTest, TheBuiltInModelsAreThereWithTheirLayouts) {
  const struct {
    int32_t id;
    const char* className;
    int32_t floatsPerVertex;
    int32_t position;
    int32_t normal;
    int32_t texture;
    uint32_t vertices;
    uint32_t indices;
  } cases[] = {
      {2, "ZGLModel", 5, 3, 0, 2, 4, 6},
      {3, "ZGLModel", 5, 3, 0, 2, 4, 6},
      {4, "ZGLModel", 6, 3, 3, 0, 24, 36},
      {5, "ZGLSphereModel", 8, 3, 3, 2, 1054, 5760},
  };
  for (const auto& c : cases) {
    const ZSmartPtr<ZGLModel> model = m_repository->modelWithId(c.id);
    ASSERT_TRUE(model) << "model " << c.id;
    EXPECT_STREQ(model->className(), c.className) << "model " << c.id;
    const ZGLModelSettings& s = model->settings();
    EXPECT_EQ(s.modelId, c.id);
    EXPECT_EQ(s.floatsPerVertex, c.floatsPerVertex) << "model " << c.id;
    const int32_t sizes[kZGLModelAttributeCount] = {c.position, c.normal, c.texture};
    for (int32_t a = 0; a < kZGLModelAttributeCount; ++a)
      EXPECT_EQ(s.attributeSizes[a], sizes[a]) << "model " << c.id << " attribute " << a;
    EXPECT_EQ(model->floatCount(), c.vertices * static_cast<uint32_t>(c.floatsPerVertex)) << "model " << c.id;
    EXPECT_EQ(model->indexCount(), c.indices) << "model " << c.id;
    const ZGLBBox& box = model->boundingBox();
    EXPECT_TRUE(box.x == 0 && box.y == 0 && box.z == 0 && box.width == 0 && box.height == 0 && box.depth == 0)
        << "model " << c.id << " has no computed box";
    EXPECT_EQ(model->vertexBuffer(), nullptr);
    expectIndicesInRange(model.get());
  }
  for (const int32_t missing : {0, 1, 6, -2}) EXPECT_FALSE(m_repository->modelWithId(missing)) << missing;
}

TEST_F(VertexRepoTest, TheQuadsCoverTheUnitSquareWithFlippedAndPlainTextureRows) {
  const std::vector<uint16_t> indices = {0, 1, 2, 2, 3, 0};
  const ZSmartPtr<ZGLModel> flipped = m_repository->modelWithId(2);
  EXPECT_EQ(allVertices(flipped.get()), (std::vector<float>{0, 0, 0, 0, 1,  //
                                                            1, 0, 0, 1, 1,  //
                                                            1, 1, 0, 1, 0,  //
                                                            0, 1, 0, 0, 0}));
  EXPECT_EQ(allIndices(flipped.get()), indices);
  const ZSmartPtr<ZGLModel> plain = m_repository->modelWithId(3);
  EXPECT_EQ(allVertices(plain.get()), (std::vector<float>{0, 0, 0, 0, 0,  //
                                                          1, 0, 0, 1, 0,  //
                                                          1, 1, 0, 1, 1,  //
                                                          0, 1, 0, 0, 1}));
  EXPECT_EQ(allIndices(plain.get()), indices);
  // Both triangles of both quads face +z.
  for (const ZGLModel* quad : {flipped.get(), plain.get()}) {
    for (uint32_t t = 0; t < 2; ++t) EXPECT_GT(faceNormal(quad, t)[2], 0) << "triangle " << t;
  }
}

TEST_F(VertexRepoTest, TheCubesFacesHaveFourCornersEachAndFaceTheirNormals) {
  const ZSmartPtr<ZGLModel> cube = m_repository->modelWithId(4);
  struct Face {
    std::vector<std::vector<float>> corners;
    std::vector<float> normal;
  };
  // Face 5 (y = 0) lists its corners the other way round from the rest: in
  // the order (0,0,1) (1,0,1) (1,0,0) (0,0,0) its triangles would face +y,
  // into the cube, and culling would drop the face exactly when it is seen.
  const Face faces[6] = {
      {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {0, 0, 1}},
      {{{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {1, 0, 0}},
      {{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 0, -1}},
      {{{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}}, {-1, 0, 0}},
      {{{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, {0, -1, 0}},
      {{{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 0}},
  };
  for (uint32_t f = 0; f < 6; ++f) {
    for (uint32_t corner = 0; corner < 4; ++corner) {
      std::vector<float> expected = faces[f].corners[corner];
      expected.insert(expected.end(), faces[f].normal.begin(), faces[f].normal.end());
      EXPECT_EQ(vertexAt(cube.get(), 4 * f + corner), expected) << "face " << f + 1 << " corner " << corner;
    }
    // Indices 4f, 4f+1, 4f+3, 4f+3, 4f+1, 4f+2.
    const uint16_t* i = cube->indices() + 6 * f;
    const uint16_t b = static_cast<uint16_t>(4 * f);
    EXPECT_EQ(std::vector<uint16_t>(i, i + 6),
              (std::vector<uint16_t>{b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 3),
                                     static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 1),
                                     static_cast<uint16_t>(b + 2)}))
        << "face " << f + 1;
    const Vec3 normal = {faces[f].normal[0], faces[f].normal[1], faces[f].normal[2]};
    for (uint32_t t = 2 * f; t < 2 * f + 2; ++t)
      EXPECT_GT(dot(faceNormal(cube.get(), t), normal), 0) << "face " << f + 1 << " triangle " << t;
  }
}

TEST_F(VertexRepoTest, AddingAModelReplacesTheOneUnderItsIdForLaterLookUpsOnly) {
  const ZSmartPtr<ZGLModel> heldByANode = m_repository->modelWithId(2);
  const ZSmartPtr<ZGLModel> replacement = modelWithIdentity(2, 42);
  m_repository->addModel(replacement.get());
  EXPECT_EQ(m_repository->modelWithId(2).get(), replacement.get());
  EXPECT_EQ(m_repository->modelWithId(2)->vertices()[0], 42.0f);
  // The node's model is untouched.
  EXPECT_EQ(heldByANode->indexCount(), 6u);
  EXPECT_EQ(heldByANode->vertices()[4], 1.0f);
  EXPECT_EQ(heldByANode->retainCount(), 1) << "only the node holds the old quad now";

  const ZSmartPtr<ZGLModel> added = modelWithIdentity(6, 7);
  m_repository->addModel(added.get());
  EXPECT_EQ(m_repository->modelWithId(6).get(), added.get());
  m_repository->addModel(nullptr);
  EXPECT_EQ(m_repository->modelWithId(6).get(), added.get());
  EXPECT_TRUE(zCast<ZGLSphereModel>(m_repository->modelWithId(5))) << "other ids keep their models";
}

TEST_F(VertexRepoTest, LookUpsFromManyThreadsMeetAddsOnAnother) {
  constexpr int kReaders = 4;
  constexpr int kRounds = 2000;
  std::atomic<bool> stop{false};
  std::atomic<int> missing{0};
  m_repository->addModel(modelWithIdentity(6, -1).get());
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        for (int32_t id = 2; id <= 6; ++id) {
          const ZSmartPtr<ZGLModel> model = m_repository->modelWithId(id);
          if (!model || model->settings().modelId != id) ++missing;
        }
      }
    });
  }
  for (int round = 0; round < kRounds; ++round) {
    m_repository->addModel(modelWithIdentity(6, static_cast<float>(round)).get());
    m_repository->addModel(modelWithIdentity(2 + round % 4, static_cast<float>(round)).get());
  }
  stop = true;
  for (std::thread& reader : readers) reader.join();
  // Replacing a model never leaves its id empty, even for a moment.
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(m_repository->modelWithId(6)->vertices()[0], static_cast<float>(kRounds - 1));
}

TEST(RenderManagerVertexRepoTest, AManagerOwnsARepositoryUntilItShutsDown) {
  const ZSmartPtr<ZGLRenderManager> manager = ZGLRenderManager::create();
  const ZSmartPtr<ZGLVertexRepo> repository = manager->vertexRepo();
  ASSERT_TRUE(repository);
  EXPECT_EQ(manager->vertexRepo().get(), repository.get()) << "one repository per manager";
  const ZSmartPtr<ZGLModel> quad = repository->modelWithId(2);
  ASSERT_TRUE(quad);
  EXPECT_EQ(quad->settings().modelId, 2);
  manager->shutdown();
  EXPECT_FALSE(manager->vertexRepo());
  EXPECT_EQ(repository->retainCount(), 1) << "the manager let its repository go";
}

}  // namespace
}  // namespace model_test
