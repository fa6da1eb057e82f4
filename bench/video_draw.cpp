// The video sprite's draw: a 1920 × 1080 picture from a pixel buffer (NV12
// '420v', or packed '2vuy'), which the sprite draws without copying it, into
// a 1920 × 1080 drawable at 1:1 and scaled to 0.75, with the fast loops on
// and off. Baselines: libyuv converting the same planes to BGRA
// (NV12ToARGB, UYVYToARGB) on one thread, into a plain vector (pixels:0) and
// into the pixel memory the device's textures take (pixels:1), and into
// three such pictures in turn, as a layer's drawables turn (pixels:3).

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/MetalFrameRig.h"
#include "bench/PixelMemory.h"
#include "graphics/ZGLVideoSprite.h"
#include "graphics/ZGLZIntRectValue.h"
#include "media/ZMediaSample.h"
#include "media/ZMediaSampleBufferCVPB.h"
#include "platform/CoreVideo/CVPixelBuffer.h"
#include "platform/Metal/SMSampling.h"
#include "platform/Metal/SMVideoRows.h"

namespace {

constexpr int64_t kWidth = 1920, kHeight = 1080;

// Every plane of the buffer filled with noise, smooth enough to look like a
// picture: each byte near its left neighbour.
void fillPlanes(CVPixelBuffer* buffer) {
  std::mt19937 random(1920);
  for (int64_t plane = 0; plane < std::max<int64_t>(CVPixelBufferGetPlaneCount(buffer), 1); ++plane) {
    uint8_t* base = CVPixelBufferGetBaseAddressOfPlane(buffer, plane);
    const int64_t pitch = CVPixelBufferGetBytesPerRowOfPlane(buffer, plane);
    const int64_t rows = CVPixelBufferGetHeightOfPlane(buffer, plane);
    for (int64_t y = 0; y < rows; ++y) {
      uint8_t value = uint8_t(random());
      for (int64_t x = 0; x < pitch; ++x) {
        value = uint8_t(value + int(random() % 9) - 4);
        base[y * pitch + x] = value;
      }
    }
  }
}

ZSmartPtr<CVPixelBuffer> picture(bool biPlanar) {
  ZSmartPtr<CVPixelBuffer> buffer;
  CVPixelBufferCreate(kWidth, kHeight,
                      biPlanar ? kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange : kCVPixelFormatType_422YpCbCr8,
                      &buffer);
  if (buffer) fillPlanes(buffer.get());
  return buffer;
}

// Arguments: bi-planar (1) or packed (0), shown size in percent, raster
// threads, fast loops (1) or not (0).
void drawVideo(benchmark::State& state) {
  const bool biPlanar = state.range(0) != 0;
  const double scale = double(state.range(1)) / 100;
  const RasterModeScope mode(int(state.range(2)), state.range(3) != 0);
  {
    MetalFrameRig rig(kWidth, kHeight);
    ZSmartPtr<ZGLVideoSprite> sprite = ZGLVideoSprite::create(rig.manager(), rig.context());
    ZSmartPtr<CVPixelBuffer> buffer = picture(biPlanar);
    if (!sprite || !buffer) {
      state.SkipWithError("no video sprite or pixel buffer");
      return;
    }
    sprite->setFrame({0, 0, double(kWidth) * scale, double(kHeight) * scale});
    // The whole picture shown: without a crop the sprite stretches none of it.
    rig.manager()->setProperty(sprite.get(), ZGLZIntRectValue::create({0, 0, int32_t(kWidth), int32_t(kHeight)}).get(),
                               ZGLVideoSprite::kKeyCropRect);
    rig.root()->addChild(sprite.get());
    rig.commit();
    sprite->setSample(ZMediaSample::create(ZMediaType::create(biPlanar ? kZMediaType420VideoRange : kZMediaType2VUY).get(),
                                           ZMediaSampleBufferCVPB::create(buffer.get()).get())
                          .get());
    rig.commit();
    rig.timeFrames(state, state.range(3) != 0);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(drawVideo)
    ->ArgNames({"nv12", "size%", "threads", "fast"})
    ->ArgsProduct({{1, 0}, {100, 75}, {1}, {1, 0}})
    ->Args({1, 100, 4, 1})
    ->Args({0, 100, 4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The 1:1 row conversions alone, over the same planes into one reused
// picture as the baselines write: what the draw costs without the frame
// and the raster set-up.
void videoRows(benchmark::State& state) {
  const bool biPlanar = state.range(0) != 0;
  ZSmartPtr<CVPixelBuffer> buffer = picture(biPlanar);
  std::vector<uint8_t> to(size_t(kWidth * kHeight * 4));
  // The chroma taps of a half-width, half-height plane at 1:1.
  const auto taps = [](int64_t count, int64_t size) {
    std::vector<SMLinearTap> t;
    for (int64_t i = 0; i < count; ++i) t.push_back(smLinearTap((float(i) + 0.5f) / float(count), size));
    return t;
  };
  std::vector<int32_t> i0s, i1s, fs;
  for (const SMLinearTap& t : taps(kWidth, kWidth / 2))
    i0s.push_back(int32_t(t.i0)), i1s.push_back(int32_t(t.i1)), fs.push_back(int32_t(t.f));
  const std::vector<SMLinearTap> rows = taps(kHeight, kHeight / 2);
  SMVideoChroma chroma;
  chroma.i0s = i0s.data(), chroma.i1s = i1s.data(), chroma.fs = fs.data(), chroma.width = kWidth / 2;
  smVideoHalfWidthRun(chroma.i0s, chroma.i1s, chroma.fs, kWidth, chroma.width, chroma.halfWidthBegin,
                      chroma.halfWidthEnd);
  const uint8_t* plane0 = CVPixelBufferGetBaseAddressOfPlane(buffer.get(), 0);
  const int64_t pitch0 = CVPixelBufferGetBytesPerRowOfPlane(buffer.get(), 0);
  const uint8_t* plane1 = biPlanar ? CVPixelBufferGetBaseAddressOfPlane(buffer.get(), 1) : nullptr;
  const int64_t pitch1 = biPlanar ? CVPixelBufferGetBytesPerRowOfPlane(buffer.get(), 1) : 0;
  for (auto _ : state) {
    for (int64_t y = 0; y < kHeight; ++y) {
      uint8_t* out = to.data() + y * kWidth * 4;
      if (biPlanar) {
        const SMLinearTap& row = rows[size_t(y)];
        chroma.row0 = plane1 + row.i0 * pitch1, chroma.row1 = plane1 + row.i1 * pitch1;
        chroma.rowWeight = uint32_t(row.f);
        smVideoRowBiPlanar(plane0 + y * pitch0, chroma, kWidth, false, out);
      } else {
        smVideoRowPacked(plane0 + y * pitch0, kWidth / 2, 0, kWidth, false, out);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(videoRows)->ArgName("nv12")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Baselines

// Argument: a vector (0), pixel memory (1) or three pictures of pixel memory
// in turn (3) to write.
class BaselinePictures {
 public:
  explicit BaselinePictures(int64_t kind) {
    for (int64_t i = 0; i < std::max<int64_t>(kind, 1); ++i)
      m_pictures.push_back(std::make_unique<BenchPixels>(size_t(kWidth * kHeight * 4), kind != 0));
  }
  // The next picture to write.
  uint8_t* next() { return m_pictures[m_next++ % m_pictures.size()]->data(); }

 private:
  std::vector<std::unique_ptr<BenchPixels>> m_pictures;
  size_t m_next = 0;
};

// libyuv's conversion of the picture to BGRA at `to`.
void convertWithLibyuv(CVPixelBuffer* buffer, bool biPlanar, uint8_t* to) {
  if (biPlanar)
    libyuv::NV12ToARGB(CVPixelBufferGetBaseAddressOfPlane(buffer, 0), int(CVPixelBufferGetBytesPerRowOfPlane(buffer, 0)),
                       CVPixelBufferGetBaseAddressOfPlane(buffer, 1), int(CVPixelBufferGetBytesPerRowOfPlane(buffer, 1)),
                       to, int(kWidth * 4), int(kWidth), int(kHeight));
  else
    libyuv::UYVYToARGB(CVPixelBufferGetBaseAddressOfPlane(buffer, 0), int(CVPixelBufferGetBytesPerRowOfPlane(buffer, 0)),
                       to, int(kWidth * 4), int(kWidth), int(kHeight));
  benchmark::ClobberMemory();
}

void libyuvVideo(benchmark::State& state, bool biPlanar) {
  ZSmartPtr<CVPixelBuffer> buffer = picture(biPlanar);
  BaselinePictures to(state.range(0));
  for (auto _ : state) convertWithLibyuv(buffer.get(), biPlanar, to.next());
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void libyuvNv12(benchmark::State& state) { libyuvVideo(state, true); }
BENCHMARK(libyuvNv12)->ArgName("pixels")->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void libyuvUyvy(benchmark::State& state) { libyuvVideo(state, false); }
BENCHMARK(libyuvUyvy)->ArgName("pixels")->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
