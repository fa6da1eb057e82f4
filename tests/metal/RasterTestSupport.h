#pragma once
// Helpers for the rasteriser's tests: test shader functions, pipelines, targets
// and draws built by hand, and a pass runner that checks that 1 and 4 raster
// threads write the same bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Metal/MTLLibrary.h"
#include "platform/Metal/SMCommands.h"
#include "platform/Metal/SMSettings.h"

namespace raster_test {

// The vertex layout of the test draws: attribute 0 the clip position, attribute
// 1 four varyings.
struct Vertex {
  float x = 0, y = 0, z = 0, w = 1;
  float v[4] = {0, 0, 0, 0};
};

// position = attribute 0; varyings 0…3 = attribute 1.
inline void passVertex(const SMVertexIn& in, const uint8_t*, SMVertexOut& out) {
  out.position = in.attr[0];
  out.v[0] = in.attr[1].x, out.v[1] = in.attr[1].y, out.v[2] = in.attr[1].z, out.v[3] = in.attr[1].w;
}

// position = attribute 0 moved by the float2 at vertex uniform offset 0; no
// varyings.
inline void offsetVertex(const SMVertexIn& in, const uint8_t* uniforms, SMVertexOut& out) {
  float offset[2];
  std::memcpy(offset, uniforms, sizeof offset);
  out.position = in.attr[0];
  out.position.x += offset[0];
  out.position.y += offset[1];
}

// The four varyings as (r, g, b, a).
inline SMFloat4 varyingColor(const float* v, const uint8_t*, const SMFragmentTextures&) {
  return {v[0], v[1], v[2], v[3]};
}

// The float4 at fragment uniform offset 0.
inline SMFloat4 uniformColor(const float*, const uint8_t* uniforms, const SMFragmentTextures&) {
  SMFloat4 color;
  std::memcpy(&color, uniforms, sizeof color);
  return color;
}

// Texture 0 sampled at varyings (0, 1).
inline SMFloat4 textured(const float* v, const uint8_t*, const SMFragmentTextures& textures) {
  return smSample(textures.slot[0], v[0], v[1]);
}

// Texture 0 at varyings (0, 1) with its alpha faded by the float at fragment
// offset 0: the arithmetic of the AlphaOnly fast loop.
inline SMFloat4 fadedAlphaPixel(const float* v, const uint8_t* uniforms, const SMFragmentTextures& textures) {
  float alpha;
  std::memcpy(&alpha, uniforms, sizeof alpha);
  const SMFloat4 texel = smSample(textures.slot[0], v[0], v[1]);
  return {texel.x, texel.y, texel.z, texel.w * alpha};
}

inline void registerShaders() {
  static const bool registered = [] {
    SMShaderRegistry::registerVertexFunction("raster_test_vertex", {&passVertex, 0b11, 4});
    SMShaderRegistry::registerVertexFunction("raster_test_offset_vertex", {&offsetVertex, 0b1, 0});
    SMShaderRegistry::registerFragmentFunction("raster_test_varying_color", &varyingColor);
    SMShaderRegistry::registerFragmentFunction("raster_test_uniform_color", &uniformColor);
    SMShaderRegistry::registerFragmentFunction("raster_test_textured", &textured);
    return true;
  }();
  (void)registered;
}

inline ZSmartPtr<MTLFunction> function(const char* name) {
  registerShaders();
  return zNew<MTLLibrary>()->newFunctionWithName(name);
}

struct Blend {
  bool enabled = false;
  MTLBlendFactor sourceRGB = MTLBlendFactor::One, destinationRGB = MTLBlendFactor::Zero;
  MTLBlendFactor sourceAlpha = MTLBlendFactor::One, destinationAlpha = MTLBlendFactor::Zero;
};

inline Blend blendFactors(MTLBlendFactor source, MTLBlendFactor destination) {
  return {true, source, destination, source, destination};
}

// A pipeline over the Vertex layout (buffer 0, stride 32). A null fragment
// name makes a pipeline that writes no colour.
inline ZSmartPtr<MTLRenderPipelineState> pipeline(const char* fragment, const Blend& blend = {},
                                                  const char* vertex = "raster_test_vertex") {
  MTLRenderPipelineDescriptor d;
  d.vertexFunction = function(vertex);
  if (fragment) d.fragmentFunction = function(fragment);
  d.hasVertexDescriptor = true;
  d.vertexDescriptor.attributes[0] = {MTLVertexFormat::Float4, 0, 0};
  d.vertexDescriptor.attributes[1] = {MTLVertexFormat::Float4, 16, 0};
  d.vertexDescriptor.layouts[0].stride = sizeof(Vertex);
  d.colorAttachment0.pixelFormat = MTLPixelFormat::BGRA8Unorm;
  d.colorAttachment0.blendingEnabled = blend.enabled;
  d.colorAttachment0.sourceRGBBlendFactor = blend.sourceRGB;
  d.colorAttachment0.destinationRGBBlendFactor = blend.destinationRGB;
  d.colorAttachment0.sourceAlphaBlendFactor = blend.sourceAlpha;
  d.colorAttachment0.destinationAlphaBlendFactor = blend.destinationAlpha;
  return zNew<MTLRenderPipelineState>(d);
}

inline ZSmartPtr<MTLDepthStencilState> depthState(MTLCompareFunction compare, bool write) {
  return zNew<MTLDepthStencilState>(MTLDepthStencilDescriptor{compare, write});
}

inline ZSmartPtr<MTLTexture> texture(MTLPixelFormat format, int64_t width, int64_t height) {
  MTLTextureDescriptor d;
  d.pixelFormat = format;
  d.width = width, d.height = height;
  d.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
  return MTLTexture::create(d);
}

inline ZSmartPtr<MTLSamplerState> sampler(MTLSamplerMinMagFilter filter) {
  MTLSamplerDescriptor d;
  d.minFilter = d.magFilter = filter;
  return zNew<MTLSamplerState>(d);
}

inline ZSmartPtr<MTLBuffer> bytesBuffer(const void* bytes, int64_t length) { return MTLBuffer::create(bytes, length); }

// Clip-space vertex at window pixel (x, y) of a width × height viewport at
// the origin, with w = 1 and the given varyings.
inline Vertex at(double x, double y, double width, double height, float r = 0, float g = 0, float b = 0, float a = 0) {
  Vertex v;
  v.x = static_cast<float>(2 * x / width - 1);
  v.y = static_cast<float>(1 - 2 * y / height);
  v.v[0] = r, v.v[1] = g, v.v[2] = b, v.v[3] = a;
  return v;
}

// Two triangles over window pixels [x0, x1) × [y0, y1) of a width × height
// viewport, in one colour.
inline std::vector<Vertex> quad(double x0, double y0, double x1, double y1, double width, double height, float r = 1,
                         float g = 1, float b = 1, float a = 1) {
  const Vertex tl = at(x0, y0, width, height, r, g, b, a), tr = at(x1, y0, width, height, r, g, b, a);
  const Vertex br = at(x1, y1, width, height, r, g, b, a), bl = at(x0, y1, width, height, r, g, b, a);
  return {tl, tr, br, tl, br, bl};
}

// A draw of the vertices with the whole target as viewport and scissor.
inline SMDrawCommand draw(const ZSmartPtr<MTLRenderPipelineState>& pipeline, const std::vector<Vertex>& vertices,
                          int64_t width, int64_t height, MTLPrimitiveType primitive = MTLPrimitiveType::Triangle) {
  SMDrawCommand command;
  command.state.pipeline = pipeline;
  command.state.vertexBuffers[0].buffer =
      bytesBuffer(vertices.data(), static_cast<int64_t>(vertices.size() * sizeof(Vertex)));
  command.state.viewport = {0, 0, static_cast<double>(width), static_cast<double>(height), 0, 1};
  command.state.scissor = {0, 0, static_cast<uint64_t>(width), static_cast<uint64_t>(height)};
  command.primitive = primitive;
  command.count = static_cast<int64_t>(vertices.size());
  return command;
}

inline void setFragmentColor(SMDrawCommand& command, float r, float g, float b, float a) {
  const float color[4] = {r, g, b, a};
  command.state.fragmentBuffers[1].buffer = bytesBuffer(color, sizeof color);
}

inline std::vector<uint8_t> bytesOf(const MTLTexture* texture) {
  return {texture->texels(), texture->texels() + texture->bytesPerRow() * texture->height()};
}

inline void setBytes(MTLTexture* texture, const std::vector<uint8_t>& bytes) {
  std::memcpy(texture->texels(), bytes.data(), bytes.size());
}

// Runs the pass with 4 raster threads, puts the attachments back as they were,
// runs it again with 1 thread, and expects the same bytes both times; the
// attachments are left as the single-threaded run made them.
inline void run(const SMRenderPass& pass) {
  const MTLRenderPassDescriptor& d = pass.descriptor;
  std::vector<MTLTexture*> attachments;
  for (MTLTexture* t :
       {d.colorAttachment0.texture.get(), d.depthAttachment.texture.get(), d.stencilAttachment.texture.get()})
    if (t) attachments.push_back(t);
  std::vector<std::vector<uint8_t>> before, threaded;
  for (MTLTexture* t : attachments) before.push_back(bytesOf(t));
  const int threads = smRasterThreads();
  smSetRasterThreads(4);
  smExecuteRenderPass(pass);
  for (MTLTexture* t : attachments) threaded.push_back(bytesOf(t));
  for (size_t i = 0; i < attachments.size(); ++i) setBytes(attachments[i], before[i]);
  smSetRasterThreads(1);
  smExecuteRenderPass(pass);
  smSetRasterThreads(threads);
  for (size_t i = 0; i < attachments.size(); ++i)
    EXPECT_EQ(bytesOf(attachments[i]), threaded[i]) << "attachment " << i << " differs between 1 and 4 threads";
}

// A pass over a colour target (and an optional depth target), loading both.
inline SMRenderPass pass(const ZSmartPtr<MTLTexture>& color, const std::vector<SMDrawCommand>& draws,
                         const ZSmartPtr<MTLTexture>& depth = nullptr) {
  SMRenderPass p;
  p.descriptor.colorAttachment0.texture = color;
  p.descriptor.colorAttachment0.loadAction = MTLLoadAction::Load;
  p.descriptor.depthAttachment.texture = depth;
  p.descriptor.depthAttachment.loadAction = MTLLoadAction::Load;
  smRecordDraws(p, draws);
  return p;
}

// The (b, g, r, a) bytes of a BGRA8 pixel.
struct BGRA {
  uint8_t b, g, r, a;
  bool operator==(const BGRA&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const BGRA& p) {
  return os << "(b " << int(p.b) << ", g " << int(p.g) << ", r " << int(p.r) << ", a " << int(p.a) << ")";
}

inline BGRA pixel(const MTLTexture* texture, int64_t x, int64_t y) {
  const uint8_t* p = texture->texels() + y * texture->bytesPerRow() + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

inline void fill(MTLTexture* texture, BGRA value) {
  for (int64_t y = 0; y < texture->height(); ++y)
    for (int64_t x = 0; x < texture->width(); ++x)
      std::memcpy(texture->texels() + y * texture->bytesPerRow() + x * 4, &value, 4);
}

}  // namespace raster_test
