#pragma once
// What the back end's shader functions share: reading a uniform at its byte
// offset, and the position through u_mvpMatrix.

#include <cstdint>
#include <cstring>

#include "graphics/ZGLMatrix.h"
#include "platform/Metal/SMShaderABI.h"

inline constexpr int64_t kZGLMetalMvpMatrixOffset = 0;

template <class T>
T zglUniformAt(const uint8_t* uniforms, int64_t offset) {
  T value;
  std::memcpy(&value, uniforms + offset, sizeof value);
  return value;
}

// u_mvpMatrix · attribute 0, with the engine's own matrix arithmetic, so what
// is drawn lands where the engine's hit tests look.
inline SMFloat4 zglTransformedPosition(const SMVertexIn& in, const uint8_t* uniforms) {
  const ZGLMatrix matrix = zglUniformAt<ZGLMatrix>(uniforms, kZGLMetalMvpMatrixOffset);
  ZGLVector4 position{in.attr[0].x, in.attr[0].y, in.attr[0].z, in.attr[0].w};
  transformVector4(matrix, position);
  return {position.x, position.y, position.z, position.w};
}
