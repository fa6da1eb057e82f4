#include <gtest/gtest.h>

#include <vector>

#include "foundation/ZNumber.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLMosaicSprite.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLTransformValue.h"
#include "graphics/ZGLVertexRepo.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/scene/SpriteTestSupport.h"

namespace {

using scene_test::bgraWord;
using scene_test::Pixel;
using scene_test::pixelAt;
using scene_test::solidBitmap;
using sprite_test::prepareInfo;

class MosaicTest : public scene_test::SceneTest {
 protected:
  ZSmartPtr<ZGLMosaicSprite> attachedMosaic(const ZRect& frame, ZBitmap* bitmap) {
    ZSmartPtr<ZGLMosaicSprite> mosaic = ZGLMosaicSprite::create();
    mosaic->attach(m_manager.get());
    mosaic->setFrame(frame);
    mosaic->setBitmap(bitmap);
    commit();
    return mosaic;
  }
};

struct Tile {
  float x0, y0, x1, y1;
};

TEST_F(MosaicTest, TilesRepeatFromTheTopLeftAndCutTheLastColumnAndTheBottomRow) {
  // 250 × 100 points over a 100 × 40 texture: 3 columns, the last 50 wide;
  // 3 rows, the bottom one 20 high.
  const ZSmartPtr<ZGLMosaicSprite> mosaic =
      attachedMosaic({0, 0, 250, 100}, solidBitmap(kZBitmapFormatBGRA32, 100, 40, 0xFFFFFFFF).get());
  EXPECT_FALSE(mosaic->model());
  EXPECT_TRUE(mosaic->mosaicDirty());
  mosaic->updateTransform(prepareInfo().get());
  EXPECT_FALSE(mosaic->mosaicDirty());
  const ZGLModel* model = mosaic->model();
  ASSERT_TRUE(model);
  ASSERT_TRUE(model->vertexBuffer());
  EXPECT_EQ(model->settings().floatsPerVertex, 5);
  EXPECT_EQ(model->settings().attributeSizes[0], 3);
  EXPECT_EQ(model->settings().attributeSizes[2], 2);

  // Rows bottom to top, columns left to right.
  const Tile tiles[] = {
      {0, 0, 100, 20},   {100, 0, 200, 20},   {200, 0, 250, 20},    // bottom row, 20 high
      {0, 20, 100, 60},  {100, 20, 200, 60},  {200, 20, 250, 60},   //
      {0, 60, 100, 100}, {100, 60, 200, 100}, {200, 60, 250, 100},  //
  };
  constexpr size_t kTiles = std::size(tiles);
  ASSERT_EQ(model->floatCount(), kTiles * 4 * 5);
  ASSERT_EQ(model->indexCount(), kTiles * 6);
  const float* v = model->vertices();
  const uint16_t* indices = model->indices();
  for (size_t t = 0; t < kTiles; ++t) {
    const Tile& tile = tiles[t];
    // The texture's top-left corner (u 0, v 0) sits at each tile's top-left;
    // a partial tile shows only the part of the texture it covers.
    const float u = (tile.x1 - tile.x0) / 100;
    const float vBottom = (tile.y1 - tile.y0) / 40;
    const float expected[4][5] = {{tile.x0, tile.y0, 0, 0, vBottom},
                                  {tile.x1, tile.y0, 0, u, vBottom},
                                  {tile.x1, tile.y1, 0, u, 0},
                                  {tile.x0, tile.y1, 0, 0, 0}};
    for (size_t corner = 0; corner < 4; ++corner) {
      for (size_t c = 0; c < 5; ++c) {
        EXPECT_EQ(v[(t * 4 + corner) * 5 + c], expected[corner][c]) << "tile " << t << " corner " << corner;
      }
    }
    const uint16_t first = uint16_t(4 * t);
    const uint16_t expectedIndices[6] = {
        first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 2), uint16_t(first + 3), first};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(indices[t * 6 + i], expectedIndices[i]) << "tile " << t;
  }
}

TEST_F(MosaicTest, GeometryIsRebuiltOnlyWhenFrameOrBitmapChange) {
  const ZSmartPtr<ZGLMosaicSprite> mosaic =
      attachedMosaic({0, 0, 30, 30}, solidBitmap(kZBitmapFormatBGRA32, 10, 10, 0xFFFFFFFF).get());
  mosaic->updateTransform(prepareInfo().get());
  const ZGLModel* first = mosaic->model();
  ASSERT_TRUE(first);
  mosaic->updateTransform(prepareInfo().get());
  EXPECT_EQ(mosaic->model(), first);
  EXPECT_EQ(mosaic->model()->indexCount(), 9u * 6);

  mosaic->setBitmap(solidBitmap(kZBitmapFormatBGRA32, 15, 15, 0xFFFFFFFF).get());
  commit();
  EXPECT_TRUE(mosaic->mosaicDirty());
  mosaic->updateTransform(prepareInfo().get());
  EXPECT_EQ(mosaic->model()->indexCount(), 4u * 6);

  mosaic->setFrame({0, 0, 45, 30});
  commit();
  mosaic->updateTransform(prepareInfo().get());
  EXPECT_EQ(mosaic->model()->indexCount(), 6u * 6);
}

