#pragma once
// The render manager's main tree, drawn after every other tree and never
// cleared. It keeps what belongs to the whole screen: the hint that a
// hovered control shows, a message label at the top left, the view's
// rectangle in points, the drawable's viewport in pixels (which it hands to
// the state manager), the last pointer position and, when one is given, a
// frames-per-second label that the frame loop feeds.

#include <array>

#include "foundation/ZGeometry.h"
#include "foundation/ZString.h"
#include "graphics/ZGLRenderTree.h"

class ZColor;
class ZGLControl;
class ZGLTextLabel;

class ZGLNotifierRenderer final : public ZGLRenderTree {
 public:
  static constexpr char kClassName[] = "ZGLNotifierRenderer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLNotifierRenderer, ZGLRenderTree>(this, name); }

  enum Key : int32_t {
    // The hint's label (ZGLTextLabel), made with the first hint.
    kKeyHintLabel = 28,
    // Seconds (ZNumber float): the hint fades in, stays, fades out.
    kKeyHintFadeIn = 29,
    kKeyHintDuration = 30,
    kKeyHintFadeOut = 31,
    // The control whose hint shows: written with the control to show it
    // (after a delay), with ZNumber true to hide it.
    kKeyHintedControl = 32,
    // Reads true only while the grace period after a hidden hint lasts.
    kKeyHintGrace = 33,
    // The view in points, origin bottom left.
    kKeyScreenRect = 35,
    // The drawable in pixels; applying it sets the state manager's viewport.
    kKeyDrawableViewport = 36,
    // Stored only: ZNumber float, and ZGLMarginValue.
    kKeySpacing = 37,
    kKeyMargins = 38,
    // The last pointer location, engine coordinates.
    kKeyPointerPosition = 39,
  };

  // The hint's look and timing.
  static constexpr float kHintDelay = 1.0f;
  static constexpr float kHintFontSize = 12.0f;
  // Points added to the text's size on each axis.
  static constexpr float kHintPadding = 5.0f;
  // The hint hangs this many points below the pointer.
  static constexpr double kHintPointerGap = 20.0;

  // A new tree attached to the manager.
  static ZSmartPtr<ZGLNotifierRenderer> create(ZGLRenderManager* manager);

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // Keeps the manager; this tree never clears what the others drew.
  void setRenderManager(ZGLRenderManager* manager) override;
  void attach(ZGLRenderManager* manager) override;
  // A new size hides a shown hint at once and forgets its control; the
  // message and FPS labels are laid out again.
  void applyFrame(const ZRect& frame) override;
  // Shows the text in the message label at the top left, made on first use.
  // Any thread.
  virtual void showMessage(ZString* text);

  // A control the pointer has entered asks for its hint: it becomes the
  // hinted control after the hint delay, or at once within the grace period
  // of a hint just hidden. Any thread.
  static void showHint(ZGLNotifierRenderer* notifier, ZGLControl* control);
  // The pointer has left the control: its hint goes, and the grace period
  // starts. Nothing when another control is hinted. Any thread.
  static void hideHint(ZGLNotifierRenderer* notifier, ZGLControl* control);
  // Committed, main thread; null while no hint shows.
  ZGLControl* hintedControl() const { return m_hintedControl.get(); }
  ZGLTextLabel* hintLabel() const { return m_hintLabel.get(); }
  ZGLTextLabel* messageLabel() const { return m_messageLabel.get(); }
  float hintFadeIn() const { return m_hintFadeIn; }
  float hintDuration() const { return m_hintDuration; }
  float hintFadeOut() const { return m_hintFadeOut; }
  float spacing() const { return m_spacing; }
  const std::array<double, 4>& margins() const { return m_margins; }

  // Through the transaction reader / transactions.
  static ZRect screenRect(ZGLNotifierRenderer* notifier);
  static void setScreenRect(ZGLNotifierRenderer* notifier, const ZRect& rect);
  static void setDrawableViewport(ZGLNotifierRenderer* notifier, const ZRect& rect);
  static ZPoint pointerPosition(ZGLNotifierRenderer* notifier);
  static void setPointerPosition(ZGLNotifierRenderer* notifier, const ZPoint& point);

  // "FPS: %.1f" of the rate, for the FPS label, laid out like the message
  // label when it is a text label; the frame loop calls it about once a
  // second while the label exists and is visible. Main thread.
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
  ZGLNotifierRenderer();
  ~ZGLNotifierRenderer() override;

  // Key 32: a control becomes the hinted control and its hint shows;
  // anything else drops it and hides the hint, and ZNumber true (a hide)
  // starts the grace period.
  void applyHintedControl(ZObject* value);
  // The first hint makes the label.
  void makeHintLabel();
  // The label's text, background and place for the hinted control.
  void layoutHint(ZGLControl* control);
  // Top left in the tree's frame, from the committed fields.
  void layoutCornerLabel(ZGLTextLabel* label);

  ZSmartPtr<ZGLControl> m_hintedControl;
  ZSmartPtr<ZGLTextLabel> m_hintLabel;
  ZSmartPtr<ZColor> m_hintBackgroundColor;
  float m_hintFadeIn = 0.0f;
  float m_hintDuration = 10.0f;
  float m_hintFadeOut = 1.0f;
  float m_spacing = 10.0f;
  std::array<double, 4> m_margins{};
  ZSmartPtr<ZGLTextLabel> m_messageLabel;

  ZRect m_screenRect;
  ZRect m_drawableViewport;
  ZPoint m_pointerPosition;
  ZSmartPtr<ZGLSceneObject> m_fpsLabel;
  ZSmartPtr<ZString> m_fpsText;
};
