// The shader functions of the viewer's effects (CYGLMetalShaderCreator),
// registered by name in the default Metal library.
//
// Inputs, as the models lay them out: the sprite quads and the tile meshes
// put the position in attribute 0 (a component a model does not supply reads
// as in (0, 0, 0, 1), so two or three components both work) and the texture
// coordinates in attribute 2. The shadow frame (model 6) puts (x, y, ex, ey)
// in attribute 0, a corner of the unit quad and the direction in which the
// border pushes it out, and (u, v, du, dv) in attribute 2, the texture
// coordinate and the direction of its half-texel step.
//
// Every fragment function answers premultiplied colour, since the viewer
// draws with blending mode 2 (One, OneMinusSourceAlpha).

#include "app/viewer-scene/CYGLMetalShaderCreator.h"
#include "metal/ZGLMetalShaderSupport.h"
#include "platform/Metal/SMShaderRegistry.h"

namespace {

constexpr uint32_t kReadsPosition = 1u << 0;
constexpr uint32_t kReadsTextureCoordinates = 1u << 2;

float alphaUniform(const uint8_t* uniforms) {
  return zglMetalUniform<float>(uniforms, CYGLMetalShaderCreator::kSlotAlpha);
}

SMFloat4 sampleMap(const float* varyings, const SMFragmentTextures& textures) {
  return smSample(textures.slot[0], varyings[0], varyings[1]);
}

// --- The textured quads of effects 9, 10 and 12: varyings 0 and 1 the
// texture coordinates.

void texturedVertex(const SMVertexIn& in, const uint8_t* uniforms, SMVertexOut& out) {
  out.position = zglMetalTransform(uniforms, CYGLMetalShaderCreator::kSlotMvpMatrix, in.attr[0]);
  out.v[0] = in.attr[2].x;
  out.v[1] = in.attr[2].y;
}

// The remote screen: the protocols leave the frame buffer's alpha byte
// undefined, so every pixel is opaque before the fade.
SMFloat4 normalPixel(const float* varyings, const uint8_t* uniforms, const SMFragmentTextures& textures) {
  const float alpha = alphaUniform(uniforms);
  const SMFloat4 texel = sampleMap(varyings, textures);
  return {texel.x * alpha, texel.y * alpha, texel.z * alpha, alpha};
}

// A frame buffer whose alpha byte means something holds straight alpha.
SMFloat4 alphaPixel(const float* varyings, const uint8_t*, const SMFragmentTextures& textures) {
  const SMFloat4 texel = sampleMap(varyings, textures);
  return {texel.x * texel.w, texel.y * texel.w, texel.z * texel.w, texel.w};
}

// Images from bitmaps are premultiplied already: u_alpha scales all four
// channels (the shadow and the face).
SMFloat4 premultipliedPixel(const float* varyings, const uint8_t* uniforms, const SMFragmentTextures& textures) {
  const float alpha = alphaUniform(uniforms);
  const SMFloat4 texel = sampleMap(varyings, textures);
  return {texel.x * alpha, texel.y * alpha, texel.z * alpha, texel.w * alpha};
}

// --- The shadow frame (effect 11). The unit quad's corner lands on the
// layer's frame through u_mvpMatrix; the border pushes it out in the
// projected space (u_pMatrix), so the border keeps its size in points
// whatever the frame's scale, and the texture coordinate moves by half a
// texel, so the image's corners are drawn one to one and its middle row and
// column stretch along the edges.

void shadowVertex(const SMVertexIn& in, const uint8_t* uniforms, SMVertexOut& out) {
  const SMFloat4 border = zglMetalUniform<SMFloat4>(uniforms, CYGLMetalShaderCreator::kSlotBorder);
  const SMFloat4& corner = in.attr[0];
  const SMFloat4 onFrame =
      zglMetalTransform(uniforms, CYGLMetalShaderCreator::kSlotMvpMatrix, {corner.x, corner.y, 0, 1});
  const SMFloat4 push = zglMetalTransform(uniforms, CYGLMetalShaderCreator::kSlotProjectionMatrix,
                                          {corner.z * border.x, corner.w * border.y, 0, 0});
  out.position = {onFrame.x + push.x, onFrame.y + push.y, onFrame.z + push.z, onFrame.w + push.w};
  const SMFloat4& texture = in.attr[2];
  out.v[0] = texture.x + texture.z * border.z;
  out.v[1] = texture.y + texture.w * border.w;
}

constexpr SMVertexFunctionInfo kTexturedVertex{&texturedVertex, kReadsPosition | kReadsTextureCoordinates, 2,
                                               kZGLMetalShaderUniformBytes};

const SMShaderRegistration s_registrations[] = {
    {"cyNormalVCode", kTexturedVertex},
    {"cyNormalFCode", &normalPixel, SMFastShading::Opaque},
    {"cyAlphaVCode", kTexturedVertex},
    {"cyAlphaFCode", &alphaPixel, SMFastShading::Straight},
    {"cyShadowVCode",
     SMVertexFunctionInfo{&shadowVertex, kReadsPosition | kReadsTextureCoordinates, 2, kZGLMetalShaderUniformBytes}},
    {"cyShadowFCode", &premultipliedPixel},
    {"cyFaceVCode", kTexturedVertex},
    {"cyFaceFCode", &premultipliedPixel},
};

}  // namespace
