#pragma once
// The render manager's effects by id, and the shader creators that fill it.
// Each module that brings effects (a back end's built-in effects, the
// viewer's) registers a creator class with the class registry under the
// interface name "ZGLShaderCreator"; when a render manager starts, every
// creator written for its back-end type adds its effects. Used on the main
// thread.

#include <cstdint>

#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"

class ZClassFactory;
class ZGLEffect;

// Asks for an effect with defines of its own: the repository makes it once,
// as a copy of the effect of that id, and keeps it under the request. Equal
// when id and defines are equal.
class ZGLEffectRequest final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLEffectRequest";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLEffectRequest, ZObject>(this, name); }

  // defines may be null.
  static ZSmartPtr<ZGLEffectRequest> create(int32_t effectId, const ZDictionary* defines);

  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;

  int32_t effectId() const { return m_effectId; }
  const ZDictionary* defines() const { return m_defines.get(); }

 private:
  ZGLEffectRequest(int32_t effectId, const ZDictionary* defines);

  const int32_t m_effectId;
  const ZSmartPtr<const ZDictionary> m_defines;
};

class ZGLShaderRepo final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLShaderRepo";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLShaderRepo, ZObject>(this, name); }

  static ZSmartPtr<ZGLShaderRepo> create();

  // Every shader creator registered with the registry (the shared one when
  // none is given), in registry order, whose backendType is the given type
  // adds its effects; an implementation that is no creator is skipped.
  static void createEffectsFromCreators(ZGLShaderRepo* repository, int32_t backendType,
                                        ZClassFactory* registry = nullptr);

  // Replaces an effect of the same id.
  void addEffect(ZGLEffect* effect);
  // Null for an id nobody added.
  ZSmartPtr<ZGLEffect> effectWithId(int32_t effectId) const;
  // Null for a null request. The effect kept under the request; else, when
  // the request has defines and an effect of its id exists, that effect's
  // copyWithDefines, kept under the request. Else null.
  ZSmartPtr<ZGLEffect> effectForRequest(ZGLEffectRequest* request);

 private:
  ZGLShaderRepo() : m_effects(ZMutableDictionary::create()) {}

  ZSmartPtr<ZMutableDictionary> m_effects;
};

// What a module registers under "ZGLShaderCreator".
class ZGLShaderCreator : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLShaderCreator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLShaderCreator, ZObject>(this, name); }

  // Makes the module's effects (without programs) and adds them.
  virtual void createEffects(ZGLShaderRepo* repository) = 0;
  // The back-end type, 0 to 3, the effects are written for.
  virtual int32_t backendType() = 0;

 protected:
  ZGLShaderCreator() = default;
  ~ZGLShaderCreator() override = default;
};
