#pragma once
// The screen shown over the picture while a connection reconnects (a
// spinner and the reason) or while the remote display sleeps (a background
// picture). For now it keeps its pictures, text and event switch and lays
// itself over the whole view; its drawing comes with the dimmer.

#include "foundation/ZGeometry.h"
#include "graphics/ZGLSprite.h"

class ZBitmap;
class ZString;

class CYGLReconnectScreen final : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "CYGLReconnectScreen";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLReconnectScreen, ZGLSprite>(this, name); }

  // Hidden, attached to the manager.
  static ZSmartPtr<CYGLReconnectScreen> create(ZGLRenderManager* manager);

  // Main thread.
  void setText(ZString* text) { m_text.reset(text); }
  ZString* text() const { return m_text.get(); }
  void setSpinnerImage(ZBitmap* image) { m_spinnerImage.reset(image); }
  void setBackgroundImage(ZBitmap* image) { m_backgroundImage.reset(image); }
  // Whether the spinner (reconnecting) or the background (display asleep)
  // shows.
  void setSpinnerShown(bool shown) { m_spinnerShown = shown; }
  bool spinnerShown() const { return m_spinnerShown; }
  // A reconnect screen swallows gestures, a display-sleep screen does not.
  void setBlocksEvents(bool blocks) { m_blocksEvents = blocks; }
  bool blocksEvents() const { return m_blocksEvents; }

  // Covers the rectangle while drawable; main thread, in the frame.
  using ZGLSprite::layout;
  void layout(const ZRect& rect);

 private:
  CYGLReconnectScreen() = default;
  ~CYGLReconnectScreen() override = default;

  ZSmartPtr<ZString> m_text;
  ZSmartPtr<ZBitmap> m_spinnerImage;
  ZSmartPtr<ZBitmap> m_backgroundImage;
  bool m_spinnerShown = false;
  bool m_blocksEvents = false;
};
