#pragma once
// A shader program of the Metal back end: a vertex and a fragment function of
// a Metal library, looked up by name, and the uniform layout of its effect.
// Its hash is its address and its equality identity, which is how pipeline
// keys tell programs apart.
//
// The layout (uniform name → ZGLUniformValue) says where each uniform lives:
// for a value, its stage (0 vertex, 1 fragment) and its byte offset in that
// stage's uniform block of the state manager; for a map, its texture unit.
// Setting a uniform writes its bytes straight into the block, so the values
// belong to the state manager, not to the program: the last write before a
// draw wins, whichever program made it.

#include "foundation/ZResultCodes.h"
#include "graphics/ZGLProgram.h"

class MTLFunction;
class MTLLibrary;
class ZGLMetalStateManager;

class ZGLMetalProgram : public ZGLProgram {
 public:
  static constexpr char kClassName[] = "ZGLMetalProgram";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalProgram, ZGLProgram>(this, name); }

  static ZSmartPtr<ZGLMetalProgram> create();

  // Nothing to give up or rebuild: functions outlive device loss.
  int32_t releaseDeviceResources() override { return kZResultOK; }
  int32_t restoreDeviceResources() override { return kZResultOK; }
  // Drops both functions.
  int32_t releaseDeviceObjects() override;

  // Other back ends' forms: nothing to do.
  int32_t initFromSources(const ZString*, const ZString*) override { return kZResultOK; }
  int32_t initFromByteCode(const ZData*, const ZData*, ZObject*) override { return kZResultOK; }
  int32_t initFromSource(const ZString*) override { return kZResultOK; }
  // −1 when a name is null. Keeps the layout and looks both names up in the
  // state manager's default library; a function the library lacks stays null
  // (the pipeline built with it falls back to a stand-in that draws nothing).
  int32_t initFromFunctionNames(const ZString* vertexFunction, const ZString* fragmentFunction,
                                const ZDictionary* uniformLayout) override;
  // The same with the library made from the bytes (the state manager's
  // libraryWithData); when none can be made both functions stay null.
  int32_t initFromLibrary(const ZData* library, const ZString* vertexFunction, const ZString* fragmentFunction,
                          const ZDictionary* uniformLayout) override;

  // The state manager's current program becomes this one, or none.
  int32_t use() override;
  int32_t unuse() override;
  int32_t beforeDraw() override { return kZResultOK; }
  int32_t afterDraw() override { return kZResultOK; }

  // The layout's record for the name; absent (slot −1, stage 0) without a
  // layout or an entry.
  ZGLUniformLocation uniformLocation(const char* name) override;
  // Each writes the value's bytes at the location's slot of its stage's
  // block; nothing for an absent location, another stage or no state
  // manager. Bytes past the block's end are left out. Always 0.
  int32_t setMatrix4Uniform(const ZGLUniformLocation& location, const float* values) override;
  // Three columns of three floats, each but the last padded by a zero float
  // (44 bytes), as a Metal float3x3 is laid out.
  int32_t setMatrix3Uniform(const ZGLUniformLocation& location, const float* values) override;
  int32_t setVector4Uniform(const ZGLUniformLocation& location, float x, float y, float z, float w) override;
  int32_t setVector4ArrayUniform(const ZGLUniformLocation& location, const float* values, int32_t count) override;
  int32_t setVector2Uniform(const ZGLUniformLocation& location, float x, float y) override;
  int32_t setVector2ArrayUniform(const ZGLUniformLocation& location, const float* values, int32_t count) override;
  int32_t setIntUniform(const ZGLUniformLocation& location, int32_t value) override;
  int32_t setFloatUniform(const ZGLUniformLocation& location, float value) override;
  int32_t setFloatArrayUniform(const ZGLUniformLocation& location, const float* values, int32_t count) override;
  // The texture goes to the state manager's unit named by the location's
  // slot (the unit argument is not used); nothing for an absent location.
  // Always 0.
  int32_t bindTexture(const ZGLUniformLocation& location, ZGLTexture* texture, int32_t unit) override;

  // Borrowed; null when not found or released.
  MTLFunction* vertexFunction() const { return m_vertexFunction.get(); }
  MTLFunction* fragmentFunction() const { return m_fragmentFunction.get(); }
  const ZDictionary* uniformLayout() const { return m_uniformLayout.get(); }

 private:
  ZGLMetalProgram() = default;
  ZGLMetalStateManager* metalStateManager() const;
  int32_t lookUpFunctions(MTLLibrary* library, const ZString* vertexFunction, const ZString* fragmentFunction,
                          const ZDictionary* uniformLayout);
  // count values of elementBytes each; a negative count writes nothing.
  int32_t writeUniform(const ZGLUniformLocation& location, const void* bytes, int64_t elementBytes, int64_t count = 1);

  ZSmartPtr<MTLFunction> m_vertexFunction;
  ZSmartPtr<MTLFunction> m_fragmentFunction;
  ZSmartPtr<const ZDictionary> m_uniformLayout;
};
