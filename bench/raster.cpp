// The software rasteriser's general path on a 1920 × 1080 BGRA target against
// pixman doing the same job on the same pixels: a texture drawn 1:1 with
// nearest sampling and no blending (pixman SRC), a 1280 × 720 texture scaled
// 1.5× with linear sampling (pixman SRC with a scaling transform and the
// bilinear filter), and a solid colour blended One / OneMinusSourceAlpha
// (pixman OVER of a solid). The rasteriser runs with 1 and 4 raster threads.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/Metal/MTLLibrary.h"
#include "platform/Metal/SMCommands.h"
#include "platform/Metal/SMSettings.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void benchVertex(const SMVertexIn& in, const uint8_t*, SMVertexOut& out) {
  out.position = in.attr[0];
  out.v[0] = in.attr[1].x, out.v[1] = in.attr[1].y;
}

SMFloat4 benchTextured(const float* v, const uint8_t*, const SMFragmentTextures& textures) {
  return smSample(textures.slot[0], v[0], v[1]);
}

SMFloat4 benchSolid(const float*, const uint8_t* uniforms, const SMFragmentTextures&) {
  SMFloat4 color;
  std::memcpy(&color, uniforms, sizeof color);
  return color;
}

const SMShaderRegistration s_vertex("bench_raster_vertex", SMVertexFunctionInfo{&benchVertex, 0b11, 2});
const SMShaderRegistration s_textured("bench_raster_textured", &benchTextured);
const SMShaderRegistration s_solid("bench_raster_solid", &benchSolid);

