#include "app/viewer-scene/CYGLDock.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "graphics/ZGLEffect.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLTexture.h"

namespace {

// Image lengths per second of the slide.
constexpr double kSlideRate = 4.0;
// Closer than this to its target the dock stops sliding and sits on it.
constexpr double kSnapDistance = 0.9;

// The pull on one axis limited to the image's length, keeping its sign.
double clampPull(double pull, int64_t length) {
  if (length < std::llabs(int64_t(pull))) return pull < 0 ? -double(length) : double(length);
  return pull;
}

// One axis of the slide; answers whether it moved.
bool slide(double& shown, double target, double length, double elapsed) {
  const double distance = target - shown;
  if (!(std::fabs(distance) > kSnapDistance)) {
    shown = target;
    return false;
  }
  const double step = length * elapsed * kSlideRate;
  shown = std::fabs(distance) <= step ? target : shown + std::copysign(step, distance);
  return true;
}

}  // namespace

ZSmartPtr<CYGLDock> CYGLDock::create() { return ZSmartPtr<CYGLDock>(new CYGLDock()); }

bool CYGLDock::setPull(const ZPoint* pull) {
  const ZPoint requested = pull ? *pull : ZPoint{};
  const ZIntSize size = scaledBitmapSize();
  m_targetOffset = {clampPull(requested.x, size.width), clampPull(requested.y, size.height)};
  return size.height / 2 < std::llabs(int64_t(requested.y)) || size.width / 2 < std::llabs(int64_t(requested.x));
}

ZGLMatrix CYGLDock::updateTransform(ZGLPrepareInfo* info) {
  m_viewMatrix = info->viewMatrix();
  const ZIntSize size = scaledBitmapSize();
  const double elapsed = info->elapsed();
  const bool movedX = slide(m_shownOffset.x, m_targetOffset.x, double(size.width), elapsed);
  const bool movedY = slide(m_shownOffset.y, m_targetOffset.y, double(size.height), elapsed);
  if (movedX || movedY) info->setRedrawRequested(true);
  return info->parentTransform();
}

void CYGLDock::render(ZGLRenderInfo* info) {
  ZGLTexture* image = texture();
  if (!image || !image->hasContent() || !model() || !effect()) return;
  if (std::trunc(m_shownOffset.x) == 0 && std::trunc(m_shownOffset.y) == 0) return;
  const ZRect rect = currentFrame();
  m_localTransform = makeScaleTranslateMatrix4(float(rect.width), float(rect.height), 1.0f,
                                               float(std::round(m_shownOffset.x) + rect.x),
                                               float(rect.y + std::round(m_shownOffset.y)), 0.0f);
  drawQuad(info, m_localTransform, image);
}

bool CYGLDock::containsPoint(const ZPoint&) { return false; }
