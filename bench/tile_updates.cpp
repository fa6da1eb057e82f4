// A remote screen's dirty rectangle reaching the textures: a 1920 × 1080
// picture shown by an updatable tiled sprite in 256 × 256 tiles, a rectangle
// posted and the update run, which uploads every whole tile the rectangle
// touches in one call each with the picture's row stride. For a BGRA32
// picture the baseline is memcpy of the same tiles' rows out of the same
// picture into tile-sized buffers, the least work the upload can do; for an
// RGB565 picture (widened to 32 bits on the way) it is libyuv's RGB565ToARGB
// on the same tiles.
//
// Rectangles: one pixel (1 tile), 64 × 64 across a tile corner (4 tiles),
// 256 × 256 on tile bounds (1 tile) and the whole picture (40 tiles).

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/ZGeometry.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLUpdatableTiledSprite2.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZPixelConversion.h"
#include "metal/ZGLMetalContext.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/MetalKit/MTKView.h"

namespace {

constexpr int64_t kWidth = 1920;
constexpr int64_t kHeight = 1080;
constexpr int64_t kTile = 256;

const ZIntRect kRects[] = {
    {0, 0, 1, 1},
    {kTile - 32, kTile - 32, 64, 64},
    {kTile, kTile, kTile, kTile},
    {0, 0, kWidth, kHeight},
};

// A render manager on a Metal context over a headless view, and the sprite
// with every tile built.
class TileRig {
 public:
  explicit TileRig(ZBitmapFormat format = kZBitmapFormatBGRA32) {
    m_device = MTLCreateSystemDefaultDevice();
    m_view = zNew<MTKView>(m_device.get(), 320.0, 240.0, 1.0);
    m_context = ZGLMetalContext::create(m_view.get());
    ZGLContextAttributes attributes;
    attributes.backendType = kZGLBackendMetal;
    m_context->setAttributes(attributes);
    m_manager = ZGLRenderManager::create(m_context.get());
    m_bitmap = ZBitmapGeneric::create(format);
    m_bitmap->resize(kWidth, kHeight);
    const int64_t rowBytes = kWidth * (format == kZBitmapFormatRGB565 ? 2 : 4);
    for (int64_t y = 0; y < kHeight; ++y) {
      uint8_t* row = m_bitmap->rowPointer(y);
      for (int64_t x = 0; x < rowBytes; ++x) row[x] = static_cast<uint8_t>(x * 131 + y * 7);
    }
    m_sprite = ZGLUpdatableTiledSprite2::create();
    m_sprite->attach(m_manager.get());
    m_manager->commitTransactions();
    m_manager->advanceTransactions();
    m_sprite->setPropertyValue(m_bitmap.get(), ZGLTexturedObject::kKeyBitmap);
    m_sprite->setVisibleRect({0, 0, kWidth, kHeight});
    m_sprite->applyUpdate();
  }
  ~TileRig() { m_manager->shutdown(); }

  ZGLUpdatableTiledSprite2* sprite() const { return m_sprite.get(); }
  ZBitmapGeneric* bitmap() const { return m_bitmap.get(); }

 private:
  ZSmartPtr<MTLDevice> m_device;
  ZSmartPtr<MTKView> m_view;
  ZSmartPtr<ZGLMetalContext> m_context;
  ZSmartPtr<ZGLRenderManager> m_manager;
  ZSmartPtr<ZBitmapGeneric> m_bitmap;
  ZSmartPtr<ZGLUpdatableTiledSprite2> m_sprite;
};

// The picture rectangles of the tiles the dirty rectangle touches, worked
// out on their own: columns from the left, rows from the top, the last column
// and the bottom row cut to the picture.
std::vector<ZIntRect> touchedTiles(const ZIntRect& dirty) {
  std::vector<ZIntRect> tiles;
  for (int64_t y = dirty.y / kTile * kTile; y < dirty.y + dirty.height; y += kTile) {
    for (int64_t x = dirty.x / kTile * kTile; x < dirty.x + dirty.width; x += kTile)
      tiles.push_back({x, y, std::min(kTile, kWidth - x), std::min(kTile, kHeight - y)});
  }
  return tiles;
}

int64_t tileBytes(const std::vector<ZIntRect>& tiles) {
  int64_t bytes = 0;
  for (const ZIntRect& tile : tiles) bytes += tile.width * tile.height * 4;
  return bytes;
}

// The fastest repetition is reported too: on a shared machine it is the one
// least disturbed by other work.
void fastest(benchmark::internal::Benchmark* benchmark) {
  benchmark->ComputeStatistics(
      "min", [](const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); });
  for (int64_t i = 0; i < int64_t(std::size(kRects)); ++i) benchmark->Arg(i);
}

void BM_TileUpdate(benchmark::State& state, ZBitmapFormat format) {
  TileRig rig(format);
  const ZIntRect dirty = kRects[state.range(0)];
  for (auto _ : state) {
    rig.sprite()->mergeDirtyRect(dirty);
    rig.sprite()->applyUpdate();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * tileBytes(touchedTiles(dirty)));
}
BENCHMARK_CAPTURE(BM_TileUpdate, BGRA32, kZBitmapFormatBGRA32)->Apply(fastest);
BENCHMARK_CAPTURE(BM_TileUpdate, RGB565, kZBitmapFormatRGB565)->Apply(fastest);

// A baseline: `convert` run on each touched tile, from the picture (its
// pixels and row stride) into a tile-sized buffer.
template <class Convert>
void touchedTilesBaseline(benchmark::State& state, ZBitmapFormat format, Convert convert) {
  TileRig rig(format);
  const std::vector<ZIntRect> tiles = touchedTiles(kRects[state.range(0)]);
  std::vector<std::vector<uint8_t>> targets(tiles.size(), std::vector<uint8_t>(kTile * kTile * 4));
  const int64_t stride = rig.bitmap()->bytesPerRow();
  const uint8_t* pixels = rig.bitmap()->data();
  for (auto _ : state) {
    for (size_t i = 0; i < tiles.size(); ++i) convert(pixels, stride, tiles[i], targets[i].data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * tileBytes(tiles));
}

void BM_MemcpyTouchedTiles(benchmark::State& state) {
  touchedTilesBaseline(state, kZBitmapFormatBGRA32,
                       [](const uint8_t* pixels, int64_t stride, const ZIntRect& tile, uint8_t* target) {
                         const uint8_t* source = pixels + tile.y * stride + tile.x * 4;
                         for (int64_t y = 0; y < tile.height; ++y)
                           std::memcpy(target + y * tile.width * 4, source + y * stride,
                                       static_cast<size_t>(tile.width * 4));
                       });
}
BENCHMARK(BM_MemcpyTouchedTiles)->Apply(fastest);

void BM_LibyuvTouchedTilesRGB565(benchmark::State& state) {
  touchedTilesBaseline(state, kZBitmapFormatRGB565,
                       [](const uint8_t* pixels, int64_t stride, const ZIntRect& tile, uint8_t* target) {
                         libyuv::RGB565ToARGB(pixels + tile.y * stride + tile.x * 2, static_cast<int>(stride), target,
                                              static_cast<int>(tile.width * 4), static_cast<int>(tile.width),
                                              static_cast<int>(tile.height));
                       });
}
BENCHMARK(BM_LibyuvTouchedTilesRGB565)->Apply(fastest);

}  // namespace
