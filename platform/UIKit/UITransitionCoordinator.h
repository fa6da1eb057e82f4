#pragma once
// A size transition of a screen (the device turning): the screen is told the
// new size with a coordinator, which runs what the screen animates alongside
// the transition at its start and the completions once it is over, after
// its duration on the main loop's clock.

#include <functional>
#include <vector>

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIObject.h"

class UIViewController;

class UIViewControllerTransitionCoordinator final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIViewControllerTransitionCoordinator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<UIViewControllerTransitionCoordinator, UIObject>(this, name);
  }

  static ZSmartPtr<UIViewControllerTransitionCoordinator> create(double duration) {
    return ZSmartPtr<UIViewControllerTransitionCoordinator>(new UIViewControllerTransitionCoordinator(duration));
  }

  double transitionDuration() const { return m_duration; }
  // Either may be empty. Asked once the transition runs, the animation runs
  // at once.
  void animateAlongsideTransition(std::function<void()> animation, std::function<void()> completion);
  // Runs the animations, then the completions after the duration; once only.
  void run();
  bool isComplete() const { return m_complete; }

 private:
  explicit UIViewControllerTransitionCoordinator(double duration) : m_duration(duration) {}
  void complete();

  double m_duration;
  bool m_running = false;
  bool m_complete = false;
  std::vector<std::function<void()>> m_animations;
  std::vector<std::function<void()>> m_completions;
};

// A screen that follows size transitions.
class MUIContentContainer : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUIContentContainer";
  using InterfaceParent = MObject;

  virtual void viewWillTransitionToSize(const ZSize& size, UIViewControllerTransitionCoordinator* coordinator) = 0;
};

namespace uitransition {
inline constexpr double kRotationDuration = 0.3;
// Tells the controller, when it follows transitions, of the new size and
// runs the transition; the coordinator, or null when the controller does not
// follow them.
ZSmartPtr<UIViewControllerTransitionCoordinator> transitionToSize(UIViewController* controller, const ZSize& size);
}  // namespace uitransition
