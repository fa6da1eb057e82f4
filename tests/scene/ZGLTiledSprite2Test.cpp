#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLTiledSprite2.h"
#include "graphics/ZGLUpdatableTiledSprite2.h"
#include "graphics/ZGLZIntRectValue.h"
#include "graphics/ZGLZIntSizeValue.h"
#include "metal/ZGLMetalTexture.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/scene/SpriteTestSupport.h"

namespace {

using scene_test::Pixel;
using scene_test::pixelAt;
using sprite_test::prepareInfo;

// Every pixel opaque and different from its neighbours; `seed` tells two
// pictures of the same size apart.
uint32_t patternWord(int64_t x, int64_t y, uint32_t seed) {
  return 0xFF000000u | (uint32_t(x * 37 + y * 101 + seed * 7919) & 0xFFFFFFu);
}

void fillPattern(ZBitmapGeneric* bitmap, uint32_t seed) {
  for (int64_t y = 0; y < bitmap->size().height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap->rowPointer(y));
    for (int64_t x = 0; x < bitmap->size().width; ++x) row[x] = patternWord(x, y, seed);
  }
}

ZSmartPtr<ZBitmapGeneric> patternBitmap(int64_t width, int64_t height, uint32_t seed,
                                        ZBitmapFormat format = kZBitmapFormatBGRA32) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(format);
  EXPECT_EQ(bitmap->resize(width, height), 0);
  fillPattern(bitmap.get(), seed);
  return bitmap;
}

ZGLMetalTexture* tileAt(ZGLTiledSprite2* sprite, uint64_t index) {
  return zCastBorrowed<ZGLMetalTexture>(sprite->tileTextures()->objectAtIndexNoRetain(index));
}

const ZGLModel* modelAt(ZGLTiledSprite2* sprite, uint64_t index) {
  return zCastBorrowed<ZGLModel>(sprite->tileModels()->objectAtIndexNoRetain(index));
}

// The texel's 32-bit word as the texture stores it (BGRA for BGRA32 tiles).
uint32_t texel(ZGLMetalTexture* texture, int64_t x, int64_t y) {
  uint32_t word = 0;
  texture->metalTexture()->getBytes(&word, 4, MTLRegionMake2D(x, y, 1, 1), 0);
  return word;
}

int64_t uploadedBytes() { return smCounters().bytesUploaded.load(); }

class TiledSpriteTest : public scene_test::SceneTest {
 protected:
  // Attached, with the tile size and bitmap written and committed; the tiles
  // are built by the next prepare pass.
  ZSmartPtr<ZGLTiledSprite2> attachedTiled(ZBitmap* bitmap, const ZIntSize& tileSize = {256, 256}) {
    ZSmartPtr<ZGLTiledSprite2> sprite = ZGLTiledSprite2::create();
    sprite->attach(m_manager.get());
    m_manager->setProperty(sprite.get(), ZNumber::numberWithInt(0).get(), ZGLTexturedObject::kKeyTextureFilter);
    m_manager->setProperty(sprite.get(), ZGLZIntSizeValue::create(tileSize).get(), ZGLTiledSprite2::kKeyTileSize);
    sprite->setBitmap(bitmap);
    commit();
    return sprite;
  }

  // Attached, showing `visible` of the bitmap, with every tile built and
  // uploaded by a first update.
  ZSmartPtr<ZGLUpdatableTiledSprite2> builtUpdatable(ZBitmap* bitmap, const ZIntRect& visible) {
    ZSmartPtr<ZGLUpdatableTiledSprite2> sprite = ZGLUpdatableTiledSprite2::create();
    sprite->attach(m_manager.get());
    sprite->setBitmap(bitmap);
    m_manager->setProperty(sprite.get(), ZGLZIntRectValue::create(visible).get(), ZGLTiledSprite2::kKeyVisibleRect);
    m_manager->setProperty(sprite.get(), nullptr, ZGLUpdatableTiledSprite2::kKeyUpdate);
    commit();
    EXPECT_FALSE(sprite->tilesDirty());
    return sprite;
  }

