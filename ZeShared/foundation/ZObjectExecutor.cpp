#include "foundation/ZObjectExecutor.h"

#include "foundation/ZRunLoop.h"

void ZObjectExecutor::performOnMainThread(ZSelector* call) { ZRunLoop::mainLoop()->perform(call); }

void ZObjectExecutor::performAfterDelay(ZSelector* call, double seconds) {
  ZRunLoop::mainLoop()->performAfterDelay(call, seconds);
}
