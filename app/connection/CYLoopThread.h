#pragma once
// Ends a connector's thread that runs a run loop: stops the loop, cancels the
// thread and waits for it with the connector's lock let go (the thread takes
// that lock on its way out), then forgets the thread unless a new one took
// its place meanwhile.

#include "foundation/ZRunLoop.h"
#include "foundation/ZSmartPtr.h"
#include "foundation/ZThread.h"

template <class Lock>
void cyStopLoopThread(Lock& lock, const ZSmartPtr<ZRunLoop>& runLoop, ZSmartPtr<ZThread>* member) {
  if (runLoop) runLoop->stop();
  const ZSmartPtr<ZThread> thread = *member;
  if (!thread) return;
  thread->cancel();
  lock.unlock();
  thread->join();
  lock.lock();
  if (*member == thread) member->reset();
}