  void post(ZGLObject* sprite, const ZIntRect& rect) {
    m_manager->setProperty(sprite, ZGLZIntRectValue::create(rect).get(), ZGLUpdatableTiledSprite2::kKeyDirtyRect);
  }
  void update(ZGLObject* sprite) { m_manager->setProperty(sprite, nullptr, ZGLUpdatableTiledSprite2::kKeyUpdate); }
};

// --- The grid.

TEST_F(TiledSpriteTest, AThousandBySixHundredContentIsFourColumnsByThreeRowsWithTheRemaindersLastAndAtTheBottom) {
  const ZSmartPtr<ZBitmapGeneric> bitmap = patternBitmap(1000, 600, 1);
  const ZSmartPtr<ZGLTiledSprite2> sprite = attachedTiled(bitmap.get());
  EXPECT_TRUE(sprite->tilesDirty());
  EXPECT_FALSE(sprite->tileTextures());
  sprite->updateTransform(prepareInfo().get());
  EXPECT_FALSE(sprite->tilesDirty());
  EXPECT_EQ(sprite->tileColumns(), 4);
  EXPECT_EQ(sprite->tileRows(), 3);
  EXPECT_EQ(sprite->contentSize(), (ZIntSize{1000, 600}));
  ASSERT_EQ(sprite->tileTextures()->count(), 12u);
  ASSERT_EQ(sprite->tileModels()->count(), 12u);
  const int64_t widths[] = {256, 256, 256, 232};
  const int64_t heights[] = {88, 256, 256};  // bottom row first
  const int64_t firstLines[] = {512, 256, 0};
  for (int64_t row = 0; row < 3; ++row) {
    for (int64_t column = 0; column < 4; ++column) {
      ZGLMetalTexture* tile = tileAt(sprite.get(), uint64_t(row * 4 + column));
      ASSERT_EQ(tile->size(), (ZIntSize{widths[column], heights[row]})) << row << ", " << column;
      // The tile's top-left and bottom-right texels are those pixels of the
      // bitmap.
      const int64_t x0 = column * 256, y0 = firstLines[row];
      EXPECT_EQ(texel(tile, 0, 0), patternWord(x0, y0, 1)) << row << ", " << column;
      EXPECT_EQ(texel(tile, widths[column] - 1, heights[row] - 1),
                patternWord(x0 + widths[column] - 1, y0 + heights[row] - 1, 1))
          << row << ", " << column;
    }
  }
  // Tile 0 shows the bitmap's lines 512 to 599.
  EXPECT_EQ(sprite->tileSourceRect(0, 512), (ZIntRect{0, 512, 256, 88}));
  EXPECT_EQ(sprite->tileSourceRect(768, 0), (ZIntRect{768, 0, 232, 256}));
}

TEST_F(TiledSpriteTest, EachTileMeshSpansItsTextureAndItsPlaceInTheContent) {
  const ZSmartPtr<ZGLTiledSprite2> sprite = attachedTiled(patternBitmap(1000, 600, 1).get());
  sprite->updateTransform(prepareInfo().get());
  // Tile 3: the bottom row's last column, 232 × 88 at (768, 0).
  const ZGLModel* model = modelAt(sprite.get(), 3);
  ASSERT_TRUE(model->vertexBuffer());
  EXPECT_EQ(model->settings().floatsPerVertex, 6);
  EXPECT_EQ(model->settings().attributeSizes[0], 2);
  EXPECT_EQ(model->settings().attributeSizes[2], 2);
  EXPECT_EQ(model->settings().attributeSizes[4], 2);
  EXPECT_TRUE(isEmptyBBox(model->boundingBox()));
  const float expected[4][6] = {
      {768, 0, 0, 1, 768.0f / 1000, 0},
      {1000, 0, 1, 1, 1, 0},
      {768, 88, 0, 0, 768.0f / 1000, 88.0f / 600},
      {1000, 88, 1, 0, 1, 88.0f / 600},
  };
  ASSERT_EQ(model->floatCount(), 24u);
  for (size_t vertex = 0; vertex < 4; ++vertex) {
    for (size_t c = 0; c < 6; ++c) EXPECT_EQ(model->vertices()[vertex * 6 + c], expected[vertex][c]) << vertex;
  }
  const std::vector<uint16_t> indices(model->indices(), model->indices() + model->indexCount());
  EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 3, 3, 2, 0}));
}

