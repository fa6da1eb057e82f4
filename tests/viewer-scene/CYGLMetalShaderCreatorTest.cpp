// The viewer's effects: how their creator is found, their function names and
// uniform layouts, what a render manager's repository holds once it has
// started, and the locations the effects resolve from their layouts.

#include "app/viewer-scene/CYGLMetalShaderCreator.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/ZGLEffect.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLUniformLocation.h"
#include "metal/ZGLMetalProgram.h"
#include "tests/metalbackend/ShaderCreatorTestSupport.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

using shader_creator_test::ExpectedEffect;

constexpr int32_t kVertex = kZGLUniformStageVertex;
constexpr int32_t kFragment = kZGLUniformStageFragment;

const std::vector<ExpectedEffect> kViewerEffects = {
    {9,
     "cyNormalVCode",
     "cyNormalFCode",
     {{"u_mvpMatrix", kVertex, 0}, {"u_map_0", kFragment, 0}, {"u_alpha", kFragment, 0}}},
    {10, "cyAlphaVCode", "cyAlphaFCode", {{"u_mvpMatrix", kVertex, 0}, {"u_map_0", kFragment, 0}}},
    {11,
     "cyShadowVCode",
     "cyShadowFCode",
     {{"u_mvpMatrix", kVertex, 0},
      {"u_pMatrix", kVertex, 64},
      {"u_color", kVertex, 128},
      {"u_map_0", kFragment, 0},
      {"u_alpha", kFragment, 0}}},
    {12,
     "cyFaceVCode",
     "cyFaceFCode",
     {{"u_mvpMatrix", kVertex, 0}, {"u_map_0", kFragment, 0}, {"u_alpha", kFragment, 0}}},
};

TEST(CYGLMetalShaderCreatorTest, IsARegisteredCreatorForMetal) {
  shader_creator_test::expectRegisteredMetalCreator(CYGLMetalShaderCreator::kClassName);
}

TEST(CYGLMetalShaderCreatorTest, AddsTheFourEffectsWithTheirNamesAndLayouts) {
  ZSmartPtr<ZGLShaderRepo> repository = ZGLShaderRepo::create();
  CYGLMetalShaderCreator::create()->createEffects(repository.get());
  for (const ExpectedEffect& expected : kViewerEffects) shader_creator_test::expectEffect(repository.get(), expected);
  // Only its own four.
  for (int32_t other : {2, 3, 4, 5, 6, 7, 8, 13}) EXPECT_FALSE(repository->effectWithId(other)) << other;
}

TEST(CYGLMetalShaderCreatorTest, OnlyAMetalRepositoryGetsTheEffects) {
  for (int32_t backendType : {0, 1, 2}) {
    ZSmartPtr<ZGLShaderRepo> repository = ZGLShaderRepo::create();
    ZGLShaderRepo::createEffectsFromCreators(repository.get(), backendType);
    for (const ExpectedEffect& effect : kViewerEffects) {
      EXPECT_FALSE(repository->effectWithId(effect.id)) << "type " << backendType << " id " << effect.id;
    }
  }
}

// --- In a render manager on the Metal back end.

class ViewerEffectsInManagerTest : public scene_test::SceneTest {
 protected:
  // The effect of that id from the manager's repository, its program built.
  ZGLEffect* preparedEffect(int32_t effectId) {
    ZGLEffect* effect = m_manager->shaderRepo()->effectWithId(effectId).get();
    EXPECT_TRUE(effect) << effectId;
    if (!effect) return nullptr;
    EXPECT_TRUE(effect->prepare(stateManager())) << effectId;
    return effect;
  }
};

TEST_F(ViewerEffectsInManagerTest, TheRepositoryHoldsTheBuiltInAndTheViewerEffectsAndNoEight) {
  ZGLShaderRepo* repository = m_manager->shaderRepo();
  for (int32_t id : {2, 3, 4, 5, 6, 7, 9, 10, 11, 12}) EXPECT_TRUE(repository->effectWithId(id)) << id;
  for (int32_t id : {0, 1, 8, 13}) EXPECT_FALSE(repository->effectWithId(id)) << id;
}

