#pragma once
// The device's default library: shader functions registered by name, from
// static initialisers (the application's functions) or by tests. A later
// registration of a name replaces the earlier one.

#include <cstdint>
#include <optional>

#include "platform/Metal/SMFastPath.h"
#include "platform/Metal/SMShaderABI.h"

struct SMVertexFunctionInfo {
  SMVertexFunction body = nullptr;
  // Bit n: the function reads attribute n, so a pipeline without a vertex
  // descriptor entry for it cannot be made.
  uint32_t attributeMask = 0;
  int varyingCount = 0;
  // The bytes from the start of its uniform block the function may read. A
  // draw whose bound bytes cover them has its block read where it lies;
  // shorter bytes are copied and zero-filled to kSMUniformBlockBytes.
  int64_t uniformBytes = kSMUniformBlockBytes;
};

struct SMFragmentFunctionInfo {
  SMFragmentFunction body = nullptr;
  // Which fast loop repeats this body's arithmetic step for step
  // (SMFastPath.h); None for any other body. It goes with the body, not the
  // name: another body registered under the name gets its own.
  SMFastShading fastShading = SMFastShading::None;
};

class SMShaderRegistry {
 public:
  static void registerVertexFunction(const char* name, const SMVertexFunctionInfo& info);
  static void registerFragmentFunction(const char* name, SMFragmentFunction body,
                                       SMFastShading fastShading = SMFastShading::None);
  static std::optional<SMVertexFunctionInfo> vertexFunction(const char* name);
  static std::optional<SMFragmentFunctionInfo> fragmentFunction(const char* name);
};

// A unit registers its functions with one of these per function:
//   static SMShaderRegistration s_fill("filling_pixel", &fillingPixel);
// and names the fast loop of a body that loop repeats:
//   {"texturing_pixel", &texturingPixel, SMFastShading::AlphaOnly}
struct SMShaderRegistration {
  SMShaderRegistration(const char* name, const SMVertexFunctionInfo& info) {
    SMShaderRegistry::registerVertexFunction(name, info);
  }
  SMShaderRegistration(const char* name, SMFragmentFunction body, SMFastShading fastShading = SMFastShading::None) {
    SMShaderRegistry::registerFragmentFunction(name, body, fastShading);
  }
};
