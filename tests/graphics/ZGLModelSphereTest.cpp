#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "graphics/ZGLSphereModel.h"
#include "tests/graphics/ModelTestSupport.h"

namespace model_test {
namespace {

constexpr double kTolerance = 1e-6;

TEST(ZGLSphereModelTest, CountsFollowSlicesAndStacks) {
  // Rings of slices + 1 vertices between the poles, slices vertices per pole.
  const struct {
    int32_t slices;
    int32_t stacks;
    uint32_t vertices;
    uint32_t indices;
  } cases[] = {
      {32, 32, 1054, 5760},       // the repository's model 5
      {8, 8, 70, 288},            // 9 × 6 + 16
      {3, 3, 10, 18},             // the smallest: one ring
      {5, 4, 22, 60},             // 6 × 2 + 10
      {255, 255, 65278, 387090},  // the largest square one under 65,536 vertices
  };
  for (const auto& c : cases) {
    const ZSmartPtr<ZGLSphereModel> sphere = ZGLSphereModel::create(c.slices, c.stacks);
    ASSERT_TRUE(sphere) << c.slices << "x" << c.stacks;
    EXPECT_EQ(vertexCount(sphere.get()), c.vertices) << c.slices << "x" << c.stacks;
    EXPECT_EQ(sphere->floatCount(), 8 * c.vertices) << c.slices << "x" << c.stacks;
    EXPECT_EQ(sphere->indexCount(), c.indices) << c.slices << "x" << c.stacks;
  }
}

TEST(ZGLSphereModelTest, CountsOutsideTheRangeMakeNoSphere) {
  const struct {
    int32_t slices;
    int32_t stacks;
  } cases[] = {{2, 8}, {8, 2}, {0, 0}, {-5, 8}, {256, 256}, {65535, 3}, {3, 2147483647}};
  for (const auto& c : cases) EXPECT_FALSE(ZGLSphereModel::create(c.slices, c.stacks)) << c.slices << "x" << c.stacks;
}

TEST(ZGLSphereModelTest, AVariantTakesItsDivisionsFromANumberElse32) {
  const ZSmartPtr<ZGLSphereModel> sphere = ZGLSphereModel::create(32, 32);
  const struct {
    const char* name;
    ZSmartPtr<ZObject> argument;
    uint32_t vertices;
    uint32_t indices;
  } cases[] = {
      {"ZNumber 8", ZNumber::numberWithInt(8), 70, 288},
      {"ZNumber 3", ZNumber::numberWithInt(3), 10, 18},
      {"null", nullptr, 1054, 5760},
      {"a string", ZString::createWithUTF8String("8"), 1054, 5760},
  };
  for (const auto& c : cases) {
    const ZSmartPtr<ZGLModel> variant = sphere->makeVariant(c.argument.get());
    ASSERT_TRUE(variant) << c.name;
    EXPECT_STREQ(variant->className(), "ZGLSphereModel") << c.name;
    EXPECT_EQ(vertexCount(variant.get()), c.vertices) << c.name;
    EXPECT_EQ(variant->indexCount(), c.indices) << c.name;
  }
  EXPECT_FALSE(sphere->makeVariant(ZNumber::numberWithInt(2).get()));
  EXPECT_FALSE(sphere->makeVariant(ZNumber::numberWithInt(300).get()));
}

TEST(ZGLSphereModelTest, SettingsDescribePositionNormalAndTextureWithoutBox) {
  const ZSmartPtr<ZGLSphereModel> sphere = ZGLSphereModel::create(8, 8);
  const ZGLModelSettings& s = sphere->settings();
  EXPECT_EQ(s.modelId, 5);
  EXPECT_EQ(s.floatsPerVertex, 8);
  const int32_t sizes[kZGLModelAttributeCount] = {3, 3, 2};
  for (int32_t a = 0; a < kZGLModelAttributeCount; ++a) EXPECT_EQ(s.attributeSizes[a], sizes[a]) << "attribute " << a;
  EXPECT_EQ(s.layoutCount, 1);
  EXPECT_EQ(s.layoutGap, 0);
  const ZGLBBox& box = sphere->boundingBox();
  EXPECT_EQ(box.width + box.height + box.depth + box.x + box.y + box.z, 0.0);
}

class SphereGeometryTest : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {
 protected:
  int32_t slices() const { return GetParam().first; }
  int32_t stacks() const { return GetParam().second; }
  uint32_t ringSize() const { return static_cast<uint32_t>(slices() + 1); }
  uint32_t ringCount() const { return static_cast<uint32_t>(stacks() - 2); }
  ZSmartPtr<ZGLSphereModel> m_sphere = ZGLSphereModel::create(slices(), stacks());
};

TEST_P(SphereGeometryTest, EveryVertexLiesOnTheUnitSphereWithItsPositionAsNormal) {
  ASSERT_TRUE(m_sphere);
  for (uint32_t i = 0; i < vertexCount(m_sphere.get()); ++i) {
    const std::vector<float> v = vertexAt(m_sphere.get(), i);
    const Vec3 p = {v[0], v[1], v[2]};
    ASSERT_NEAR(dot(p, p), 1.0, kTolerance) << "vertex " << i;
    ASSERT_EQ(v[3], v[0]) << "vertex " << i;
    ASSERT_EQ(v[4], v[1]) << "vertex " << i;
    ASSERT_EQ(v[5], v[2]) << "vertex " << i;
    ASSERT_GE(v[6], 0.0f) << "vertex " << i;
    ASSERT_LE(v[6], 1.0f) << "vertex " << i;
  }
}

TEST_P(SphereGeometryTest, RingsRunFromTopToBottomWithUFromZeroToOneAcrossTheSeam) {
  ASSERT_TRUE(m_sphere);
  for (uint32_t ring = 0; ring < ringCount(); ++ring) {
    // Ring j = ring + 1 of stacks − 1 equal steps from the north pole.
    const double polar = (ring + 1.0) / (stacks() - 1.0) * std::numbers::pi;
    const uint32_t first = ring * ringSize();
    EXPECT_EQ(vertexAt(m_sphere.get(), first)[6], 0.0f) << "the first vertex of ring " << ring;
    EXPECT_EQ(vertexAt(m_sphere.get(), first + ringSize() - 1)[6], 1.0f) << "the seam vertex of ring " << ring;
    for (uint32_t k = 0; k < ringSize(); ++k) {
      const std::vector<float> v = vertexAt(m_sphere.get(), first + k);
      ASSERT_NEAR(v[1], std::cos(polar), kTolerance) << "ring " << ring << " vertex " << k;
      // u is the azimuth's share of a full turn, v the polar angle's share of
      // a half turn counted from the south pole.
      ASSERT_NEAR(v[6], static_cast<double>(k) / slices(), kTolerance) << "ring " << ring << " vertex " << k;
      ASSERT_NEAR(v[7], 1.0 - polar / std::numbers::pi, kTolerance) << "ring " << ring << " vertex " << k;
    }
    // The seam vertex repeats the first one's position.
    const Vec3 start = positionAt(m_sphere.get(), first);
    const Vec3 seam = positionAt(m_sphere.get(), first + ringSize() - 1);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(seam[axis], start[axis], kTolerance);
  }
}

TEST_P(SphereGeometryTest, ThePolesHaveOneVertexPerSliceBetweenTheirRingsNeighbours) {
  ASSERT_TRUE(m_sphere);
  const uint32_t top = ringCount() * ringSize();
  const uint32_t bottom = top + static_cast<uint32_t>(slices());
  ASSERT_EQ(vertexCount(m_sphere.get()), bottom + static_cast<uint32_t>(slices()));
  for (uint32_t k = 0; k < static_cast<uint32_t>(slices()); ++k) {
    const double u = (k + 0.5) / slices();
    for (const auto& [vertex, y] : {std::pair{top + k, 1.0f}, std::pair{bottom + k, -1.0f}}) {
      const std::vector<float> v = vertexAt(m_sphere.get(), vertex);
      EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 6), (std::vector<float>{0, y, 0, 0, y, 0})) << vertex;
      EXPECT_NEAR(v[6], u, kTolerance) << vertex;
      EXPECT_EQ(v[7], y > 0 ? 1.0f : 0.0f) << vertex;
    }
  }
}

