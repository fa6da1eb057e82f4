#include "platform/Metal/MTLLibrary.h"

MTLFunction::MTLFunction(std::string name, const SMVertexFunctionInfo& vertex)
    : m_name(std::move(name)), m_type(MTLFunctionType::Vertex), m_vertex(vertex) {}

MTLFunction::MTLFunction(std::string name, SMFragmentFunction fragment, SMFastShading fastShading)
    : m_name(std::move(name)),
      m_type(MTLFunctionType::Fragment),
      m_fragment(fragment),
      m_fastShading(fragment ? fastShading : SMFastShading::None) {}

ZSmartPtr<MTLFunction> MTLLibrary::newFunctionWithName(const char* name) const {
  if (std::optional<SMVertexFunctionInfo> vertex = SMShaderRegistry::vertexFunction(name))
    return zNew<MTLFunction>(name, *vertex);
  if (std::optional<SMFragmentFunctionInfo> fragment = SMShaderRegistry::fragmentFunction(name))
    return zNew<MTLFunction>(name, fragment->body, fragment->fastShading);
  return nullptr;
}
