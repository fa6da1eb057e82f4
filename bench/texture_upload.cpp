// Uploading a remote screen's 256×256 tiles into Metal textures, as the
// frame-buffer layer does for each tile under the dirty rectangle: one
// updatePixels call with the frame buffer's row stride. A 32-bit tile is a copy
// (replaceRegion), measured against memcpy of the same rows; a 5-6-5 tile is
// widened on the way, measured against libyuv's RGB565ToARGB on the same rows.
// The tile sits inside a 1920×1080 frame buffer, so its rows are apart in
// memory as they are in a real one.

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "metal/ZGLMetalTexture.h"
#include "platform/Metal/MTLDevice.h"

namespace {

constexpr int64_t kTile = 256;
constexpr int64_t kScreenWidth = 1920;
constexpr int64_t kScreenHeight = 1080;
// Where the tile lies in the screen.
constexpr int64_t kTileX = 512;
constexpr int64_t kTileY = 256;

// A screen of the bytes per pixel with a tile texture of the format code
// (holding a Metal texture of the code's format), ready for updatePixels to
// reuse it.
struct Setup {
  Setup(int32_t code, int64_t bytesPerPixel)
      : code(code),
        stride(kScreenWidth * bytesPerPixel),
        screen(static_cast<size_t>(stride * kScreenHeight)),
        tileBytes(kTile * kTile * 4) {
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i * 131 + 7);
    MTLTextureDescriptor descriptor;
    descriptor.pixelFormat = ZGLMetalTexture::metalFormatOfCode(code);
    descriptor.width = descriptor.height = kTile;
    texture = ZGLMetalTexture::createWithMTLTexture(
        MTLCreateSystemDefaultDevice()->newTextureWithDescriptor(descriptor).get(), {kTile, kTile}, nullptr, 1);
    texture->setPixelFormat(code);
    tile = screen.data() + kTileY * stride + kTileX * bytesPerPixel;
  }
  void account(benchmark::State& state) const { state.SetBytesProcessed(state.iterations() * kTile * kTile * 4); }

  int32_t code;
  int64_t stride;
  std::vector<uint8_t> screen;
  const uint8_t* tile;
  std::vector<uint8_t> tileBytes;
  ZSmartPtr<ZGLMetalTexture> texture;
};

// The fastest repetition is reported too: on a shared machine it is the one
// least disturbed by other work.
void fastest(benchmark::internal::Benchmark* benchmark) {
  benchmark->ComputeStatistics(
      "min", [](const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); });
}

void BM_UploadTileBGRA32(benchmark::State& state) {
  Setup s(kZGLTextureFormatBGRA32, 4);
  for (auto _ : state) {
    if (s.texture->updatePixels(s.tile, {kTile, kTile}, s.code, s.stride, false) != 0) state.SkipWithError("upload");
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(BM_UploadTileBGRA32)->Apply(fastest);

void BM_MemcpyTileBGRA32(benchmark::State& state) {
  Setup s(kZGLTextureFormatBGRA32, 4);
  for (auto _ : state) {
    for (int64_t y = 0; y < kTile; ++y)
      std::memcpy(s.tileBytes.data() + y * kTile * 4, s.tile + y * s.stride, static_cast<size_t>(kTile * 4));
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(BM_MemcpyTileBGRA32)->Apply(fastest);

void BM_UploadTileRGB565(benchmark::State& state) {
  Setup s(kZGLTextureFormatRGB565, 2);
  for (auto _ : state) {
    if (s.texture->updatePixels(s.tile, {kTile, kTile}, s.code, s.stride, false) != 0) state.SkipWithError("upload");
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(BM_UploadTileRGB565)->Apply(fastest);

void BM_LibyuvTileRGB565ToARGB(benchmark::State& state) {
  Setup s(kZGLTextureFormatRGB565, 2);
  for (auto _ : state) {
    libyuv::RGB565ToARGB(s.tile, static_cast<int>(s.stride), s.tileBytes.data(), static_cast<int>(kTile * 4),
                         static_cast<int>(kTile), static_cast<int>(kTile));
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(BM_LibyuvTileRGB565ToARGB)->Apply(fastest);

}  // namespace
