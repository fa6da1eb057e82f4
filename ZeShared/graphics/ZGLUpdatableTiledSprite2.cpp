#include "graphics/ZGLUpdatableTiledSprite2.h"

#include "foundation/ZNumber.h"
#include "graphics/ZGLZIntRectValue.h"
#include "graphics2d/ZBitmap.h"

ZSmartPtr<ZGLUpdatableTiledSprite2> ZGLUpdatableTiledSprite2::create() {
  return ZSmartPtr<ZGLUpdatableTiledSprite2>(new ZGLUpdatableTiledSprite2());
}

bool ZGLUpdatableTiledSprite2::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyUpdate: applyUpdate(); return true;
    case kKeyLiveUpdates: {
      const auto* number = zCastBorrowed<ZNumber>(value);
      m_liveUpdates = number && number->boolValue();
      return true;
    }
    case kKeyDirtyRect: {
      if (const auto* rect = zCastBorrowed<ZGLZIntRectValue>(value)) mergeDirtyRect(rect->value());
      return true;
    }
    default: return ZGLTiledSprite2::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLUpdatableTiledSprite2::getPropertyValue(int32_t key) {
  if (key == kKeyLiveUpdates) return ZNumber::numberWithBool(m_liveUpdates);
  return ZGLTiledSprite2::getPropertyValue(key);
}

void ZGLUpdatableTiledSprite2::applyBitmap(ZBitmap* bitmap) {
  storeBitmap(bitmap);
  clearPreferredSizeCache();
}

ZGLMatrix ZGLUpdatableTiledSprite2::updateTransform(ZGLPrepareInfo* info) { return placeTiles(info); }

void ZGLUpdatableTiledSprite2::rebuildTiles() {
  ZGLTiledSprite2::rebuildTiles();
  clearDirtyRect();
}

void ZGLUpdatableTiledSprite2::clearDirtyRect() {
  m_updatePending = false;
  m_dirtyRect = {};
}

void ZGLUpdatableTiledSprite2::mergeDirtyRect(const ZIntRect& rect) {
  m_dirtyRect = m_dirtyRect.width != 0 && m_dirtyRect.height != 0 ? ZIntRect::unionRect(m_dirtyRect, rect) : rect;
  m_updatePending = true;
}

void ZGLUpdatableTiledSprite2::applyUpdate() {
  if (m_tilesDirty) {
    rebuildTiles();
    return;
  }
  // Rectangles come from outside: only the part inside the content is
  // uploaded, so a rectangle past an edge, or one that only touches it,
  // uploads nothing and one with a negative origin never names a tile
  // before the first.
  const ZIntRect dirty = ZIntRect::intersection(m_dirtyRect, {0, 0, m_contentSize.width, m_contentSize.height});
  const int64_t tw = m_tileSize.width, th = m_tileSize.height;
  if (dirty.width <= 0 || dirty.height <= 0 || m_tileColumns == 0 || m_tileRows == 0) {
    clearDirtyRect();
    return;
  }
  // Inside the content, so inside the grid; rows count from the bottom.
  const int64_t rows = m_tileRows;
  const int64_t firstColumn = dirty.x / tw;
  const int64_t lastColumn = tilesAlong(dirty.x + dirty.width, tw) - 1;
  const int64_t topRow = rows - 1 - dirty.y / th;
  const int64_t bottomRow = rows - tilesAlong(dirty.y + dirty.height, th);
  ZBitmap* source = committedBitmap();
  if (source) source->lockPixels();
  for (int64_t row = bottomRow; row <= topRow; ++row) {
    for (int64_t column = firstColumn; column <= lastColumn; ++column) {
      uploadTile(tileTexture(row * m_tileColumns + column), source, tileSourceRect(column * tw, th * (rows - 1 - row)),
                 false);
    }
  }
  clearDirtyRect();
  if (source) source->unlockPixels();
}
