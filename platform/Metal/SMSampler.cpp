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
// without interpolating chroma inside a pair.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Metal/MTLSamplerState.h"
#include "platform/Metal/MTLTexture.h"
#include "platform/Metal/SMShaderABI.h"

namespace {

// The channels of one texel as read: bytes for the unorm formats, the float
// itself for depth.
struct Texel {
  double c[4];
};

Texel texelAt(const MTLTexture& texture, int64_t x, int64_t y) {
  const uint8_t* row = texture.texels() + y * texture.bytesPerRow();
  switch (texture.pixelFormat()) {
    case MTLPixelFormat::R8Unorm: return {{double(row[x]), 0, 0, 255}};
    case MTLPixelFormat::RG8Unorm: return {{double(row[2 * x]), double(row[2 * x + 1]), 0, 255}};
    case MTLPixelFormat::RGBA8Unorm: {
      const uint8_t* p = row + 4 * x;
      return {{double(p[0]), double(p[1]), double(p[2]), double(p[3])}};
    }
    case MTLPixelFormat::BGRA8Unorm: {
      const uint8_t* p = row + 4 * x;
      return {{double(p[2]), double(p[1]), double(p[0]), double(p[3])}};
    }
    case MTLPixelFormat::BGRG422: {
      // Cb Y0 Cr Y1 for the pair x & ~1; sampled as (Cr, Y, Cb).
      const uint8_t* pair = row + 4 * (x / 2);
      return {{double(pair[2]), double(pair[x % 2 == 0 ? 1 : 3]), double(pair[0]), 255}};
    }
    case MTLPixelFormat::Depth32Float: {
      float depth;
      std::memcpy(&depth, row + 4 * x, 4);
      return {{double(depth), 0, 0, 1}};
    }
    default: return {{0, 0, 0, 0}};
  }
}

bool isSampled(MTLPixelFormat format) {
  return format != MTLPixelFormat::Invalid && format != MTLPixelFormat::Stencil8;
}

// floor(coordinate × size) clamped to [0, size − 1]; NaN reads the first texel.
int64_t nearestIndex(float coordinate, int64_t size) {
  const double t = std::floor(static_cast<double>(coordinate) * static_cast<double>(size));
  if (!(t > 0)) return 0;
  if (t >= static_cast<double>(size - 1)) return size - 1;
  return static_cast<int64_t>(t);
}

// T = floor((coordinate × size − ½) × 256 + ½), from a coordinate first held to
// [−1, size] (every value beyond reads the edge texels alone); NaN reads as
// the first texel.
int64_t linearFixed(float coordinate, int64_t size) {
  double t = static_cast<double>(coordinate) * static_cast<double>(size) - 0.5;
  if (!(t >= -1)) t = -1;
  if (t > static_cast<double>(size)) t = static_cast<double>(size);
  return static_cast<int64_t>(std::floor(t * 256 + 0.5));
}

int64_t clampIndex(int64_t i, int64_t size) { return std::clamp<int64_t>(i, 0, size - 1); }

// The scale that takes a weighed sum of texels back to [0, 1]: bytes are
// divided by 255, depth is already in its own units.
double channelScale(MTLPixelFormat format, double weightScale) {
  return format == MTLPixelFormat::Depth32Float ? weightScale : 255.0 * weightScale;
}

SMFloat4 toFloat4(const double c[4], double scale, MTLPixelFormat format) {
  // Formats without some channels answer 0 for missing colour and 1 for
  // missing alpha, whatever the filter.
  SMFloat4 out{static_cast<float>(c[0] / scale), static_cast<float>(c[1] / scale), static_cast<float>(c[2] / scale),
               static_cast<float>(c[3] / scale)};
  if (format == MTLPixelFormat::Depth32Float) out.w = 1;
  return out;
}

}  // namespace

SMFloat4 smSample(const SMShaderTexture& binding, float u, float v) {
  const MTLTexture* texture = binding.texture;
  if (!texture || !binding.sampler || !isSampled(texture->pixelFormat())) return {0, 0, 0, 0};
  const int64_t width = texture->width(), height = texture->height();
  const MTLPixelFormat format = texture->pixelFormat();
  // Engine samplers set both filters alike; the magnification one decides.
  if (binding.sampler->descriptor().magFilter == MTLSamplerMinMagFilter::Nearest) {
    const Texel t = texelAt(*texture, nearestIndex(u, width), nearestIndex(v, height));
    return toFloat4(t.c, channelScale(format, 1), format);
  }

  const int64_t tu = linearFixed(u, width), tv = linearFixed(v, height);
  const int64_t x0 = tu >> 8, y0 = tv >> 8;
  const int64_t fx = tu & 255, fy = tv & 255;
  const int64_t xs[2] = {clampIndex(x0, width), clampIndex(x0 + 1, width)};
  const int64_t ys[2] = {clampIndex(y0, height), clampIndex(y0 + 1, height)};
  const int64_t wx[2] = {256 - fx, fx}, wy[2] = {256 - fy, fy};
  double sum[4] = {0, 0, 0, 0};
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      const int64_t weight = wx[i] * wy[j];
      if (weight == 0) continue;
      const Texel t = texelAt(*texture, xs[i], ys[j]);
      for (int c = 0; c < 4; ++c) sum[c] += static_cast<double>(weight) * t.c[c];
    }
  }
  return toFloat4(sum, channelScale(format, 65536.0), format);
}
