#pragma once
// The render manager's list of render trees, in drawing order, kept as an
// engine object so that adding a tree from any thread is a property write
// (key 3) like any other.

#include "foundation/ZArray.h"
#include "graphics/ZGLObject.h"

class ZGLRenderersHolder final : public ZGLObject {
 public:
  static constexpr char kClassName[] = "ZGLRenderersHolder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLRenderersHolder, ZGLObject>(this, name); }

  enum Key : int32_t { kKeyRenderTrees = 3 };

  static ZSmartPtr<ZGLRenderersHolder> create();

  // Key 3 makes the committed list equal to the given array of trees.
  bool setPropertyValue(ZObject* value, int32_t key) override;
  // Key 3 answers the committed list itself.
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;

  // The committed trees, borrowed.
  ZMutableArray* renderTrees() const { return m_renderTrees.get(); }

 private:
  ZGLRenderersHolder() : m_renderTrees(ZMutableArray::create()) {}

  ZSmartPtr<ZMutableArray> m_renderTrees;
};
