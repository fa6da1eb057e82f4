// The shader functions of the engine's built-in effects and the pipeline
// stand-in, registered by name in the default Metal library.
//
// Inputs, as the models lay them out: attribute 0 the position, attribute 2
// the texture coordinates, attribute 3 a colour (a component the model does
// not supply reads as in (0, 0, 0, 1)). Uniforms sit at the byte offsets of
// the effects' layouts (ZGLMetalShaderCreator): the vertex block holds
// u_mvpMatrix at 0 (16 column-major floats) and, for lines, u_polygonOffset at
// 80; the fragment block holds u_alpha or u_color at 0.
//
// Every fragment function answers premultiplied colour, since the engine
// draws with blending mode 2 (One, OneMinusSourceAlpha).

#include "metal/ZGLMetalShaderSupport.h"
#include "platform/Metal/SMShaderRegistry.h"

namespace {

constexpr int64_t kMvpMatrixOffset = 0;
constexpr int64_t kPolygonOffsetOffset = 80;
constexpr int64_t kAlphaOffset = 0;
constexpr int64_t kColorOffset = 0;

// The bytes of the vertex block each vertex function reads: the matrix, and
// for lines the offset after it. Declared exactly, since the device compares
// what a vertex function reads to reuse an earlier draw's vertices.
constexpr int64_t kMatrixReads = kMvpMatrixOffset + int64_t{sizeof(ZGLMatrix)};
constexpr int64_t kLinesReads = kPolygonOffsetOffset + int64_t{sizeof(float)};
static_assert(kMatrixReads <= kZGLMetalShaderUniformBytes && kLinesReads <= kZGLMetalShaderUniformBytes);

constexpr uint32_t kReadsPosition = 1u << 0;
constexpr uint32_t kReadsTextureCoordinates = 1u << 2;
constexpr uint32_t kReadsColor = 1u << 3;

// u_mvpMatrix · attribute 0.
SMFloat4 transformedPosition(const SMVertexIn& in, const uint8_t* uniforms) {
  return zglMetalTransform(uniforms, kMvpMatrixOffset, in.attr[0]);
}

void setVaryings(SMVertexOut& out, const SMFloat4& value, int count) {
  const float components[4] = {value.x, value.y, value.z, value.w};
  for (int i = 0; i < count; ++i) out.v[i] = components[i];
}

// --- Textured (effects 2 and 3): varyings 0 and 1 the texture coordinates.

void texturingVertex(const SMVertexIn& in, const uint8_t* uniforms, SMVertexOut& out) {
  out.position = transformedPosition(in, uniforms);
  setVaryings(out, in.attr[2], 2);
}

// The render trees' own images: u_alpha fades the alpha channel only.
SMFloat4 texturingPixel(const float* varyings, const uint8_t* uniforms, const SMFragmentTextures& textures) {
  const float alpha = zglMetalUniform<float>(uniforms, kAlphaOffset);
  const SMFloat4 texel = smSample(textures.slot[0], varyings[0], varyings[1]);
  return {texel.x, texel.y, texel.z, texel.w * alpha};
}

// Premultiplied textures (bitmaps, decoded images): u_alpha scales all four
// channels, which keeps them premultiplied.
SMFloat4 texturingPremultipliedPixel(const float* varyings, const uint8_t* uniforms,
                                     const SMFragmentTextures& textures) {
  const float alpha = zglMetalUniform<float>(uniforms, kAlphaOffset);
  const SMFloat4 texel = smSample(textures.slot[0], varyings[0], varyings[1]);
  return {texel.x * alpha, texel.y * alpha, texel.z * alpha, texel.w * alpha};
}

// --- Flat fill (effect 4): u_color as given, premultiplied by the caller.

void fillingVertex(const SMVertexIn& in, const uint8_t* uniforms, SMVertexOut& out) {
  out.position = transformedPosition(in, uniforms);
}

SMFloat4 fillingPixel(const float*, const uint8_t* uniforms, const SMFragmentTextures&) {
  return zglMetalUniform<SMFloat4>(uniforms, kColorOffset);
}

// --- Colour per vertex (effects 5, 6 and 7): varyings 0 to 3 the colour.

void vertexColorVertex(const SMVertexIn& in, const uint8_t* uniforms, SMVertexOut& out) {
  out.position = transformedPosition(in, uniforms);
  setVaryings(out, in.attr[3], 4);
}

// Lines drawn over a surface move in depth by u_polygonOffset's first value,
// so they do not fight with it in the depth test.
void linesVertex(const SMVertexIn& in, const uint8_t* uniforms, SMVertexOut& out) {
  vertexColorVertex(in, uniforms, out);
  out.position.z += zglMetalUniform<float>(uniforms, kPolygonOffsetOffset);
}

SMFloat4 varyingColorPixel(const float* varyings, const uint8_t*, const SMFragmentTextures&) {
  return {varyings[0], varyings[1], varyings[2], varyings[3]};
}

// --- The stand-in of a pipeline that cannot be made: it reads no attribute
// and puts every vertex outside the clip volume, so nothing is drawn.

void dummyVertex(const SMVertexIn&, const uint8_t*, SMVertexOut& out) { out.position = {2, 2, 2, 1}; }

const SMShaderRegistration s_registrations[] = {
    {"texturing_vertex",
     SMVertexFunctionInfo{&texturingVertex, kReadsPosition | kReadsTextureCoordinates, 2, kMatrixReads}},
    {"texturing_pixel", &texturingPixel, SMFastShading::AlphaOnly},
    {"texturing_alphaPremul_vertex",
     SMVertexFunctionInfo{&texturingVertex, kReadsPosition | kReadsTextureCoordinates, 2, kMatrixReads}},
    {"texturing_alphaPremul_pixel", &texturingPremultipliedPixel, SMFastShading::Premultiplied},
    {"filling_vertex", SMVertexFunctionInfo{&fillingVertex, kReadsPosition, 0, kMatrixReads}},
    {"filling_pixel", &fillingPixel},
    {"vertex_color_vertex",
     SMVertexFunctionInfo{&vertexColorVertex, kReadsPosition | kReadsColor, 4, kMatrixReads}},
    {"vertex_color_pixel", &varyingColorPixel},
    {"base_lines_vertex",
     SMVertexFunctionInfo{&linesVertex, kReadsPosition | kReadsColor, 4, kLinesReads}},
    {"base_lines_strip_vertex",
     SMVertexFunctionInfo{&linesVertex, kReadsPosition | kReadsColor, 4, kLinesReads}},
    {"base_lines_pixel", &varyingColorPixel},
    {"dummy_vertex", SMVertexFunctionInfo{&dummyVertex, 0, 0, 0}},
};

}  // namespace