TEST_F(TiledSpriteTest, SubdivisionsMakeAGridPerTileWithinSixteenBitIndices) {
  struct SubdivisionCase {
    int32_t asked, kept;
  };
  for (const SubdivisionCase c : {SubdivisionCase{2, 2}, SubdivisionCase{0, 1}, SubdivisionCase{-3, 1},
                                  SubdivisionCase{255, 255}, SubdivisionCase{1000, 255}}) {
    const ZSmartPtr<ZGLTiledSprite2> sprite = attachedTiled(patternBitmap(300, 100, 1).get());
    sprite->setTileSubdivisions(c.asked);
    EXPECT_EQ(sprite->tileSubdivisions(), c.kept);
    sprite->updateTransform(prepareInfo().get());
    const auto n = uint32_t(c.kept);
    ASSERT_EQ(sprite->tileModels()->count(), 2u);
    for (uint64_t tile = 0; tile < 2; ++tile) {
      const ZGLModel* model = modelAt(sprite.get(), tile);
      ASSERT_EQ(model->floatCount(), 6 * (n + 1) * (n + 1)) << c.asked;
      ASSERT_EQ(model->indexCount(), 6 * n * n) << c.asked;
      // The last cell's last corner is the last vertex.
      EXPECT_EQ(model->indices()[model->indexCount() - 4], (n + 1) * (n + 1) - 1) << c.asked;
    }
  }
  // Two subdivisions: 9 vertices and 24 indices; the middle vertex sits in
  // the middle of the tile and of its texture.
  const ZSmartPtr<ZGLTiledSprite2> sprite = attachedTiled(patternBitmap(256, 256, 1).get());
  sprite->setTileSubdivisions(2);
  sprite->updateTransform(prepareInfo().get());
  const ZGLModel* model = modelAt(sprite.get(), 0);
  ASSERT_EQ(model->floatCount(), 9u * 6);
  ASSERT_EQ(model->indexCount(), 24u);
  const float middle[6] = {128, 128, 0.5f, 0.5f, 0.5f, 0.5f};
  for (size_t c = 0; c < 6; ++c) EXPECT_EQ(model->vertices()[4 * 6 + c], middle[c]);
}

TEST_F(TiledSpriteTest, TheVisibleRectangleChoosesThePartOfTheBitmapAndIsCutToIt) {
  // Rectangles from outside the bitmap's bounds: only pixels inside are
  // read, and a tile with none is left empty.
  struct VisibleCase {
    ZIntRect visible;
    int32_t columns, rows;
    ZIntRect firstTileSource;  // tile 0, the bottom-left
    int64_t bytes;             // uploaded for the whole grid
  };
  const VisibleCase cases[] = {
      {{100, 50, 300, 200}, 2, 1, {100, 50, 256, 200}, 300 * 200 * 4},
      {{-10, -20, 100, 100}, 1, 1, {0, 0, 90, 80}, 90 * 80 * 4},
      {{900, 550, 400, 300}, 2, 2, {900, 550 + 256, 0, 0}, 100 * 50 * 4},
      {{1001, 0, 50, 50}, 1, 1, {}, 0},
      {{0, 0, -100, 50}, 0, 0, {}, 0},
      {{0, 0, int64_t(1) << 40, int64_t(1) << 40}, 0, 0, {}, 0},
  };
  const ZSmartPtr<ZBitmapGeneric> bitmap = patternBitmap(1000, 600, 1);
  for (const VisibleCase& c : cases) {
    const ZSmartPtr<ZGLTiledSprite2> sprite = attachedTiled(bitmap.get());
    m_manager->setProperty(sprite.get(), ZGLZIntRectValue::create(c.visible).get(), ZGLTiledSprite2::kKeyVisibleRect);
    commit();
    const int64_t before = uploadedBytes();
    sprite->updateTransform(prepareInfo().get());
    EXPECT_FALSE(sprite->tilesDirty());
    ASSERT_EQ(sprite->tileColumns(), c.columns) << c.visible.x;
    ASSERT_EQ(sprite->tileRows(), c.rows) << c.visible.x;
    ASSERT_EQ(sprite->tileTextures()->count(), uint64_t(c.columns * c.rows));
    EXPECT_EQ(uploadedBytes() - before, c.bytes) << c.visible.x;
    if (c.columns == 0) continue;
    const ZIntRect source = sprite->tileSourceRect(0, 256 * (c.rows - 1));
    if (c.firstTileSource.width == 0) {
      EXPECT_EQ(source, ZIntRect{});
      EXPECT_FALSE(tileAt(sprite.get(), 0)->hasContent());
    } else {
      EXPECT_EQ(source, c.firstTileSource);
      EXPECT_EQ(texel(tileAt(sprite.get(), 0), 0, 0), patternWord(source.x, source.y, 1));
    }
  }
}

