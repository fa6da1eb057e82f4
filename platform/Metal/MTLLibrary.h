#pragma once
// A shader library and the functions looked up in it. The only library is the
// device's default one, over the registered C++ functions; a function object
// keeps what it looked up, so a later registration does not change it.

#include <string>

#include "foundation/ZObject.h"
#include "platform/Metal/SMShaderRegistry.h"

enum class MTLFunctionType : uint32_t { Vertex, Fragment };

class MTLFunction : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLFunction";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLFunction, ZObject>(this, name); }

  MTLFunction(std::string name, const SMVertexFunctionInfo& vertex);
  // A fragment function is classed once, here: fastShading says which fast
  // loop, if any, repeats this body.
  MTLFunction(std::string name, SMFragmentFunction fragment, SMFastShading fastShading = SMFastShading::None);

  const std::string& name() const { return m_name; }
  MTLFunctionType functionType() const { return m_type; }
  // Set for vertex functions only.
  const SMVertexFunctionInfo& vertexInfo() const { return m_vertex; }
  // Set for fragment functions only.
  SMFragmentFunction fragmentBody() const { return m_fragment; }
  SMFastShading fastShading() const { return m_fastShading; }

 private:
  std::string m_name;
  MTLFunctionType m_type;
  SMVertexFunctionInfo m_vertex;
  SMFragmentFunction m_fragment = nullptr;
  SMFastShading m_fastShading = SMFastShading::None;
};

class MTLLibrary : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLLibrary";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLLibrary, ZObject>(this, name); }

  // The registered vertex or fragment function of that name; null when none.
  ZSmartPtr<MTLFunction> newFunctionWithName(const char* name) const;
};
