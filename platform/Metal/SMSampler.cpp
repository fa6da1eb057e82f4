// Texture reads of the shader functions.
//
// Nearest reads texel floor(u·W), floor(v·H), clamped to the edge. Linear
// quantises t = u·W − ½ to 8 fractional bits, rounding to nearest:
//   T = floor((u·W − ½)·256 + ½),  i = T >> 8,  f = T & 255,
// reads texels i and i + 1 (each clamped to the edge) with integer weights
// 256 − f and f, the same for rows, and answers
//   Σ weight·byte / (255 · 65536)
// computed in double and rounded to float, so a read at a texel's centre
// gives exactly that texel's byte / 255. For bytes the weighed sum is an
// exact integer in double, so only the last division rounds. Depth texels are
// weighed the same way as floats.
//
// BGRG422 texels are decoded per pixel first: a pixel's Y with its pair's Cb
// and Cr. Linear filtering then weighs those decoded pixels like any other,
// without interpolating chroma inside a pair. Stencil textures are not
// sampled: they read (0, 0, 0, 0), like a missing texture.

#include <algorithm>
#include <cstring>

#include "platform/Metal/MTLSamplerState.h"
#include "platform/Metal/MTLTexture.h"
#include "platform/Metal/SMSampling.h"
#include "platform/Metal/SMShaderABI.h"

namespace {

// The channels (r, g, b, a) of one texel of a byte format, as bytes; formats
// without some channels read 0 for missing colour and 255 for missing alpha.
template <MTLPixelFormat kFormat>
void texelBytes(const MTLTexture& texture, int64_t x, int64_t y, int32_t c[4]) {
  const uint8_t* row = texture.texels() + y * texture.bytesPerRow();
  if constexpr (kFormat == MTLPixelFormat::R8Unorm) {
    c[0] = row[x], c[1] = 0, c[2] = 0, c[3] = 255;
  } else if constexpr (kFormat == MTLPixelFormat::RG8Unorm) {
    c[0] = row[2 * x], c[1] = row[2 * x + 1], c[2] = 0, c[3] = 255;
  } else if constexpr (kFormat == MTLPixelFormat::RGBA8Unorm) {
    const uint8_t* p = row + 4 * x;
    c[0] = p[0], c[1] = p[1], c[2] = p[2], c[3] = p[3];
  } else if constexpr (kFormat == MTLPixelFormat::BGRA8Unorm) {
    const uint8_t* p = row + 4 * x;
    c[0] = p[2], c[1] = p[1], c[2] = p[0], c[3] = p[3];
  } else {
    static_assert(kFormat == MTLPixelFormat::BGRG422);
    // Cb Y0 Cr Y1 for the pair holding x; sampled as (Cr, Y, Cb).
    const uint8_t* pair = row + 4 * (x / 2);
    c[0] = pair[2], c[1] = pair[x % 2 == 0 ? 1 : 3], c[2] = pair[0], c[3] = 255;
  }
}

float depthTexel(const MTLTexture& texture, int64_t x, int64_t y) {
  float depth;
  std::memcpy(&depth, texture.texels() + y * texture.bytesPerRow() + 4 * x, 4);
  return depth;
}

// The four texels around a linear sample and their weights (summing to
// 65536).
struct LinearTaps {
  int64_t x[2], y[2];
  int64_t weight[2][2];  // [row][column]

  LinearTaps(float u, float v, int64_t width, int64_t height) {
    const SMLinearTap tu = smLinearTap(u, width), tv = smLinearTap(v, height);
    x[0] = tu.i0, x[1] = tu.i1;
    y[0] = tv.i0, y[1] = tv.i1;
    const int64_t wx[2] = {256 - tu.f, tu.f}, wy[2] = {256 - tv.f, tv.f};
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) weight[j][i] = wx[i] * wy[j];
  }
};

template <MTLPixelFormat kFormat>
SMFloat4 sampleBytes(const MTLTexture& texture, bool linear, float u, float v) {
  const int64_t width = texture.width(), height = texture.height();
  int32_t c[4];
  if (!linear) {
    texelBytes<kFormat>(texture, smNearestIndex(u, width), smNearestIndex(v, height), c);
    return {smByteValue(c[0]), smByteValue(c[1]), smByteValue(c[2]), smByteValue(c[3])};
  }
  const LinearTaps taps(u, v, width, height);
  int64_t sum[4] = {0, 0, 0, 0};
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      texelBytes<kFormat>(texture, taps.x[i], taps.y[j], c);
      for (int k = 0; k < 4; ++k) sum[k] += taps.weight[j][i] * c[k];
    }
  }
  return {smLinearSumValue(sum[0]), smLinearSumValue(sum[1]), smLinearSumValue(sum[2]), smLinearSumValue(sum[3])};
}

SMFloat4 sampleDepth(const MTLTexture& texture, bool linear, float u, float v) {
  const int64_t width = texture.width(), height = texture.height();
  if (!linear) return {depthTexel(texture, smNearestIndex(u, width), smNearestIndex(v, height)), 0, 0, 1};
  const LinearTaps taps(u, v, width, height);
  double sum = 0;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i)
      sum += static_cast<double>(taps.weight[j][i]) * static_cast<double>(depthTexel(texture, taps.x[i], taps.y[j]));
  return {static_cast<float>(sum / 65536.0), 0, 0, 1};
}

}  // namespace

SMFloat4 smSample(const SMShaderTexture& binding, float u, float v) {
  const MTLTexture* texture = binding.texture;
  if (!texture || !binding.sampler) return {0, 0, 0, 0};
  // Engine samplers set both filters alike; the magnification one decides.
  const bool linear = binding.sampler->descriptor().magFilter == MTLSamplerMinMagFilter::Linear;
  switch (texture->pixelFormat()) {
    case MTLPixelFormat::R8Unorm: return sampleBytes<MTLPixelFormat::R8Unorm>(*texture, linear, u, v);
    case MTLPixelFormat::RG8Unorm: return sampleBytes<MTLPixelFormat::RG8Unorm>(*texture, linear, u, v);
    case MTLPixelFormat::RGBA8Unorm: return sampleBytes<MTLPixelFormat::RGBA8Unorm>(*texture, linear, u, v);
    case MTLPixelFormat::BGRA8Unorm: return sampleBytes<MTLPixelFormat::BGRA8Unorm>(*texture, linear, u, v);
    case MTLPixelFormat::BGRG422: return sampleBytes<MTLPixelFormat::BGRG422>(*texture, linear, u, v);
    case MTLPixelFormat::Depth32Float: return sampleDepth(*texture, linear, u, v);
    case MTLPixelFormat::Stencil8:
    case MTLPixelFormat::Invalid: break;
  }
  return {0, 0, 0, 0};
}