TEST_F(TiledSpriteTest, ATileSideOfZeroOrLessGivesNoTilesAndDrawsNothing) {
  for (const ZIntSize tileSize : {ZIntSize{0, 256}, ZIntSize{256, 0}, ZIntSize{-256, 256}, ZIntSize{0, 0}}) {
    const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
    const CAPresentedImage empty = drawFrame(tree.get());
    const ZSmartPtr<ZGLTiledSprite2> sprite = attachedTiled(patternBitmap(100, 60, 1).get());
    sprite->setFrame({0, 0, 100, 60});
    tree->addChild(sprite.get());
    commit();
    // A grid first, so that the zero size also takes the tiles away.
    drawFrame(tree.get());
    ASSERT_EQ(sprite->tileTextures()->count(), 1u);
    m_manager->setProperty(sprite.get(), ZGLZIntSizeValue::create(tileSize).get(), ZGLTiledSprite2::kKeyTileSize);
    commit();
    EXPECT_TRUE(sprite->tilesDirty());
    const CAPresentedImage image = drawFrame(tree.get());
    EXPECT_FALSE(sprite->tilesDirty());
    EXPECT_EQ(sprite->tileColumns(), 0);
    EXPECT_EQ(sprite->tileRows(), 0);
    EXPECT_EQ(sprite->tileTextures()->count(), 0u);
    EXPECT_EQ(sprite->tileModels()->count(), 0u);
    EXPECT_TRUE(image.bytes == empty.bytes) << tileSize.width << " x " << tileSize.height;
  }
}

TEST_F(TiledSpriteTest, WithoutAStateManagerNothingIsBuiltAndTheTilesStayDirty) {
  // Not attached: no render manager, so no state manager to make textures.
  const ZSmartPtr<ZGLTiledSprite2> sprite = ZGLTiledSprite2::create();
  sprite->setPropertyValue(patternBitmap(300, 300, 1).get(), ZGLTexturedObject::kKeyBitmap);
  sprite->updateTransform(prepareInfo().get());
  EXPECT_TRUE(sprite->tilesDirty());
  EXPECT_FALSE(sprite->tileTextures());
  EXPECT_EQ(sprite->tileColumns(), 0);

  const ZSmartPtr<ZGLUpdatableTiledSprite2> updatable = ZGLUpdatableTiledSprite2::create();
  updatable->setPropertyValue(patternBitmap(300, 300, 1).get(), ZGLTexturedObject::kKeyBitmap);
  updatable->setVisibleRect({0, 0, 300, 300});
  updatable->applyUpdate();
  EXPECT_TRUE(updatable->tilesDirty());
  EXPECT_FALSE(updatable->tileTextures());

  // Attached later, the first update builds every tile.
  updatable->attach(m_manager.get());
  commit();
  updatable->applyUpdate();
  EXPECT_FALSE(updatable->tilesDirty());
  EXPECT_EQ(updatable->tileTextures()->count(), 4u);
}

// --- Properties.

