#pragma once
// A main-thread timer bound weakly to a UI object, as the platform's
// scheduled timers are used: it fires call(target, timer) after the interval
// (again and again when it repeats) until it is invalidated or its target
// has gone, and then it invalidates itself. ZTimer underneath keeps it armed,
// so the caller may keep the timer only to invalidate it.

#include <utility>

#include "foundation/ZTimer.h"
#include "platform/UIKit/UIObject.h"

template <class T, class Call>
ZSmartPtr<ZTimer> uiScheduledTimer(T* target, double interval, bool repeats, Call call) {
  UIWeakPtr<T> weak(target);
  auto fire = ZTimer::Target::createPlatform(target, [weak, call = std::move(call)](ZTimer* timer) mutable {
    ZSmartPtr<T> strong = weak.lock();
    if (!strong) {
      timer->invalidate();
      return;
    }
    call(strong.get(), timer);
  });
  return ZTimer::create(fire.get(), repeats, nullptr, interval);
}
