// The application: the delegate's start-up, then the window host's run over
// the scenes until the system asks the process to end (SIGTERM, or SIGINT
// from a terminal) or the person closes the last window. The host is the
// desktop's (an SDL window per scene) unless --headless or CALYRA_HOST=headless
// asks for the one that shows nothing. "calyra LINK" hands the link to the
// user's running instance and ends; without one it starts and opens the link
// itself.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CYBuildInfo.h"
#include "app/crash/CYCrashReporter.h"
#include "app/launch/CYApp.h"
#include "app/launch/CYAppDelegate.h"
#include "app/launch/CYInstanceSocket.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZLogger.h"
#include "foundation/ZUserDefaults.h"
#include "platform/Foundation/ZMainLoop.h"
#include "platform/UIKit/UISceneHost.h"
#include "platform/UIKit/UIWindowHost.h"

namespace {

constexpr char kUsage[] =
    "usage: calyra [--headless] [LINK]\n"
    "       calyra --help | --version\n"
    "\n"
    "Opens Calyra's window; with a vnc://, rdp://, vela:// or calyra:// LINK,\n"
    "opens the link, in the running Calyra when there is one.\n"
    "\n"
    "  --headless  show no window (also CALYRA_HOST=headless)\n"
    "  --help      print this and exit\n"
    "  --version   print the version and the parts it carries, and exit\n";

void printVersion() {
  std::printf("Calyra %s\n", kCYVersion);
  std::printf("subsystems:\n");
  for (const char* subsystem : kCYSubsystems) std::printf("  %s\n", subsystem);
}

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  const char* link = nullptr;
};

// kZResultOK, or an error with the message for the person.
int32_t parseOptions(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      options.help = true;
    } else if (std::strcmp(argument, "--version") == 0) {
      options.version = true;
    } else if (std::strcmp(argument, "--headless") == 0) {
      options.headless = true;
    } else if (argument[0] == '-') {
      error = std::string("unknown option ") + argument;
      return kZResultInvalidArguments;
    } else if (options.link) {
      error = "only one link at a time";
      return kZResultInvalidArguments;
    } else if (!CYInstanceSocket::urlFromMessage(argument)) {
      error = std::string("not a link: ") + argument;
      return kZResultInvalidArguments;
    } else {
      options.link = argument;
    }
  }
  return kZResultOK;
}

ZSmartPtr<MUIWindowHost> makeHost(bool headless) {
  const char* chosen = std::getenv("CALYRA_HOST");
  if (headless || (chosen && std::strcmp(chosen, "headless") == 0))
    return zCast<MUIWindowHost>(ZClassFactory::shared()->createInstance(0, UIHeadlessWindowHost::kClassName, 0));
  return ZClassFactory::shared()->createInstanceOf<MUIWindowHost>();
}

}  // namespace

// Fontconfig keeps what it has matched and loaded for the life of the
// process, partly where the leak checker cannot see it, and the amount does
// not grow with use; the computer list draws text from the first screen on.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (parseOptions(argc, argv, options, error) != kZResultOK) {
    std::fprintf(stderr, "calyra: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    printVersion();
    return 0;
  }
  const ZSmartPtr<ZURL> link = options.link ? CYInstanceSocket::urlFromMessage(options.link) : nullptr;
  const std::string instancePath = CYInstanceSocket::defaultPath(kZBundleIdentifier);
  if (link && CYInstanceSocket::send(instancePath, options.link)) return 0;

  const ZSmartPtr<MUIWindowHost> host = makeHost(options.headless);
  if (!host) {
    std::fprintf(stderr, "calyra: no window host is built in\n");
    return 1;
  }
  if (host->open(error) != kZResultOK) {
    std::fprintf(stderr, "calyra: %s\n(run it from a desktop session, or with --headless)\n", error.c_str());
    return 1;
  }
  // Before anything of the application: it forks its uploader, which must
  // happen before any thread starts, and a crash during the start-up is
  // reported too.
  CYCrashReporter::install(CYCrashReporterSettings::fromUserDefaults(ZUserDefaults::shared().get()));
  // Blocked before any thread starts, so every thread inherits the mask and
  // the signals reach only the main loop, through their descriptor.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  const int signals = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
  bool stopRequested = false;
  ZMainLoop* loop = ZMainLoop::main();
  const ZSmartPtr<ZFileHandlePosix> signalHandle = ZFileHandlePosix::createWithDescriptor(signals, true);
  const ZSmartPtr<ZRunLoopSourceListener> signalListener =
      ZRunLoopSourceListener::createPlatform(&stopRequested, [&stopRequested, signals, loop](MRunLoopSource*, int32_t) {
        signalfd_siginfo info;
        while (read(signals, &info, sizeof info) == sizeof info) stopRequested = true;
        if (stopRequested) loop->stop();
      });
  if (signals < 0 || loop->addSource(signalHandle.get(), signalListener.get(), kZRunLoopModeRead, "signals") < 0)
    zLog("calyra", nullptr, 1, "SIGTERM and SIGINT cannot be waited for: they stay blocked");

  UIApplication* application = UIApplication::sharedApplication();
  const ZSmartPtr<CYAppDelegate> delegate = CYAppDelegate::create(CYAppBundle{kZBundleIdentifier, kCYVersion});
  application->setDelegate(delegate.get());
  const ZSmartPtr<CYApp> app =
      CYApp::install(application, [host = host.get()](UIObject* event) { host->handleToolkitEvent(event); });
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

  const int32_t result = host->run(scenes, [&stopRequested] { return stopRequested; });
  if (instance) instance->close();
  delegate->willTerminate(application);
  loop->removeSource(signalHandle.get(), kZRunLoopModeRead);
  zLog("calyra", nullptr, 2, "Calyra ends.");
  return result == kZResultOK ? 0 : 1;
}
