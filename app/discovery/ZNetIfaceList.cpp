#include "app/discovery/ZNetIfaceList.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddress.h"

namespace {

struct NamesOverride {
  std::mutex mutex;
  std::string wifi;
  std::string cellular;
};

NamesOverride& namesOverride() {
  static NamesOverride names;
  return names;
}

// The override's names, when one is set.
bool overriddenNames(std::string* wifi, std::string* cellular) {
  NamesOverride& names = namesOverride();
  std::lock_guard lock(names.mutex);
  if (names.wifi.empty() && names.cellular.empty()) return false;
  *wifi = names.wifi;
  *cellular = names.cellular;
  return true;
}

bool isSafeInterfaceName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

std::string ueventDeviceType(const std::string& name) {
  std::ifstream events("/sys/class/net/" + name + "/uevent");
  for (std::string line; std::getline(events, line);) {
    if (line.rfind("DEVTYPE=", 0) == 0) return line.substr(8);
  }
  return {};
}

// An Ethernet link (ARPHRD_ETHER in sysfs) that is no modem.
bool isLocalAreaLink(const std::string& name) {
  if (!isSafeInterfaceName(name) || ZNetIfaceList::isCellularInterface(name)) return false;
  std::ifstream typeFile("/sys/class/net/" + name + "/type");
  int type = 0;
  return typeFile >> type && type == 1;
}

ZSmartPtr<ZMutableDictionary> byName(ZMutableArray* records) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  if (!records) return dictionary;
  ZSmartPtr<ZString> nameKey = zString("name");
  for (uint64_t index = 0; index < records->count(); ++index) {
    ZSmartPtr<ZDictionary> record = records->objectAtIndexAs<ZDictionary>(index);
    ZSmartPtr<ZString> name = record ? record->objectForKeyAs<ZString>(nameKey.get()) : nullptr;
    if (name) dictionary->setObjectForKey(record.get(), name.get());
  }
  return dictionary;
}

// Whether any active record's name is of the kind.
bool anyActive(ZNetIfaceList* list, bool (*isKind)(const std::string&)) {
  ZSmartPtr<ZMutableArray> names = list->activeInterfacesByName()->allKeys();
  for (uint64_t index = 0; index < names->count(); ++index) {
    if (isKind(zUTF8(names->objectAtIndexAs<ZString>(index).get()))) return true;
  }
  return false;
}

}  // namespace

ZSmartPtr<ZNetIfaceList> ZNetIfaceList::create() { return ZClassFactory::shared()->createInstanceOf<ZNetIfaceList>(); }

void ZNetIfaceList::setInterfaceNamesOverride(const std::string& wifi, const std::string& cellular) {
  NamesOverride& names = namesOverride();
  std::lock_guard lock(names.mutex);
  names.wifi = wifi;
  names.cellular = cellular;
}

bool ZNetIfaceList::isWiFiInterface(const std::string& name) {
  std::string wifi, cellular;
  if (overriddenNames(&wifi, &cellular)) return name == wifi;
  if (name == kWiFiInterfaceName) return true;
  if (!isSafeInterfaceName(name)) return false;
  std::error_code ignored;
  const std::string folder = "/sys/class/net/" + name;
  return std::filesystem::exists(folder + "/wireless", ignored) ||
         std::filesystem::exists(folder + "/phy80211", ignored);
}

bool ZNetIfaceList::isCellularInterface(const std::string& name) {
  std::string wifi, cellular;
  if (overriddenNames(&wifi, &cellular)) return name == cellular;
  if (name == kCellularInterfaceName || name.rfind("wwan", 0) == 0 || name.rfind("ppp", 0) == 0) return true;
  return isSafeInterfaceName(name) && ueventDeviceType(name) == "wwan";
}

ZSmartPtr<ZMutableDictionary> ZNetIfaceList::allInterfacesByName() { return byName(interfaces(true).get()); }

ZSmartPtr<ZMutableDictionary> ZNetIfaceList::activeInterfacesByName() { return byName(interfaces(false).get()); }

bool ZNetIfaceList::isWiFiActive() {
  std::string wifi, cellular;
  if (overriddenNames(&wifi, &cellular)) return anyActive(this, &isWiFiInterface);
  return anyActive(this, [](const std::string& name) { return isWiFiInterface(name) || isLocalAreaLink(name); });
}

bool ZNetIfaceList::isCellularActive() { return anyActive(this, &isCellularInterface); }

ZSmartPtr<ZString> ZNetIfaceList::firstNameOfKind(bool (*isKind)(const std::string&), const char* fallback) {
  ZSmartPtr<ZMutableArray> records = interfaces(true);
  ZSmartPtr<ZString> nameKey = zString("name");
  for (uint64_t index = 0; records && index < records->count(); ++index) {
    ZSmartPtr<ZDictionary> record = records->objectAtIndexAs<ZDictionary>(index);
    ZSmartPtr<ZString> name = record ? record->objectForKeyAs<ZString>(nameKey.get()) : nullptr;
    if (name && isKind(zUTF8(name.get()))) return name;
  }
  return zString(fallback);
}

ZSmartPtr<ZString> ZNetIfaceList::wifiInterfaceName() { return firstNameOfKind(&isWiFiInterface, kWiFiInterfaceName); }

ZSmartPtr<ZString> ZNetIfaceList::cellularInterfaceName() {
  return firstNameOfKind(&isCellularInterface, kCellularInterfaceName);
}

ZSmartPtr<ZString> ZNetIfaceList::defaultInterfaceName() {
  // /proc/net/route: interface, destination (hex, 00000000 for default), ...
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string interface, destination;
    if (fields >> interface >> destination && destination == "00000000" && isSafeInterfaceName(interface))
      return zString(interface);
  }
  return wifiInterfaceName();
}

ZSmartPtr<ZString> ZNetIfaceList::friendlyName(const ZString* name) {
  const std::string text = name ? zUTF8(name) : std::string();
  if (isCellularInterface(text)) return zString("3G");
  if (isWiFiInterface(text)) return zString("Wi-Fi");
  return ZSmartPtr<ZString>(const_cast<ZString*>(name));
}

ZSmartPtr<ZMutableArray> ZNetIfaceList::activeAddresses() {
  ZSmartPtr<ZMutableArray> addresses = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> records = interfaces(false);
  ZSmartPtr<ZString> manyKey = zString("addresses");
  ZSmartPtr<ZString> oneKey = zString("address");
  for (uint64_t index = 0; records && index < records->count(); ++index) {
    ZSmartPtr<ZDictionary> record = records->objectAtIndexAs<ZDictionary>(index);
    if (!record) continue;
    if (ZSmartPtr<ZArray> many = record->objectForKeyAs<ZArray>(manyKey.get())) {
      for (uint64_t each = 0; each < many->count(); ++each) {
        if (ZSmartPtr<ZSocketAddress> address = many->objectAtIndexAs<ZSocketAddress>(each))
          addresses->addObject(address.get());
      }
    } else if (ZSmartPtr<ZSocketAddress> address = record->objectForKeyAs<ZSocketAddress>(oneKey.get())) {
      addresses->addObject(address.get());
    }
  }
  return addresses;
}
