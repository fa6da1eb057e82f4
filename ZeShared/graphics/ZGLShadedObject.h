#pragma once
// A scene node drawn with an effect, and optionally with a second effect
// that a render tree's second (colour-picking) pass uses.

#include "graphics/ZGLSceneObject.h"

class ZGLEffect;

class ZGLShadedObject : public ZGLSceneObject {
 public:
  static constexpr char kClassName[] = "ZGLShadedObject";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLShadedObject, ZGLSceneObject>(this, name); }

  enum Key : int32_t {
    kKeyEffect = 10,
    kKeySecondEffect = 11,
  };

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;

  // Stores the effect and readies a new one for the manager's state manager
  // (an effect stays unprepared without one).
  virtual void applyEffect(ZGLEffect* effect);
  virtual void applySecondEffect(ZGLEffect* effect);

  // The shader repository's effect of that id as key 10 through a
  // transaction; an unknown id writes null.
  void setEffectId(int32_t effectId);

  // Committed, borrowed.
  ZGLEffect* effect() const { return m_effect.get(); }
  ZGLEffect* secondEffect() const { return m_secondEffect.get(); }

 protected:
  ZGLShadedObject() = default;
  // Device objects go through the manager's release queue while attached,
  // so a frame still using them keeps them.
  ~ZGLShadedObject() override;
  // The manager's deferred release when attached, else a plain release.
  void releaseDeviceObject(ZSmartPtr<ZObject> object);

 private:
  ZSmartPtr<ZGLEffect> m_effect;
  ZSmartPtr<ZGLEffect> m_secondEffect;
};
