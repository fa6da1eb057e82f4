#include "graphics/ZGLTiledSprite2.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZDebugPrint.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLModelSettings.h"
#include "graphics/ZGLProgram.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLVertexBuffer.h"
#include "graphics/ZGLZIntRectValue.h"
#include "graphics/ZGLZIntSizeValue.h"
#include "graphics2d/ZBitmap.h"

namespace {

constexpr int32_t kPremultipliedTexturingEffectId = 3;
constexpr int32_t kPrimitiveTriangles = 4;
constexpr int32_t kFloatsPerVertex = 6;

ZGLStateManager* stateManagerOf(ZGLObject* object) {
  ZGLRenderManager* manager = object->renderManager();
  return manager ? manager->stateManager() : nullptr;
}

}  // namespace

int64_t ZGLTiledSprite2::tilesAlong(int64_t length, int64_t tile) {
  if (length <= 0 || tile <= 0) return 0;
  return length / tile + (length % tile != 0 ? 1 : 0);
}

ZSmartPtr<ZGLTiledSprite2> ZGLTiledSprite2::create() { return ZSmartPtr<ZGLTiledSprite2>(new ZGLTiledSprite2()); }

ZGLTiledSprite2::~ZGLTiledSprite2() {
  releaseDeviceObject(std::move(m_tileTextures));
  releaseDeviceObject(std::move(m_tileModels));
}

bool ZGLTiledSprite2::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyModel: return true;
    case kKeyTileSize: {
      const auto* size = zCastBorrowed<ZGLZIntSizeValue>(value);
      m_tileSize = size ? size->value() : ZIntSize{};
      m_tilesDirty = true;
      return true;
    }
    case kKeyVisibleRect: {
      const auto* rect = zCastBorrowed<ZGLZIntRectValue>(value);
      setVisibleRect(rect ? rect->value() : ZIntRect{});
      return true;
    }
    default: return ZGLSprite::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLTiledSprite2::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyTileSize: return ZGLZIntSizeValue::create(m_tileSize);
    case kKeyVisibleRect: return ZGLZIntRectValue::create(m_visibleRect);
    default: return ZGLSprite::getPropertyValue(key);
  }
}

void ZGLTiledSprite2::attach(ZGLRenderManager* manager) {
  setRenderManager(manager);
  setEffectId(kPremultipliedTexturingEffectId);
}

void ZGLTiledSprite2::applyBitmap(ZBitmap* bitmap) {
  storeBitmap(bitmap);
  clearPreferredSizeCache();
  m_tilesDirty = true;
  m_visibleRect = bitmap ? ZIntRect{0, 0, bitmap->size().width, bitmap->size().height} : ZIntRect{};
}

void ZGLTiledSprite2::applyTextureFilter(int32_t filter) {
  ZGLSprite::applyTextureFilter(filter);
  if (!m_tileTextures) return;
  for (uint64_t i = 0; i < m_tileTextures->count(); ++i) tileTexture(int64_t(i))->setFilter(filter);
}

ZGLMatrix ZGLTiledSprite2::updateTransform(ZGLPrepareInfo* info) {
  if (committedBitmap() && m_tilesDirty) rebuildTiles();
  return placeTiles(info);
}

ZGLMatrix ZGLTiledSprite2::placeTiles(ZGLPrepareInfo* info) {
  m_worldTransform = multiplyMatrix4(info->parentTransform(), m_localTransform);
  m_viewMatrix = info->viewMatrix();
  m_originOffset = info->origin();
  publishPlacement();
  return m_worldTransform;
}

void ZGLTiledSprite2::setVisibleRect(const ZIntRect& rect) {
  if (rect == m_visibleRect) return;
  m_visibleRect = rect;
  m_tilesDirty = true;
}

void ZGLTiledSprite2::setTileSubdivisions(int32_t subdivisions) {
  const int32_t clamped = std::clamp(subdivisions, 1, kMaxTileSubdivisions);
  if (clamped == m_tileSubdivisions) return;
  m_tileSubdivisions = clamped;
  m_tilesDirty = true;
}

