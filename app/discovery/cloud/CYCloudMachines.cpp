#include "app/discovery/cloud/CYCloudMachines.h"

#include <algorithm>

#include "app/settings/CYRecordDomains.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"

namespace cy_cloud_machines {

namespace {

constexpr char kConnectionTypeSSH[] = "connectionTypeSSH";
constexpr int64_t kMaxPort = 65535;

template <class T>
ZSmartPtr<T> valueAs(const ZDictionary* dictionary, const char* key) {
  return zCast<T>(dictionary->objectForKey(zString(key).get()).get());
}

// A truth value or a fraction is no count; any other number is.
ZSmartPtr<ZNumber> numberFor(const ZDictionary* dictionary, const char* key) {
  ZSmartPtr<ZNumber> number = valueAs<ZNumber>(dictionary, key);
  return number && number->type() != kZNumberBool ? number : nullptr;
}

bool contains(const ZString* text, const char* part) { return text->rangeOfString(zString(part).get(), 0).found(); }

// The group uids among the entries; null when there are none.
ZSmartPtr<ZArray> groupUIDs(const ZArray* groups) {
  if (!groups) return nullptr;
  ZSmartPtr<ZMutableArray> uids = ZMutableArray::create();
  for (uint64_t index = 0; index < groups->count(); ++index) {
    if (auto* uid = zCastBorrowed<ZString>(groups->objectAtIndexNoRetain(index))) uids->addObject(uid);
  }
  return uids->count() > 0 ? uids : nullptr;
}

void addVELA(CYServerInfo* info) {
  const ZSmartPtr<ZString> type = zString(RFBServerSettings::kConnectionTypeCYP);
  if (info->hasConnectionType(type.get(), 0) == CYServerInfo::kConnectionNotFound) info->addConnection(type.get(), 0);
}

void addService(CYServerInfo* info, const ZDictionary* service) {
  ZSmartPtr<ZString> name = valueAs<ZString>(service, "name");
  if (!name) return;
  if (zIsText(name.get(), "cyp")) {
    addVELA(info);
    info->setHasCYP(true);
    return;
  }
  if (zIsText(name.get(), "cyp_ft")) {
    addVELA(info);
    info->setHasCYPFileTransfer(true);
    return;
  }
  const char* type = zIsText(name.get(), "vnc")   ? RFBServerSettings::kConnectionTypeVNC
                     : zIsText(name.get(), "rdp") ? RFBServerSettings::kConnectionTypeRDP
                     : zIsText(name.get(), "ssh") ? kConnectionTypeSSH
                                                  : nullptr;
  if (!type) return;
  ZSmartPtr<ZNumber> port = numberFor(service, "port");
  if (!port || port->longLongValue() < 1 || port->longLongValue() > kMaxPort) return;
  info->addConnection(zString(type).get(), port->longLongValue());
}

void addServices(CYServerInfo* info, const ZArray* services) {
  if (!services) return;
  const uint64_t count = std::min<uint64_t>(services->count(), kMaxServices);
  for (uint64_t index = 0; index < count; ++index) {
    if (auto* service = zCastBorrowed<ZDictionary>(services->objectAtIndexNoRetain(index))) addService(info, service);
  }
}

}  // namespace

ZSmartPtr<ZArray> groupEntries(const ZArray* groups) {
  if (!groups) return nullptr;
  ZSmartPtr<ZMutableArray> entries = ZMutableArray::create();
  for (uint64_t index = 0; index < groups->count(); ++index) {
    if (auto* entry = zCastBorrowed<ZDictionary>(groups->objectAtIndexNoRetain(index))) entries->addObject(entry);
  }
  return entries;
}

const char* osKindForText(const ZString* os) {
  if (!os) return nullptr;
  if (contains(os, "Windows")) return CYServerInfo::kOSKindWindows;
  if (contains(os, "Mac OS X")) return CYServerInfo::kOSKindMacOS;
  if (contains(os, "Linux")) return CYServerInfo::kOSKindLinux;
  return nullptr;
}

ZSmartPtr<CYServerInfo> serverInfoFromMachine(const ZObject* object) {
  auto* machine = zCastBorrowed<ZDictionary>(const_cast<ZObject*>(object));
  if (!machine) return nullptr;
  ZSmartPtr<ZString> uid = valueAs<ZString>(machine, "machineuid");
  if (!uid || uid->length() == 0) return nullptr;
  ZSmartPtr<ZString> host = uid->stringByAppendingString(CYRecordDomains::cloudDomainSuffix().get());
  ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(valueAs<ZString>(machine, "name").get(), host.get());
  if (ZSmartPtr<ZArray> groups = groupUIDs(valueAs<ZArray>(machine, "groups").get())) info->setGroups(groups.get());
  if (ZSmartPtr<ZNumber> online = valueAs<ZNumber>(machine, "is_online")) info->setOnline(online->boolValue());
  if (const char* kind = osKindForText(valueAs<ZString>(machine, "os").get())) info->setOSKind(zString(kind).get());
  if (ZSmartPtr<ZString> name = valueAs<ZString>(machine, "os_name")) info->setOSName(name.get());
  if (ZSmartPtr<ZString> version = valueAs<ZString>(machine, "os_version")) info->setOSVersion(version.get());
  if (ZSmartPtr<ZString> edition = valueAs<ZString>(machine, "os_edition")) info->setOSEdition(edition.get());
  if (ZSmartPtr<ZNumber> sessions = numberFor(machine, "session_count"))
    info->setSessionCount(sessions->longLongValue());
  if (ZSmartPtr<ZDictionary> extra = valueAs<ZDictionary>(machine, "info")) info->setInfo(extra.get());
  addServices(info.get(), valueAs<ZArray>(machine, "services").get());
  return info;
}

ZSmartPtr<ZMutableArray> serverInfosFromMachines(const ZArray* machines) {
  ZSmartPtr<ZMutableArray> infos = ZMutableArray::create();
  for (uint64_t index = 0; machines && index < machines->count(); ++index) {
    if (ZSmartPtr<CYServerInfo> info = serverInfoFromMachine(machines->objectAtIndexNoRetain(index))) {
      infos->addObject(info);
    }
  }
  return infos;
}

}  // namespace cy_cloud_machines