TEST_F(ViewerEffectsInManagerTest, EveryFunctionIsInTheDefaultLibrary) {
  for (const ExpectedEffect& expected : kViewerEffects) {
    SCOPED_TRACE(expected.id);
    ZGLEffect* effect = preparedEffect(expected.id);
    ASSERT_TRUE(effect);
    auto* program = zCastBorrowed<ZGLMetalProgram>(effect->program());
    ASSERT_TRUE(program);
    ASSERT_TRUE(program->vertexFunction());
    ASSERT_TRUE(program->fragmentFunction());
    EXPECT_EQ(program->vertexFunction()->name(), expected.vertexFunction);
    EXPECT_EQ(program->fragmentFunction()->name(), expected.fragmentFunction);
  }
}

TEST_F(ViewerEffectsInManagerTest, EffectsResolveTheirLocationsFromTheLayout) {
  struct Case {
    int32_t effectId;
    ZGLEffect::Uniform uniform;
    int32_t slot;
    int32_t stage;
  };
  // Only the shadow has the projection, at byte 64 of the vertex block, and
  // its u_color (the border) at 128; the alpha effect has no u_alpha.
  const Case cases[] = {
      {9, ZGLEffect::kUniformPMatrix, -1, kVertex},    {10, ZGLEffect::kUniformPMatrix, -1, kVertex},
      {11, ZGLEffect::kUniformPMatrix, 64, kVertex},   {12, ZGLEffect::kUniformPMatrix, -1, kVertex},
      {9, ZGLEffect::kUniformMvpMatrix, 0, kVertex},   {10, ZGLEffect::kUniformMvpMatrix, 0, kVertex},
      {11, ZGLEffect::kUniformMvpMatrix, 0, kVertex},  {12, ZGLEffect::kUniformMvpMatrix, 0, kVertex},
      {9, ZGLEffect::kUniformAlpha, 0, kFragment},     {10, ZGLEffect::kUniformAlpha, -1, kVertex},
      {11, ZGLEffect::kUniformAlpha, 0, kFragment},    {12, ZGLEffect::kUniformAlpha, 0, kFragment},
      {11, ZGLEffect::kUniformColor, 128, kVertex},    {9, ZGLEffect::kUniformColor, -1, kVertex},
      {11, ZGLEffect::kUniformPixelSize, -1, kVertex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "effect " << c.effectId << ", uniform " << c.uniform);
    ZGLEffect* effect = preparedEffect(c.effectId);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->uniformLocation(c.uniform).slot, c.slot);
    EXPECT_EQ(effect->uniformLocation(c.uniform).stage, c.stage);
  }
  // Map 0 is texture unit 0 in each; there is no other map.
  for (const ExpectedEffect& expected : kViewerEffects) {
    ZGLEffect* effect = preparedEffect(expected.id);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->mapLocation(0).slot, 0) << expected.id;
    EXPECT_EQ(effect->mapLocation(0).stage, kFragment) << expected.id;
    EXPECT_EQ(effect->mapLocation(1).slot, -1) << expected.id;
  }
}

TEST_F(ViewerEffectsInManagerTest, SettingAlphaOnTheAlphaEffectAnswersFalse) {
  ZGLEffect* alpha = preparedEffect(CYGLMetalShaderCreator::kEffectAlpha);
  ASSERT_TRUE(alpha);
  EXPECT_FALSE(alpha->setAlpha(0.5f));
  for (int32_t id : {9, 11, 12}) {
    ZGLEffect* effect = preparedEffect(id);
    ASSERT_TRUE(effect);
    EXPECT_TRUE(effect->setAlpha(0.5f)) << id;
  }
}

}  // namespace
