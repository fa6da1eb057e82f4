#pragma once
// An effect: a shader program for the current back end, described by an
// effect code, and the resolved locations of a fixed list of uniform names.
// Scene objects ask the shader repository for an effect by id, prepare it
// (which builds its program on first use) and set its uniforms before they
// draw. Effects live on the main thread.

#include <cstdint>

#include "foundation/ZObject.h"
#include "graphics/ZGLUniformLocation.h"

class ZDictionary;
class ZGLEffectCode;
struct ZGLMatrix;
class ZGLProgram;
class ZGLStateManager;
class ZGLTexture;

class ZGLEffect : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLEffect";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLEffect, ZObject>(this, name); }

  // The uniforms whose locations every effect resolves, in this order.
  enum Uniform : int32_t {
    kUniformMvpMatrix,
    kUniformMvMatrix,
    kUniformMMatrix,
    kUniformPMatrix,
    kUniformNMatrix,
    kUniformMnMatrix,
    kUniformColor,
    kUniformBorderColor,
    kUniformBorderThickness,
    kUniformColorTransition,
    kUniformHighlightColor,
    kUniformShiftTransition,
    kUniformShift,
    kUniformAlpha,
    kUniformPixelSize,
    kUniformTime,
    kUniformIndex,
    kUniformWidth,
    kUniformPolygonOffset,
    kUniformCount
  };
  static constexpr int32_t kMapCount = 4;
  static const char* const kUniformNames[kUniformCount];
  // Formats the texture-map names for 0 to 3.
  static constexpr char kMapNameFormat[] = "u_map_%d";

  // An effect without program; the code is kept.
  static ZSmartPtr<ZGLEffect> create(int32_t effectId, ZGLEffectCode* code);

  virtual void setEffectId(int32_t effectId);
  // Asks the program for the location of every uniform name, then of every
  // map name.
  virtual void resolveUniforms();
  // A new effect with the same id and a copy of the code whose defines are
  // merged with the given ones (a given key replaces an existing one); it has
  // no program yet. This effect and its code are left as they are.
  virtual ZSmartPtr<ZGLEffect> copyWithDefines(const ZDictionary* defines);

  // True at once with a program. Otherwise builds the program; false when
  // there is still none; else registers the effect with the manager, resolves
  // the uniforms and answers true.
  bool prepare(ZGLStateManager* manager);
  // Makes the program for the manager's back-end type from the code. A new
  // program replaces the old one; when none can be made the old one stays, so
  // the effect still leaves the registry of the manager it joined. Answers
  // whether a new program was made.
  bool build(ZGLStateManager* manager);

  // Each setter answers false and does nothing when the program has no such
  // uniform, else true after handing the value to the program.
  bool setMvpMatrix(const ZGLMatrix& matrix);
  bool setProjectionMatrix(const ZGLMatrix& matrix);
  bool setColor(float red, float green, float blue, float alpha);
  bool setAlpha(float alpha);
  bool setPixelSize(float width, float height);
  bool setWidth(float x, float y, float z, float w);
  // The map of that index (0 to 3) through the program's bindTexture, with
  // the index as texture unit; true only when the program answers 0.
  bool bindTexture(ZGLTexture* texture, int32_t mapIndex);

  // Device loss, by the program's back-end type: −1 without code, complete
  // code, program or manager.
  int32_t reload();
  int32_t releaseDeviceResources();
  int32_t restoreDeviceResources();

  int32_t effectId() const { return m_effectId; }
  // Borrowed; null until built.
  ZGLProgram* program() const { return m_program.get(); }
  // Borrowed.
  ZGLEffectCode* code() const { return m_code.get(); }
  const ZGLUniformLocation& uniformLocation(Uniform uniform) const { return m_uniforms[uniform]; }
  // mapIndex 0 to 3.
  const ZGLUniformLocation& mapLocation(int32_t mapIndex) const { return m_maps[mapIndex]; }

 protected:
  ZGLEffect() = default;
  // Unregisters the effect from its program's state manager.
  ~ZGLEffect() override;

 private:
  ZSmartPtr<ZGLProgram> m_program;
  int32_t m_effectId = 0;
  ZGLUniformLocation m_uniforms[kUniformCount];
  ZGLUniformLocation m_maps[kMapCount];
  ZSmartPtr<ZGLEffectCode> m_code;
};
