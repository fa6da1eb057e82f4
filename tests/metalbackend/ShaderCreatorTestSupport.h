#pragma once
// What the tests of the shader creators for the Metal back end share: the
// search of the class registry for a creator, and the check of an effect a
// creator made against the function names and uniform layout it must carry.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLEffectCode.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLUniformLocation.h"

namespace shader_creator_test {

struct Uniform {
  std::string name;
  int32_t stage;
  int32_t slot;
};

struct ExpectedEffect {
  int32_t id;
  const char* vertexFunction;
  const char* fragmentFunction;
  std::vector<Uniform> layout;
};

// The shared registry lists an implementation of "ZGLShaderCreator" of that
// class, which casts to both names and writes for back-end type 3.
inline void expectRegisteredMetalCreator(ZClassName className) {
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::shared();
  bool found = false;
  const uint64_t count = registry->implementationCount(kZClassFactoryByPointer, ZGLShaderCreator::kClassName);
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<ZObject> creator = registry->createInstance(kZClassFactoryByPointer, ZGLShaderCreator::kClassName, index);
    if (!creator || !creator->castTo(className)) continue;
    found = true;
    EXPECT_STREQ(creator->className(), className);
    EXPECT_TRUE(creator->castTo(ZGLShaderCreator::kClassName));
    EXPECT_EQ(zCastBorrowed<ZGLShaderCreator>(creator.get())->backendType(), 3);
  }
  EXPECT_TRUE(found) << className;
}

// The repository holds the effect without program (it is built on first
// use), its code naming the two functions with exactly that layout.
inline void expectEffect(ZGLShaderRepo* repository, const ExpectedEffect& expected) {
  SCOPED_TRACE(expected.id);
  ZSmartPtr<ZGLEffect> effect = repository->effectWithId(expected.id);
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->effectId(), expected.id);
  EXPECT_FALSE(effect->program());
  auto* code = zCastBorrowed<ZGLEffectTypedNames>(effect->code());
  ASSERT_TRUE(code);
  EXPECT_TRUE(code->isComplete());
  EXPECT_EQ(code->vertexFunction()->utf8String(), std::string(expected.vertexFunction));
  EXPECT_EQ(code->fragmentFunction()->utf8String(), std::string(expected.fragmentFunction));
  const ZDictionary* layout = code->uniformLayout();
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->count(), expected.layout.size());
  for (const Uniform& uniform : expected.layout) {
    SCOPED_TRACE(uniform.name);
    ZSmartPtr<ZGLUniformValue> value = layout->objectForKeyAs<ZGLUniformValue>(zString(uniform.name).get());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->location().stage, uniform.stage);
    EXPECT_EQ(value->location().slot, uniform.slot);
    EXPECT_EQ(value->location().reserved, 0);
  }
}

}  // namespace shader_creator_test
