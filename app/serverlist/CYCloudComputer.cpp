#include "app/serverlist/CYCloudComputer.h"

#include <string>

#include "app/serverlist/CYServerList.h"
#include "app/settings/CYSharedKeys.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kUIDKey[] = "uid";
constexpr char kNameKey[] = "name";
constexpr char kMachineUIDKey[] = "agent.machineUID";
constexpr char kCategoriesKey[] = "categories";
constexpr char kNotesKey[] = "notes";
constexpr char kStoreThumbnailKey[] = "privacy.storeThumbnail";
constexpr char kSubsettingsPrefix[] = "subsettings";
constexpr char kConnectionTypeSSH[] = "connectionTypeSSH";

// VELA's cloud connection is not reached by a port, and SSH never gets
// subsettings of its own.
constexpr CYCloudComputer::ProtocolWord kProtocolWords[] = {
    {RFBServerSettings::kConnectionTypeVNC, "VNC", 5900, true, true, true},
    {RFBServerSettings::kConnectionTypeRDP, "RDP", 3389, true, true, true},
    {kConnectionTypeSSH, "SSH", 22, true, false, false},
    {RFBServerSettings::kConnectionTypeCYP, "VELA", 0, false, false, true}};

struct OSRule {
  const char* kind;
  const char* name;
};
constexpr OSRule kOSRules[] = {{CYServerInfo::kOSKindWindows, "windows"},
                               {CYServerInfo::kOSKindMacOS, "macosx"},
                               {CYServerInfo::kOSKindLinux, "linux"}};

}  // namespace

CYCloudComputer::CYCloudComputer(CYServerInfo* info, CYServerList* serverList)
    : m_serverList(serverList), m_connections(info ? info->connectionTypes() : ZMutableArray::create()) {}

CYCloudComputer::CYCloudComputer(const ZDictionary* settings, const ZArray* connections, CYServerList* serverList)
    : m_serverList(serverList),
      m_connections(connections ? ZMutableArray::createWithArray(connections) : ZMutableArray::create()) {
  if (!settings) return;
  withDictionary([settings](ZMutableDictionary* dictionary) { dictionary->addEntriesFromDictionary(settings); });
}

ZSmartPtr<CYCloudComputer> CYCloudComputer::createFromServerInfo(CYServerInfo* info, CYServerList* serverList) {
  ZSmartPtr<CYCloudComputer> record = zNew<CYCloudComputer>(info, serverList);
  ZSmartPtr<ZString> machineUID = info->cloudComputerID();
  if (machineUID) record->setServerUid(zString(kUIDKey)->stringByAppendingString(machineUID.get()).get());
  record->setName(info->name().get());
  record->setDictionaryObject(machineUID.get(), cySharedKey<kMachineUIDKey>());
  record->setScannedServerInfo(info);
  ZSmartPtr<ZArray> groups = info->groups();
  if (groups && groups->count() > 0) record->setCategories(groups.get());
  if (ZSmartPtr<ZDictionary> extra = info->info()) {
    record->setDictionaryObject(extra->objectForKey(cySharedKey<kNotesKey>()).get(), cySharedKey<kNotesKey>());
    if (ZSmartPtr<ZNumber> store = extra->objectForKeyAs<ZNumber>(cySharedKey<kStoreThumbnailKey>()))
      record->setStoreThumbnail(store->boolValue());
  }
  return record;
}

const CYCloudComputer::ProtocolWord* CYCloudComputer::protocolWordForType(const ZString* type) {
  for (const ProtocolWord& rule : kProtocolWords) {
    if (zIsText(type, rule.type)) return &rule;
  }
  return nullptr;
}

const CYCloudComputer::ProtocolWord* CYCloudComputer::protocolWordNamed(const ZString* word) {
  for (const ProtocolWord& rule : kProtocolWords) {
    if (zIsText(word, rule.word)) return &rule;
  }
  return nullptr;
}

ZSmartPtr<ZString> CYCloudComputer::connectionBadge(const CYServerInfoConnection* connection) {
  const ProtocolWord* rule = connection ? protocolWordForType(connection->type().get()) : nullptr;
  if (!rule) return nullptr;
  if (!rule->portInBadge || connection->port() == rule->defaultPort) return zString(rule->word);
  return zString(std::string(rule->word) + ":" + std::to_string(connection->port()));
}

ZSmartPtr<ZString> CYCloudComputer::subsettingsKeyForConnection(CYServerInfoConnection* connection) {
  ZSmartPtr<ZString> badge = connectionBadge(connection);
  ZSmartPtr<ZString> prefix = zString(kSubsettingsPrefix);
  return badge ? prefix->stringByAppendingString(badge.get()) : prefix;
}

