#include "foundation/ZTimeZoneInformation.h"

#include "foundation/ZTimeZoneData.h"

ZSmartPtr<ZTimeZoneInformation> ZTimeZoneInformation::createForWindowsName(const char* windowsName) {
  ZTimeZoneWindowsData data;
  if (windowsName && zTimeZoneWindowsData(windowsName, &data)) {
    ZSmartPtr<ZString> displayName = ZString::createWithUTF8String(data.displayName.c_str());
    ZSmartPtr<ZString> standardName = ZString::createWithUTF8String(data.standardName.c_str());
    ZSmartPtr<ZString> daylightName = ZString::createWithUTF8String(data.daylightName.c_str());
    if (displayName && standardName && daylightName)
      return ZSmartPtr<ZTimeZoneInformation>(new ZTimeZoneInformation(data.bias, data.hasDaylight ? 1 : 0,
                                                                      std::move(displayName), std::move(standardName),
                                                                      std::move(daylightName), std::move(data.rules)));
  }
  ZSmartPtr<ZString> local = ZString::createWithUTF8String("Client Local Time");
  return ZSmartPtr<ZTimeZoneInformation>(
      new ZTimeZoneInformation(0, 0, local, local, local, ZTimeZoneRuleArray::create()));
}
