// The Metal back end's built-in effects: how the creator is found, the
// function names and uniform layouts of the six effects, and the programs the
// state manager makes of them.

#include <vector>

#include "MetalBackendTestSupport.h"
#include "ShaderCreatorTestSupport.h"
#include "foundation/ZClassFactory.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLUniformLocation.h"
#include "metal/ZGLMetalProgram.h"
#include "metal/ZGLMetalShaderCreator.h"
#include "platform/Metal/MTLLibrary.h"

namespace {

using shader_creator_test::ExpectedEffect;
using shader_creator_test::Uniform;

constexpr int32_t kVertex = kZGLUniformStageVertex;
constexpr int32_t kFragment = kZGLUniformStageFragment;

const std::vector<Uniform> kLinesLayout = {{"u_mvpMatrix", kVertex, 0},
                                           {"u_pixelSize", kVertex, 64},
                                           {"u_polygonOffset", kVertex, 80},
                                           {"u_width", kVertex, 96}};
const std::vector<Uniform> kTexturingLayout = {
    {"u_mvpMatrix", kVertex, 0}, {"u_alpha", kFragment, 0}, {"u_map_0", kFragment, 0}, {"SampleState0", kFragment, 0}};

const std::vector<ExpectedEffect> kBuiltInEffects = {
    {4, "filling_vertex", "filling_pixel", {{"u_mvpMatrix", kVertex, 0}, {"u_color", kFragment, 0}}},
    {7, "base_lines_strip_vertex", "base_lines_pixel", kLinesLayout},
    {6, "base_lines_vertex", "base_lines_pixel", kLinesLayout},
    {2, "texturing_vertex", "texturing_pixel", kTexturingLayout},
    {3, "texturing_alphaPremul_vertex", "texturing_alphaPremul_pixel", kTexturingLayout},
    {5, "vertex_color_vertex", "vertex_color_pixel", {{"u_mvpMatrix", kVertex, 0}}},
};

TEST(ZGLMetalShaderCreatorTest, IsTheRegisteredCreatorForMetal) {
  shader_creator_test::expectRegisteredMetalCreator(ZGLMetalShaderCreator::kClassName);
  EXPECT_TRUE(ZClassFactory::shared()->createInstanceOf<ZGLMetalShaderCreator>());
}

TEST(ZGLMetalShaderCreatorTest, AddsTheSixEffectsWithTheirNamesAndLayouts) {
  ZSmartPtr<ZGLShaderRepo> repository = ZGLShaderRepo::create();
  ZGLMetalShaderCreator::create()->createEffects(repository.get());
  for (const ExpectedEffect& expected : kBuiltInEffects) shader_creator_test::expectEffect(repository.get(), expected);
  for (int32_t other : {0, 1, 8}) EXPECT_FALSE(repository->effectWithId(other)) << other;
}

TEST(ZGLMetalShaderCreatorTest, OnlyAMetalRenderManagerGetsTheEffects) {
  for (int32_t backendType : {0, 1, 2}) {
    ZSmartPtr<ZGLShaderRepo> repository = ZGLShaderRepo::create();
    ZGLShaderRepo::createEffectsFromCreators(repository.get(), backendType);
    EXPECT_FALSE(repository->effectWithId(3)) << backendType;
  }
  ZSmartPtr<ZGLShaderRepo> repository = ZGLShaderRepo::create();
  ZGLShaderRepo::createEffectsFromCreators(repository.get(), 3);
  for (const ExpectedEffect& expected : kBuiltInEffects) EXPECT_TRUE(repository->effectWithId(expected.id));
}

class BuiltInEffectProgramTest : public metal_backend_test::MetalBackendTest {
 protected:
  void SetUp() override {
    MetalBackendTest::SetUp();
    ZGLMetalShaderCreator::create()->createEffects(m_repository.get());
  }

  ZSmartPtr<ZGLShaderRepo> m_repository = ZGLShaderRepo::create();
};

TEST_F(BuiltInEffectProgramTest, EveryFunctionIsInTheDefaultLibrary) {
  for (const ExpectedEffect& expected : kBuiltInEffects) {
    SCOPED_TRACE(expected.id);
    ZSmartPtr<ZGLEffect> effect = m_repository->effectWithId(expected.id);
    ASSERT_TRUE(effect->prepare(m_manager.get()));
    auto* program = zCastBorrowed<ZGLMetalProgram>(effect->program());
    ASSERT_TRUE(program);
    ASSERT_TRUE(program->vertexFunction());
    ASSERT_TRUE(program->fragmentFunction());
    EXPECT_EQ(program->vertexFunction()->name(), expected.vertexFunction);
    EXPECT_EQ(program->fragmentFunction()->name(), expected.fragmentFunction);
  }
  // The stand-in of a pipeline that cannot be made is there too.
  EXPECT_TRUE(m_manager->defaultLibrary()->newFunctionWithName("dummy_vertex"));
}

TEST_F(BuiltInEffectProgramTest, EffectsResolveTheirLocationsFromTheLayout) {
  struct Case {
    int32_t effectId;
    ZGLEffect::Uniform uniform;
    int32_t slot;
    int32_t stage;
  };
  for (const Case& c :
       {Case{2, ZGLEffect::kUniformAlpha, 0, kFragment}, Case{3, ZGLEffect::kUniformAlpha, 0, kFragment},
        Case{5, ZGLEffect::kUniformAlpha, -1, kVertex}, Case{5, ZGLEffect::kUniformMvpMatrix, 0, kVertex},
        Case{4, ZGLEffect::kUniformColor, 0, kFragment}, Case{6, ZGLEffect::kUniformPixelSize, 64, kVertex},
        Case{7, ZGLEffect::kUniformPolygonOffset, 80, kVertex}, Case{7, ZGLEffect::kUniformWidth, 96, kVertex}}) {
    SCOPED_TRACE(testing::Message() << "effect " << c.effectId << ", uniform " << c.uniform);
    ZSmartPtr<ZGLEffect> effect = m_repository->effectWithId(c.effectId);
    ASSERT_TRUE(effect->prepare(m_manager.get()));
    EXPECT_EQ(effect->uniformLocation(c.uniform).slot, c.slot);
    EXPECT_EQ(effect->uniformLocation(c.uniform).stage, c.stage);
  }
  // The texturing effects' map 0 is texture unit 0; they have no other map.
  ZSmartPtr<ZGLEffect> texturing = m_repository->effectWithId(2);
  ASSERT_TRUE(texturing->prepare(m_manager.get()));
  EXPECT_EQ(texturing->mapLocation(0).slot, 0);
  EXPECT_EQ(texturing->mapLocation(0).stage, kFragment);
  EXPECT_EQ(texturing->mapLocation(1).slot, -1);
}

}  // namespace