TEST_F(MosaicTest, AModelFromOutsideIsIgnored) {
  const ZSmartPtr<ZGLMosaicSprite> mosaic =
      attachedMosaic({0, 0, 30, 30}, solidBitmap(kZBitmapFormatBGRA32, 10, 10, 0xFFFFFFFF).get());
  // Attaching asked for the effect only.
  EXPECT_FALSE(mosaic->model());
  mosaic->setModelId(ZGLVertexRepo::kFlippedQuadModelId);
  commit();
  EXPECT_FALSE(mosaic->model());
  mosaic->updateTransform(prepareInfo().get());
  const ZGLModel* built = mosaic->model();
  ASSERT_TRUE(built);
  mosaic->setModelId(ZGLVertexRepo::kFlippedQuadModelId);
  commit();
  EXPECT_EQ(mosaic->model(), built);
}

TEST_F(MosaicTest, AnEmptyTextureGivesNoGeometryAndDrawsNothing) {
  const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  const ZSmartPtr<ZGLMosaicSprite> mosaic =
      attachedMosaic({0, 0, 100, 100}, ZBitmapGeneric::create(kZBitmapFormatBGRA32).get());
  tree->addChild(mosaic.get());
  commit();
  ASSERT_TRUE(mosaic->texture());
  ASSERT_EQ(mosaic->texture()->size(), (ZIntSize{0, 0}));
  const CAPresentedImage image = drawFrame(tree.get());
  EXPECT_FALSE(mosaic->model());
  EXPECT_FALSE(mosaic->mosaicDirty());
  const Pixel clear = pixelAt(image, 200, 50);
  for (int64_t y = 140; y < 240; y += 3) {
    for (int64_t x = 0; x < 100; x += 3) ASSERT_EQ(pixelAt(image, x, y), clear) << x << ", " << y;
  }
}

TEST_F(MosaicTest, TilesBeyondSixteenBitIndicesAreRefused) {
  // Four vertices a tile, indexed in 16 bits: 16384 tiles at most.
  struct CountCase {
    double width;
    bool built;
  };
  for (const CountCase c : {CountCase{16384, true}, CountCase{16385, false}, CountCase{1e12, false}}) {
    const ZSmartPtr<ZGLMosaicSprite> mosaic =
        attachedMosaic({0, 0, c.width, 1}, solidBitmap(kZBitmapFormatBGRA32, 1, 1, 0xFFFFFFFF).get());
    mosaic->updateTransform(prepareInfo().get());
    ASSERT_EQ(bool(mosaic->model()), c.built) << c.width;
    if (c.built) {
      EXPECT_EQ(mosaic->model()->indices()[mosaic->model()->indexCount() - 2], 65535);
    }
  }
}

TEST_F(MosaicTest, AMosaicDrawsItsTilesFromItsLocalOrigin) {
  const ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  // A 4 × 2 texture: top row red, bottom row green, sampled by nearest
  // texel.
  const ZSmartPtr<ZBitmapGeneric> bitmap = solidBitmap(kZBitmapFormatBGRA32, 4, 2, bgraWord(0, 0, 255, 255));
  auto* bottom = reinterpret_cast<uint32_t*>(bitmap->rowPointer(1));
  for (int x = 0; x < 4; ++x) bottom[x] = bgraWord(0, 255, 0, 255);
  ZSmartPtr<ZGLMosaicSprite> mosaic = ZGLMosaicSprite::create();
  mosaic->attach(m_manager.get());
  m_manager->setProperty(mosaic.get(), ZNumber::numberWithInt(0).get(), ZGLTexturedObject::kKeyTextureFilter);
  // The frame's origin is not drawn: the local transform places the tiles.
  mosaic->setFrame({100, 100, 10, 5});
  m_manager->setProperty(mosaic.get(), ZGLTransformValue::create(makeTranslationMatrix4(20, 30, 0)).get(),
                         ZGLSceneObject::kKeyLocalTransform);
  mosaic->setBitmap(bitmap.get());
  tree->addChild(mosaic.get());
  commit();
  const CAPresentedImage image = drawFrameInBothThreadModes(tree.get());
  const Pixel background = pixelAt(image, 0, 0);
  const Pixel red{0, 0, 255, 255};
  const Pixel green{0, 255, 0, 255};
  // Rows y 30 to 35 (from the bottom): a bottom row 1 high showing the top
  // half of the texture, then two whole tiles; rows 205 to 209 from the top.
  const Pixel rows[5] = {red, green, red, green, red};
  for (int64_t y = 203; y < 212; ++y) {
    for (int64_t x = 18; x < 32; ++x) {
      const bool inside = x >= 20 && x < 30 && y >= 205 && y < 210;
      ASSERT_EQ(pixelAt(image, x, y), inside ? rows[y - 205] : background) << x << ", " << y;
    }
  }
}

}  // namespace
