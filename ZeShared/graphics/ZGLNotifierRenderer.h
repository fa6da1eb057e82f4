#pragma once
// The render manager's main tree, drawn after every other tree and never
// cleared. It keeps what belongs to the whole screen: the view's rectangle in
// points, the drawable's viewport in pixels (which it hands to the state
// manager) and the last pointer position.

#include "foundation/ZGeometry.h"
#include "graphics/ZGLControl.h"
#include "graphics/ZGLRenderTree.h"

class ZGLNotifierRenderer final : public ZGLRenderTree {
 public:
  static constexpr char kClassName[] = "ZGLNotifierRenderer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLNotifierRenderer, ZGLRenderTree>(this, name); }

  enum Key : int32_t {
    // The control whose hint is up; any other value takes the hint down.
    kKeyHintedControl = 32,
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

  // Through the transaction reader / transactions.
  static ZRect screenRect(ZGLNotifierRenderer* notifier);
  static void setScreenRect(ZGLNotifierRenderer* notifier, const ZRect& rect);
  static void setDrawableViewport(ZGLNotifierRenderer* notifier, const ZRect& rect);
  static ZPoint pointerPosition(ZGLNotifierRenderer* notifier);
  static void setPointerPosition(ZGLNotifierRenderer* notifier, const ZPoint& point);
  // The pointer entered the control / left it or pressed it: key 32 through
  // a transaction, the hiding only while key 32 reads that control. The tree
  // records whose hint is up; it draws no hint label yet.
  static void showHint(ZGLNotifierRenderer* notifier, ZGLControl* control);
  static void hideHint(ZGLNotifierRenderer* notifier, ZGLControl* control);

  // Committed, main thread.
  const ZRect& committedScreenRect() const { return m_screenRect; }
  const ZRect& drawableViewport() const { return m_drawableViewport; }
  const ZPoint& committedPointerPosition() const { return m_pointerPosition; }
  ZGLControl* hintedControl() const { return m_hintedControl.get(); }

 private:
  ZGLNotifierRenderer() = default;
  ~ZGLNotifierRenderer() override = default;

  ZRect m_screenRect;
  ZRect m_drawableViewport;
  ZPoint m_pointerPosition;
  ZSmartPtr<ZGLControl> m_hintedControl;
};