TEST_F(TiledSpriteTest, KeysStoreTheirValuesAndNullResetsThem) {
  const ZSmartPtr<ZGLUpdatableTiledSprite2> sprite = ZGLUpdatableTiledSprite2::create();
  EXPECT_EQ(sprite->tileSize(), (ZIntSize{256, 256}));
  EXPECT_TRUE(sprite->liveUpdates());
  EXPECT_TRUE(sprite->setPropertyValue(ZGLZIntSizeValue::create({128, 64}).get(), ZGLTiledSprite2::kKeyTileSize));
  EXPECT_TRUE(sprite->tilesDirty());
  EXPECT_EQ(zCast<ZGLZIntSizeValue>(sprite->getPropertyValue(ZGLTiledSprite2::kKeyTileSize))->value(),
            (ZIntSize{128, 64}));
  EXPECT_TRUE(sprite->setPropertyValue(ZGLZIntRectValue::create({1, 2, 3, 4}).get(), ZGLTiledSprite2::kKeyVisibleRect));
  EXPECT_EQ(zCast<ZGLZIntRectValue>(sprite->getPropertyValue(ZGLTiledSprite2::kKeyVisibleRect))->value(),
            (ZIntRect{1, 2, 3, 4}));
  EXPECT_TRUE(
      sprite->setPropertyValue(ZNumber::numberWithBool(false).get(), ZGLUpdatableTiledSprite2::kKeyLiveUpdates));
  EXPECT_FALSE(zCast<ZNumber>(sprite->getPropertyValue(ZGLUpdatableTiledSprite2::kKeyLiveUpdates))->boolValue());
  EXPECT_TRUE(sprite->setPropertyValue(ZNumber::numberWithBool(true).get(), ZGLUpdatableTiledSprite2::kKeyLiveUpdates));

  // Null values.
  sprite->setPropertyValue(nullptr, ZGLTiledSprite2::kKeyTileSize);
  EXPECT_EQ(sprite->tileSize(), ZIntSize{});
  sprite->setPropertyValue(nullptr, ZGLTiledSprite2::kKeyVisibleRect);
  EXPECT_EQ(sprite->visibleRect(), ZIntRect{});
  sprite->setPropertyValue(nullptr, ZGLUpdatableTiledSprite2::kKeyLiveUpdates);
  EXPECT_FALSE(sprite->liveUpdates());
  EXPECT_TRUE(sprite->setPropertyValue(nullptr, ZGLUpdatableTiledSprite2::kKeyDirtyRect));
  EXPECT_FALSE(sprite->updatePending());

  // A model is reported handled and not kept: the tiles are the geometry.
  const ZSmartPtr<ZGLModel> model = ZGLModel::create({}, nullptr, 0, nullptr, 0);
  EXPECT_TRUE(sprite->setPropertyValue(model.get(), ZGLPolyObject::kKeyModel));
  EXPECT_FALSE(sprite->model());
}

TEST_F(TiledSpriteTest, AnUnchangedVisibleRectangleLeavesTheTilesAlone) {
  const ZSmartPtr<ZGLTiledSprite2> sprite = attachedTiled(patternBitmap(300, 200, 1).get());
  sprite->updateTransform(prepareInfo().get());
  ASSERT_FALSE(sprite->tilesDirty());
  sprite->setVisibleRect({0, 0, 300, 200});
  EXPECT_FALSE(sprite->tilesDirty());
  m_manager->setProperty(sprite.get(), ZGLZIntRectValue::create({0, 0, 300, 200}).get(),
                         ZGLTiledSprite2::kKeyVisibleRect);
  commit();
  EXPECT_FALSE(sprite->tilesDirty());
  sprite->setVisibleRect({0, 0, 300, 199});
  EXPECT_TRUE(sprite->tilesDirty());
}

TEST_F(TiledSpriteTest, ANewBitmapResetsTheVisibleRectangleOnlyOnTheBaseClass) {
  const ZSmartPtr<ZGLTiledSprite2> tiled = attachedTiled(patternBitmap(300, 200, 1).get());
  tiled->setVisibleRect({10, 10, 50, 50});
  tiled->updateTransform(prepareInfo().get());
  tiled->setBitmap(patternBitmap(80, 60, 2).get());
  commit();
  EXPECT_EQ(tiled->visibleRect(), (ZIntRect{0, 0, 80, 60}));
  EXPECT_TRUE(tiled->tilesDirty());
  tiled->setBitmap(nullptr);
  commit();
  EXPECT_EQ(tiled->visibleRect(), ZIntRect{});

  const ZSmartPtr<ZGLUpdatableTiledSprite2> updatable =
      builtUpdatable(patternBitmap(300, 200, 1).get(), {10, 10, 50, 50});
  updatable->setBitmap(patternBitmap(300, 200, 2).get());
  commit();
  EXPECT_EQ(updatable->visibleRect(), (ZIntRect{10, 10, 50, 50}));
  EXPECT_FALSE(updatable->tilesDirty());
  // The prepare pass never rebuilds; the next update reads the new pixels.
  updatable->updateTransform(prepareInfo().get());
  EXPECT_EQ(texel(tileAt(updatable.get(), 0), 0, 0), patternWord(10, 10, 1));
  post(updatable.get(), {0, 0, 1, 1});
  update(updatable.get());
  commit();
  EXPECT_EQ(texel(tileAt(updatable.get(), 0), 0, 0), patternWord(10, 10, 2));
}

