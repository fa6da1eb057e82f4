#pragma once
// The texel arithmetic of texture reads, shared by the sampler and the
// rasteriser's fast loops, so both pick the same texels with the same
// weights and turn their sums into the same values.
//
// Nearest reads texel floor(u·W), clamped to the edge. Linear quantises
// t = u·W − ½ to 8 fractional bits, rounding to nearest:
//   T = floor((u·W − ½)·256 + ½),  i = T >> 8,  f = T & 255,
// and weighs texels i and i + 1 (each clamped to the edge) with 256 − f and f,
// the same for rows. Four byte texels so weighed sum to an integer up to
// 255·65536, whose value is sum / (255·65536) computed in double and rounded
// to float.

#include <algorithm>
#include <cstdint>

// floor(coordinate × size) clamped to [0, size − 1]; NaN reads the first texel.
// Below 0 every value reads texel 0, and above it truncating is flooring.
inline int64_t smNearestIndex(float coordinate, int64_t size) {
  const double t = static_cast<double>(coordinate) * static_cast<double>(size);
  if (!(t > 0)) return 0;
  if (t >= static_cast<double>(size - 1)) return size - 1;
  return static_cast<int64_t>(t);
}

// floor(x) for |x| well inside the int64 range.
inline int64_t smFloorToInt(double x) {
  const auto i = static_cast<int64_t>(x);
  return x < static_cast<double>(i) ? i - 1 : i;
}

// T = floor((coordinate × size − ½) × 256 + ½), from a coordinate first held to
// [−1, size] (every value beyond reads the edge texels alone); NaN reads as
// the first texel.
inline int64_t smLinearFixed(float coordinate, int64_t size) {
  double t = static_cast<double>(coordinate) * static_cast<double>(size) - 0.5;
  if (!(t >= -1)) t = -1;
  if (t > static_cast<double>(size)) t = static_cast<double>(size);
  return smFloorToInt(t * 256 + 0.5);
}

inline int64_t smClampIndex(int64_t i, int64_t size) { return std::clamp<int64_t>(i, 0, size - 1); }

// The texels a linear read weighs along one axis: i0 with 256 − f, i1 with f.
struct SMLinearTap {
  int64_t i0 = 0, i1 = 0, f = 0;
};

inline SMLinearTap smLinearTap(float coordinate, int64_t size) {
  const int64_t t = smLinearFixed(coordinate, size);
  return {smClampIndex(t >> 8, size), smClampIndex((t >> 8) + 1, size), t & 255};
}

// The value of a byte texel read by nearest, and of a weighed sum of four.
inline float smByteValue(int64_t byte) { return static_cast<float>(static_cast<double>(byte) / 255.0); }
inline float smLinearSumValue(int64_t sum) {
  return static_cast<float>(static_cast<double>(sum) / (255.0 * 65536.0));
}
