#pragma once
// The viewer's own effects for the Metal back end, beside the engine's
// built-in ones: function names of the default Metal library
// (CYGLMetalShaders.cpp) with their uniform layouts. Registered with the
// class registry under "ZGLShaderCreator", so a render manager on back-end
// type 3 adds them to its shader repository when it starts.
//
//   id  effect    drawn by
//   9   cyNormal  frame-buffer layers: the remote screen, its alpha byte
//                 ignored (the protocols leave it undefined)
//   10  cyAlpha   frame-buffer layers while the layers-alpha switch is on:
//                 straight alpha, premultiplied as it is drawn
//   11  cyShadow  the shadow frame around each connection layer (model 6)
//   12  cyFace    the icon of the connection information panel

#include <cstdint>

#include "foundation/ZClassFactory.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLShaderRepo.h"

class CYGLMetalShaderCreator final : public ZGLShaderCreator {
 public:
  static constexpr char kClassName[] = "CYGLMetalShaderCreator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLMetalShaderCreator, ZGLShaderCreator>(this, name); }

  // The ids of the effects.
  static constexpr int32_t kEffectNormal = 9;
  static constexpr int32_t kEffectAlpha = 10;
  static constexpr int32_t kEffectShadow = 11;
  static constexpr int32_t kEffectFace = 12;

  // Byte offsets in the uniform blocks. Vertex block: u_mvpMatrix, and for
  // cyShadow the projection u_pMatrix and u_color, which carries the border
  // (width and height in points, then half a texel of the image in texture
  // units across and down). Fragment block: u_alpha.
  static constexpr int32_t kSlotMvpMatrix = 0;
  static constexpr int32_t kSlotProjectionMatrix = 64;
  static constexpr int32_t kSlotBorder = 128;
  static constexpr int32_t kSlotAlpha = 0;

  static ZSmartPtr<CYGLMetalShaderCreator> create();

  // Adds effects 9, 10, 11 and 12, in that order, each without program.
  void createEffects(ZGLShaderRepo* repository) override;
  int32_t backendType() override { return kZGLBackendMetal; }

 private:
  friend class ZClassRegistration<CYGLMetalShaderCreator>;

  CYGLMetalShaderCreator() = default;
};
