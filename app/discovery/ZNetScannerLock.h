#pragma once
// One member of a scanner record read or written under the record's lock:
// the records are filled by the scanners' worker threads while the main
// thread reads them.

#include <mutex>

#include "foundation/ZMutexInline.h"
#include "foundation/ZSmartPtr.h"

template <class T>
T zLockedRead(ZMutexInline& mutex, const T& member) {
  std::lock_guard lock(mutex);
  return member;
}

template <class T>
void zLockedWrite(ZMutexInline& mutex, ZSmartPtr<T>& member, const T* value) {
  std::lock_guard lock(mutex);
  member.reset(const_cast<T*>(value));
}

inline void zLockedWrite(ZMutexInline& mutex, bool& member, bool value) {
  std::lock_guard lock(mutex);
  member = value;
}
