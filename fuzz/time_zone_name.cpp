// The system's zone name as read from TZ, a /etc/localtime link and a
// /etc/timezone file, then mapped to its Windows description: the file's name
// is printable ASCII without blanks, a Windows name found for any text is one
// whose record carries that name, and the record's names always end within
// their fields.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/ZString.h"
#include "foundation/ZTimeZone.h"
#include "foundation/ZTimeZoneInformation.h"
#include "platform/Foundation/ZTimeZoneLinux.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// 2025-07-01 00:00 UTC.
constexpr int64_t kTicks = 1751328000LL * kZTicksPerSecond + kZTicksAt1970;

void describe(const std::string& name) {
  const ZSmartPtr<ZString> text = ZString::createWithUTF8String(name.c_str());
  if (!text) return;
  const ZSmartPtr<ZString> windowsName = ZTimeZone::windowsNameForIANAName(text.get());
  check(windowsName != nullptr);
  if (windowsName->length() > 0) {
    const ZSmartPtr<ZTimeZoneInformation> information =
        ZTimeZoneInformation::createForWindowsName(windowsName->utf8String());
    check(information->standardName()->isEqual(windowsName.get()));
  }
  const ZSmartPtr<ZTimeZoneLinux> zone = ZTimeZoneLinux::createWithName(text.get(), kTicks);
  ZWindowsTimeZoneRecord record;
  std::memset(&record, 0xA5, sizeof record);
  zone->fillInformation(&record);
  check(std::memchr(record.standardName, 0, sizeof record.standardName) != nullptr);
  check(std::memchr(record.daylightName, 0, sizeof record.daylightName) != nullptr);
  check(record.standardBias == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string fromFile = ZTimeZoneLinux::zoneNameFromTimezoneFile(input);
  for (char c : fromFile) check(c > 0x20 && c < 0x7F);
  describe(fromFile);
  describe(ZTimeZoneLinux::zoneNameFromTZ(input));
  describe(ZTimeZoneLinux::zoneNameFromLinkTarget(input));
  return 0;
}
