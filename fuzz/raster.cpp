// The software rasteriser on render passes built from the input: small
// targets, vertex positions that may be NaN, infinite or huge, indices and
// offsets that may point anywhere, any viewport and scissor, every primitive
// type and fixed-function setting, on one to four raster threads. A pass must
// neither crash nor touch memory outside its buffers and textures.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "FuzzBytes.h"
#include "platform/Metal/MTLLibrary.h"
#include "platform/Metal/SMCommands.h"
#include "platform/Metal/SMSettings.h"

namespace {

void fuzzVertex(const SMVertexIn& in, const uint8_t* uniforms, SMVertexOut& out) {
  out.position = in.attr[0];
  out.v[0] = in.attr[1].x, out.v[1] = in.attr[1].y, out.v[2] = in.attr[1].z, out.v[3] = in.attr[1].w;
  float shift;
  std::memcpy(&shift, uniforms, sizeof shift);
  out.position.x += shift;
}

SMFloat4 fuzzFragment(const float* v, const uint8_t* uniforms, const SMFragmentTextures& textures) {
  const SMFloat4 texel = smSample(textures.slot[0], v[0], v[1]);
  float tint;
  std::memcpy(&tint, uniforms, sizeof tint);
  return {v[0] + texel.x, v[1] + texel.y, v[2] + texel.z + tint, v[3] + texel.w};
}

const SMShaderRegistration s_vertex("fuzz_raster_vertex", SMVertexFunctionInfo{&fuzzVertex, 0b11, 4});
const SMShaderRegistration s_fragment("fuzz_raster_fragment", &fuzzFragment);

// A float: one of the values that break arithmetic, or any bit pattern.
float floatFrom(FuzzBytes& in) {
  static const float kSpecial[] = {0,
                                   1,
                                   -1,
                                   0.5f,
                                   -0.5f,
                                   2,
                                   1e30f,
                                   -1e30f,
                                   std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::denorm_min(),
                                   std::numeric_limits<float>::max(),
                                   4194304.0f,
                                   1e-30f,
                                   0.25f};
  const uint8_t selector = in.byte();
  if (selector < 128) return kSpecial[selector % 16];
  if (selector < 192) return static_cast<float>(static_cast<int8_t>(in.byte())) / 16;
  const uint32_t bits = static_cast<uint32_t>(in.word()) << 16 | in.word();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

template <class E>
E pick(FuzzBytes& in, uint32_t count) {
  return static_cast<E>(in.byte() % count);
}

ZSmartPtr<MTLTexture> textureOf(MTLPixelFormat format, int64_t width, int64_t height, FuzzBytes& in) {
  MTLTextureDescriptor d;
  d.pixelFormat = format;
  d.width = width, d.height = height;
  ZSmartPtr<MTLTexture> texture = MTLTexture::create(d);
  if (texture) {
    const int64_t size = texture->bytesPerRow() * height;
    for (int64_t i = 0; i < size; ++i) texture->texels()[i] = in.byte();
  }
  return texture;
}

SMDrawCommand drawFrom(FuzzBytes& in, MTLLibrary* library) {
  SMDrawCommand draw;
  if (in.byte() % 8 != 0) {
    MTLRenderPipelineDescriptor p;
    p.vertexFunction = library->newFunctionWithName("fuzz_raster_vertex");
    if (in.byte() % 4 != 0) p.fragmentFunction = library->newFunctionWithName("fuzz_raster_fragment");
    p.hasVertexDescriptor = true;
    p.vertexDescriptor.attributes[0] = {pick<MTLVertexFormat>(in, 5), in.byte() % 40u, in.byte() % 3u};
    p.vertexDescriptor.attributes[1] = {pick<MTLVertexFormat>(in, 5), in.byte() % 40u, 0};
    p.vertexDescriptor.layouts[0].stride = in.byte() % 48;
    p.vertexDescriptor.layouts[1].stride = in.byte() % 48;
    p.colorAttachment0.blendingEnabled = in.byte() % 2;
    p.colorAttachment0.sourceRGBBlendFactor = pick<MTLBlendFactor>(in, 6);
    p.colorAttachment0.destinationRGBBlendFactor = pick<MTLBlendFactor>(in, 6);
    p.colorAttachment0.sourceAlphaBlendFactor = pick<MTLBlendFactor>(in, 6);
    p.colorAttachment0.destinationAlphaBlendFactor = pick<MTLBlendFactor>(in, 6);
    draw.state.pipeline = zNew<MTLRenderPipelineState>(p);
  }
  if (in.byte() % 2)
    draw.state.depthStencil =
        zNew<MTLDepthStencilState>(MTLDepthStencilDescriptor{pick<MTLCompareFunction>(in, 8), in.byte() % 2 == 0});

  // Vertices: eight floats each, a position and four varyings.
  const int vertexCount = in.byte() % 24;
  std::vector<float> floats;
  for (int i = 0; i < vertexCount * 8; ++i) floats.push_back(floatFrom(in));
  if (!floats.empty())
    draw.state.vertexBuffers[0].buffer =
        MTLBuffer::create(floats.data(), static_cast<int64_t>(floats.size() * sizeof(float)));
  draw.state.vertexBuffers[0].offset = static_cast<int8_t>(in.byte());
  if (in.byte() % 2) {
    const float uniform = floatFrom(in);
    draw.state.vertexBuffers[1].buffer = MTLBuffer::create(&uniform, sizeof uniform);
    draw.state.vertexBuffers[1].offset = in.byte() % 6;
    draw.state.fragmentBuffers[1] = draw.state.vertexBuffers[1];
  }

  draw.primitive = pick<MTLPrimitiveType>(in, 5);
  draw.count = static_cast<int8_t>(in.byte());
  draw.vertexStart = static_cast<int8_t>(in.byte());
  if (in.byte() % 2) {
    draw.indexed = true;
    draw.indexType = pick<MTLIndexType>(in, 2);
    const int indexBytes = in.byte() % 64;
    std::vector<uint8_t> indices;
    for (int i = 0; i < indexBytes; ++i) indices.push_back(in.byte() % 4 == 0 ? 0xFF : in.byte() % 24);
    if (!indices.empty()) draw.indexBuffer = MTLBuffer::create(indices.data(), static_cast<int64_t>(indices.size()));
    draw.indexBufferOffset = static_cast<int8_t>(in.byte());
  }

  MTLViewport& vp = draw.state.viewport;
  vp.originX = floatFrom(in), vp.originY = floatFrom(in), vp.width = floatFrom(in), vp.height = floatFrom(in);
  vp.znear = floatFrom(in), vp.zfar = floatFrom(in);
  MTLScissorRect& s = draw.state.scissor;
  s.x = in.byte() % 40, s.y = in.byte() % 40;
  s.width = in.byte() % 4 == 0 ? UINT64_MAX : in.byte() % 40u;
  s.height = in.byte() % 4 == 0 ? UINT64_MAX : in.byte() % 40u;
  draw.state.cullMode = pick<MTLCullMode>(in, 3);
  draw.state.winding = pick<MTLWinding>(in, 2);
  // Lengths bound on top of the offsets (negative: up to the buffer's end).
  draw.state.vertexBuffers[0].length = static_cast<int8_t>(in.byte());
  draw.state.vertexBuffers[1].length = static_cast<int8_t>(in.byte()) / 16;
  draw.state.fragmentBuffers[1].length = draw.state.vertexBuffers[1].length;
  return draw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  static const ZSmartPtr<MTLLibrary> library = zNew<MTLLibrary>();
  smSetRasterThreads(1 + in.byte() % 4);
  const int64_t width = 1 + in.byte() % 32, height = 1 + in.byte() % 32;
  static const MTLPixelFormat kColorFormats[] = {MTLPixelFormat::BGRA8Unorm, MTLPixelFormat::RGBA8Unorm,
                                                 MTLPixelFormat::R8Unorm, MTLPixelFormat::RG8Unorm,
                                                 MTLPixelFormat::Depth32Float};
  SMRenderPass pass;
  MTLRenderPassDescriptor& d = pass.descriptor;
  d.colorAttachment0.texture = textureOf(kColorFormats[in.byte() % 5], width, height, in);
  d.colorAttachment0.loadAction = pick<MTLLoadAction>(in, 3);
  d.colorAttachment0.clearColor = {floatFrom(in), floatFrom(in), floatFrom(in), floatFrom(in)};
  if (in.byte() % 2) {
    // Depth may be a different size: the pass draws where both exist.
    d.depthAttachment.texture = textureOf(MTLPixelFormat::Depth32Float, 1 + in.byte() % 32, 1 + in.byte() % 32, in);
    d.depthAttachment.loadAction = pick<MTLLoadAction>(in, 3);
    d.depthAttachment.clearDepth = floatFrom(in);
  }
  static const MTLPixelFormat kSampledFormats[] = {MTLPixelFormat::BGRA8Unorm,   MTLPixelFormat::R8Unorm,
                                                   MTLPixelFormat::RG8Unorm,     MTLPixelFormat::BGRG422,
                                                   MTLPixelFormat::Depth32Float, MTLPixelFormat::Stencil8};
  const ZSmartPtr<MTLTexture> sampled =
      textureOf(kSampledFormats[in.byte() % 6], 2 * (1 + in.byte() % 3), 1 + in.byte() % 3, in);
  MTLSamplerDescriptor samplerDescriptor;
  samplerDescriptor.magFilter = pick<MTLSamplerMinMagFilter>(in, 2);
  const ZSmartPtr<MTLSamplerState> sampler = zNew<MTLSamplerState>(samplerDescriptor);

  const int count = in.byte() % 5;
  std::vector<SMDrawCommand> draws;
  for (int i = 0; i < count && !in.empty(); ++i) {
    SMDrawCommand draw = drawFrom(in, library.get());
    draw.state.textures[0] = sampled;
    draw.state.samplers[0] = sampler;
    draws.push_back(draw);
  }
  smRecordDraws(pass, draws);
  smExecuteRenderPass(pass);
  return 0;
}
