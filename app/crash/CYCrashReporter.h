#pragma once
// The crash reporter. install, called first thing in main (before any other
// thread starts, since it forks), forks the
// uploader (app/crash/CYCrashUploader.h), notes the loaded images and puts
// in handlers for the signals of a crash and for an exception that escapes
// (std::terminate, on any thread). On a crash the handler writes the stack
// to the uploader, waits for it to have posted the report, writes
// "crashed!" to standard error and ends the process with status -1.
//
// The crash path allocates nothing and takes no lock: it runs on a stack of
// its own, formats into fixed buffers, writes the stack with
// backtrace_symbols_fd and sends the images text made at install, so a
// crash inside the allocator, with its lock held, still reports. Only the
// first crash reports; a crash on another thread meanwhile waits for the
// process to end, one inside the crash path itself ends it at once.
//
// Only faults are crashes: SIGTERM and SIGINT stop the process as they
// always do, and SIGPIPE stays ignored (the foundation ignores it), so none
// of them reports. Images mapped after install are not listed.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/ZUserDefaults.h"

struct CYCrashReporterSettings {
  // The user's switch (a bool, on when absent) and the endpoint (host,
  // optional port and path, without a scheme: reports always go over
  // HTTPS), in the user defaults.
  static constexpr char kEnabledKey[] = "CYCrashReportingEnabled";
  static constexpr char kEndpointKey[] = "CYCrashReportEndpoint";
  static constexpr char kDefaultEndpoint[] = "crashes.calyra.invalid/epic-fail";

  bool enabled = true;
  std::string endpoint = kDefaultEndpoint;

  // The settings the user defaults hold; the defaults above for what they
  // lack or hold in another type, and for a null store.
  static CYCrashReporterSettings fromUserDefaults(ZUserDefaults* defaults);
};

class CYCrashReporter {
 public:
  // What a handler is installed for.
  static std::span<const int> crashSignals();

  // 0 with the reporter in place, or switched off by the settings and then
  // nothing installed (no handler, no uploader). kZResultFail, logged, with
  // nothing installed when the endpoint is no HTTPS URL with a host or the
  // uploader cannot start. Later calls do nothing and answer 0.
  static int32_t install(const CYCrashReporterSettings& settings);
};
