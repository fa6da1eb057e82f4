#include "app/discovery/ZNetIfaceListPosix.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddress.h"

static ZClassRegistration<ZNetIfaceListPosix> s_registration(ZNetIfaceList::kClassName);

namespace {

ZSmartPtr<ZSocketAddress> ipv4Of(const sockaddr* address) {
  if (!address || address->sa_family != AF_INET) return nullptr;
  return ZSocketAddress::createIPv4(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

// The record of that name, made and appended when the list has none.
ZMutableDictionary* recordNamed(ZMutableArray* records, const ZString* name) {
  ZSmartPtr<ZString> nameKey = zString("name");
  for (uint64_t index = 0; index < records->count(); ++index) {
    ZMutableDictionary* record = zCastBorrowed<ZMutableDictionary>(records->objectAtIndexNoRetain(index));
    if (ZObject::isEqualObjects(record->objectForKey(nameKey.get()).get(), name)) return record;
  }
  ZSmartPtr<ZMutableDictionary> record = ZMutableDictionary::create();
  record->setObjectForKey(const_cast<ZString*>(name), nameKey.get());
  record->setObjectForKey(ZNetIfaceList::friendlyName(name).get(), zString("friendlyName").get());
  record->setObjectForKey(ZNumber::numberWithInt(static_cast<int32_t>(records->count())).get(),
                          zString("orderIndex").get());
  records->addObject(record);
  return record.get();
}

void addIPv4(ZMutableDictionary* record, const ifaddrs* entry) {
  ZSmartPtr<ZNumber> yes = ZNumber::numberWithBool(true);
  // A later IPv4 entry of the same interface replaces the earlier one.
  record->setObjectForKey(ipv4Of(entry->ifa_addr).get(), zString("address").get());
  if (entry->ifa_flags & IFF_UP) record->setObjectForKey(yes.get(), zString("up").get());
  if (entry->ifa_flags & IFF_LOOPBACK) record->setObjectForKey(yes.get(), zString("loopback").get());
  if (entry->ifa_flags & IFF_BROADCAST) {
    if (ZSmartPtr<ZSocketAddress> broadcast = ipv4Of(entry->ifa_broadaddr))
      record->setObjectForKey(broadcast.get(), zString("bcast").get());
  }
  if (ZSmartPtr<ZSocketAddress> netmask = ipv4Of(entry->ifa_netmask))
    record->setObjectForKey(netmask.get(), zString("netmask").get());
}

void addHardwareAddress(ZMutableDictionary* record, const sockaddr* address) {
  const sockaddr_ll* link = reinterpret_cast<const sockaddr_ll*>(address);
  if (link->sll_halen != 6) return;
  record->setObjectForKey(ZData::createWithBytes(link->sll_addr, 6).get(), zString("ether").get());
}

bool isActive(const ZDictionary* record) {
  ZSmartPtr<ZNumber> up = record->objectForKeyAs<ZNumber>(zString("up").get());
  ZSmartPtr<ZNumber> loopback = record->objectForKeyAs<ZNumber>(zString("loopback").get());
  return up && up->boolValue() && record->objectForKey(zString("address").get()) &&
         !(loopback && loopback->boolValue());
}

}  // namespace

ZSmartPtr<ZMutableArray> ZNetIfaceListPosix::interfaces(bool includeInactive) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    zLog("ZNetIfaceListPosix", nullptr, 2, "getifaddrs error");
    return nullptr;
  }
  ZSmartPtr<ZMutableArray> records = recordsFromList(list, includeInactive);
  freeifaddrs(list);
  return records;
}

ZSmartPtr<ZMutableArray> ZNetIfaceListPosix::recordsFromList(const ifaddrs* list, bool includeInactive) {
  ZSmartPtr<ZMutableArray> records = ZMutableArray::create();
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_name) continue;
    ZMutableDictionary* record = recordNamed(records.get(), zString(entry->ifa_name).get());
    if (!entry->ifa_addr) continue;
    if (entry->ifa_addr->sa_family == AF_INET) {
      addIPv4(record, entry);
    } else if (entry->ifa_addr->sa_family == AF_PACKET) {
      addHardwareAddress(record, entry->ifa_addr);
    }
  }
  if (includeInactive) return records;
  ZSmartPtr<ZMutableArray> active = ZMutableArray::create();
  for (uint64_t index = 0; index < records->count(); ++index) {
    ZDictionary* record = zCastBorrowed<ZDictionary>(records->objectAtIndexNoRetain(index));
    if (isActive(record)) active->addObject(record);
  }
  return active;
}