TEST_F(TiledSpriteTest, TheFilterReachesEveryTile) {
  const ZSmartPtr<ZGLTiledSprite2> sprite = attachedTiled(patternBitmap(600, 300, 1).get());
  sprite->updateTransform(prepareInfo().get());
  ASSERT_EQ(sprite->tileTextures()->count(), 6u);
  for (uint64_t i = 0; i < 6; ++i) EXPECT_EQ(tileAt(sprite.get(), i)->filter(), kZGLTextureFilterPixelated);
  m_manager->setProperty(sprite.get(), ZNumber::numberWithInt(1).get(), ZGLTexturedObject::kKeyTextureFilter);
  commit();
  EXPECT_EQ(sprite->textureFilter(), 1);
  for (uint64_t i = 0; i < 6; ++i) EXPECT_EQ(tileAt(sprite.get(), i)->filter(), kZGLTextureFilterSmooth);
}

// --- Dirty rectangles.

TEST_F(TiledSpriteTest, PostedRectanglesMergeIntoTheirUnion) {
  const ZSmartPtr<ZGLUpdatableTiledSprite2> sprite = ZGLUpdatableTiledSprite2::create();
  // A rectangle without area is replaced rather than joined.
  sprite->mergeDirtyRect({5, 5, 0, 10});
  EXPECT_TRUE(sprite->updatePending());
  sprite->mergeDirtyRect({300, 300, 10, 10});
  EXPECT_EQ(sprite->dirtyRect(), (ZIntRect{300, 300, 10, 10}));
  sprite->mergeDirtyRect({0, 0, 10, 10});
  EXPECT_EQ(sprite->dirtyRect(), (ZIntRect{0, 0, 310, 310}));
}

struct UpdateCase {
  const char* name;
  std::vector<ZIntRect> posted;
  std::set<uint64_t> tiles;  // re-uploaded, of the 4 × 3 grid
};

