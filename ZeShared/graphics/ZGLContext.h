#pragma once
// The graphics context the engine draws through: the attribute record that
// picks the back end and carries the display scales, and a lock that brackets
// every frame. The portable context's lock does nothing; a back end's context
// (the Metal one) adds the mutex and the link to its view.

#include <cstdint>

#include "foundation/ZObject.h"

// The back-end types; the state manager is created by the class name that
// belongs to the type (ZGLStateManager::createStateManager).
inline constexpr int32_t kZGLBackendOpenGL = 0;
inline constexpr int32_t kZGLBackendDirectX9 = 1;
inline constexpr int32_t kZGLBackendDirectX11 = 2;
inline constexpr int32_t kZGLBackendMetal = 3;

// Copied whole by setAttributes. The integers 2 to 4 and the flag bytes have no
// meaning the engine relies on; the record keeps them so that a context set up
// by a view reads back exactly as it was given.
struct ZGLContextAttributes {
  int32_t backendType = kZGLBackendOpenGL;
  int32_t integer2 = 0;
  int32_t integer3 = 0;
  int32_t integer4 = 0;
  // 1: a render tree's colour-picking pass draws straight into the off-screen
  // frame; any other value: into the tree's own frame buffer.
  int32_t integer5 = 1;
  uint8_t flag1 = 0;
  uint8_t flag2 = 0;
  uint8_t flag3 = 0;
  uint8_t flag4 = 0;
  float contentScale = 1.0f;
  float imageScale = 1.0f;
  float textScale = 1.0f;
};

class ZGLContext : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLContext";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLContext, ZObject>(this, name); }

  // A context with the fresh attribute record.
  static ZSmartPtr<ZGLContext> create();

  virtual void setAttributes(const ZGLContextAttributes& attributes);
  virtual void lock();
  virtual void unlock();

  const ZGLContextAttributes& attributes() const { return m_attributes; }
  int32_t backendType() const { return m_attributes.backendType; }

 protected:
  ZGLContext() = default;
  ~ZGLContext() override = default;

 private:
  ZGLContextAttributes m_attributes;
};
