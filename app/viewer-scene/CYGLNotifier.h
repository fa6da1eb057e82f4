#pragma once
// The notifiers of the viewer: a message placed at one of seven positions of
// the screen (0 centre, 1 top left … see `position`), and the notifier that
// blinks. For now they place themselves and show or hide; what they draw
// comes with the text labels.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "graphics/ZGLSprite.h"

class CYGLNotifier : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "CYGLNotifier";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLNotifier, ZGLSprite>(this, name); }

  // Hidden, attached to the manager.
  static ZSmartPtr<CYGLNotifier> create(ZGLRenderManager* manager);

  // The placement on the screen; set right after creation, main thread.
  int32_t position() const { return m_position; }
  void setPosition(int32_t position) { m_position = position; }

  // Places the notifier in the screen rectangle; main thread, in the frame.
  using ZGLSprite::layout;
  virtual void layout(const ZRect& screen);
  // The last rectangle laid out in.
  const ZRect& layoutRect() const { return m_layoutRect; }

  // Visible, fading in over the seconds; hidden after fading out.
  void show(float fadeIn);
  void hide(float fadeOut);

 protected:
  CYGLNotifier() = default;
  ~CYGLNotifier() override = default;

 private:
  int32_t m_position = 0;
  ZRect m_layoutRect;
};

class CYGLBlinkNotifier final : public CYGLNotifier {
 public:
  static constexpr char kClassName[] = "CYGLBlinkNotifier";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLBlinkNotifier, CYGLNotifier>(this, name); }

  static ZSmartPtr<CYGLBlinkNotifier> create(ZGLRenderManager* manager);

 private:
  CYGLBlinkNotifier() = default;
  ~CYGLBlinkNotifier() override = default;
};
