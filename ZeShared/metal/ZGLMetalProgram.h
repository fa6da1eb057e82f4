#pragma once
// A shader program of the Metal back end: a vertex and a fragment function of
// a Metal library, looked up by name, and the uniform layout of its effect.
// Its hash is its address and its equality identity, which is how pipeline
// keys tell programs apart.
//
// This is the part of the program the state manager needs: the functions a
// pipeline state is built with, and use / unuse, which make the program
// current. Uniform locations and values come with the effects that draw
// (until then they answer as the base does).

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

  // Borrowed; null when not found or released.
  MTLFunction* vertexFunction() const { return m_vertexFunction.get(); }
  MTLFunction* fragmentFunction() const { return m_fragmentFunction.get(); }
  const ZDictionary* uniformLayout() const { return m_uniformLayout.get(); }

 private:
  ZGLMetalProgram() = default;
  ZGLMetalStateManager* metalStateManager() const;
  int32_t lookUpFunctions(MTLLibrary* library, const ZString* vertexFunction, const ZString* fragmentFunction,
                          const ZDictionary* uniformLayout);

  ZSmartPtr<MTLFunction> m_vertexFunction;
  ZSmartPtr<MTLFunction> m_fragmentFunction;
  ZSmartPtr<const ZDictionary> m_uniformLayout;
};
