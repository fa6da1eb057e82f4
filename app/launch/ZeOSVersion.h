#pragma once
// What screens ask about the running system and the application build: the
// system's major version (read once from the device, then cached for the
// process), the bundle's version strings as the start-up hands them over,
// and whether the device keeps a bottom safe area (a home indicator). Any
// thread may ask.

#include <cstdint>
#include <string>

#include "foundation/ZString.h"

class ZeOSVersion final {
 public:
  // The major version a system-version text stands for: the number before
  // the first ".", or 11 for a text without one.
  static int32_t majorVersionOf(const std::string& systemVersion);

  // Fills the cache from the device once.
  static void checkOS();
  static int32_t majorVersion();
  static bool isIOS7() { return majorVersion() >= 7; }
  static bool isIOS8() { return majorVersion() >= 8; }
  static bool isIOS9() { return majorVersion() >= 9; }
  static bool isIOS11() { return majorVersion() >= 11; }

  // "CFBundleVersion" and "CFBundleShortVersionString"; empty texts until
  // set.
  static ZSmartPtr<ZString> bundleVersion();
  static ZSmartPtr<ZString> bundleVersionString();
  static void setBundleVersions(const std::string& version, const std::string& shortVersion);

  // The key window's bottom safe-area inset is above 0; false without a key
  // window. Main thread only.
  static bool hasBottomSafeAreaInset();

  ZeOSVersion() = delete;
};
