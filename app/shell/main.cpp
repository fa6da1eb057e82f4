// The application: the delegate's start-up, then the main loop until the
// system asks the process to end (SIGTERM, or SIGINT from a terminal). No
// window opens yet: the host that shows scenes is still to come, so it runs
// headless with one scene. "--version" prints the version and the parts it
// carries. "calyra LINK" hands the link to the user's running instance and
// ends; without one it starts and opens the link itself.

#include <signal.h>

#include <cstdio>
#include <cstring>

#include "CYBuildInfo.h"
#include "app/crash/CYCrashReporter.h"
#include "app/launch/CYApp.h"
#include "app/launch/CYAppDelegate.h"
#include "app/launch/CYInstanceSocket.h"
#include "foundation/ZLogger.h"
#include "foundation/ZUserDefaults.h"
#include "platform/Foundation/ZMainLoop.h"
#include "platform/UIKit/UISceneHost.h"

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

// Fontconfig keeps what it has matched and loaded for the life of the
// process, partly where the leak checker cannot see it, and the amount does
// not grow with use; the computer list draws text from the first screen on.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    printVersion();
    return 0;
  }
  // Only a link is handed over; any other argument is no request.
  const ZSmartPtr<ZURL> link = argc > 1 ? CYInstanceSocket::urlFromMessage(argv[1]) : nullptr;
  const std::string instancePath = CYInstanceSocket::defaultPath(kZBundleIdentifier);
  if (link && CYInstanceSocket::send(instancePath, argv[1])) return 0;
  // Before anything of the application: it forks its uploader, which must
  // happen before any thread starts, and a crash during the start-up is
  // reported too.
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
  const ZSmartPtr<CYApp> app = CYApp::install(application);
  zLog("calyra", nullptr, 2, "Calyra %s starting.", kCYVersion);
  delegate->didFinishLaunching(application, nullptr);
  UISceneHost scenes;
  scenes.installAsSceneActivator();
  if (const ZSmartPtr<UIWindowScene> scene = scenes.connect()) scenes.activate(scene.get());
  // Links, from the command line or from later "calyra LINK", go to the
  // scene active last.
  const auto openLink = [&scenes](const ZURL* url) {
    if (UIWindowScene* scene = scenes.newestActiveScene()) scenes.openURL(scene, url);
  };
  int32_t listening = 0;
  const ZSmartPtr<CYInstanceSocket> instance =
      instancePath.empty() ? nullptr : CYInstanceSocket::listen(instancePath, openLink, &listening);
  if (!instance)
    zLog("calyra", nullptr, 2, "no single-instance socket (%d): links reach no running instance.", listening);
  if (link) openLink(link.get());

  ZMainLoop* loop = ZMainLoop::main();
  while (!stopRequested(stops)) loop->runFor(0.2);
  if (instance) instance->close();
  delegate->willTerminate(application);
  zLog("calyra", nullptr, 2, "Calyra ends.");
  return 0;
}
