#pragma once
// A sprite that reacts to input: touches, clicks of the primary pointer
// button and pen contacts become three listener lists (pressed, then either
// clicked or cancelled), and a hint text shows through the main tree while
// the pointer hovers over the control. A control takes every event that
// reaches it, enabled or not.

#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZString.h"
#include "graphics/ZGLSprite.h"

class ZGLControl : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "ZGLControl";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLControl, ZGLSprite>(this, name); }

  enum Key : int32_t {
    kKeyControlEnabled = 21,
    kKeyHint = 22,
  };

  // Each listener is called with the control, held for the call.
  using Listeners = ZCallback<ZGLControl*>;

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // The first touch of the event: a press begins when it goes down and ends
  // in a click when it lifts inside the control, else in a cancel.
  void handleMultiTouchEvent(ZGLMultiTouchEvent* event) override;
  // The primary button only: a press, then a click or a cancel where it is
  // released.
  void handleMouseEvent(ZGLMouseEvent* event) override;
  // A pen contact, as a touch.
  void handleTabletEvent(ZGLTabletEvent* event) override;
  // Shows the hint while the pointer hovers over the control.
  void handleHiLevelEvent(ZGLHiLevelEvent* event) override;

  // Stores the committed flag (key 21).
  virtual void setControlEnabled(bool enabled);

  // Key 21 through the transaction reader.
  bool isControlEnabled();
  // Key 22 through the transaction reader; null without a hint.
  ZSmartPtr<ZString> hint();

  Listeners& pressedListeners() { return m_pressedListeners; }
  Listeners& clickedListeners() { return m_clickedListeners; }
  Listeners& cancelledListeners() { return m_cancelledListeners; }

  // Committed, main thread.
  bool controlEnabled() const { return m_controlEnabled; }
  ZString* committedHint() const { return m_hint.get(); }
  // A press began here and has not ended.
  bool tracking() const { return m_tracking; }

 protected:
  ZGLControl() = default;
  ~ZGLControl() override;

  // The first touch of the event; null without touches.
  static ZGLTouch* firstTouch(ZGLMultiTouchEvent* event);
  // A press or release of the primary button.
  static bool isPrimaryButtonEvent(const ZGLMouseEvent* event);
  // Takes this control's hint down, if it is up.
  void hideHint();
  // The clicked listeners when the press ended inside, else the cancelled
  // ones.
  void endPress(bool inside);

  // The newest value of a boolean key (false for null or another class).
  bool readFlag(int32_t key);
  // A write through the render manager's transactions; nothing before
  // attachment.
  void writeProperty(ZObject* value, int32_t key);
  void writeFlag(bool flag, int32_t key);

  bool m_tracking = false;

 private:
  bool m_controlEnabled = true;
  ZSmartPtr<ZString> m_hint;
  Listeners m_pressedListeners;
  Listeners m_clickedListeners;
  Listeners m_cancelledListeners;
};
