#pragma once
// The base of the device objects a state manager makes (textures, frame
// buffers, vertex buffers, programs). Each is bound to the manager that made it
// exactly once, by the manager's creation functions, and keeps it retained;
// textures and frame buffers also join the manager's registries there and
// leave them in their destructors.
//
// The device-loss operations belong to the back end; the base answers −7
// ("Not implemented").

#include <cstdint>

#include "foundation/ZObject.h"

class ZGLStateManager;

class ZGLPlatformObject : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLPlatformObject";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLPlatformObject, ZObject>(this, name); }

  // Retains the new manager and releases the old one.
  virtual void setStateManager(ZGLStateManager* manager);
  virtual int32_t releaseDeviceResources();
  virtual int32_t restoreDeviceResources();
  // Gives up the back end's objects (the state manager's releaseAll).
  virtual int32_t releaseDeviceObjects();

  // Borrowed; null until bound.
  ZGLStateManager* stateManager() const { return m_stateManager.get(); }

 protected:
  ZGLPlatformObject();
  ~ZGLPlatformObject() override;

  ZSmartPtr<ZGLStateManager> m_stateManager;
};
