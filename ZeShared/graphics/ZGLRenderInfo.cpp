#include "graphics/ZGLRenderInfo.h"

ZGLRenderInfo::ZGLRenderInfo(bool secondPass, const ZRect& viewport, const ZRect& treeRect, const ZGLMatrix& projection,
                             float renderScale)
    : m_secondPass(secondPass),
      m_viewport(viewport),
      m_treeRect(treeRect),
      m_renderScale(renderScale),
      m_projection(projection) {}

ZSmartPtr<ZGLRenderInfo> ZGLRenderInfo::create(bool secondPass, const ZRect& viewport, const ZRect& treeRect,
                                               const ZGLMatrix& projection, float renderScale) {
  return ZSmartPtr<ZGLRenderInfo>(new ZGLRenderInfo(secondPass, viewport, treeRect, projection, renderScale));
}

ZGLPrepareInfo::ZGLPrepareInfo(const ZGLMatrix& parentTransform, const ZGLMatrix& viewMatrix,
                               const ZGLMatrix& projection, const ZRect& viewport, const ZRect& treeRect,
                               bool redrawRequested, bool secondPass, const ZPoint& origin, float elapsed,
                               float renderScale)
    : ZGLRenderInfo(secondPass, viewport, treeRect, projection, renderScale),
      m_parentTransform(parentTransform),
      m_viewMatrix(viewMatrix),
      m_elapsed(elapsed),
      m_redrawRequested(redrawRequested),
      m_origin(origin) {}

ZSmartPtr<ZGLPrepareInfo> ZGLPrepareInfo::create(const ZGLMatrix& parentTransform, const ZGLMatrix& viewMatrix,
                                                 const ZGLMatrix& projection, const ZRect& viewport,
                                                 const ZRect& treeRect, bool redrawRequested, bool secondPass,
                                                 const ZPoint& origin, float elapsed, float renderScale) {
  return ZSmartPtr<ZGLPrepareInfo>(new ZGLPrepareInfo(parentTransform, viewMatrix, projection, viewport, treeRect,
                                                      redrawRequested, secondPass, origin, elapsed, renderScale));
}

ZSmartPtr<ZGLPrepareInfo> ZGLPrepareInfo::copyInfo() const {
  ZSmartPtr<ZGLPrepareInfo> copy = create(m_parentTransform, m_viewMatrix, projection(), viewport(), treeRect(),
                                          m_redrawRequested, secondPass(), m_origin, m_elapsed, renderScale());
  copy->setAttachment(attachment());
  return copy;
}
