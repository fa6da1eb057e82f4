#include "app/discovery/ZNetIfaceList.h"

#include <fstream>
#include <string>

#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"

namespace {

// Linux names its interfaces otherwise than "en0": an Ethernet or wireless
// link (ARPHRD_ETHER in sysfs) counts, unless the kernel calls it a
// mobile-broadband modem.
bool isLocalAreaLink(const std::string& name) {
  const std::string folder = "/sys/class/net/" + name;
  std::ifstream typeFile(folder + "/type");
  int type = 0;
  if (!(typeFile >> type) || type != 1) return false;
  std::ifstream events(folder + "/uevent");
  for (std::string line; std::getline(events, line);) {
    if (line == "DEVTYPE=wwan") return false;
  }
  return true;
}

}  // namespace

ZSmartPtr<ZNetIfaceList> ZNetIfaceList::create() { return ZClassFactory::shared()->createInstanceOf<ZNetIfaceList>(); }

ZSmartPtr<ZMutableDictionary> ZNetIfaceList::activeInterfacesByName() {
  ZSmartPtr<ZMutableDictionary> byName = ZMutableDictionary::create();
  ZSmartPtr<ZMutableArray> records = interfaces(false);
  if (!records) return byName;
  ZSmartPtr<ZString> nameKey = zString("name");
  for (uint64_t index = 0; index < records->count(); ++index) {
    ZSmartPtr<ZDictionary> record = records->objectAtIndexAs<ZDictionary>(index);
    ZSmartPtr<ZString> name = record ? record->objectForKeyAs<ZString>(nameKey.get()) : nullptr;
    if (name) byName->setObjectForKey(record.get(), name.get());
  }
  return byName;
}

bool ZNetIfaceList::isWiFiActive() {
  ZSmartPtr<ZMutableDictionary> active = activeInterfacesByName();
  if (active->objectForKey(zString(kWiFiInterfaceName).get())) return true;
  ZSmartPtr<ZMutableArray> names = active->allKeys();
  for (uint64_t index = 0; index < names->count(); ++index) {
    if (isLocalAreaLink(zUTF8(names->objectAtIndexAs<ZString>(index).get()))) return true;
  }
  return false;
}

bool ZNetIfaceList::isCellularActive() {
  return activeInterfacesByName()->objectForKey(zString(kCellularInterfaceName).get()) != nullptr;
}

ZSmartPtr<ZString> ZNetIfaceList::friendlyName(const ZString* name) {
  if (zIsText(name, kCellularInterfaceName)) return zString("3G");
  if (zIsText(name, kWiFiInterfaceName)) return zString("Wi-Fi");
  return ZSmartPtr<ZString>(const_cast<ZString*>(name));
}
