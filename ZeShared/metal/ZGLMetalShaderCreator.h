#pragma once
// The Metal back end's built-in effects: the engine's six effects as function
// names of the default Metal library with their uniform layouts. Registered
// with the class registry under "ZGLShaderCreator", so a render manager on
// back-end type 3 adds them to its shader repository when it starts.
//
//   id  vertex / fragment function                          drawn by
//   2   texturing_vertex / texturing_pixel                  render trees' own images
//   3   texturing_alphaPremul_vertex / _pixel               every sprite (premultiplied)
//   4   filling_vertex / filling_pixel                      flat fills
//   5   vertex_color_vertex / vertex_color_pixel            colour per vertex
//   6   base_lines_vertex / base_lines_pixel                line lists
//   7   base_lines_strip_vertex / base_lines_pixel          line strips

#include <cstdint>
#include <initializer_list>

#include "foundation/ZClassFactory.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLShaderRepo.h"

class ZGLEffect;

// One entry of a uniform layout: a value's byte offset in its stage's
// uniform block, or a map's texture unit.
struct ZGLMetalUniformSlot {
  const char* name;
  int32_t stage;
  int32_t slot;
};

class ZGLMetalShaderCreator final : public ZGLShaderCreator {
 public:
  static constexpr char kClassName[] = "ZGLMetalShaderCreator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalShaderCreator, ZGLShaderCreator>(this, name); }

  // The ids of the effects.
  static constexpr int32_t kEffectTexturing = 2;
  static constexpr int32_t kEffectTexturingPremultiplied = 3;
  static constexpr int32_t kEffectFilling = 4;
  static constexpr int32_t kEffectVertexColor = 5;
  static constexpr int32_t kEffectLines = 6;
  static constexpr int32_t kEffectLineStrip = 7;

  static ZSmartPtr<ZGLMetalShaderCreator> create();

  // Adds effects 4, 7, 6, 2, 3 and 5, in that order, each without program.
  void createEffects(ZGLShaderRepo* repository) override;
  int32_t backendType() override { return kZGLBackendMetal; }

  // An effect without program over two functions of the default library,
  // with the layout.
  static ZSmartPtr<ZGLEffect> makeEffect(int32_t effectId, const char* vertexFunction, const char* fragmentFunction,
                                         std::initializer_list<ZGLMetalUniformSlot> layout);

 private:
  friend class ZClassRegistration<ZGLMetalShaderCreator>;

  ZGLMetalShaderCreator() = default;
};
