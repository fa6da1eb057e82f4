#include "platform/Metal/SMShaderRegistry.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, SMVertexFunctionInfo, std::less<>> vertex;
  std::map<std::string, SMFragmentFunctionInfo, std::less<>> fragment;
};

// Built on first use: registrations run from static initialisers of other
// units, in no set order.
Registry& registry() {
  static Registry shared;
  return shared;
}

}  // namespace

void SMShaderRegistry::registerVertexFunction(const char* name, const SMVertexFunctionInfo& info) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.fragment.erase(name);
  r.vertex[name] = info;
}

void SMShaderRegistry::registerFragmentFunction(const char* name, SMFragmentFunction body, SMFastShading fastShading) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.vertex.erase(name);
  r.fragment[name] = {body, fastShading};
}

std::optional<SMVertexFunctionInfo> SMShaderRegistry::vertexFunction(const char* name) {
  if (!name) return std::nullopt;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.vertex.find(std::string_view(name));
  if (found == r.vertex.end()) return std::nullopt;
  return found->second;
}

std::optional<SMFragmentFunctionInfo> SMShaderRegistry::fragmentFunction(const char* name) {
  if (!name) return std::nullopt;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.fragment.find(std::string_view(name));
  if (found == r.fragment.end() || !found->second.body) return std::nullopt;
  return found->second;
}
