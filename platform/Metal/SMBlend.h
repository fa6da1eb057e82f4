#pragma once
// The integer colour arithmetic of the software device: shader outputs turned
// into bytes, and blending of those bytes with what the target holds. Both are
// exact, so every path that writes a pixel (the general span loop and any
// faster one) produces the same bytes.

#include <cstdint>

#include "platform/Metal/MTLTypes.h"

// floor(clamp(x, 0, 1) × 255 + ½); NaN gives 0. The product and the sum are
// exact in double for any float, so the rounding is the mathematical one; the
// sum is positive, so truncating is flooring.
inline uint8_t smUnorm8(double value) {
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return static_cast<uint8_t>(value * 255 + 0.5);
}

// A blend factor as a weight in 0 … 255 (255 standing for 1), from the
// source and destination alpha bytes.
inline uint32_t smBlendFactorWeight(MTLBlendFactor factor, uint32_t sourceAlpha, uint32_t destinationAlpha) {
  switch (factor) {
    case MTLBlendFactor::Zero: return 0;
    case MTLBlendFactor::One: return 255;
    case MTLBlendFactor::SourceAlpha: return sourceAlpha;
    case MTLBlendFactor::OneMinusSourceAlpha: return 255 - sourceAlpha;
    case MTLBlendFactor::DestinationAlpha: return destinationAlpha;
    case MTLBlendFactor::OneMinusDestinationAlpha: return 255 - destinationAlpha;
  }
  return 0;
}

// One channel of the only blend operation, addition:
//   d' = min(255, (s·Fs + d·Fd + 127) / 255)
// with truncating division. With Fs = 255 the source term divides exactly, so
// (One, OneMinusSourceAlpha) is s + (d·(255 − sa) + 127) / 255, and (One,
// Zero) writes s unchanged.
inline uint8_t smBlendChannel(uint32_t source, uint32_t sourceWeight, uint32_t destination,
                              uint32_t destinationWeight) {
  const uint32_t sum = (source * sourceWeight + destination * destinationWeight + 127) / 255;
  return static_cast<uint8_t>(sum > 255 ? 255 : sum);
}

// The source and destination weights of one pixel, already looked up: the
// colour channels share one pair, alpha has its own.
struct SMBlendWeights {
  uint32_t sourceRGB, destinationRGB, sourceAlpha, destinationAlpha;
};

struct SMBlendState {
  bool enabled = false;
  MTLBlendFactor sourceRGB = MTLBlendFactor::One;
  MTLBlendFactor destinationRGB = MTLBlendFactor::Zero;
  MTLBlendFactor sourceAlpha = MTLBlendFactor::One;
  MTLBlendFactor destinationAlpha = MTLBlendFactor::Zero;

  SMBlendWeights weights(uint32_t sa, uint32_t da) const {
    return {smBlendFactorWeight(sourceRGB, sa, da), smBlendFactorWeight(destinationRGB, sa, da),
            smBlendFactorWeight(sourceAlpha, sa, da), smBlendFactorWeight(destinationAlpha, sa, da)};
  }
};

// Blends source bytes (r, g, b, a) onto destination bytes (r, g, b, a) in
// place.
inline void smBlendPixel(const SMBlendState& state, const uint8_t source[4], uint8_t destination[4]) {
  const SMBlendWeights w = state.weights(source[3], destination[3]);
  for (int c = 0; c < 3; ++c) destination[c] = smBlendChannel(source[c], w.sourceRGB, destination[c], w.destinationRGB);
  destination[3] = smBlendChannel(source[3], w.sourceAlpha, destination[3], w.destinationAlpha);
}
