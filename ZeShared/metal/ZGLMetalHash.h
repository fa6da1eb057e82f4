#pragma once
// The hashing steps the pipeline-state key and the layout proxy share: a hash
// of a short list of 32-bit values, and the golden-ratio combining step.

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kZGLMetalHashSeed = 0x9e3779b1u;

// Each step mixes the value with the hash so far, in 32-bit arithmetic.
inline uint32_t zglMetalGroupHash(const int32_t* values, size_t count) {
  uint32_t hash = kZGLMetalHashSeed;
  for (size_t i = 0; i < count; ++i)
    hash ^= static_cast<uint32_t>(values[i]) * kZGLMetalHashSeed + 0x9e3779b9u + (hash << 6) + (hash >> 2);
  return hash;
}

inline uint64_t zglMetalHashCombine(uint64_t seed, uint64_t value) {
  return seed ^ (value + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}