ZSmartPtr<RFBServerSettings> CYCloudComputer::settingsForConnection(CYServerInfoConnection* connection) {
  if (!connection) return nullptr;
  ZSmartPtr<ZString> key = subsettingsKeyForConnection(connection);
  ZSmartPtr<RFBServerSettings> settings = dictionaryObjectAs<RFBServerSettings>(key.get());
  if (!settings) {
    if (!m_serverList) return nullptr;
    settings = m_serverList->subsettingsFor(agentMachineUID().get(), connection);
    if (!settings) return nullptr;
    setDictionaryObject(settings.get(), key.get());
  }
  // Every time, so a renamed computer passes its new name on.
  settings->setName(name().get());
  return settings;
}

void CYCloudComputer::forgetSettingsForConnection(CYServerInfoConnection* connection) {
  if (connection) setDictionaryObject(nullptr, subsettingsKeyForConnection(connection).get());
}

ZSmartPtr<ZMutableArray> CYCloudComputer::allConnectionSettings() {
  ZSmartPtr<ZMutableArray> all = ZMutableArray::create();
  for (uint64_t index = 0; index < m_connections->count(); ++index) {
    auto* connection = zCastBorrowed<CYServerInfoConnection>(m_connections->objectAtIndexNoRetain(index));
    if (ZSmartPtr<RFBServerSettings> settings = settingsForConnection(connection)) all->addObject(settings);
  }
  return all;
}

ZSmartPtr<ZMutableArray> CYCloudComputer::validate() {
  ZSmartPtr<ZMutableArray> errors = ZMutableArray::create();
  ZSmartPtr<ZString> own = name();
  if (!own || own->length() == 0)
    addValidationError(errors.get(), this, cySharedKey<kNameKey>(), zString("errorServerName").get());
  ZSmartPtr<ZMutableArray> settings = allConnectionSettings();
  for (uint64_t index = 0; index < settings->count(); ++index) {
    ZSmartPtr<ZMutableArray> more = settings->objectAtIndexAs<RFBServerSettings>(index)->validate();
    if (more) errors->addObjectsFromArray(more.get());
  }
  return errors;
}

ZSmartPtr<ZMutableDictionary> CYCloudComputer::fullDictionary() {
  ZSmartPtr<ZMutableDictionary> full = ZMutableDictionary::create();
  const auto put = [&full](ZObject* value, const ZString* key) {
    if (value) full->setObjectForKey(value, const_cast<ZString*>(key));
  };
  put(serverUid().get(), cySharedKey<kUIDKey>());
  put(categories().get(), cySharedKey<kCategoriesKey>());
  put(name().get(), cySharedKey<kNameKey>());
  put(dictionaryObject(cySharedKey<kMachineUIDKey>()).get(), cySharedKey<kMachineUIDKey>());
  put(dictionaryObject(cySharedKey<kStoreThumbnailKey>()).get(), cySharedKey<kStoreThumbnailKey>());
  put(notes().get(), cySharedKey<kNotesKey>());
  return full;
}

ZSmartPtr<ZString> CYCloudComputer::agentAddressText() {
  return dictionaryObjectAs<ZString>(cySharedKey<kMachineUIDKey>());
}

ZSmartPtr<ZMutableArray> CYCloudComputer::protocolBadges() {
  ZSmartPtr<ZMutableArray> badges = ZMutableArray::create();
  ZSmartPtr<CYServerInfo> info = scannedServerInfo();
  if (!info) return badges;
  if (info->hasCYP()) badges->addObject(zString("VELA"));
  if (info->hasCYPFileTransfer()) badges->addObject(zString("FT"));
  ZSmartPtr<ZMutableArray> connections = info->connections();
  for (uint64_t index = 0; index < connections->count(); ++index) {
    auto* connection = zCastBorrowed<CYServerInfoConnection>(connections->objectAtIndexNoRetain(index));
    if (!connection || zIsText(connection->type().get(), RFBServerSettings::kConnectionTypeCYP)) continue;
    if (ZSmartPtr<ZString> badge = connectionBadge(connection)) badges->addObject(badge);
  }
  return badges;
}

ZSmartPtr<ZString> CYCloudComputer::osName() {
  ZSmartPtr<CYServerInfo> info = scannedServerInfo();
  ZSmartPtr<ZString> kind = info ? info->osKind() : nullptr;
  for (const OSRule& rule : kOSRules) {
    if (zIsText(kind.get(), rule.kind)) return zString(rule.name);
  }
  return zString("other");
}

ZSmartPtr<ZObject> CYCloudComputer::copy() const {
  ZSmartPtr<CYCloudComputer> record = zNew<CYCloudComputer>(dictionaryCopy().get(), m_connections.get(), m_serverList);
  for (uint64_t index = 0; index < m_connections->count(); ++index) {
    auto* connection = zCastBorrowed<CYServerInfoConnection>(m_connections->objectAtIndexNoRetain(index));
    ZSmartPtr<ZString> key = const_cast<CYCloudComputer*>(this)->subsettingsKeyForConnection(connection);
    ZSmartPtr<RFBServerSettings> cached = dictionaryObjectAs<RFBServerSettings>(key.get());
    if (cached) record->setDictionaryObject(cached->copy().get(), key.get());
  }
  return record;
}
