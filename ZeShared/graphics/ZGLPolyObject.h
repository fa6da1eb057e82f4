#pragma once
// A shaded node with a model: vertex data, indices and their layout.

#include "graphics/ZGLShadedObject.h"

class ZGLModel;

class ZGLPolyObject : public ZGLShadedObject {
 public:
  static constexpr char kClassName[] = "ZGLPolyObject";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLPolyObject, ZGLShadedObject>(this, name); }

  enum Key : int32_t { kKeyModel = 12 };

  // Key 12: a null model clears the box; a model is prepared for the state
  // manager and its box, when not empty, becomes the node's.
  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // The box of the newest model (key 12); empty without one.
  ZGLBBox boundingBox() override;

  // Key 12 through a transaction.
  virtual void setModel(ZGLModel* model);
  // Float count ÷ floats per vertex of the newest model; 0 without a model
  // or with a zero stride.
  virtual int32_t vertexCount();
  // Index count ÷ 3 of the committed model; 0 without one.
  virtual int32_t triangleCount();

  // The vertex repository's model of that id as key 12 through a transaction.
  void setModelId(int32_t modelId);

  // Committed, borrowed.
  ZGLModel* model() const { return m_model.get(); }

 protected:
  ZGLPolyObject() = default;
  ~ZGLPolyObject() override;
  // Replaces the model outright, releasing the old one directly (a model the
  // node built itself).
  void replaceOwnModel(ZSmartPtr<ZGLModel> model);

 private:
  ZSmartPtr<ZGLModel> m_model;
};