std::vector<uint8_t> noise(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::mt19937 random(1);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

ZSmartPtr<MTLTexture> bgraTexture(int width, int height) {
  MTLTextureDescriptor d;
  d.width = width, d.height = height;
  d.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
  ZSmartPtr<MTLTexture> texture = MTLTexture::create(d);
  const std::vector<uint8_t> bytes = noise(static_cast<size_t>(texture->bytesPerRow() * height));
  std::memcpy(texture->texels(), bytes.data(), bytes.size());
  return texture;
}

// One quad over the whole target, uv (0, 0) at the top left.
SMDrawCommand quadDraw(const char* fragment, bool blend) {
  const ZSmartPtr<MTLLibrary> library = zNew<MTLLibrary>();
  MTLRenderPipelineDescriptor p;
  p.vertexFunction = library->newFunctionWithName("bench_raster_vertex");
  p.fragmentFunction = library->newFunctionWithName(fragment);
  p.hasVertexDescriptor = true;
  p.vertexDescriptor.attributes[0] = {MTLVertexFormat::Float2, 0, 0};
  p.vertexDescriptor.attributes[1] = {MTLVertexFormat::Float2, 8, 0};
  p.vertexDescriptor.layouts[0].stride = 16;
  p.colorAttachment0.pixelFormat = MTLPixelFormat::BGRA8Unorm;
  p.colorAttachment0.blendingEnabled = blend;
  p.colorAttachment0.sourceRGBBlendFactor = p.colorAttachment0.sourceAlphaBlendFactor = MTLBlendFactor::One;
  p.colorAttachment0.destinationRGBBlendFactor = p.colorAttachment0.destinationAlphaBlendFactor =
      MTLBlendFactor::OneMinusSourceAlpha;
  const float vertices[] = {-1, 1, 0, 0, 1, 1, 1, 0, 1, -1, 1, 1, -1, 1, 0, 0, 1, -1, 1, 1, -1, -1, 0, 1};
  SMDrawCommand draw;
  draw.state.pipeline = zNew<MTLRenderPipelineState>(p);
  draw.state.vertexBuffers[0].buffer = MTLBuffer::create(vertices, sizeof vertices);
  draw.state.viewport = {0, 0, kWidth, kHeight, 0, 1};
  draw.state.scissor = {0, 0, kWidth, kHeight};
  draw.count = 6;
  return draw;
}

SMRenderPass quadPass(const ZSmartPtr<MTLTexture>& target, const SMDrawCommand& draw) {
  SMRenderPass pass;
  pass.descriptor.colorAttachment0.texture = target;
  pass.descriptor.colorAttachment0.loadAction = MTLLoadAction::Load;
  smRecordDraws(pass, {draw});
  return pass;
}

void runPass(benchmark::State& state, const SMRenderPass& pass) {
  const int threads = smRasterThreads();
  smSetRasterThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    smExecuteRenderPass(pass);
    benchmark::ClobberMemory();
  }
  smSetRasterThreads(threads);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void rasterCopy(benchmark::State& state) {
  SMDrawCommand draw = quadDraw("bench_raster_textured", false);
  MTLSamplerDescriptor nearest;
  draw.state.textures[0] = bgraTexture(kWidth, kHeight);
  draw.state.samplers[0] = zNew<MTLSamplerState>(nearest);
  runPass(state, quadPass(bgraTexture(kWidth, kHeight), draw));
}
BENCHMARK(rasterCopy)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void rasterScaled(benchmark::State& state) {
  SMDrawCommand draw = quadDraw("bench_raster_textured", false);
  MTLSamplerDescriptor linear;
  linear.minFilter = linear.magFilter = MTLSamplerMinMagFilter::Linear;
  draw.state.textures[0] = bgraTexture(kWidth * 2 / 3, kHeight * 2 / 3);
  draw.state.samplers[0] = zNew<MTLSamplerState>(linear);
  runPass(state, quadPass(bgraTexture(kWidth, kHeight), draw));
}
BENCHMARK(rasterScaled)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void rasterSolidOver(benchmark::State& state) {
  SMDrawCommand draw = quadDraw("bench_raster_solid", true);
  // Premultiplied (0.2, 0.3, 0.1) at alpha 0.5.
  const float color[4] = {0.2f, 0.3f, 0.1f, 0.5f};
  draw.state.fragmentBuffers[1].buffer = MTLBuffer::create(color, sizeof color);
  runPass(state, quadPass(bgraTexture(kWidth, kHeight), draw));
}
BENCHMARK(rasterSolidOver)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- pixman on the same sizes

struct PixmanImages {
  std::vector<uint8_t> fromBytes, toBytes;
  pixman_image_t* from;
  pixman_image_t* to;

  PixmanImages(int fromWidth, int fromHeight)
      : fromBytes(noise(static_cast<size_t>(fromWidth) * fromHeight * 4)),
        toBytes(noise(static_cast<size_t>(kWidth) * kHeight * 4)),
        from(pixman_image_create_bits(PIXMAN_a8r8g8b8, fromWidth, fromHeight,
                                      reinterpret_cast<uint32_t*>(fromBytes.data()), fromWidth * 4)),
        to(pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t*>(toBytes.data()),
                                    kWidth * 4)) {}
  ~PixmanImages() {
    pixman_image_unref(from);
    pixman_image_unref(to);
  }
};

void pixmanCopy(benchmark::State& state) {
  PixmanImages images(kWidth, kHeight);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, images.from, nullptr, images.to, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(pixmanCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void pixmanScaled(benchmark::State& state) {
  PixmanImages images(kWidth * 2 / 3, kHeight * 2 / 3);
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform, pixman_double_to_fixed(2.0 / 3), pixman_double_to_fixed(2.0 / 3));
  pixman_image_set_transform(images.from, &transform);
  pixman_image_set_filter(images.from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(images.from, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, images.from, nullptr, images.to, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(pixmanScaled)->Unit(benchmark::kMillisecond)->UseRealTime();

void pixmanSolidOver(benchmark::State& state) {
  PixmanImages images(1, 1);
  // The same premultiplied colour in 16-bit channels.
  const pixman_color_t color{0x3333, 0x4ccc, 0x1999, 0x8000};
  pixman_image_t* solid = pixman_image_create_solid_fill(&color);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, images.to, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(solid);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(pixmanSolidOver)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
