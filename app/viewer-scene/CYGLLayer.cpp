#include "app/viewer-scene/CYGLLayer.h"

#include "app/viewer-scene/CYGLLayerHolder.h"
#include "app/viewer-scene/CYGLShadowSprite.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLSprite.h"
#include "graphics/ZGLTransformValue.h"

namespace {

constexpr float kQuarterTurn = 1.5707964f;
constexpr float kHalfTurn = 3.14159265f;

// translate(c) · rotateZ(angle) · translate(−c)
ZGLMatrix rotationAbout(double cx, double cy, float angle) {
  ZGLMatrix matrix = makeTranslationMatrix4(float(cx), float(cy), 0);
  rotateZMatrix4(matrix, angle);
  translateMatrix4(matrix, float(-cx), float(-cy), 0);
  return matrix;
}

void setLocalTransform(ZGLSprite* node, const ZGLMatrix& matrix) {
  // Committed directly: this runs on the main thread inside the frame.
  node->setPropertyValue(ZGLTransformValue::create(matrix).get(), ZGLSceneObject::kKeyLocalTransform);
}

}  // namespace

CYGLLayer::CYGLLayer(RFBFramebuffer* shown) : CYPLayer(shown) {}
CYGLLayer::~CYGLLayer() = default;

ZIntRect CYGLLayer::contentRect() {
  const CYPLayerLock lock(this);
  return m_contentRect;
}

void CYGLLayer::setContentRect(const ZIntRect& rect) {
  const CYPLayerLock lock(this);
  m_contentRect = rect;
  m_contentRectChanged = true;
}

ZIntRect CYGLLayer::frameRect() {
  const CYPLayerLock lock(this);
  return m_frameRect;
}

void CYGLLayer::setFrameRect(const ZIntRect& rect) {
  const CYPLayerLock lock(this);
  m_frameRect = rect;
  m_frameRectChanged = true;
}

int32_t CYGLLayer::rotation() {
  const CYPLayerLock lock(this);
  return m_rotation;
}

void CYGLLayer::setRotation(int32_t rotation) {
  const CYPLayerLock lock(this);
  m_rotation = rotation;
}

void CYGLLayer::invalidateRect(const ZIntRect&) {}

void CYGLLayer::invalidateAll() {}

void CYGLLayer::update(int32_t*) {
  const ZIntRect desktop = holderDesktopRect();
  const CYPLayerLock lock(this);
  placeShadow(desktop);
}

CYGLLayerHolder* CYGLLayer::holder() {
  const CYPLayerLock lock(this);
  return m_holder;
}

void CYGLLayer::setHolder(CYGLLayerHolder* holder) {
  const CYPLayerLock lock(this);
  m_holder = holder;
}

CYGLShadowSprite* CYGLLayer::shadow() {
  const CYPLayerLock lock(this);
  return m_shadow.get();
}

void CYGLLayer::setShadow(CYGLShadowSprite* shadow) {
  const CYPLayerLock lock(this);
  m_shadow.reset(shadow);
}

ZRect CYGLLayer::sceneRect(const ZIntRect& desktop, const ZIntRect& frame) {
  return {double(frame.x) - double(desktop.x), double(desktop.y) + double(desktop.height) - double(frame.y) -
                                                   double(frame.height),
          double(frame.width), double(frame.height)};
}

ZIntRect CYGLLayer::holderDesktopRect() {
  // The holder is cleared and read on the main thread only, so it stays
  // valid between this read and the property read below.
  CYGLLayerHolder* shownBy = holder();
  return shownBy ? shownBy->desktopRect() : ZIntRect{};
}

void CYGLLayer::placeShadow(const ZIntRect& desktopRect) {
  if (m_frameRectChanged && m_shadow) m_shadow->applyFrame(sceneRect(desktopRect, m_frameRect));
}

void CYGLLayer::applyFrameToNode(ZGLSprite* node, const ZIntRect& desktopRect) {
  const ZRect scene = sceneRect(desktopRect, m_frameRect);
  const double x = scene.x, y = scene.y, w = scene.width, h = scene.height;
  switch (m_rotation) {
    case kRotationNone:
      setLocalTransform(node, makeIdentityMatrix4());
      node->applyFrame(scene);
      break;
    case kRotationQuarterPlus:
    case kRotationQuarterMinus:
      node->applyFrame({y, -x, h, w});
      setLocalTransform(node, rotationAbout(y + h / 2, w / 2 - x,
                                            m_rotation == kRotationQuarterPlus ? kQuarterTurn : -kQuarterTurn));
      break;
    case kRotationHalf:
      node->applyFrame({-x, -y, w, h});
      setLocalTransform(node, rotationAbout(w / 2 - x, h / 2 - y, kHalfTurn));
      break;
    default: node->applyFrame(scene); break;
  }
}
