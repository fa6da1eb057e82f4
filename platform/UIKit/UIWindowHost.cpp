#include "platform/UIKit/UIWindowHost.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZRunLoop.h"
#include "platform/UIKit/UISceneHost.h"

namespace {

// After any window host that is linked in, so that one is found first.
ZClassRegistration<UIHeadlessWindowHost> s_registration(MUIWindowHost::kClassName, 1, 100);

}  // namespace

int32_t UIHeadlessWindowHost::open(std::string&) { return kZResultOK; }

int32_t UIHeadlessWindowHost::run(UISceneHost& scenes, const std::function<bool()>& stop) {
  ZRunLoop* loop = ZRunLoop::mainLoop();
  while (!stop() && !scenes.scenes().empty()) {
    const int32_t result = loop->runUntilStopped();
    if (result < 0) return result;
  }
  return kZResultOK;
}
