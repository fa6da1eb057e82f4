#include "app/launch/ZeOSVersion.h"

#include <atomic>
#include <charconv>
#include <mutex>

#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIWindow.h"

namespace {

std::atomic<int32_t> s_majorVersion{-1};
std::mutex s_bundleMutex;
std::string s_bundleVersion;
std::string s_bundleVersionString;

}  // namespace

int32_t ZeOSVersion::majorVersionOf(const std::string& systemVersion) {
  const size_t dot = systemVersion.find('.');
  if (dot == std::string::npos) return 11;
  // The text's integer value: leading digits, 0 when there are none.
  int32_t major = 0;
  std::from_chars(systemVersion.data(), systemVersion.data() + dot, major);
  return major;
}

void ZeOSVersion::checkOS() {
  if (s_majorVersion.load(std::memory_order_acquire) >= 0) return;
  const ZSmartPtr<ZString> version = UIDevice::currentDevice()->systemVersion();
  s_majorVersion.store(majorVersionOf(version ? version->utf8String() : std::string()), std::memory_order_release);
}

int32_t ZeOSVersion::majorVersion() {
  checkOS();
  return s_majorVersion.load(std::memory_order_acquire);
}

ZSmartPtr<ZString> ZeOSVersion::bundleVersion() {
  const std::lock_guard lock(s_bundleMutex);
  return zString(s_bundleVersion);
}

ZSmartPtr<ZString> ZeOSVersion::bundleVersionString() {
  const std::lock_guard lock(s_bundleMutex);
  return zString(s_bundleVersionString);
}

void ZeOSVersion::setBundleVersions(const std::string& version, const std::string& shortVersion) {
  const std::lock_guard lock(s_bundleMutex);
  s_bundleVersion = version;
  s_bundleVersionString = shortVersion;
}

bool ZeOSVersion::hasBottomSafeAreaInset() {
  const UIWindow* window = UIApplication::sharedApplication()->keyWindow();
  return window && window->safeAreaInsets().bottom > 0.0;
}
