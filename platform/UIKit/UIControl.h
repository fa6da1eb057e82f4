#pragma once
// Controls: views that send actions to targets on control events, and track
// a touch from its beginning to its end (touch down, then touch up inside or
// outside). Targets are held weakly: an action whose target has gone is not
// sent. Adding the same target, action and events twice lists it once.
//
// Actions are named (the selector's name, "switchToggle:"), so a target's
// actions can be asked for by event, as the platform answers them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UITargetAction.h"
#include "platform/UIKit/UITouch.h"
#include "platform/UIKit/UIView.h"

using UIControlEvents = uint32_t;
inline constexpr UIControlEvents kUIControlEventTouchDown = 1 << 0;
inline constexpr UIControlEvents kUIControlEventTouchDragInside = 1 << 2;
inline constexpr UIControlEvents kUIControlEventTouchDragOutside = 1 << 3;
inline constexpr UIControlEvents kUIControlEventTouchUpInside = 1 << 6;
inline constexpr UIControlEvents kUIControlEventTouchUpOutside = 1 << 7;
inline constexpr UIControlEvents kUIControlEventTouchCancel = 1 << 8;
inline constexpr UIControlEvents kUIControlEventValueChanged = 1 << 12;
inline constexpr UIControlEvents kUIControlEventEditingDidBegin = 1 << 16;
inline constexpr UIControlEvents kUIControlEventEditingChanged = 1 << 17;
inline constexpr UIControlEvents kUIControlEventEditingDidEnd = 1 << 18;
inline constexpr UIControlEvents kUIControlEventEditingDidEndOnExit = 1 << 19;
inline constexpr UIControlEvents kUIControlEventAllTouchEvents = 0x00000FFF;
inline constexpr UIControlEvents kUIControlEventAllEditingEvents = 0x000F0000;
inline constexpr UIControlEvents kUIControlEventAllEvents = 0xFFFFFFFF;

using UIControlState = uint32_t;
inline constexpr UIControlState kUIControlStateNormal = 0;
inline constexpr UIControlState kUIControlStateHighlighted = 1 << 0;
inline constexpr UIControlState kUIControlStateDisabled = 1 << 1;
inline constexpr UIControlState kUIControlStateSelected = 1 << 2;

enum class UIControlContentHorizontalAlignment : int32_t { kCenter = 0, kLeft = 1, kRight = 2, kFill = 3 };
enum class UIControlContentVerticalAlignment : int32_t { kCenter = 0, kTop = 1, kBottom = 2, kFill = 3 };

class UIControl : public UIView {
 public:
  static constexpr char kClassName[] = "UIControl";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIControl, UIView>(this, name); }

  void addTarget(UITargetAction action, UIControlEvents events);
  // target->*method(sender), named as the platform names the selector.
  template <class T, class Sender>
  void addTarget(T* target, void (T::*method)(Sender*), const char* name, UIControlEvents events) {
    if (target && name) addTarget(UITargetAction::make(target, method, name), events);
  }
  // Removes the target's action (every action when null) for those events;
  // a null target removes every target's.
  void removeTarget(UIObject* target, const char* action, UIControlEvents events);
  // The live targets, each once, in the order they were first added.
  std::vector<ZSmartPtr<UIObject>> allTargets() const;
  // The names of the target's actions for the event (any of its bits).
  std::vector<std::string> actionsForTarget(const UIObject* target, UIControlEvents event) const;
  UIControlEvents allControlEvents() const;
  // Calls every live target's action listed for any of the events, in the
  // order they were added.
  void sendActionsForControlEvents(UIControlEvents events);

  bool isEnabled() const { return m_enabled; }
  virtual void setEnabled(bool enabled) { m_enabled = enabled; }
  bool isSelected() const { return m_selected; }
  virtual void setSelected(bool selected) { m_selected = selected; }
  bool isHighlighted() const { return m_highlighted; }
  virtual void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
  UIControlState state() const;

  UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return m_horizontal; }
  void setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment) { m_horizontal = alignment; }
  UIControlContentVerticalAlignment contentVerticalAlignment() const { return m_vertical; }
  void setContentVerticalAlignment(UIControlContentVerticalAlignment alignment) { m_vertical = alignment; }

  // One touch, in the control's coordinates, as the host delivers it. A
  // disabled, hidden or non-interactive control takes none (false).
  bool touchBegan(ZPoint point);
  void touchMoved(ZPoint point);
  void touchEnded(ZPoint point);
  void touchCancelled();
  bool isTracking() const { return m_tracking; }
  bool isTouchInside() const { return m_touchInside; }

  // The window's touches: the first one down on the control is tracked as
  // above, until it ends or a recognizer cancels it; others are ignored.
  void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
  void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
  void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
  void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

 protected:
  explicit UIControl(const ZRect& frame) : UIView(frame) {}

  // Subclasses follow the touch; beginTracking answers whether to go on.
  virtual bool beginTracking(ZPoint) { return true; }
  virtual bool continueTracking(ZPoint) { return true; }
  virtual void endTracking(ZPoint) {}
  virtual void cancelTracking() {}
  // Whether the point counts as inside for the touch: the bounds by default.
  virtual bool pointInside(ZPoint point) const;
  // The tracked window touch among those, if any.
  UITouch* trackedTouchIn(const UITouchSet& touches) const;

 private:
  struct Entry {
    UITargetAction action;
    UIControlEvents events;
  };

  void finishTracking();

  std::vector<Entry> m_entries;
  UIWeakPtr<UITouch> m_windowTouch;
  UIControlContentHorizontalAlignment m_horizontal = UIControlContentHorizontalAlignment::kCenter;
  UIControlContentVerticalAlignment m_vertical = UIControlContentVerticalAlignment::kCenter;
  bool m_enabled = true;
  bool m_selected = false;
  bool m_highlighted = false;
  bool m_tracking = false;
  bool m_touchInside = false;
};