ZIntRect ZGLTiledSprite2::tileSourceRect(int64_t x, int64_t y) const {
  ZIntRect rect{m_visibleRect.x + x, m_visibleRect.y + y, m_tileSize.width, m_tileSize.height};
  if (m_visibleRect.width > 0 && m_visibleRect.height > 0) rect = ZIntRect::intersection(rect, m_visibleRect);
  // The visible rectangle comes from outside and may reach past the bitmap
  // on any side: only pixels inside it are ever read.
  const ZBitmap* source = committedBitmap();
  const ZIntSize bitmapSize = source ? source->size() : ZIntSize{};
  return ZIntRect::intersection(rect, {0, 0, bitmapSize.width, bitmapSize.height});
}

ZGLTexture* ZGLTiledSprite2::tileTexture(int64_t index) const {
  return zCastBorrowed<ZGLTexture>(m_tileTextures->objectAtIndexNoRetain(uint64_t(index)));
}

bool ZGLTiledSprite2::prepareTileLists(ZGLStateManager* stateManager, uint64_t tiles) {
  if (!m_tileTextures) m_tileTextures = ZMutableArray::create();
  if (!m_tileModels) m_tileModels = ZMutableArray::create();
  for (uint64_t i = m_tileTextures->count(); i < tiles; ++i) {
    ZSmartPtr<ZGLTexture> texture = stateManager->newTextureWithFilter(textureFilter());
    if (!texture) return false;
    m_tileTextures->addObject(texture);
  }
  if (m_tileTextures->count() > tiles) m_tileTextures->removeObjectsInRange(tiles, m_tileTextures->count() - tiles);
  m_tileModels->removeAllObjects();
  return true;
}

void ZGLTiledSprite2::rebuildTiles() {
  ZGLStateManager* stateManager = stateManagerOf(this);
  // Textures come from the state manager only: building without one would
  // leave tiles without textures, so the tiles stay dirty until it comes.
  if (!stateManager) return;
  const ZIntSize content{m_visibleRect.width, m_visibleRect.height};
  int64_t columns = tilesAlong(content.width, m_tileSize.width);
  int64_t rows = tilesAlong(content.height, m_tileSize.height);
  if (columns != 0 && rows != 0 && columns > kMaxTiles / rows) {
    zDebugPrint("ZGLTiledSprite2: %lld x %lld tiles are more than %lld, nothing drawn", columns, rows, kMaxTiles);
    columns = rows = 0;
  }
  if (columns == 0 || rows == 0) columns = rows = 0;
  // A device that makes no texture leaves the last grid as it was, to be
  // built again at the next chance.
  if (!prepareTileLists(stateManager, uint64_t(columns * rows))) return;
  m_contentSize = content;
  m_tileColumns = int32_t(columns);
  m_tileRows = int32_t(rows);
  ZBitmap* source = committedBitmap();
  if (source) source->lockPixels();
  const int64_t tw = m_tileSize.width, th = m_tileSize.height;
  const int64_t bottomRowHeight = m_contentSize.height - th * (rows - 1);
  const int64_t lastColumnWidth = m_contentSize.width - tw * (columns - 1);
  int64_t y0 = 0;
  for (int64_t row = 0; row < rows; ++row) {
    const int64_t height = row == 0 ? bottomRowHeight : th;
    int64_t x0 = 0;
    for (int64_t column = 0; column < columns; ++column) {
      const int64_t width = column + 1 == columns ? lastColumnWidth : tw;
      m_tileModels->addObject(makeTileModel(stateManager, x0, y0, width, height));
      uploadTile(tileTexture(row * columns + column), source, tileSourceRect(x0, th * (rows - 1 - row)), true);
      x0 += width;
    }
    y0 += height;
  }
  if (source) source->unlockPixels();
  m_tilesDirty = false;
}

