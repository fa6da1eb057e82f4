#pragma once
// Delayed calls bound to a UI object, as the platform's perform-after-delay:
// the call runs on the main thread once the delay has passed on the main
// loop's clock, if its target still lives and no cancel for it came first.
// A cancel names the target, and optionally the selector the call was
// scheduled under (compared by text); calls scheduled after a cancel are not
// affected by it. Any thread may schedule or cancel.

#include <functional>
#include <string>
#include <utility>

#include "foundation/ZObjectExecutor.h"
#include "platform/UIKit/UIObject.h"

namespace uiperform {
// A scheduled call's place in the cancel records.
struct Ticket {
  uint64_t targetGeneration;
  uint64_t selectorGeneration;
};
Ticket schedule(const void* target, const char* selector);
// Whether the call still runs; forgets the call either way.
bool finish(const void* target, const char* selector, const Ticket& ticket);
}  // namespace uiperform

template <class T, class Call>
void uiPerformAfterDelay(T* target, const char* selector, double seconds, Call call) {
  UIWeakPtr<T> weak(target);
  const void* key = UIObject::fromObject(target);
  const uiperform::Ticket ticket = uiperform::schedule(key, selector);
  auto posted = ZSelectorMethod<void()>::createPlatform(
      target, [weak, key, selector = std::string(selector), ticket, call = std::move(call)]() mutable {
        if (!uiperform::finish(key, selector.c_str(), ticket)) return;
        if (ZSmartPtr<T> strong = weak.lock()) call(strong.get());
      });
  ZObjectExecutor::performAfterDelay(posted.get(), seconds);
}

// Cancels every pending call of the target.
void uiCancelPreviousPerformRequests(const UIObject* target);
// Cancels the target's pending calls scheduled under that selector.
void uiCancelPreviousPerformRequests(const UIObject* target, const char* selector);

// Runs the call on the main thread once that many seconds have passed on the
// main loop's clock (0: in a later turn), holding what it captures until
// then. Any thread may ask.
void uiRunAfterDelay(double seconds, std::function<void()> call);
