// The MVS codec's speed in blocks per second: the inverse DCT and the colour
// conversion, vector against scalar, and whole pictures (base and refinement
// payloads from the scripted server's encoder) against libjpeg-turbo decoding
// the same picture as a baseline 4:4:4 JPEG with its accurate integer IDCT
// into the same BGRX layout: the best existing decoder of 8×8 DCT blocks.
//
// Run from a release build: build/release/bench/bench_mvs

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/CYDecoderMVS.h"
#include "tests/fakerfb/FakeMVSEncoder.h"

namespace {

constexpr int kBlocks = 1024;
constexpr int64_t kSide = 512;

// Levels as a picture's blocks have them: a few low frequencies, most zero.
struct Blocks {
  std::vector<int16_t> levels = std::vector<int16_t>(kBlocks * 64, 0);
  uint16_t factors[64];
  Blocks() {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> level(-40, 40);
    for (int b = 0; b < kBlocks; ++b)
      for (int k = 0; k < 12; ++k) levels[static_cast<size_t>(b * 64 + CYDecoderMVS::zigzag(k))] = static_cast<int16_t>(level(random));
    for (int i = 0; i < 64; ++i) factors[i] = static_cast<uint16_t>((16 + i) * 16);
  }
};

void transform(benchmark::State& state, CYDecoderMVS::Transform idct) {
  const Blocks blocks;
  alignas(16) int16_t samples[64];
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      idct(blocks.factors, blocks.levels.data() + b * 64, samples);
      benchmark::DoNotOptimize(samples);
    }
  }
  state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlocks,
                                                  benchmark::Counter::kIsRate);
}
void BM_MVSInverseDCTVector(benchmark::State& state) { transform(state, CYDecoderMVS::inverseDCTVector); }
void BM_MVSInverseDCTScalar(benchmark::State& state) { transform(state, CYDecoderMVS::inverseDCTScalar); }
BENCHMARK(BM_MVSInverseDCTVector);

// Planes per second, two at a time (the chroma planes share a table).
void BM_MVSInverseDCTPair(benchmark::State& state) {
  const Blocks blocks;
  alignas(16) int16_t first[64], second[64];
  for (auto _ : state) {
    for (int b = 0; b + 1 < kBlocks; b += 2) {
      CYDecoderMVS::inverseDCTPair(blocks.factors, blocks.levels.data() + b * 64, blocks.levels.data() + b * 64 + 64,
                                   first, second);
      benchmark::DoNotOptimize(first);
      benchmark::DoNotOptimize(second);
    }
  }
  state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlocks,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MVSInverseDCTPair);
BENCHMARK(BM_MVSInverseDCTScalar);

void convert(benchmark::State& state, CYDecoderMVS::BlockConverter converter) {
  CYDecoderMVS::Plane samples[3];
  std::mt19937 random(9);
  for (auto& plane : samples)
    for (int16_t& v : plane.v) v = static_cast<int16_t>(static_cast<int>(random() % 16384) - 8192);
  alignas(16) uint32_t block[64];
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      converter(samples, block);
      benchmark::DoNotOptimize(block);
    }
  }
  state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlocks,
                                                  benchmark::Counter::kIsRate);
}
void BM_MVSConvertVector(benchmark::State& state) { convert(state, CYDecoderMVS::convertBlockBGRX); }
void BM_MVSConvertScalar(benchmark::State& state) { convert(state, CYDecoderMVS::convertBlockBGRXScalar); }
BENCHMARK(BM_MVSConvertVector);
BENCHMARK(BM_MVSConvertScalar);

FakeMVSEncoder::Picture picture() {
  FakeMVSEncoder::Picture p{kSide, kSide, {}};
  for (int64_t y = 0; y < kSide; ++y)
    for (int64_t x = 0; x < kSide; ++x)
      p.rgb.push_back(static_cast<uint32_t>((x & 255) << 16 | ((x + y) / 3 & 255) << 8 | ((x * y / 64) & 255)));
  return p;
}

constexpr double kPictureBlocks = static_cast<double>(kSide / 8 * (kSide / 8));

