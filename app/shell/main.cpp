// The application: the delegate's start-up, then the main loop until the
// system asks the process to end (SIGTERM, or SIGINT from a terminal). No
// window opens yet: the host that shows scenes is still to come, so it runs
// headless. "--version" prints the version and the parts it carries.

#include <signal.h>

#include <cstdio>
#include <cstring>

#include "CYBuildInfo.h"
#include "app/crash/CYCrashReporter.h"
#include "app/launch/CYAppDelegate.h"
#include "foundation/ZLogger.h"
#include "foundation/ZUserDefaults.h"
#include "platform/Foundation/ZMainLoop.h"

namespace {

void printVersion() {
  std::printf("Calyra %s\n", kCYVersion);
  std::printf("subsystems:\n");
  for (const char* subsystem : kCYSubsystems) std::printf("  %s\n", subsystem);
}

// Whether one of the signals is pending; they are blocked, so they wait
// here instead of ending the process in the middle of a turn.
bool stopRequested(const sigset_t& stops) {
  const timespec now{};
  return sigtimedwait(&stops, nullptr, &now) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    printVersion();
    return 0;
  }
  // First of all: it forks its uploader, which must happen before any
  // thread starts, and a crash during the start-up is reported too.
  CYCrashReporter::install(CYCrashReporterSettings::fromUserDefaults(ZUserDefaults::shared().get()));
  // Blocked before any thread starts, so every thread inherits the mask and
  // the signals reach only the wait below.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  UIApplication* application = UIApplication::sharedApplication();
  const ZSmartPtr<CYAppDelegate> delegate = CYAppDelegate::create(CYAppBundle{kZBundleIdentifier, kCYVersion});
  application->setDelegate(delegate.get());
  zLog("calyra", nullptr, 2, "Calyra %s starting.", kCYVersion);
  delegate->didFinishLaunching(application, nullptr);

  ZMainLoop* loop = ZMainLoop::main();
  while (!stopRequested(stops)) loop->runFor(0.2);
  delegate->willTerminate(application);
  zLog("calyra", nullptr, 2, "Calyra ends.");
  return 0;
}
