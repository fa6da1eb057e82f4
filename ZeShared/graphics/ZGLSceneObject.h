#pragma once
// The node of the engine's scene graph. A node owns its ordered children, a
// local transform, a bounding box, three scale factors and its visibility
// flags, and takes part in the frame through the virtual operations below,
// which the render trees and the event dispatcher call.
//
// The node's fields hold committed values only: other threads write through
// the render manager's transactions (the set... operations), and the manager
// applies the writes on the main thread (setPropertyValue and the apply...
// operations). The current... and is... readers see the newest write,
// committed or not. A child refers to its parent without retaining it, so a
// tree is owned from the root down.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZGeometry.h"
#include "graphics/ZGLBBox.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLObject.h"

class ZGLGestureRecognizer;
class ZGLHiLevelEvent;
class ZGLMouseEvent;
class ZGLMultiTouchEvent;
class ZGLPrepareInfo;
class ZGLRenderInfo;
class ZGLTabletEvent;
class ZGLTouch;

// Width, height and depth, in points.
struct ZGLPreferredSize {
  double width = 0;
  double height = 0;
  double depth = 0;
};

class ZGLSceneObject : public ZGLObject {
 public:
  static constexpr char kClassName[] = "ZGLSceneObject";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLSceneObject, ZGLObject>(this, name); }

  enum Key : int32_t {
    // A ZArray of nodes; the committed list is reconciled with it in place.
    kKeyChildren = 1,
    // A ZMutableArray of nodes that becomes the committed list itself.
    kKeyChildrenArray = 2,
    kKeyEnabled = 3,
    kKeyVisible = 4,
    kKeyLocalTransform = 5,
    kKeyContentScale = 6,
    kKeyImageScale = 7,
    kKeyTextScale = 8,
    kKeyBoundingBox = 9,
  };

  // Keys 1 to 9; a value of the wrong class counts as null, which resets the
  // field. Unknown keys answer false.
  bool setPropertyValue(ZObject* value, int32_t key) override;
  // Keys 1, 3 to 9; key 2 and unknown keys give null.
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // Keeps the manager and copies its three scales into the committed fields.
  void setRenderManager(ZGLRenderManager* manager) override;

  virtual void setParent(ZGLSceneObject* parent);
  // The committed box's size.
  virtual ZGLPreferredSize preferredSize();
  // Runs layout on every node of the subtree whose flag is set, parents
  // before children, clearing each flag first.
  virtual void layoutIfNeeded();
  // World = parent transform · local transform; keeps the info's view
  // matrix. Answers the world matrix the children are placed with.
  virtual ZGLMatrix updateTransform(ZGLPrepareInfo* info);
  virtual void render(ZGLRenderInfo* info);
  virtual ZGLBBox boundingBox();
  virtual ZGLBBox worldBoundingBox();
  // Committed append: the child's parent becomes this node, and the box
  // grows by the child's box when growsWithChildren is set.
  virtual void insertChild(ZGLSceneObject* child);
  virtual ZSmartPtr<ZGLSceneObject> childAtIndex(uint64_t index);
  virtual bool isVisible();
  virtual void setVisible(bool visible);
  virtual void applyVisible(bool visible);
  virtual void applyEnabled(bool enabled);
  virtual void setUserInteractionEnabled(bool enabled);
  virtual void setContentScale(float scale);
  virtual void applyContentScale(float scale);
  virtual void setImageScale(float scale);
  virtual void applyImageScale(float scale);
  virtual void setTextScale(float scale);
  virtual void applyTextScale(float scale);
  // Whether the event lands on this node. A plain node is transparent to
  // events: it answers false to all four.
  virtual bool hitTestTouch(ZGLTouch* touch);
  virtual bool hitTestMouseEvent(ZGLMouseEvent* event);
  virtual bool hitTestTabletEvent(ZGLTabletEvent* event);
  virtual bool hitTestHiLevelEvent(ZGLHiLevelEvent* event);
  // A handler that takes the event leaves it alone; one that declines sets
  // its ignored flag. The base passes the event to the current parent's
  // handler of the same kind, and declines it without a parent.
  virtual void handleMultiTouchEvent(ZGLMultiTouchEvent* event);
  virtual void handleMouseEvent(ZGLMouseEvent* event);
  virtual void handleTabletEvent(ZGLTabletEvent* event);
  virtual void handleHiLevelEvent(ZGLHiLevelEvent* event);
  // The mouse capture moves from this node to another (or to none); the
  // base does nothing.
  virtual void captureWillChange(ZGLSceneObject* newCapture) {}
  // Arranges the children; the base does nothing.
  virtual void layout() {}
  // The larger squared distance from the origin of the box's two extreme
  // corners under matrix · local transform; the depth sort's key.
  virtual float depthKey(const ZGLMatrix& matrix);

  // The newest queued child list of this node, else the committed one.
  ZSmartPtr<ZArray> currentChildren();
  // The parent as queued writes leave it, else the committed parent while it
  // still lists this node; null when none.
  ZSmartPtr<ZGLSceneObject> currentParent();
  // Appends to the newest child list through a transaction.
  void addChild(ZGLSceneObject* child);
  bool isEnabled();
  bool isHitTestable();
  // Committed visible and enabled.
  bool isDrawable() const { return m_visible && m_enabled; }
  float currentContentScale();
  float currentImageScale();
  float currentTextScale();
  void setContentScaleRecursive(float scale);
  void setImageScaleRecursive(float scale);
  void setTextScaleRecursive(float scale);
  // Writes the key on this node, then on every current child, depth first.
  void setPropertyRecursive(ZObject* value, int32_t key);
  // The children first, then this node's running animations of the key jump
  // to their end.
  void finishAnimationRecursive(int32_t key);
  // Asks the manager for a layout pass over this node at its next commit.
  void setNeedsLayout();
  // Recomputed when this node or any current descendant dropped its cache.
  ZGLPreferredSize cachedPreferredSize();
  // Drops this node's cached preferred size.
  void clearPreferredSizeCache() { m_preferredSizeCached = false; }
  // Becomes the recognizer's target and lists it by priority, highest first;
  // recognizers of equal priority keep the order they were added in.
  void addGestureRecognizer(ZGLGestureRecognizer* recognizer);
  // Unlists the recognizer and clears its target.
  void removeGestureRecognizer(ZGLGestureRecognizer* recognizer);

  // Committed state, main thread.
  ZMutableArray* children() const { return m_children.get(); }
  ZGLSceneObject* parent() const { return m_parent; }
  // ZGLGestureRecognizer objects in the order the render manager shows them
  // touches; null until the first is added.
  ZMutableArray* gestureRecognizers() const { return m_gestureRecognizers.get(); }
  const ZGLMatrix& localTransform() const { return m_localTransform; }
  const ZGLMatrix& worldTransform() const { return m_worldTransform; }
  const ZGLMatrix& viewMatrix() const { return m_viewMatrix; }
  const ZGLBBox& committedBoundingBox() const { return m_boundingBox; }
  bool visibleCommitted() const { return m_visible; }
  bool enabledCommitted() const { return m_enabled; }
  bool userInteractionEnabled() const { return m_userInteractionEnabled; }
  float contentScale() const { return m_contentScale; }
  float imageScale() const { return m_imageScale; }
  float textScale() const { return m_textScale; }
  bool needsLayout() const { return m_needsLayout; }
  void setNeedsLayoutFlag(bool needsLayout) { m_needsLayout = needsLayout; }
  // Written by the render tree's prepare pass: the node passed its
  // visibility and culling tests this frame.
  bool drawnThisFrame() const { return m_drawnThisFrame; }
  void setDrawnThisFrame(bool drawn) { m_drawnThisFrame = drawn; }
  bool sortChildrenByDepth() const { return m_sortChildrenByDepth; }
  void setSortChildrenByDepth(bool sort) { m_sortChildrenByDepth = sort; }
  bool cullingEnabled() const { return m_cullingEnabled; }
  void setCullingEnabled(bool enabled) { m_cullingEnabled = enabled; }

 protected:
  ZGLSceneObject();
  ~ZGLSceneObject() override;

  ZGLMatrix m_localTransform;
  ZGLMatrix m_worldTransform;
  ZGLMatrix m_viewMatrix;
  ZGLBBox m_boundingBox;
  bool m_growsWithChildren = true;

 private:
  // Drops the committed child at the index: its parent goes to null unless
  // another node has taken it in meanwhile. The box never shrinks.
  void removeChildAtIndex(uint64_t index);
  // This node's cache and, recursively, that of every current child.
  bool preferredSizeCacheValid();
  void reconcileChildren(const ZArray* wanted);
  void replaceChildren(ZMutableArray* children);

  ZSmartPtr<ZMutableArray> m_children;
  ZGLSceneObject* m_parent = nullptr;
  ZSmartPtr<ZMutableArray> m_gestureRecognizers;
  bool m_visible = true;
  bool m_enabled = true;
  bool m_drawnThisFrame = false;
  bool m_userInteractionEnabled = true;
  float m_contentScale = 1.0f;
  float m_imageScale = 1.0f;
  float m_textScale = 1.0f;
  bool m_needsLayout = false;
  ZGLPreferredSize m_cachedPreferredSize;
  bool m_preferredSizeCached = false;
  bool m_sortChildrenByDepth = false;
  bool m_cullingEnabled = true;
};