ZSmartPtr<ZGLModel> ZGLTiledSprite2::makeTileModel(ZGLStateManager* stateManager, int64_t x0, int64_t y0, int64_t width,
                                                   int64_t height) const {
  const int32_t n = m_tileSubdivisions;
  const auto side = double(n);
  const auto contentWidth = double(m_contentSize.width), contentHeight = double(m_contentSize.height);
  // (u, v) spans the tile's own texture, v = 1 at its bottom edge; (s, t) is
  // the place inside the whole content.
  const double s0 = double(x0) / contentWidth, s1 = double(x0 + width) / contentWidth;
  const double t0 = double(y0) / contentHeight, t1 = double(y0 + height) / contentHeight;
  std::vector<float> vertices;
  vertices.reserve(size_t(kFloatsPerVertex) * size_t(n + 1) * size_t(n + 1));
  for (int32_t i = 0; i <= n; ++i) {
    for (int32_t j = 0; j <= n; ++j) {
      vertices.push_back(float(double(x0) + double(width) * j / side));
      vertices.push_back(float(double(y0) + double(height) * i / side));
      vertices.push_back(float(j / side));
      vertices.push_back(float((n - i) / side));
      vertices.push_back(float(s0 + (s1 - s0) * j / side));
      vertices.push_back(float(t0 + (t1 - t0) * i / side));
    }
  }
  std::vector<uint16_t> indices;
  indices.reserve(size_t(6) * size_t(n) * size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      const auto a = uint16_t(i * (n + 1) + j);
      for (const int32_t offset : {0, 1, n + 2, n + 2, n + 1, 0}) indices.push_back(uint16_t(a + offset));
    }
  }
  ZGLModelSettings settings;
  settings.floatsPerVertex = kFloatsPerVertex;
  settings.attributeSizes[0] = 2;
  settings.attributeSizes[2] = 2;
  settings.attributeSizes[4] = 2;
  ZSmartPtr<ZGLModel> model =
      ZGLModel::create(settings, vertices.data(), uint32_t(vertices.size()), indices.data(), uint32_t(indices.size()));
  model->prepare(stateManager);
  return model;
}

void ZGLTiledSprite2::uploadTile(ZGLTexture* texture, ZBitmap* bitmap, const ZIntRect& source, bool create) {
  if (!bitmap || source.width <= 0 || source.height <= 0) {
    // A reused texture would go on showing what an earlier grid put there.
    if (create) texture->setBitmap(nullptr);
    return;
  }
  const uint8_t* pixels = bitmap->data() + source.y * bitmap->bytesPerRow() + source.x * bitmap->bytesPerPixel();
  const ZIntSize size{source.width, source.height};
  if (create) {
    texture->createWithPixels(pixels, size, bitmap->pixelFormat(), bitmap->bytesPerRow(), bitmap->isFlipped());
  } else {
    texture->updatePixels(pixels, size, bitmap->pixelFormat(), bitmap->bytesPerRow(), bitmap->isFlipped());
  }
}

void ZGLTiledSprite2::render(ZGLRenderInfo* info) {
  ZGLEffect* tileEffect = effect();
  if (!m_tileModels || !m_tileTextures || !tileEffect || !tileEffect->program()) return;
  const uint64_t tiles = std::min(m_tileModels->count(), m_tileTextures->count());
  if (tiles == 0) return;
  ZGLProgram* program = tileEffect->program();
  const ZRect rect = currentFrame();
  // The content's pixel grid stretched over the frame.
  const ZGLMatrix local = makeScaleTranslateMatrix4(
      float(rect.width) / float(m_contentSize.width), float(rect.height) / float(m_contentSize.height), 1.0f,
      float(rect.x) + float(m_originOffset.x), float(rect.y) + float(m_originOffset.y), 0.0f);
  program->use();
  program->beforeDraw();
  tileEffect->setMvpMatrix(
      multiplyMatrix4(multiplyMatrix4(multiplyMatrix4(info->projection(), m_viewMatrix), m_worldTransform), local));
  tileEffect->setAlpha(m_alpha);
  for (uint64_t i = 0; i < tiles; ++i) {
    ZGLTexture* texture = tileTexture(int64_t(i));
    ZGLVertexBuffer* vertexBuffer = zCastBorrowed<ZGLModel>(m_tileModels->objectAtIndexNoRetain(i))->vertexBuffer();
    // A tile outside the bitmap, or one the device refused, has nothing to
    // show.
    if (!texture->hasContent() || !vertexBuffer) continue;
    tileEffect->bindTexture(texture, 0);
    vertexBuffer->bind();
    vertexBuffer->prepareDraw(tileEffect, 0);
    vertexBuffer->drawAll(kPrimitiveTriangles);
  }
  program->unuse();
  program->afterDraw();
}
