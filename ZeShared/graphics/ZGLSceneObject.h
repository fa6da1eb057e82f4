#pragma once
// A node of the engine's scene graph: its committed children (key 1), a
// back reference to its parent and the layout pass. Its children, parent and
// needs-layout flag are main-thread state; other threads reach them through
// the render manager's transactions (addChild, findParent, setNeedsLayout).

#include "foundation/ZArray.h"
#include "graphics/ZGLObject.h"

class ZGLSceneObject : public ZGLObject {
 public:
  static constexpr char kClassName[] = "ZGLSceneObject";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLSceneObject, ZGLObject>(this, name); }

  enum Key : int32_t { kKeyChildren = 1 };

  // Key 1 answers the committed children array itself.
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;

  // Arranges the children; the base does nothing.
  virtual void layout() {}
  // Runs layout on every node of the subtree whose flag is set, parents
  // before children, clearing each flag first.
  void layoutIfNeeded();

  // The committed children, borrowed.
  ZMutableArray* children() const { return m_children.get(); }
  // Not retained: a parent owns its children, not the other way round.
  ZGLSceneObject* parent() const { return m_parent; }
  void setParent(ZGLSceneObject* parent) { m_parent = parent; }
  bool needsLayout() const { return m_needsLayout; }
  void setNeedsLayoutFlag(bool needsLayout) { m_needsLayout = needsLayout; }

 protected:
  ZGLSceneObject();
  ~ZGLSceneObject() override;

 private:
  ZSmartPtr<ZMutableArray> m_children;
  ZGLSceneObject* m_parent = nullptr;
  bool m_needsLayout = false;
};
