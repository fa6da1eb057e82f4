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

// floor(coordinate × size) clamped to [0, size − 1]; NaN reads the first texel.
// Below 0 every value reads texel 0, and above it truncating is flooring.
int64_t nearestIndex(float coordinate, int64_t size) {
  const double t = static_cast<double>(coordinate) * static_cast<double>(size);
  if (!(t > 0)) return 0;
  if (t >= static_cast<double>(size - 1)) return size - 1;
  return static_cast<int64_t>(t);
}

// floor(x) for |x| well inside the int64 range.
int64_t floorToInt(double x) {
  const auto i = static_cast<int64_t>(x);
  return x < static_cast<double>(i) ? i - 1 : i;
}

// T = floor((coordinate × size − ½) × 256 + ½), from a coordinate first held to
// [−1, size] (every value beyond reads the edge texels alone); NaN reads as
// the first texel.
int64_t linearFixed(float coordinate, int64_t size) {
  double t = static_cast<double>(coordinate) * static_cast<double>(size) - 0.5;
  if (!(t >= -1)) t = -1;
  if (t > static_cast<double>(size)) t = static_cast<double>(size);
  return floorToInt(t * 256 + 0.5);
}

int64_t clampIndex(int64_t i, int64_t size) { return std::clamp<int64_t>(i, 0, size - 1); }

// The four texels around a linear sample and their weights (summing to
// 65536).
struct LinearTaps {
  int64_t x[2], y[2];
  int64_t weight[2][2];  // [row][column]

  LinearTaps(float u, float v, int64_t width, int64_t height) {
    const int64_t tu = linearFixed(u, width), tv = linearFixed(v, height);
    const int64_t fx = tu & 255, fy = tv & 255;
    x[0] = clampIndex(tu >> 8, width), x[1] = clampIndex((tu >> 8) + 1, width);
    y[0] = clampIndex(tv >> 8, height), y[1] = clampIndex((tv >> 8) + 1, height);
    const int64_t wx[2] = {256 - fx, fx}, wy[2] = {256 - fy, fy};
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) weight[j][i] = wx[i] * wy[j];
  }
};

template <MTLPixelFormat kFormat>
SMFloat4 sampleBytes(const MTLTexture& texture, bool linear, float u, float v) {
  const int64_t width = texture.width(), height = texture.height();
  int32_t c[4];
  if (!linear) {
    texelBytes<kFormat>(texture, nearestIndex(u, width), nearestIndex(v, height), c);
    return {static_cast<float>(c[0] / 255.0), static_cast<float>(c[1] / 255.0), static_cast<float>(c[2] / 255.0),
            static_cast<float>(c[3] / 255.0)};
  }
  const LinearTaps taps(u, v, width, height);
  int64_t sum[4] = {0, 0, 0, 0};
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      texelBytes<kFormat>(texture, taps.x[i], taps.y[j], c);
      for (int k = 0; k < 4; ++k) sum[k] += taps.weight[j][i] * c[k];
    }
  }
  constexpr double kScale = 255.0 * 65536.0;
  return {static_cast<float>(static_cast<double>(sum[0]) / kScale),
          static_cast<float>(static_cast<double>(sum[1]) / kScale),
          static_cast<float>(static_cast<double>(sum[2]) / kScale),
          static_cast<float>(static_cast<double>(sum[3]) / kScale)};
}

SMFloat4 sampleDepth(const MTLTexture& texture, bool linear, float u, float v) {
  const int64_t width = texture.width(), height = texture.height();
  if (!linear) return {depthTexel(texture, nearestIndex(u, width), nearestIndex(v, height)), 0, 0, 1};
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
