// The shader functions of the video effects (ZGLMetalVideoSprite), registered
// by name in the default Metal library.
//
// videoVCode: attribute 0 the position, attribute 2 the unit quad's texture
// coordinates uv; u_mvpMatrix at vertex offset 0, u_width at 64 holds the crop
// rectangle in texture units (x, y, width, height). Varyings 0 and 1 are the
// picture's coordinates inside the crop, 2 and 3 uv itself, for the alpha
// texture, which covers the whole sprite.
//
// The fragment functions turn Y'CbCr into colour with BT.601 limited range in
// integer fixed point, from the filtered samples as bytes:
//   C = Y − 16, D = Cb − 128, E = Cr − 128,
//   R = (298C + 409E + 128) >> 8, G = (298C − 100D − 208E + 128) >> 8,
//   B = (298C + 516D + 128) >> 8, each held to 0 … 255.
// Every video format is taken as video range: the decoders deliver it. The
// alpha variants take the opacity from the alpha texture's red channel and
// answer premultiplied colour; the others fade by u_alpha.

#include <algorithm>
#include <cmath>

#include "metal/ZGLMetalShaderSupport.h"
#include "platform/Metal/SMShaderRegistry.h"

namespace {

constexpr int64_t kCropOffset = 64;
constexpr int64_t kAlphaOffset = 0;

constexpr uint32_t kReadsPosition = 1u << 0;
constexpr uint32_t kReadsTextureCoordinates = 1u << 2;

struct Rgb {
  float r, g, b;
};

int32_t sampleByte(float value) { return std::clamp<int32_t>(int32_t(std::lround(value * 255.0f)), 0, 255); }

float channel(int32_t value) { return float(std::clamp(value, 0, 255)) / 255.0f; }

Rgb colorOf(float luma, float cb, float cr) {
  const int32_t c = sampleByte(luma) - 16;
  const int32_t d = sampleByte(cb) - 128;
  const int32_t e = sampleByte(cr) - 128;
  return {channel((298 * c + 409 * e + 128) >> 8), channel((298 * c - 100 * d - 208 * e + 128) >> 8),
          channel((298 * c + 516 * d + 128) >> 8)};
}

void videoVertex(const SMVertexIn& in, const uint8_t* uniforms, SMVertexOut& out) {
  out.position = zglMetalTransform(uniforms, 0, in.attr[0]);
  const SMFloat4 crop = zglMetalUniform<SMFloat4>(uniforms, kCropOffset);
  const float u = in.attr[2].x, v = in.attr[2].y;
  out.v[0] = crop.x + u * crop.z;
  out.v[1] = crop.y + v * crop.w;
  out.v[2] = u;
  out.v[3] = v;
}

// A packed 4:2:2 texture samples as (Cr, Y, Cb).
Rgb packedColor(const float* varyings, const SMFragmentTextures& textures) {
  const SMFloat4 s = smSample(textures.slot[0], varyings[0], varyings[1]);
  return colorOf(s.y, s.z, s.x);
}

// The luma plane's red channel; the chroma plane holds (Cb, Cr).
Rgb biPlanarColor(const float* varyings, const SMFragmentTextures& textures) {
  const SMFloat4 luma = smSample(textures.slot[0], varyings[0], varyings[1]);
  const SMFloat4 chroma = smSample(textures.slot[1], varyings[0], varyings[1]);
  return colorOf(luma.x, chroma.x, chroma.y);
}

SMFloat4 faded(const Rgb& rgb, const uint8_t* uniforms) {
  const float alpha = zglMetalUniform<float>(uniforms, kAlphaOffset);
  return {rgb.r * alpha, rgb.g * alpha, rgb.b * alpha, alpha};
}

SMFloat4 masked(const Rgb& rgb, const float* varyings, const SMFragmentTextures& textures) {
  const float alpha = smSample(textures.slot[2], varyings[2], varyings[3]).x;
  return {rgb.r * alpha, rgb.g * alpha, rgb.b * alpha, alpha};
}

SMFloat4 nonPlanarNormal(const float* varyings, const uint8_t* uniforms, const SMFragmentTextures& textures) {
  return faded(packedColor(varyings, textures), uniforms);
}

SMFloat4 nonPlanarAlpha(const float* varyings, const uint8_t*, const SMFragmentTextures& textures) {
  return masked(packedColor(varyings, textures), varyings, textures);
}

SMFloat4 biPlanarNormal(const float* varyings, const uint8_t* uniforms, const SMFragmentTextures& textures) {
  return faded(biPlanarColor(varyings, textures), uniforms);
}

SMFloat4 biPlanarAlpha(const float* varyings, const uint8_t*, const SMFragmentTextures& textures) {
  return masked(biPlanarColor(varyings, textures), varyings, textures);
}

const SMShaderRegistration s_registrations[] = {
    {"videoVCode",
     SMVertexFunctionInfo{&videoVertex, kReadsPosition | kReadsTextureCoordinates, 4, kZGLMetalShaderUniformBytes}},
    {"nonPlanarNormalFCode", &nonPlanarNormal, SMFastShading::Packed},
    {"nonPlanarAlphaFCode", &nonPlanarAlpha, SMFastShading::PackedMasked},
    {"biPlanarNormalFCode", &biPlanarNormal, SMFastShading::BiPlanar},
    {"biPlanarAlphaFCode", &biPlanarAlpha, SMFastShading::BiPlanarMasked},
};

}  // namespace
