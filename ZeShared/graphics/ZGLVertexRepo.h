#pragma once
// The render manager's shared models by id. It starts with the built-in
// models, in this order:
//   2  unit quad, texture rows flipped (v = 1 at y = 0): what sprites draw;
//   3  unit quad with (u, v) = (x, y);
//   4  unit cube [0, 1]³ with face normals;
//   5  sphere of radius 1, 32 slices and 32 stacks.
// Others are added later (the viewer adds model 6). Nodes look models up from
// any thread while they set their model, so the table has its own mutex.

#include <cstdint>

#include "foundation/ZDictionary.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"

class ZGLModel;

class ZGLVertexRepo final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLVertexRepo";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLVertexRepo, ZObject>(this, name); }

  // Ids of the built-in models.
  static constexpr int32_t kFlippedQuadModelId = 2;
  static constexpr int32_t kQuadModelId = 3;
  static constexpr int32_t kCubeModelId = 4;
  static constexpr int32_t kSphereModelId = 5;

  // A repository holding the four built-in models.
  static ZSmartPtr<ZGLVertexRepo> create();

  // Stores the model under its settings' modelId, replacing the model stored
  // there; nodes that hold the old one keep it. Null is ignored.
  void addModel(ZGLModel* model);
  // Null for an id nobody added.
  ZSmartPtr<ZGLModel> modelWithId(int32_t modelId);

 private:
  ZGLVertexRepo();
  ~ZGLVertexRepo() override;

  ZMutexInline m_mutex;
  ZSmartPtr<ZMutableDictionary> m_models;
};
