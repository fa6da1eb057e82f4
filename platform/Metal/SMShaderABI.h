#pragma once
// How shader functions of the software device look. A library is a set of C++
// functions registered by name (SMShaderRegistry.h); the rasteriser calls them
// per vertex and per pixel.
//
// Vertex function: reads the attributes the vertex descriptor supplies (a
// component the descriptor does not supply reads as (0, 0, 0, 1), as on a
// GPU) and the bytes bound at vertex buffer index 1, and writes a clip-space
// position and up to kSMMaxVaryings varyings.
//
// Fragment function: reads the interpolated varyings, the bytes bound at
// fragment buffer index 1 and up to three textures with their samplers, and
// answers RGBA in [0, 1] (values outside are clamped when written).

#include <cstdint>

class MTLTexture;
class MTLSamplerState;

struct SMFloat4 {
  float x = 0, y = 0, z = 0, w = 0;
};

inline constexpr int kSMMaxVertexAttributes = 22;
inline constexpr int kSMMaxVaryings = 8;
inline constexpr int kSMFragmentTextureSlots = 3;
// The bytes a shader sees at buffer index 1: what setVertexBytes or
// setFragmentBytes gave, zero-filled up to this size.
inline constexpr int64_t kSMUniformBlockBytes = 4096;

struct SMVertexIn {
  SMFloat4 attr[kSMMaxVertexAttributes];
};

struct SMVertexOut {
  SMFloat4 position;
  float v[kSMMaxVaryings] = {};
};

struct SMShaderTexture {
  const MTLTexture* texture = nullptr;
  const MTLSamplerState* sampler = nullptr;
};

struct SMFragmentTextures {
  SMShaderTexture slot[kSMFragmentTextureSlots];
};

using SMVertexFunction = void (*)(const SMVertexIn& in, const uint8_t* uniforms, SMVertexOut& out);
using SMFragmentFunction = SMFloat4 (*)(const float* varyings, const uint8_t* uniforms,
                                        const SMFragmentTextures& textures);

// Samples a texture at normalised (u, v), v = 0 at the top row, through its
// sampler: nearest takes texel floor(u × W) clamped to the edge; linear
// weighs the four texels around u × W − ½ with 8-bit fractions. The answer is
// (r, g, b, a) of the texel in [0, 1]: R8 gives (r, 0, 0, 1), RG8 (r, g, 0,
// 1), BGRG422 (Cr, Y, Cb, 1). A missing texture or sampler samples (0, 0, 0,
// 0).
SMFloat4 smSample(const SMShaderTexture& texture, float u, float v);
