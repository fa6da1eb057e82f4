#pragma once
// Calls bound to a UI object without keeping it alive: a listener entry or a
// posted call made here reaches its target only while the target lives, and
// is dropped silently once it has gone, however many are still queued.

#include <utility>

#include "foundation/ZCallback.h"
#include "foundation/ZObjectExecutor.h"
#include "platform/UIKit/UIObject.h"

// Runs call(target) on the main thread in a later turn, if the target still
// lives then.
template <class T, class Call>
void uiPerformOnMainThread(T* target, Call call) {
  UIWeakPtr<T> weak(target);
  auto posted = ZSelectorMethod<void()>::createPlatform(target, [weak, call = std::move(call)]() mutable {
    if (ZSmartPtr<T> strong = weak.lock()) call(strong.get());
  });
  ZObjectExecutor::performOnMainThread(posted.get());
}

// Lists an entry calling call(target, args...) while the target lives; the
// entry is found again by the target (removeTarget).
template <class T, class Call, class... Args>
void uiAddWeakListener(ZCallback<Args...>& list, T* target, Call call) {
  UIWeakPtr<T> weak(target);
  list.addSelector(target, [weak, call = std::move(call)](Args... args) {
    if (ZSmartPtr<T> strong = weak.lock()) call(strong.get(), args...);
  });
}
