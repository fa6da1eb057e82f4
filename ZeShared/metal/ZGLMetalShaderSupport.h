#pragma once
// What the shader functions of the default Metal library share: uniform
// values read at the byte offsets of the effects' layouts, and vectors
// transformed by a matrix of a uniform block (16 column-major floats) with
// the engine's own matrix arithmetic, so what is drawn lands where the
// engine's hit tests look.

#include <cstdint>
#include <cstring>

#include "graphics/ZGLMatrix.h"
#include "platform/Metal/SMShaderABI.h"

// The bytes of its uniform block an engine vertex function reads at most:
// its uniforms lie in the engine's block, which the state manager sends
// whole with every draw, so the block is read where it was set.
inline constexpr int64_t kZGLMetalShaderUniformBytes = 1024;

// The block may start at any alignment.
template <class T>
T zglMetalUniform(const uint8_t* uniforms, int64_t offset) {
  T value;
  std::memcpy(&value, uniforms + offset, sizeof value);
  return value;
}

// The matrix at the offset · vector.
inline SMFloat4 zglMetalTransform(const uint8_t* uniforms, int64_t offset, const SMFloat4& vector) {
  const ZGLMatrix matrix = zglMetalUniform<ZGLMatrix>(uniforms, offset);
  ZGLVector4 result{vector.x, vector.y, vector.z, vector.w};
  transformVector4(matrix, result);
  return {result.x, result.y, result.z, result.w};
}