TEST_F(TiledSpriteTest, AnUpdateUploadsAgainExactlyTheWholeTilesTheDirtyRectangleTouches) {
  // 1000 × 600 content, tiles numbered from the bottom row: 8 to 11 are the
  // top row, 0 to 3 the bottom one.
  const UpdateCase cases[] = {
      {"top-left pixel", {{0, 0, 1, 1}}, {8}},
      {"ends at x 256", {{0, 0, 256, 1}}, {8}},
      {"one past x 256", {{0, 0, 257, 1}}, {8, 9}},
      {"two rectangles", {{0, 0, 10, 10}, {300, 300, 10, 10}}, {4, 5, 8, 9}},
      {"across a corner", {{250, 250, 12, 12}}, {4, 5, 8, 9}},
      {"past the content's corner", {{990, 590, 100, 100}}, {3}},
      {"negative origin", {{-5, -5, 10, 10}}, {8}},
      {"starts beyond", {{1001, 0, 5, 5}}, {}},
      {"touches the right edge", {{1000, 0, 5, 5}}, {}},
      {"touches the bottom edge", {{0, 600, 5, 5}}, {}},
      {"wholly left", {{-100, 0, 50, 10}}, {}},
      {"no width", {{10, 10, 0, 10}}, {}},
      {"negative size", {{10, 10, -5, -5}}, {}},
      {"everything", {{0, 0, 1000, 600}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  const int64_t widths[] = {256, 256, 256, 232};
  const int64_t heights[] = {88, 256, 256};
  for (const UpdateCase& c : cases) {
    const ZSmartPtr<ZBitmapGeneric> bitmap = patternBitmap(1000, 600, 1);
    const ZSmartPtr<ZGLUpdatableTiledSprite2> sprite = builtUpdatable(bitmap.get(), {0, 0, 1000, 600});
    ASSERT_EQ(sprite->tileTextures()->count(), 12u);
    // Every pixel changes; only the uploaded tiles show it.
    fillPattern(bitmap.get(), 2);
    for (const ZIntRect& rect : c.posted) post(sprite.get(), rect);
    update(sprite.get());
    const int64_t before = uploadedBytes();
    commit();
    int64_t expectedBytes = 0;
    for (uint64_t tile = 0; tile < 12; ++tile) {
      const int64_t row = int64_t(tile) / 4, column = int64_t(tile) % 4;
      const bool uploaded = c.tiles.count(tile) != 0;
      if (uploaded) expectedBytes += widths[column] * heights[row] * 4;
      const int64_t y0 = 256 * (2 - row), x0 = 256 * column;
      EXPECT_EQ(texel(tileAt(sprite.get(), tile), widths[column] - 1, heights[row] - 1),
                patternWord(x0 + widths[column] - 1, y0 + heights[row] - 1, uploaded ? 2 : 1))
          << c.name << ": tile " << tile;
    }
    EXPECT_EQ(uploadedBytes() - before, expectedBytes) << c.name;
    EXPECT_FALSE(sprite->updatePending()) << c.name;
    EXPECT_EQ(sprite->dirtyRect(), ZIntRect{}) << c.name;
  }
}

TEST_F(TiledSpriteTest, DirtyRectanglesAreRelativeToTheVisibleRectangle) {
  const ZSmartPtr<ZBitmapGeneric> bitmap = patternBitmap(1000, 600, 1);
  const ZSmartPtr<ZGLUpdatableTiledSprite2> sprite = builtUpdatable(bitmap.get(), {100, 50, 300, 200});
  ASSERT_EQ(sprite->tileColumns(), 2);
  ASSERT_EQ(sprite->tileRows(), 1);
  fillPattern(bitmap.get(), 2);
  // (256, 0) of the content is (356, 50) of the bitmap, in the second tile.
  post(sprite.get(), {256, 0, 1, 1});
  update(sprite.get());
  const int64_t before = uploadedBytes();
  commit();
  EXPECT_EQ(uploadedBytes() - before, 44 * 200 * 4);
  EXPECT_EQ(texel(tileAt(sprite.get(), 1), 0, 0), patternWord(356, 50, 2));
  EXPECT_EQ(texel(tileAt(sprite.get(), 0), 0, 0), patternWord(100, 50, 1));
}

TEST_F(TiledSpriteTest, AfterTheGridChangesAnUpdateRebuildsAndUploadsTheWholeVisibleRectangle) {
  // What a change of content scale, visible rectangle or tile size comes to
  // here: dirty tiles, so the next update uploads every pixel shown and
  // spends the posted rectangle.
  const ZSmartPtr<ZBitmapGeneric> bitmap = patternBitmap(1000, 600, 1);
  const ZSmartPtr<ZGLUpdatableTiledSprite2> sprite = builtUpdatable(bitmap.get(), {0, 0, 1000, 600});
  struct GridChange {
    const char* name;
    ZIntRect visible;
    ZIntSize tileSize;
  };
  for (const GridChange& c : {GridChange{"tile size", {0, 0, 1000, 600}, {128, 128}},
                              GridChange{"visible rectangle", {0, 0, 900, 600}, {128, 128}},
                              GridChange{"back", {0, 0, 1000, 600}, {256, 256}}}) {
    m_manager->setProperty(sprite.get(), ZGLZIntSizeValue::create(c.tileSize).get(), ZGLTiledSprite2::kKeyTileSize);
    sprite->setVisibleRect(c.visible);
    post(sprite.get(), {0, 0, 1, 1});
    update(sprite.get());
    const int64_t before = uploadedBytes();
    commit();
    EXPECT_FALSE(sprite->tilesDirty()) << c.name;
    EXPECT_FALSE(sprite->updatePending()) << c.name;
    EXPECT_EQ(uploadedBytes() - before, c.visible.width * c.visible.height * 4) << c.name;
    EXPECT_EQ(sprite->tileTextures()->count(), uint64_t(sprite->tileColumns()) * uint64_t(sprite->tileRows()))
        << c.name;
  }
}

TEST_F(TiledSpriteTest, RectanglesPostedFromAnotherThreadReachTheUpdateWrittenAfterThem) {
  const ZSmartPtr<ZBitmapGeneric> bitmap = patternBitmap(1000, 600, 1);
  const ZSmartPtr<ZGLUpdatableTiledSprite2> sprite = builtUpdatable(bitmap.get(), {0, 0, 1000, 600});
  const int64_t before = uploadedBytes();
  std::thread writer([&] {
    for (int64_t i = 0; i < 100; ++i) post(sprite.get(), {i * 10, 0, 1, 1});
    update(sprite.get());
  });
  // The main loop commits while the rectangles arrive.
  for (int i = 0; i < 50; ++i) commit();
  writer.join();
  commit();
  // Their union (0, 0, 991, 1) lies in the top row: tiles 8 to 11, once.
  EXPECT_EQ(uploadedBytes() - before, (3 * 256 + 232) * 256 * 4);
  EXPECT_FALSE(sprite->updatePending());
}

// --- Drawing.

struct DrawCase {
  ZBitmapFormat format;
  ZIntSize tileSize;
};

TEST_F(TiledSpriteTest, AtZoomOneWithTheNearestFilterTheDrawableHoldsTheBitmapsPixels) {
  for (const DrawCase c : {DrawCase{kZBitmapFormatBGRA32, {256, 256}}, DrawCase{kZBitmapFormatBGRA32, {128, 96}},
                           DrawCase{kZBitmapFormatRGBA32, {128, 96}}, DrawCase{kZBitmapFormatRGBA32, {64, 64}}}) {
    const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
    const ZSmartPtr<ZBitmapGeneric> bitmap = patternBitmap(300, 200, 3, c.format);
    const ZSmartPtr<ZGLTiledSprite2> sprite = attachedTiled(bitmap.get(), c.tileSize);
    sprite->setFrame({0, 0, 300, 200});
    tree->addChild(sprite.get());
    commit();
    const CAPresentedImage image = drawFrameInBothThreadModes(tree.get());
    ASSERT_GT(sprite->tileColumns() * sprite->tileRows(), 0);
    // The frame sits at the bottom-left of the 320 × 240 view: bitmap row y
    // is drawable row 40 + y.
    for (int64_t y = 0; y < 200; ++y) {
      for (int64_t x = 0; x < 300; ++x) {
        const uint32_t word = patternWord(x, y, 3);
        const auto low = uint8_t(word), middle = uint8_t(word >> 8), high = uint8_t(word >> 16);
        const Pixel expected =
            c.format == kZBitmapFormatBGRA32 ? Pixel{low, middle, high, 255} : Pixel{high, middle, low, 255};
        ASSERT_EQ(pixelAt(image, x, 40 + y), expected)
            << "format " << c.format << ", tiles " << c.tileSize.width << ": " << x << ", " << y;
      }
    }
  }
}

TEST_F(TiledSpriteTest, TheContentIsStretchedOverTheFrame) {
  // A 2 × 2 content in 1 × 1 tiles drawn over a 40 × 20 frame at (10, 30):
  // each pixel covers 20 × 10 points.
  const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  const ZSmartPtr<ZBitmapGeneric> bitmap = patternBitmap(2, 2, 5);
  const ZSmartPtr<ZGLTiledSprite2> sprite = attachedTiled(bitmap.get(), {1, 1});
  sprite->setFrame({10, 30, 40, 20});
  tree->addChild(sprite.get());
  commit();
  const CAPresentedImage image = drawFrame(tree.get());
  ASSERT_EQ(sprite->tileTextures()->count(), 4u);
  const Pixel background = pixelAt(image, 0, 0);
  for (int64_t y = 185; y < 215; ++y) {
    for (int64_t x = 5; x < 55; ++x) {
      const bool inside = x >= 10 && x < 50 && y >= 190 && y < 210;
      Pixel expected = background;
      if (inside) {
        const uint32_t word = patternWord((x - 10) / 20, (y - 190) / 10, 5);
        expected = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), 255};
      }
      ASSERT_EQ(pixelAt(image, x, y), expected) << x << ", " << y;
    }
  }
}

}  // namespace
