#pragma once
// The root of one drawn scene: a sprite whose children are the scene's
// nodes. It owns its pass's projection, clear colour and clear mask, prepares
// its nodes every frame (transforms, visibility, optional frustum culling) and
// draws them in order. A tree that has a parent, or is told to, draws its
// scene into a texture of its own and shows in its parent as a sprite.

#include <array>

#include "graphics/ZGLSprite.h"

class ZColor;
class ZGLFrameBuffer;
class ZGLHiLevelEvent;
class ZGLStateManager;

class ZGLRenderTree : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "ZGLRenderTree";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLRenderTree, ZGLSprite>(this, name); }

  enum Key : int32_t {
    // A ZGLTransformValue, ZGLRectValue or ZGLFloatArrayValue.
    kKeyProjection = 21,
    // A ZColor, stored premultiplied.
    kKeyClearColor = 22,
    kKeyScissorToFrame = 23,
    kKeyOffscreen = 24,
    kKeyRenderScale = 25,
    kKeyPickingEnabled = 26,
    // Bit 1 colour, bit 2 depth, bit 4 stencil.
    kKeyClearMask = 27,
  };

  static ZSmartPtr<ZGLRenderTree> create();

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // Keeps the manager and takes its content scale.
  void attach(ZGLRenderManager* manager) override;
  // Prepares the scene; a nested or off-screen tree then places itself as a
  // sprite, a root tree adds no transform of its own.
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  void render(ZGLRenderInfo* info) override;
  // The sprite's frame; the off-screen target follows, and so does the
  // projection while projectionFollowsFrame is set.
  void applyFrame(const ZRect& frame) override;

  // Makes the frame buffer, model, effect and target texture as needed.
  virtual void setupRenderTarget();
  virtual void prepareTree(ZGLPrepareInfo* info);
  virtual void renderChildren(ZGLRenderInfo* info);
  virtual void renderNode(ZGLSceneObject* node, ZGLRenderInfo* info);
  // True with a parent; otherwise the offscreen flag outside the pick pass,
  // and in it whether the context draws picks into the tree's frame buffer.
  virtual bool rendersOffscreen(bool pickPass);
  // The committed frame times the content scale.
  virtual ZRect pixelFrame();
  virtual bool isPickingEnabled();
  virtual bool pickingEnabledCommitted();

  // The prepare pass of one frame; answers whether a node asked for another
  // frame.
  bool prepareFrame(float elapsed);
  // Draws the tree between the state manager's frame begin and end.
  void renderFrame();
  // Draws the pick pass into an off-screen frame and reads the colour under
  // the event into it. The node that owns the colour in the renderers
  // holder's table handles the event and the answer is true; otherwise the
  // tree's own handler does and the answer is false. False without picking
  // enabled or a state manager. Main thread.
  bool pickAndDispatch(ZGLHiLevelEvent* event);

  // Through transactions.
  void setProjectionRect(const ZRect& rect);
  void setClearColor(ZColor* color);
  void setClearMask(int32_t mask);

  // Committed, main thread.
  const ZGLMatrix& projection() const { return m_projection; }
  const ZGLMatrix& cullingMatrix() const { return m_cullingMatrix; }
  const std::array<float, 4>& clearColor() const { return m_clearColor; }
  int32_t clearMask() const { return m_clearMask; }
  bool offscreen() const { return m_offscreen; }
  float renderScale() const { return m_renderScale; }
  bool targetDirty() const { return m_targetDirty; }
  ZGLFrameBuffer* frameBuffer() const { return m_frameBuffer.get(); }

 protected:
  ZGLRenderTree();
  ~ZGLRenderTree() override;

  // The state manager of the attached render manager, borrowed; null
  // without one.
  ZGLStateManager* stateManager() const;
  // Runs the prepare pass of one node and, unless it is a tree, its subtree.
  void prepareNode(ZGLSceneObject* node, ZGLPrepareInfo* info);
  // The prepare info of a frame's pass or of the pick pass.
  ZSmartPtr<ZGLPrepareInfo> makePrepareInfo(bool pickPass, float elapsed);

  ZGLMatrix m_projection;
  ZGLMatrix m_cullingMatrix;
  ZSmartPtr<ZGLFrameBuffer> m_frameBuffer;
  std::array<float, 4> m_clearColor = {0.2f, 0.3f, 0.5f, 1.0f};
  int32_t m_clearMask = 3;
  bool m_depthTest = false;
  bool m_depthWrite = false;
  bool m_stencil = false;
  bool m_pickingEnabled = false;
  std::array<std::array<float, 4>, 6> m_clipPlanes = {};
  bool m_treeCullingEnabled = false;
  bool m_targetDirty = true;
  bool m_scissorToFrame = false;
  bool m_projectionFollowsFrame = true;
  bool m_offscreen = false;
  float m_renderScale = 1.0f;
};
