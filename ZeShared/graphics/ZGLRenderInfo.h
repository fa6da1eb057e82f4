#pragma once
// The records a render tree hands down its nodes: the render info while
// drawing, the prepare info (a render info with the transform chain) while
// preparing a frame. Main thread only.

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"
#include "graphics/ZGLMatrix.h"

class ZGLRenderInfo : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLRenderInfo";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLRenderInfo, ZObject>(this, name); }

  static ZSmartPtr<ZGLRenderInfo> create(bool secondPass, const ZRect& viewport, const ZRect& treeRect,
                                         const ZGLMatrix& projection, float renderScale);

  // Set for a render tree's second (colour-picking) pass.
  bool secondPass() const { return m_secondPass; }
  void setSecondPass(bool secondPass) { m_secondPass = secondPass; }
  // The pixel rectangle drawn into.
  const ZRect& viewport() const { return m_viewport; }
  void setViewport(const ZRect& viewport) { m_viewport = viewport; }
  // The tree's own rectangle.
  const ZRect& treeRect() const { return m_treeRect; }
  float renderScale() const { return m_renderScale; }
  ZObject* attachment() const { return m_attachment.get(); }
  void setAttachment(ZObject* attachment) { m_attachment.reset(attachment); }
  const ZGLMatrix& projection() const { return m_projection; }
  void setProjection(const ZGLMatrix& projection) { m_projection = projection; }

 protected:
  ZGLRenderInfo(bool secondPass, const ZRect& viewport, const ZRect& treeRect, const ZGLMatrix& projection,
                float renderScale);
  ~ZGLRenderInfo() override = default;

 private:
  bool m_secondPass;
  ZRect m_viewport;
  ZRect m_treeRect;
  float m_renderScale;
  ZSmartPtr<ZObject> m_attachment;
  ZGLMatrix m_projection;
};

class ZGLPrepareInfo final : public ZGLRenderInfo {
 public:
  static constexpr char kClassName[] = "ZGLPrepareInfo";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLPrepareInfo, ZGLRenderInfo>(this, name); }

  static ZSmartPtr<ZGLPrepareInfo> create(const ZGLMatrix& parentTransform, const ZGLMatrix& viewMatrix,
                                          const ZGLMatrix& projection, const ZRect& viewport, const ZRect& treeRect,
                                          bool redrawRequested, bool secondPass, const ZPoint& origin, float elapsed,
                                          float renderScale);
  // Every field duplicated, the attachment retained again.
  ZSmartPtr<ZGLPrepareInfo> copyInfo() const;

  const ZGLMatrix& parentTransform() const { return m_parentTransform; }
  void setParentTransform(const ZGLMatrix& transform) { m_parentTransform = transform; }
  const ZGLMatrix& viewMatrix() const { return m_viewMatrix; }
  void setViewMatrix(const ZGLMatrix& matrix) { m_viewMatrix = matrix; }
  float elapsed() const { return m_elapsed; }
  // A node that needs another frame sets it; the tree's prepare pass answers it.
  bool redrawRequested() const { return m_redrawRequested; }
  void setRedrawRequested(bool requested) { m_redrawRequested = requested; }
  // The sum of the frame origins of the sprites above, from the tree's origin.
  const ZPoint& origin() const { return m_origin; }
  void setOrigin(const ZPoint& origin) { m_origin = origin; }

 private:
  ZGLPrepareInfo(const ZGLMatrix& parentTransform, const ZGLMatrix& viewMatrix, const ZGLMatrix& projection,
                 const ZRect& viewport, const ZRect& treeRect, bool redrawRequested, bool secondPass,
                 const ZPoint& origin, float elapsed, float renderScale);

  ZGLMatrix m_parentTransform;
  ZGLMatrix m_viewMatrix;
  float m_elapsed;
  bool m_redrawRequested;
  ZPoint m_origin;
};
