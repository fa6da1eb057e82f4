#pragma once
// A tiled sprite that follows changes of its bitmap's pixels: callers post
// dirty rectangles (content pixels from the visible rectangle's top-left) and
// then ask for an update, which uploads again only the whole tiles the union
// of those rectangles touches. The tiles are rebuilt only inside an update,
// never by the prepare pass.
//
// Rectangles and updates may be written from any thread as property
// transactions (keys 26 and 24); they are applied on the main thread in the
// order written, so an update sees every rectangle posted before it.

#include "graphics/ZGLTiledSprite2.h"

class ZGLUpdatableTiledSprite2 : public ZGLTiledSprite2 {
 public:
  static constexpr char kClassName[] = "ZGLUpdatableTiledSprite2";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLUpdatableTiledSprite2, ZGLTiledSprite2>(this, name); }

  enum Key : int32_t {
    kKeyUpdate = 24,
    kKeyLiveUpdates = 25,
    kKeyDirtyRect = 26,
  };

  static ZSmartPtr<ZGLUpdatableTiledSprite2> create();

  // Key 24 runs applyUpdate, key 26 merges its rectangle (null is ignored),
  // key 25 is stored for the class's users.
  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // Only keeps the bitmap: the visible rectangle and the tiles stay, and the
  // next update reads the new pixels.
  void applyBitmap(ZBitmap* bitmap) override;
  // Places the tiles without rebuilding them.
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  // The base's build, then the posted rectangle is spent.
  void rebuildTiles() override;

  // Rebuilds everything when the tiles are dirty; else uploads the tiles
  // under the posted rectangle (cut to the content) and empties it.
  void applyUpdate();
  // The union with the posted rectangle, or the rectangle alone when none
  // with an area was posted.
  void mergeDirtyRect(const ZIntRect& rect);

  // Committed, main thread.
  bool updatePending() const { return m_updatePending; }
  bool liveUpdates() const { return m_liveUpdates; }
  const ZIntRect& dirtyRect() const { return m_dirtyRect; }

 protected:
  ZGLUpdatableTiledSprite2() = default;
  ~ZGLUpdatableTiledSprite2() override = default;

 private:
  void clearDirtyRect();

  bool m_updatePending = false;
  bool m_liveUpdates = true;
  ZIntRect m_dirtyRect;
};