TEST_P(SphereGeometryTest, EveryTriangleFacesOutwardsAndTheSurfaceIsClosed) {
  ASSERT_TRUE(m_sphere);
  expectIndicesInRange(m_sphere.get());
  const uint32_t triangles = m_sphere->indexCount() / 3;
  uint32_t inward = 0;
  // The divergence theorem: a closed surface whose triangles all face
  // outwards encloses the sum of the signed volumes of the tetrahedra they
  // span with the centre.
  double volume = 0;
  for (uint32_t t = 0; t < triangles; ++t) {
    const uint16_t* i = m_sphere->indices() + 3 * t;
    const Vec3 a = positionAt(m_sphere.get(), i[0]);
    const Vec3 b = positionAt(m_sphere.get(), i[1]);
    const Vec3 c = positionAt(m_sphere.get(), i[2]);
    const Vec3 centre = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
    inward += dot(faceNormal(m_sphere.get(), t), centre) <= 0;
    volume += dot(a, cross(b, c)) / 6;
  }
  EXPECT_EQ(inward, 0u);
  const double ball = 4.0 / 3.0 * std::numbers::pi;
  EXPECT_LT(volume, ball);
  // An inscribed polyhedron: the coarser, the smaller; a gap or a flipped
  // triangle loses far more than this.
  EXPECT_GT(volume, ball * (slices() >= 32 ? 0.97 : 0.15));
}

INSTANTIATE_TEST_SUITE_P(Divisions, SphereGeometryTest,
                         ::testing::Values(std::make_pair(32, 32), std::make_pair(8, 8), std::make_pair(3, 3),
                                           std::make_pair(5, 4), std::make_pair(16, 9)));

}  // namespace
}  // namespace model_test
