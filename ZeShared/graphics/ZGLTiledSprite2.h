#pragma once
// A sprite that shows a rectangle of a bitmap larger than any texture: the
// rectangle is cut into a grid of tiles (256 × 256 pixels unless told
// otherwise), each a texture of its own drawn with its own small mesh. The
// content's pixel grid is stretched over the frame.
//
// Tiles are numbered row by row from the bottom row, left to right. The
// bottom row and the last column take what is left of the visible rectangle,
// so the top row shows its first lines. Any change of the bitmap, the tile
// size or the visible rectangle rebuilds every tile at the next prepare pass.

#include "foundation/ZGeometry.h"
#include "graphics/ZGLSprite.h"

class ZGLModel;
class ZGLStateManager;
class ZGLTexture;
class ZMutableArray;

class ZGLTiledSprite2 : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "ZGLTiledSprite2";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLTiledSprite2, ZGLSprite>(this, name); }

  enum Key : int32_t {
    kKeyTileSize = 21,
    kKeyVisibleRect = 23,
  };

  static constexpr ZIntSize kDefaultTileSize{256, 256};
  // A tile mesh is indexed in 16 bits: (n + 1)² vertices must stay below
  // 65536.
  static constexpr int32_t kMaxTileSubdivisions = 255;
  // Each tile is a texture and a mesh: a grid beyond this (a visible
  // rectangle far larger than any screen) is not built, and nothing is drawn.
  static constexpr int64_t kMaxTiles = 65536;

  static ZSmartPtr<ZGLTiledSprite2> create();

  // Key 12 is ignored: the tiles are the geometry. Keys 21 and 23 set
  // tilesDirty (23 only when the rectangle changes).
  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // Only the premultiplied texturing effect (3): there is no shared model.
  void attach(ZGLRenderManager* manager) override;
  // Keeps the bitmap without a texture of its own; the visible rectangle
  // becomes the whole bitmap (empty without one) and the tiles are rebuilt.
  void applyBitmap(ZBitmap* bitmap) override;
  // Stores the filter and sets it on every tile texture.
  void applyTextureFilter(int32_t filter) override;
  // Rebuilds the tiles first when they are dirty and a bitmap is set.
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  // One effect and one set of uniforms for all tiles; per tile only the
  // texture and the mesh change. Nothing without tiles or effect.
  void render(ZGLRenderInfo* info) override;

  // Builds the grid for the visible rectangle, a mesh per tile, and uploads
  // every tile whole. Without a state manager, or when it makes no texture,
  // nothing is built and the tiles stay dirty; a tile side that is not
  // positive gives no tiles.
  virtual void rebuildTiles();

  // At once, without a transaction; the tiles become dirty when it changes.
  void setVisibleRect(const ZIntRect& rect);
  // The bitmap rectangle of the tile whose lower-left corner is at (x, y) of
  // the content (y counted in lines from the top of the visible rectangle):
  // a tile's size, cut to the visible rectangle when that has an area, and
  // always to the bitmap. Empty when the tile has no pixel in the bitmap.
  ZIntRect tileSourceRect(int64_t x, int64_t y) const;
  // Values below 1 count as 1, above kMaxTileSubdivisions as that; a change
  // rebuilds the meshes with the tiles.
  void setTileSubdivisions(int32_t subdivisions);

  // Committed, main thread. The arrays are borrowed and null until the first
  // build.
  ZMutableArray* tileTextures() const { return m_tileTextures.get(); }
  ZMutableArray* tileModels() const { return m_tileModels.get(); }
  const ZIntSize& contentSize() const { return m_contentSize; }
  const ZIntSize& tileSize() const { return m_tileSize; }
  int32_t tileColumns() const { return m_tileColumns; }
  int32_t tileRows() const { return m_tileRows; }
  bool tilesDirty() const { return m_tilesDirty; }
  int32_t tileSubdivisions() const { return m_tileSubdivisions; }
  const ZIntRect& visibleRect() const { return m_visibleRect; }

 protected:
  ZGLTiledSprite2() = default;
  // The tile lists go through the release queue while attached.
  ~ZGLTiledSprite2() override;

  // Tiles along a side of that length: the length ÷ the tile's rounded up,
  // none when either is not positive (a zero tile size has no grid).
  static int64_t tilesAlong(int64_t length, int64_t tile);
  // The transform update without a rebuild: world and view matrices, the
  // origin offset, keys 18 and 19 published.
  ZGLMatrix placeTiles(ZGLPrepareInfo* info);
  // Borrowed; index row × columns + column.
  ZGLTexture* tileTexture(int64_t index) const;
  // Fills the tile's texture from its source rectangle of the locked bitmap,
  // in one call with the bitmap's row stride: new storage when `create`,
  // else the existing one where it fits. A tile outside the bitmap is left
  // without content when created and untouched otherwise.
  void uploadTile(ZGLTexture* texture, ZBitmap* bitmap, const ZIntRect& source, bool create);

  ZSmartPtr<ZMutableArray> m_tileTextures;
  ZSmartPtr<ZMutableArray> m_tileModels;
  ZIntSize m_contentSize;
  ZIntSize m_tileSize = kDefaultTileSize;
  int32_t m_tileColumns = 0;
  int32_t m_tileRows = 0;
  bool m_tilesDirty = false;
  int32_t m_tileSubdivisions = 1;
  ZIntRect m_visibleRect;

 private:
  // Sizes the texture list to `tiles`, new textures made by the manager, and
  // empties the model list; false, with the models kept, when the manager
  // makes no texture.
  bool prepareTileLists(ZGLStateManager* stateManager, uint64_t tiles);
  // The mesh of the tile at (x0, y0) of size (width, height) in content
  // pixels, prepared with the manager.
  ZSmartPtr<ZGLModel> makeTileModel(ZGLStateManager* stateManager, int64_t x0, int64_t y0, int64_t width,
                                    int64_t height) const;
};
