#pragma once
// The render manager's main tree, drawn after every other tree and never
// cleared. It keeps what belongs to the whole screen: the view's rectangle in
// points, the drawable's viewport in pixels (which it hands to the state
// manager), the last pointer position and, when one is given, a
// frames-per-second label that the frame loop feeds.

#include "foundation/ZGeometry.h"
#include "foundation/ZString.h"
#include "graphics/ZGLRenderTree.h"

class ZGLControl;

class ZGLNotifierRenderer final : public ZGLRenderTree {
 public:
  static constexpr char kClassName[] = "ZGLNotifierRenderer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLNotifierRenderer, ZGLRenderTree>(this, name); }

  enum Key : int32_t {
    // The control whose hint shows: written with the control to show it
    // (after a delay), with ZNumber true to hide it.
    kKeyHintedControl = 32,
    // Reads true only while the grace period after a hidden hint lasts.
    kKeyHintGrace = 33,
    // The view in points, origin bottom left.
    kKeyScreenRect = 35,
    // The drawable in pixels; applying it sets the state manager's viewport.
    kKeyDrawableViewport = 36,
    // The last pointer location, engine coordinates.
    kKeyPointerPosition = 39,
  };

  // A new tree attached to the manager.
  static ZSmartPtr<ZGLNotifierRenderer> create(ZGLRenderManager* manager);

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // Keeps the manager; this tree never clears what the others drew.
  void setRenderManager(ZGLRenderManager* manager) override;
  void attach(ZGLRenderManager* manager) override;

  // A control the pointer has entered asks for its hint: it becomes the
  // hinted control after the hint delay, or at once within the grace period
  // of a hint just hidden. Any thread.
  static void showHint(ZGLNotifierRenderer* notifier, ZGLControl* control);
  // The pointer has left the control: its hint goes, and the grace period
  // starts. Nothing when another control is hinted. Any thread.
  static void hideHint(ZGLNotifierRenderer* notifier, ZGLControl* control);
  // Committed, main thread; null while no hint shows.
  ZGLControl* hintedControl() const { return m_hintedControl.get(); }

  // Through the transaction reader / transactions.
  static ZRect screenRect(ZGLNotifierRenderer* notifier);
  static void setScreenRect(ZGLNotifierRenderer* notifier, const ZRect& rect);
  static void setDrawableViewport(ZGLNotifierRenderer* notifier, const ZRect& rect);
  static ZPoint pointerPosition(ZGLNotifierRenderer* notifier);
  static void setPointerPosition(ZGLNotifierRenderer* notifier, const ZPoint& point);

  // "FPS: %.1f" of the rate, for the FPS label; the frame loop calls it about
  // once a second while the label exists and is visible. Main thread.
  static void showFPS(ZGLNotifierRenderer* notifier, float framesPerSecond);
  // The label is optional and nothing in the engine makes one; the owner of
  // the screen may. Main thread.
  ZGLSceneObject* fpsLabel() const { return m_fpsLabel.get(); }
  void setFPSLabel(ZGLSceneObject* label) { m_fpsLabel.reset(label); }
  // The text the label was last given, or null.
  ZString* fpsText() const { return m_fpsText.get(); }

  // Committed, main thread.
  const ZRect& committedScreenRect() const { return m_screenRect; }
  const ZRect& drawableViewport() const { return m_drawableViewport; }
  const ZPoint& committedPointerPosition() const { return m_pointerPosition; }

 private:
  ZGLNotifierRenderer() = default;
  ~ZGLNotifierRenderer() override = default;

  // Key 32: a control becomes the hinted control; anything else drops
  // it, and ZNumber true (a hide) starts the grace period.
  void applyHintedControl(ZObject* value);

  ZSmartPtr<ZGLControl> m_hintedControl;
  // Seconds before a hint shows when none was just shown.
  float m_hintDelay = 1.0f;

  ZRect m_screenRect;
  ZRect m_drawableViewport;
  ZPoint m_pointerPosition;
  ZSmartPtr<ZGLSceneObject> m_fpsLabel;
  ZSmartPtr<ZString> m_fpsText;
};
