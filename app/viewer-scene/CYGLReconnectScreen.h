#pragma once
// The screen shown over the whole view while a connection reconnects (a
// turning spinner above the reason, and the screen swallows gestures) or
// while the remote display sleeps (a background picture, and gestures pass):
// a dimmed grey dimmer with the spinner, the background sprite and a line of
// white text as children, the picture above the text and the pair centred.

#include "app/viewer-scene/CYGLDimmer.h"
#include "foundation/ZGeometry.h"

class CYGLSpinner;
class ZGLTextLabel;

class CYGLReconnectScreen final : public CYGLDimmer {
 public:
  static constexpr char kClassName[] = "CYGLReconnectScreen";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLReconnectScreen, CYGLDimmer>(this, name); }

  static constexpr float kFontSize = 13.0f;

  // Attached to the manager and hidden.
  static ZSmartPtr<CYGLReconnectScreen> create(ZGLRenderManager* manager);

  // The dimmer's part, dimmed grey and blocking events, then the spinner
  // and the background (both hidden) and the label.
  void attach(ZGLRenderManager* manager) override;

  // Borrowed; the renderer gives the pictures, the text and which picture
  // shows.
  CYGLSpinner* spinner() const { return m_spinner.get(); }
  ZGLSprite* background() const { return m_background.get(); }
  ZGLTextLabel* label() const { return m_label.get(); }

  // Centres the picture (the spinner when it is visible, else the
  // background) above the text in the rectangle and covers the whole view;
  // only while drawable. Main thread, in the frame.
  using ZGLSprite::layout;
  void layout(const ZRect& rect);

 private:
  CYGLReconnectScreen() = default;
  ~CYGLReconnectScreen() override;

  ZSmartPtr<CYGLSpinner> m_spinner;
  ZSmartPtr<ZGLSprite> m_background;
  ZSmartPtr<ZGLTextLabel> m_label;
};
