#include "graphics/ZGLScrollBar.h"

#include <cmath>

#include "foundation/ZNumber.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLZPointValue.h"

namespace {

// The start cap, the middle and the end cap, each a quad of two triangles.
constexpr ZGLBarModel::Indices kScrollBarIndices = {0, 2, 10, 0, 10, 11, 4, 6, 8, 4, 8, 9, 1, 7, 5, 1, 5, 3};

float floatOf(ZObject* value) {
  const auto* number = zCastBorrowed<ZNumber>(value);
  return number ? number->floatValue() : 0.0f;
}

}  // namespace

ZSmartPtr<ZGLScrollBar> ZGLScrollBar::create(ZGLRenderManager* manager) {
  ZSmartPtr<ZGLScrollBar> bar(new ZGLScrollBar());
  bar->attach(manager);
  return bar;
}

bool ZGLScrollBar::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyThumbLength: applyThumbLength(floatOf(value)); return true;
    case kKeyThumbPosition: applyThumbPosition(floatOf(value)); return true;
    default: return ZGLBar::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLScrollBar::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyThumbLength: return ZNumber::numberWithFloat(m_thumbLength);
    case kKeyThumbPosition: return ZNumber::numberWithFloat(m_thumbPosition);
    default: return ZGLBar::getPropertyValue(key);
  }
}

void ZGLScrollBar::attach(ZGLRenderManager* manager) { attachWithIndices(manager, kScrollBarIndices); }

void ZGLScrollBar::applyThumbLength(float length) {
  if (std::isfinite(length)) m_thumbLength = length;
}

void ZGLScrollBar::applyThumbPosition(float position) {
  if (std::isfinite(position)) m_thumbPosition = position;
}

ZGLMatrix ZGLScrollBar::updateTransform(ZGLPrepareInfo* info) {
  // The drawing's placement lives in the local transform, which render
  // rewrites; applying it here would place the bar twice.
  m_worldTransform = info->parentTransform();
  takeViewFromInfo(info);
  if (canDraw()) rebuildVertices();
  publishPlacement();
  return m_worldTransform;
}

void ZGLScrollBar::render(ZGLRenderInfo* info) {
  if (!canDraw() || !(alpha() > 0)) return;
  const ZRect rect = currentFrame();
  const double scale = contentScale();
  const double imageWidth = double(texture()->size().width);
  const double offsetX = m_originOffset.x - m_viewOrigin.x;
  const double offsetY = m_originOffset.y - m_viewOrigin.y;
  // A vertical bar hugs the right edge of its frame, a horizontal one the
  // bottom edge; the thumb moves along the bar.
  const double x = vertical() ? rect.x + rect.width - imageWidth / scale + offsetX : rect.x + m_thumbPosition + offsetX;
  const double y = vertical() ? rect.y + m_thumbPosition + offsetY : rect.y + offsetY;
  const float inverseScale = float(1.0 / scale);
  m_localTransform = makeScaleTranslateMatrix4(inverseScale, inverseScale, 1.0f, float(x), float(y), 0.0f);
  drawQuad(info, multiplyMatrix4(m_worldTransform, m_localTransform), texture());
}

void ZGLScrollBar::applyFrame(const ZRect& newFrame) { ZGLSprite::applyFrame(newFrame); }

void ZGLScrollBar::rebuildVertices() {
  ZGLBarModel* target = barModel();
  if (!target) return;
  const ZIntSize imageSize = texture()->size();
  const float width = float(imageSize.width);
  const float height = float(imageSize.height);
  const bool isVertical = vertical();
  // Along and across the bar, in the image's pixels: each cap is half the
  // image long.
  const float half = (isVertical ? height : width) / 2;
  const float thickness = isVertical ? width : height;
  const float length = m_thumbLength;
  const auto [a, b, c, d] = sliceCoordinates();
  const float along[ZGLBarModel::kVertexCount] = {
      length - half, length - half, length - half, length - half, half, half, half, half, 0, 0, length, length};
  // Whether the vertex lies on the edge at y = H of a horizontal bar, which is
  // the edge at x = 0 of a vertical one.
  const bool far[ZGLBarModel::kVertexCount] = {true, true, false, false, false, false,
                                               true, true, true,  false, false, true};
  const float u[ZGLBarModel::kVertexCount] = {1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1};
  const float v[ZGLBarModel::kVertexCount] = {a, b, a, b, d, c, d, c, 0, 0, 1, 1};
  ZGLBarModel::Vertices vertices{};
  for (uint32_t i = 0; i < ZGLBarModel::kVertexCount; ++i) {
    float* vertex = &vertices[i * ZGLBarModel::kFloatsPerVertex];
    if (isVertical) {
      vertex[0] = far[i] ? 0.0f : thickness;
      vertex[1] = along[i];
    } else {
      vertex[0] = along[i];
      vertex[1] = far[i] ? thickness : 0.0f;
    }
    vertex[3] = u[i];
    vertex[4] = v[i];
  }
  target->replaceVertices(vertices);
}
