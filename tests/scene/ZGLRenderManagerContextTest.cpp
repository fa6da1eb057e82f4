#include <gtest/gtest.h>

#include "foundation/ZNumber.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLRenderersHolder.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLSprite.h"
#include "graphics/ZGLVertexRepo.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

class RenderManagerContextTest : public scene_test::SceneTest {};

TEST_F(RenderManagerContextTest, AttachingMakesStateManagerBuiltInEffectsAndMainTree) {
  EXPECT_EQ(stateManager()->backendType(), kZGLBackendMetal);
  EXPECT_EQ(stateManager()->context(), m_context.get());
  // The six built-in effects, ids 2 to 7.
  for (int32_t id = 2; id <= 7; ++id) EXPECT_TRUE(m_manager->shaderRepo()->effectWithId(id)) << id;
  ZGLNotifierRenderer* mainTree = m_manager->mainTree();
  EXPECT_EQ(mainTree->renderManager(), m_manager.get());
  // The main tree is not one of the holder's trees.
  EXPECT_FALSE(m_manager->renderersHolder()->renderTrees()->containsObject(mainTree));
}

TEST_F(RenderManagerContextTest, ManagerMadeWithoutContextIsAttachedLater) {
  ZSmartPtr<ZGLRenderManager> manager = ZGLRenderManager::create();
  EXPECT_EQ(manager->stateManager(), nullptr);
  EXPECT_EQ(manager->mainTree(), nullptr);
  EXPECT_FALSE(manager->shaderRepo()->effectWithId(2));
  EXPECT_TRUE(manager->vertexRepo()->modelWithId(ZGLVertexRepo::kFlippedQuadModelId));
  manager->attachContext(nullptr);
  EXPECT_EQ(manager->stateManager(), nullptr);

  manager->attachContext(m_context.get());
  ASSERT_TRUE(manager->stateManager());
  EXPECT_TRUE(manager->shaderRepo()->effectWithId(2));
  ASSERT_TRUE(manager->mainTree());
  EXPECT_EQ(manager->mainTree()->clearMask(), 0);
  manager->shutdown();
  // After shutdown there is nothing to attach to.
  manager->attachContext(m_context.get());
  EXPECT_EQ(manager->stateManager(), nullptr);
  EXPECT_EQ(manager->mainTree(), nullptr);
}

struct ScaleCase {
  const char* name;
  void (ZGLRenderManager::*set)(float);
  float (ZGLRenderManager::*get)();
  float (ZGLSceneObject::*committed)() const;
  float ZGLContextAttributes::*field;
};

TEST_F(RenderManagerContextTest, ScalesReachTheContextEveryTreeAndTheMainTree) {
  const ScaleCase cases[] = {
      {"content", &ZGLRenderManager::setContentScale, &ZGLRenderManager::contentScale, &ZGLSceneObject::contentScale,
       &ZGLContextAttributes::contentScale},
      {"image", &ZGLRenderManager::setImageScale, &ZGLRenderManager::imageScale, &ZGLSceneObject::imageScale,
       &ZGLContextAttributes::imageScale},
      {"text", &ZGLRenderManager::setTextScale, &ZGLRenderManager::textScale, &ZGLSceneObject::textScale,
       &ZGLContextAttributes::textScale},
  };
  ZSmartPtr<ZGLRenderTree> listed = makeRootTree();
  ZSmartPtr<ZGLSprite> node = ZGLSprite::create();
  node->attach(m_manager.get());
  listed->addChild(node.get());
  // Queued, not yet committed: the scales still find it.
  ZSmartPtr<ZGLRenderTree> queued = ZGLRenderTree::create();
  queued->attach(m_manager.get());
  m_manager->addRenderTree(queued.get());
  float scale = 2.0f;
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ((m_manager.get()->*c.get)(), 1.0f);
    (m_manager.get()->*c.set)(scale);
    // Read through the main tree's queued write before the commit.
    EXPECT_EQ((m_manager.get()->*c.get)(), scale);
    EXPECT_EQ(m_context->attributes().*c.field, scale);
    commit();
    for (ZGLSceneObject* object :
         {static_cast<ZGLSceneObject*>(listed.get()), static_cast<ZGLSceneObject*>(node.get()),
          static_cast<ZGLSceneObject*>(queued.get()), static_cast<ZGLSceneObject*>(m_manager->mainTree())}) {
      EXPECT_EQ((object->*c.committed)(), scale) << object->className();
    }
    scale += 1.0f;
  }
  // A tree attached now takes the manager's content scale.
  ZSmartPtr<ZGLRenderTree> later = ZGLRenderTree::create();
  later->attach(m_manager.get());
  EXPECT_EQ(later->contentScale(), 2.0f);
}

TEST_F(RenderManagerContextTest, ShutdownReleasesTreesRepositoriesAndDeviceObjects) {
  ZSmartPtr<ZGLStateManager> states(stateManager());
  {
    ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
    m_manager->setProperty(tree.get(), ZNumber::numberWithBool(true).get(), ZGLRenderTree::kKeyOffscreen);
    commit();
    drawFrame(tree.get());
    ASSERT_GT(states->registeredFrameBufferCount(), 0u);
    ASSERT_GT(states->registeredTextureCount(), 0u);
  }
  m_manager->shutdown();
  EXPECT_EQ(m_manager->stateManager(), nullptr);
  EXPECT_EQ(m_manager->mainTree(), nullptr);
  EXPECT_EQ(m_manager->renderersHolder(), nullptr);
  EXPECT_EQ(m_manager->shaderRepo(), nullptr);
  EXPECT_FALSE(m_manager->vertexRepo());
  // Everything that held a device object is gone with the trees and
  // repositories.
  EXPECT_EQ(states->registeredFrameBufferCount(), 0u);
  EXPECT_EQ(states->registeredTextureCount(), 0u);
  EXPECT_EQ(states->registeredEffectCount(), 0u);
  EXPECT_EQ(states->registeredModelCount(), 0u);
  // A second shutdown finds nothing left to do.
  m_manager->shutdown();
}

}  // namespace
