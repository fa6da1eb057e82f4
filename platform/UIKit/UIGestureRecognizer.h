#pragma once
// The platform's gesture recognizers: each watches the touches that land on
// its view (or under it) before the view sees them, and moves through its
// states as they change: possible, then began, changed ... ended for a
// continuous gesture, or ended (recognized) at once for a discrete one,
// unless it fails or is cancelled. Its targets' actions are sent on began,
// changed, ended and cancelled, once the touch call that moved the state has
// returned.
//
// When one recognizer begins or recognizes, each other recognizer watching
// one of its touches fails (or, if it had begun, is cancelled) unless one
// of the two delegates lets them recognize together. A recognizer that
// cancels touches in its view (the default) then tells the view its touches
// were cancelled, and the view sees no more of them. A recognizer that has
// ended, failed or been cancelled is reset once the event is over and sees
// none of the touches it had; it takes the next touches that begin.
//
// Main thread.

#include <cstdint>
#include <vector>

#include "platform/UIKit/UIEvent.h"
#include "platform/UIKit/UITargetAction.h"
#include "platform/UIKit/UITouch.h"

class UIGestureRecognizer;
class UIView;

using UIGestureRecognizerState = int64_t;
inline constexpr UIGestureRecognizerState kUIGestureRecognizerStatePossible = 0;
inline constexpr UIGestureRecognizerState kUIGestureRecognizerStateBegan = 1;
inline constexpr UIGestureRecognizerState kUIGestureRecognizerStateChanged = 2;
inline constexpr UIGestureRecognizerState kUIGestureRecognizerStateEnded = 3;
inline constexpr UIGestureRecognizerState kUIGestureRecognizerStateRecognized = kUIGestureRecognizerStateEnded;
inline constexpr UIGestureRecognizerState kUIGestureRecognizerStateCancelled = 4;
inline constexpr UIGestureRecognizerState kUIGestureRecognizerStateFailed = 5;

// What a recognizer's delegate may decide; the defaults are the platform's.
class MUIGestureRecognizerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUIGestureRecognizerDelegate";
  using InterfaceParent = MObject;

  virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer*) { return true; }
  virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer*, UITouch*) { return true; }
  virtual bool gestureRecognizerShouldRecognizeSimultaneously(UIGestureRecognizer*, UIGestureRecognizer* /*other*/) {
    return false;
  }
};

class UIGestureRecognizer : public UIObject {
 public:
  static constexpr char kClassName[] = "UIGestureRecognizer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIGestureRecognizer, UIObject>(this, name); }

  void addTarget(UITargetAction action) { m_targets.push_back(std::move(action)); }

  UIGestureRecognizerState state() const { return m_state; }
  // For subclasses and their tests: moves the state as the platform allows
  // (from possible to began, ended or failed; from began or changed to
  // changed, ended or cancelled) and ignores any other move. A gesture whose
  // delegate refuses to begin fails instead.
  void setState(UIGestureRecognizerState state);

  // The view it is attached to; null when none.
  UIView* view() const { return m_view; }
  bool isEnabled() const { return m_enabled; }
  // Disabling a recognizer under way cancels (or fails) and resets it.
  void setEnabled(bool enabled);
  bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
  void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }
  // The touch types it takes; empty, the default, takes every type.
  const std::vector<UITouchType>& allowedTouchTypes() const { return m_allowedTouchTypes; }
  void setAllowedTouchTypes(std::vector<UITouchType> types) { m_allowedTouchTypes = std::move(types); }
  ZSmartPtr<MUIGestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
  // Held weakly.
  void setDelegate(MUIGestureRecognizerDelegate* delegate) { m_delegate = delegate; }

  // The touches it tracks now.
  int64_t numberOfTouches() const { return int64_t(m_touches.size()); }
  // The centroid of its touches in that view (null: the window), or where
  // they last were once none is left.
  virtual ZPoint locationInView(const UIView* view) const;
  ZPoint locationOfTouch(int64_t index, const UIView* view) const;
  // The pointer buttons held in the last event it saw.
  UIEventButtonMask buttonMask() const { return m_buttonMask; }

  // Subclasses' touch calls; the touches are those of the call that this
  // recognizer sees.
  virtual void touchesBegan(const UITouchSet& touches, UIEvent* event) {}
  virtual void touchesMoved(const UITouchSet& touches, UIEvent* event) {}
  virtual void touchesEnded(const UITouchSet& touches, UIEvent* event) {}
  virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event) {}
  // Back to the possible state: called when the recognizer is reset.
  virtual void reset() {}
  // Sees no more of that touch.
  void ignoreTouch(UITouch* touch, UIEvent* event);

  // --- The window's side.
  // Whether the touch beginning now is one it takes.
  bool shouldReceive(UITouch* touch);
  // Whether it watches touches at all (a hover recognizer watches the
  // pointer instead).
  virtual bool takesTouches() const { return true; }
  // The event's changes to its touches, by phase.
  void deliver(UIEvent* event);
  // After the event: a recognizer that has finished is reset.
  void eventEnded();
  // Attached by UIView::addGestureRecognizer, detached by its removal.
  void setView(UIView* view);
  // Held by the window while it hands one event round: states set meanwhile
  // take effect when the touch call returns, resets when the event is over.
  class DeliveryScope {
   public:
    DeliveryScope();
    ~DeliveryScope();
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
  };

 protected:
  UIGestureRecognizer() = default;
  explicit UIGestureRecognizer(UITargetAction action) { m_targets.push_back(std::move(action)); }
  ~UIGestureRecognizer() override;

  // Where the tracked touches are, in the window's coordinates.
  ZPoint trackedCentroid() const;
  void setLastLocation(const ZPoint& windowPoint) { m_lastLocation = windowPoint; }
  void setButtonMask(UIEventButtonMask mask) { m_buttonMask = mask; }
  // Whether a touch call is under way; a state set outside one (from a
  // timer) takes effect at once.
  static bool isDelivering();
  // Sends the pending actions and, outside event delivery, resets a
  // finished recognizer.
  void stateChangedOutsideEvent();

 private:
  bool isTracking(const UITouch* touch) const;
  bool isIgnoring(const UITouch* touch) const;
  void sendActions();
  void excludeOthers();
  void cancelTouchesInView();
  void resetNow();
  bool isFinished() const {
    return m_state == kUIGestureRecognizerStateEnded || m_state == kUIGestureRecognizerStateCancelled ||
           m_state == kUIGestureRecognizerStateFailed;
  }

  std::vector<UITargetAction> m_targets;
  std::vector<ZSmartPtr<UITouch>> m_touches;
  std::vector<ZSmartPtr<UITouch>> m_ignored;
  std::vector<UITouchType> m_allowedTouchTypes;
  UIWeakPtr<MUIGestureRecognizerDelegate> m_delegate;
  ZSmartPtr<UIEvent> m_lastEvent;
  UIView* m_view = nullptr;
  ZPoint m_lastLocation;
  UIGestureRecognizerState m_state = kUIGestureRecognizerStatePossible;
  UIEventButtonMask m_buttonMask = 0;
  int32_t m_pendingActions = 0;
  bool m_enabled = true;
  bool m_cancelsTouchesInView = true;
};
