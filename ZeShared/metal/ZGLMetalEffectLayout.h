#pragma once
// How a module with effects for the Metal back end describes them: each
// effect names a vertex and a fragment function of the default library and
// lays out its uniforms. A layout entry gives a uniform's stage and slot: a
// value's byte offset in its stage's uniform block, a map's texture unit.

#include <cstdint>
#include <initializer_list>

#include "foundation/ZObject.h"

class ZDictionary;
class ZGLShaderRepo;

struct ZGLMetalUniformSlot {
  const char* name;
  int32_t stage;
  int32_t slot;
};

// A dictionary from uniform name to ZGLUniformValue.
ZSmartPtr<ZDictionary> zglMetalUniformLayout(std::initializer_list<ZGLMetalUniformSlot> slots);

// Adds the effect of that id, without program: it is built from the default
// library on its first prepare.
void zglMetalAddEffect(ZGLShaderRepo* repository, int32_t effectId, const char* vertexFunction,
                       const char* fragmentFunction, const ZDictionary* layout);
