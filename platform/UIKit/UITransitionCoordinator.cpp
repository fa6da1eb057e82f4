#include "platform/UIKit/UITransitionCoordinator.h"

#include <utility>

#include "platform/UIKit/UIPerform.h"
#include "platform/UIKit/UIViewController.h"

void UIViewControllerTransitionCoordinator::animateAlongsideTransition(std::function<void()> animation,
                                                                       std::function<void()> completion) {
  if (completion) m_completions.push_back(std::move(completion));
  if (!animation) return;
  if (m_running) {
    animation();
  } else {
    m_animations.push_back(std::move(animation));
  }
}

void UIViewControllerTransitionCoordinator::run() {
  if (m_running) return;
  m_running = true;
  for (const std::function<void()>& animation : std::exchange(m_animations, {})) animation();
  uiPerformAfterDelay(this, "complete", m_duration,
                      [](UIViewControllerTransitionCoordinator* self) { self->complete(); });
}

void UIViewControllerTransitionCoordinator::complete() {
  m_complete = true;
  for (const std::function<void()>& completion : std::exchange(m_completions, {})) completion();
}

namespace uitransition {

ZSmartPtr<UIViewControllerTransitionCoordinator> transitionToSize(UIViewController* controller, const ZSize& size) {
  auto* container = controller ? zCastBorrowed<MUIContentContainer>(controller) : nullptr;
  if (!container) return nullptr;
  const ZSmartPtr<UIViewControllerTransitionCoordinator> coordinator =
      UIViewControllerTransitionCoordinator::create(kRotationDuration);
  container->viewWillTransitionToSize(size, coordinator.get());
  coordinator->run();
  return coordinator;
}

}  // namespace uitransition
