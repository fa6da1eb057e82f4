#include "foundation/ZRunLoop.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZObjectExecutor.h"

ZSmartPtr<ZRunLoop> ZRunLoop::create() { return ZClassFactory::shared()->createInstanceOf<ZRunLoop>(); }

void ZRunLoop::perform(ZSelector* call, ZRunLoop* loop) {
  if (loop) {
    loop->perform(call);
  } else {
    ZObjectExecutor::performOnMainThread(call);
  }
}

void ZRunLoop::performAfterDelay(ZSelector* call, ZRunLoop* loop, double seconds) {
  if (loop) {
    loop->performAfterDelay(call, seconds);
  } else {
    ZObjectExecutor::performAfterDelay(call, seconds);
  }
}
