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
#include <cmath>
#include <cstdint>

#include "platform/Metal/SMBlend.h"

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

// A weighed sum that lies exactly half-way between two bytes, k·65536 + 32768:
// its float is within a few units in the last place of k + ½, so the byte it
// becomes depends on k alone, and is looked up. Any other sum is the nearest
// byte.
inline bool smIsHalfWay(uint32_t sum) { return (sum & 0xFFFF) == 0x8000; }

// For each k: the byte of the sampler's float as a colour is written, and the
// float times 255 rounded half away from zero, as the video functions take a
// sample; with the same choices as bit sets for the vector loops.
struct SMHalfWayBytes {
  uint8_t written[256];
  uint8_t video[256];
  uint32_t videoRoundsUp[8] = {};      // bit k set where video[k] is k + 1 (else k)
  // The least k from which every written[k] is k. Below it each is k + 1:
  // the float of k + ½ lies above it for small k and below for large, and
  // turns over once (at 128), as the table's test holds; the vector loops
  // compare with this instead of looking each byte up.
  uint32_t writtenDownFrom = 256;

  SMHalfWayBytes() {
    for (uint32_t k = 0; k < 256; ++k) {
      const float value = smLinearSumValue(k * 65536 + 32768);
      written[k] = smUnorm8(value);
      video[k] = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(std::lround(value * 255.0f)), 0, 255));
      if (video[k] != k) videoRoundsUp[k >> 5] |= 1u << (k & 31);
    }
    while (writtenDownFrom > 0 && written[writtenDownFrom - 1] == writtenDownFrom - 1) --writtenDownFrom;
  }
};

inline const SMHalfWayBytes& smHalfWayBytes() {
  static const SMHalfWayBytes bytes;
  return bytes;
}

// The byte a weighed sum of four byte texels is written as.
inline uint32_t smWrittenByte(uint32_t sum, const SMHalfWayBytes& halfWay) {
  return smIsHalfWay(sum) ? halfWay.written[sum >> 16] : (sum + 0x8000) >> 16;
}
