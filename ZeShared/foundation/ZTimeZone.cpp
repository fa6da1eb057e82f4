#include "foundation/ZTimeZone.h"

#include <string>

#include "foundation/ZClassFactory.h"
#include "foundation/ZString.h"
#include "foundation/ZTimeZoneData.h"
#include "foundation/ZTimeZoneGeneric.h"
#include "foundation/ZTimeZoneInformation.h"

namespace {

std::string windowsNameInMap(const std::string& ianaName) {
  for (const ZTimeZoneMapRow& row : zTimeZoneWindowsMap()) {
    for (const std::string& name : row.ianaNames)
      if (name == ianaName) return row.windowsName;
  }
  return {};
}

// At most 63 characters and the NUL; anything but ASCII becomes "?".
void copyName(const ZString* name, char (&field)[64]) {
  const char* text = name ? name->utf8String() : nullptr;
  if (!text) return;
  size_t length = 0;
  for (const char* at = text; *at && length < sizeof field - 1; ++at) {
    const auto byte = static_cast<unsigned char>(*at);
    if (byte >= 0x80 && byte < 0xC0) continue;
    field[length++] = byte < 0x80 ? static_cast<char>(byte) : '?';
  }
}

}  // namespace

ZSmartPtr<ZTimeZone> ZTimeZone::current() {
  if (ZSmartPtr<ZTimeZone> zone = ZClassFactory::shared()->createInstanceOf<ZTimeZone>()) return zone;
  return ZTimeZoneGeneric::create();
}

ZSmartPtr<ZString> ZTimeZone::windowsNameForIANAName(const ZString* ianaName) {
  const char* text = ianaName ? ianaName->utf8String() : nullptr;
  std::string windowsName;
  if (text && *text) {
    windowsName = windowsNameInMap(text);
    if (windowsName.empty()) {
      for (const std::string& alias : zTimeZoneAliasGroup(text)) {
        if (alias == text) continue;
        windowsName = windowsNameInMap(alias);
        if (!windowsName.empty()) break;
      }
    }
  }
  return ZString::createWithUTF8String(windowsName.c_str());
}

void ZTimeZone::fillRecord(const ZTimeZoneInformation* information, const ZTimeZoneRule* rule,
                           ZWindowsTimeZoneRecord* record) {
  if (!record) return;
  *record = ZWindowsTimeZoneRecord{};
  if (!information) return;
  record->bias = information->bias();
  copyName(information->standardName(), record->standardName);
  copyName(information->daylightName(), record->daylightName);
  if (rule && information->hasDaylight()) {
    record->daylightBias = -rule->daylightDelta();
    record->standardDate = rule->standardDate();
    record->daylightDate = rule->daylightDate();
  }
}