// Base and refinement payloads of a picture of coded DCT blocks, decoded
// into a BGRA frame buffer.
void picture(benchmark::State& state, bool scalar) {
  FakeMVSEncoder encoder;
  encoder.setBlockKinds(false);
  const FakeMVSEncoder::Rect rect{0, 0, kSide, kSide};
  const std::vector<uint8_t> base = encoder.basePayload(picture(), rect);
  const std::vector<uint8_t> refinement = encoder.refinementPayload();
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
  frameBuffer->resize(kSide, kSide);
  ZSmartPtr<CYDecoderMVS> codec(new CYDecoderMVS());
  codec->useScalarTransform(scalar);
  const ZIntRect r{0, 0, kSide, kSide};
  for (auto _ : state) {
    if (codec->decode(r, base.data(), base.size(), frameBuffer.get()) != 0 ||
        codec->decode(r, refinement.data(), refinement.size(), frameBuffer.get()) != 0) {
      state.SkipWithError("decode failed");
      return;
    }
  }
  state.counters["blocks/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPictureBlocks, benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(base.size() + refinement.size());
}
void BM_MVSPictureVector(benchmark::State& state) { picture(state, false); }
void BM_MVSPictureScalar(benchmark::State& state) { picture(state, true); }
BENCHMARK(BM_MVSPictureVector);
BENCHMARK(BM_MVSPictureScalar);

std::vector<uint8_t> jpegOf(const FakeMVSEncoder::Picture& p) {
  jpeg_compress_struct compress{};
  jpeg_error_mgr errors{};
  compress.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compress);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&compress, &out, &size);
  compress.image_width = static_cast<JDIMENSION>(p.width);
  compress.image_height = static_cast<JDIMENSION>(p.height);
  compress.input_components = 3;
  compress.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, 75, TRUE);
  for (int i = 0; i < 3; ++i) compress.comp_info[i].h_samp_factor = compress.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&compress, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(p.width * 3));
  while (compress.next_scanline < compress.image_height) {
    for (int64_t x = 0; x < p.width; ++x) {
      const uint32_t rgb = p.at(x, compress.next_scanline);
      row[static_cast<size_t>(x * 3)] = static_cast<uint8_t>(rgb >> 16);
      row[static_cast<size_t>(x * 3 + 1)] = static_cast<uint8_t>(rgb >> 8);
      row[static_cast<size_t>(x * 3 + 2)] = static_cast<uint8_t>(rgb);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&compress, rows, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

}  // namespace

// libjpeg-turbo's accurate integer IDCT, exported though not declared: its
// C form (the vector forms are internal to the library). It dequantises with
// the component's table and writes clamped 8-bit samples.
extern "C" void jpeg_idct_islow(j_decompress_ptr decompress, jpeg_component_info* component, JCOEFPTR block,
                                JSAMPARRAY output, JDIMENSION column);

namespace {

// The same blocks through libjpeg-turbo's IDCT, its tables set up by a
// decompression started on a picture's JPEG.
void BM_LibjpegTurboInverseDCT(benchmark::State& state) {
  const std::vector<uint8_t> jpeg = jpegOf(picture());
  jpeg_decompress_struct decompress{};
  jpeg_error_mgr errors{};
  decompress.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decompress);
  jpeg_mem_src(&decompress, jpeg.data(), jpeg.size());
  jpeg_read_header(&decompress, TRUE);
  decompress.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&decompress);
  const Blocks blocks;
  JSAMPLE samples[64];
  JSAMPROW rows[8];
  for (int i = 0; i < 8; ++i) rows[i] = samples + i * 8;
  std::vector<JCOEF> coefficients(blocks.levels.begin(), blocks.levels.end());
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      jpeg_idct_islow(&decompress, &decompress.comp_info[0], coefficients.data() + b * 64, rows, 0);
      benchmark::DoNotOptimize(samples);
    }
  }
  state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlocks,
                                                  benchmark::Counter::kIsRate);
  jpeg_abort_decompress(&decompress);
  jpeg_destroy_decompress(&decompress);
}
BENCHMARK(BM_LibjpegTurboInverseDCT);

void BM_LibjpegTurboPicture(benchmark::State& state) {
  const std::vector<uint8_t> jpeg = jpegOf(picture());
  std::vector<uint8_t> pixels(static_cast<size_t>(kSide * kSide * 4));
  for (auto _ : state) {
    jpeg_decompress_struct decompress{};
    jpeg_error_mgr errors{};
    decompress.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompress);
    jpeg_mem_src(&decompress, jpeg.data(), jpeg.size());
    jpeg_read_header(&decompress, TRUE);
    decompress.out_color_space = JCS_EXT_BGRX;
    decompress.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&decompress);
    while (decompress.output_scanline < decompress.output_height) {
      JSAMPROW rows[1] = {pixels.data() + decompress.output_scanline * kSide * 4};
      jpeg_read_scanlines(&decompress, rows, 1);
    }
    jpeg_finish_decompress(&decompress);
    jpeg_destroy_decompress(&decompress);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["blocks/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPictureBlocks, benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(BM_LibjpegTurboPicture);

}  // namespace
