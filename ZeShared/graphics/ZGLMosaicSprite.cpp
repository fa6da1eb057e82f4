#include "graphics/ZGLMosaicSprite.h"

#include <cmath>

#include "foundation/ZAllocation.h"
#include "foundation/ZDebugPrint.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLModelSettings.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTexture.h"

namespace {

constexpr int32_t kPremultipliedTexturingEffectId = 3;
constexpr int32_t kFloatsPerVertex = 5;
constexpr int32_t kVerticesPerTile = 4;
constexpr int32_t kIndicesPerTile = 6;
// Two counter-clockwise triangles over a tile's four corners.
constexpr uint16_t kTileIndices[kIndicesPerTile] = {0, 1, 2, 2, 3, 0};
// Indices are 16-bit: a tile's last vertex must still be addressable.
constexpr double kMaxTiles = 65536.0 / kVerticesPerTile;

}  // namespace

ZSmartPtr<ZGLMosaicSprite> ZGLMosaicSprite::create() { return ZSmartPtr<ZGLMosaicSprite>(new ZGLMosaicSprite()); }

bool ZGLMosaicSprite::setPropertyValue(ZObject* value, int32_t key) {
  // The geometry follows the frame and the texture; a model from outside
  // would be replaced at the next rebuild anyway.
  if (key == kKeyModel) return true;
  return ZGLSprite::setPropertyValue(value, key);
}

void ZGLMosaicSprite::attach(ZGLRenderManager* manager) {
  setRenderManager(manager);
  setEffectId(kPremultipliedTexturingEffectId);
}

void ZGLMosaicSprite::applyFrame(const ZRect& frame) {
  ZGLSprite::applyFrame(frame);
  m_mosaicDirty = true;
}

void ZGLMosaicSprite::applyBitmap(ZBitmap* bitmap) {
  ZGLSprite::applyBitmap(bitmap);
  m_mosaicDirty = true;
}

ZGLMatrix ZGLMosaicSprite::updateTransform(ZGLPrepareInfo* info) {
  const ZRect rect = currentFrame();
  if (m_mosaicDirty && rect.width > 0 && rect.height > 0 && texture() && effect()) rebuildGeometry();
  m_worldTransform = multiplyMatrix4(info->parentTransform(), m_localTransform);
  m_viewMatrix = info->viewMatrix();
  publishWorldTransform();
  return m_worldTransform;
}

void ZGLMosaicSprite::rebuildGeometry() {
  m_mosaicDirty = false;
  const ZRect rect = currentFrame();
  const double tileWidth = double(texture()->size().width);
  const double tileHeight = double(texture()->size().height);
  // An empty texture (a picture that failed to decode) has no tiles to
  // repeat: without geometry the mosaic draws nothing.
  if (!(tileWidth > 0 && tileHeight > 0)) {
    replaceOwnModel(nullptr);
    return;
  }
  const double columns = std::ceil(rect.width / tileWidth);
  const double rows = std::ceil(rect.height / tileHeight);
  if (!(columns * rows <= kMaxTiles)) {
    zDebugPrint("ZGLMosaicSprite: %.0f x %.0f tiles exceed the 16-bit indices, nothing drawn", columns, rows);
    replaceOwnModel(nullptr);
    return;
  }
  const auto columnCount = uint32_t(columns);
  const auto rowCount = uint32_t(rows);
  const uint32_t tiles = columnCount * rowCount;
  const uint32_t floatCount = tiles * kVerticesPerTile * kFloatsPerVertex;
  const uint32_t indexCount = tiles * kIndicesPerTile;
  auto* vertices = static_cast<float*>(zMalloc(sizeof(float) * floatCount));
  auto* indices = static_cast<uint16_t*>(zMalloc(sizeof(uint16_t) * indexCount));
  // The bottom row and the last column take what is left of the frame, so
  // whole tiles start at the top-left of the frame's columns.
  const double bottomRowHeight = std::trunc(rect.height) - tileHeight * (rows - 1);
  const double lastColumnWidth = std::trunc(rect.width) - tileWidth * (columns - 1);
  float* vertex = vertices;
  uint16_t* index = indices;
  uint32_t tile = 0;
  double y0 = 0;
  for (uint32_t row = 0; row < rowCount; ++row) {
    const double y1 = y0 + (row == 0 ? bottomRowHeight : tileHeight);
    double x0 = 0;
    for (uint32_t column = 0; column < columnCount; ++column) {
      const double x1 = x0 + (column + 1 == columnCount ? lastColumnWidth : tileWidth);
      const auto u = float((x1 - x0) / tileWidth);
      const auto v = float((y1 - y0) / tileHeight);
      const float corners[kVerticesPerTile][kFloatsPerVertex] = {{float(x0), float(y0), 0, 0, v},
                                                                 {float(x1), float(y0), 0, u, v},
                                                                 {float(x1), float(y1), 0, u, 0},
                                                                 {float(x0), float(y1), 0, 0, 0}};
      for (const auto& corner : corners) {
        for (float value : corner) *vertex++ = value;
      }
      const auto first = uint16_t(tile * kVerticesPerTile);
      for (uint16_t offset : kTileIndices) *index++ = uint16_t(first + offset);
      ++tile;
      x0 = x1;
    }
    y0 = y1;
  }
  ZGLModelSettings settings;
  settings.floatsPerVertex = kFloatsPerVertex;
  settings.attributeSizes[0] = 3;
  settings.attributeSizes[2] = 2;
  ZSmartPtr<ZGLModel> mosaic = ZGLModel::createAdopting(settings, vertices, floatCount, indices, indexCount);
  ZGLRenderManager* manager = renderManager();
  if (ZGLStateManager* stateManager = manager ? manager->stateManager() : nullptr) mosaic->prepare(stateManager);
  replaceOwnModel(mosaic);
}

void ZGLMosaicSprite::render(ZGLRenderInfo* info) {
  const ZRect rect = currentFrame();
  if (rect.width == 0 || rect.height == 0 || !texture()) return;
  // The vertices are already in points from the local origin.
  drawQuad(info, m_worldTransform, texture());
}
