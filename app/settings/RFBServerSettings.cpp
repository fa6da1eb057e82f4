#include "app/settings/RFBServerSettings.h"

#include <mutex>
#include <vector>

#include "app/settings/CYRecordDomains.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/CYSharedKeys.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kServerUid[] = "serverUid";
constexpr char kAddress[] = "address";
constexpr char kMachineUID[] = "agent.machineUID";
constexpr char kCategories[] = "categories";
constexpr char kDroidKeyboardType[] = "droid.keyboardType";
constexpr char kDroidKeyboardAuto[] = "droid.keyboardType.auto";

// The keys whose absence the defaults repair, in the order they are examined,
// with the value each gets. "serverUid" gets a new uid, and the keyboard
// type is handled apart because two older values are rewritten too.
enum class DefaultKind { kString, kBool, kNewUid, kDroidKeyboard };
struct CommonDefault {
  const char* key;
  DefaultKind kind;
  const char* text;
  bool flag;
};
constexpr CommonDefault kCommonDefaults[] = {
    {RFBServerSettings::kConnectionTypeKey, DefaultKind::kString, RFBServerSettings::kConnectionTypeVNC, false},
    {kServerUid, DefaultKind::kNewUid, nullptr, false},
    {"privacy.storeThumbnail", DefaultKind::kBool, nullptr, true},
    {"hideLocalCursor", DefaultKind::kBool, nullptr, false},
    {"alwaysShowCursor", DefaultKind::kBool, nullptr, false},
    {kDroidKeyboardType, DefaultKind::kDroidKeyboard, kDroidKeyboardAuto, false},
    {"serverKeyboardLayout", DefaultKind::kString, "en-US", false},
    {"hostOS", DefaultKind::kString, "other", false},
    {RFBServerSettings::kAgentKindKey, DefaultKind::kString, RFBServerSettings::kAgentNone, false},
};

// Keyboard types of older versions that now mean the automatic choice.
constexpr const char* kOldDroidKeyboardTypes[] = {"droid.keyboardType.softwareNoAutoCompletion",
                                                  "droid.keyboardType.softwareAutoCompletion"};

// The tunnel's secrets, which every record keeps in its keychain item.
constexpr const char* kTunnelSecretKeys[] = {"ssh.tunnelPassword", "ssh.tunnelPublicKeyPassphrase"};

// Values that are secrets without being keychain keys of every record.
constexpr char kPrivateKeyContent[] = "ssh.tunnelPrivateKeyPathContent";
constexpr const char* kFurtherRedactedKeys[] = {kPrivateKeyContent, "cloudConnectToken", "kiosk.masterPassword"};

// The OS name of a discovered computer's OS kind, or null for an unknown kind.
const char* osNameOfKind(const ZString* kind) {
  if (zIsText(kind, CYServerInfo::kOSKindWindows)) return "windows";
  if (zIsText(kind, CYServerInfo::kOSKindMacOS)) return "macosx";
  if (zIsText(kind, CYServerInfo::kOSKindLinux)) return "linux";
  return nullptr;
}

// What the discovered services say of the OS: an RDP service means Windows,
// a VNC server announcing RFB 3.889 (the version only Apple's server
// announces) means macOS; the first service that says anything decides.
const char* osNameOfConnections(const ZArray* connections) {
  const uint64_t count = connections ? connections->count() : 0;
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<CYServerInfoConnection> connection = connections->objectAtIndexAs<CYServerInfoConnection>(index);
    if (!connection) continue;
    ZSmartPtr<ZString> type = connection->type();
    if (zIsText(type.get(), RFBServerSettings::kConnectionTypeRDP)) return "windows";
    if (zIsText(type.get(), RFBServerSettings::kConnectionTypeVNC) && connection->versionMajor() == 3 &&
        connection->versionMinor() == 889) {
      return "macosx";
    }
  }
  return nullptr;
}

// "<name>" at the protocol's default port (or none), else "<name>:<port>".
ZSmartPtr<ZString> portBadge(const char* name, int32_t port, int32_t defaultPort) {
  if (port == 0 || port == defaultPort) return zString(name);
  return ZString::createWithCFormat("%s:%d", name, port);
}

// The keys and values of the defaults, made once: every record gets the same
// immutable strings and numbers, so a long list does not make them again for
// each of its records.
struct SharedDefault {
  ZSmartPtr<ZString> key;
  ZSmartPtr<ZObject> value;
};

const std::vector<SharedDefault>& sharedDefaults() {
  static const std::vector<SharedDefault> defaults = [] {
    std::vector<SharedDefault> made;
    for (const CommonDefault& entry : kCommonDefaults) {
      ZSmartPtr<ZObject> value;
      if (entry.kind == DefaultKind::kString || entry.kind == DefaultKind::kDroidKeyboard) value = zString(entry.text);
      if (entry.kind == DefaultKind::kBool) value = ZNumber::numberWithBool(entry.flag);
      made.push_back({zString(entry.key), value});
    }
    return made;
  }();
  return defaults;
}

bool isOldDroidKeyboardType(const ZObject* value) {
  const ZString* type = zCastBorrowed<ZString>(value);
  for (const char* old : kOldDroidKeyboardTypes) {
    if (zIsText(type, old)) return true;
  }
  return false;
}

}  // namespace

// --- Creating records

ZSmartPtr<RFBServerSettings> RFBServerSettings::implementationAt(uint64_t index) {
  return zCast<RFBServerSettings>(ZClassFactory::shared()->createInstance(kZClassFactoryByPointer, kClassName, index));
}

ZSmartPtr<RFBServerSettings> RFBServerSettings::recordForType(const ZString* connectionType) {
  const uint64_t count = ZClassFactory::shared()->implementationCount(kZClassFactoryByPointer, kClassName);
  for (uint64_t index = 0; index < count; ++index) {
    // A class that refuses the type is released right here.
    ZSmartPtr<RFBServerSettings> record = implementationAt(index);
    if (record && record->canHandle(connectionType)) return record;
  }
  return zNew<RFBServerSettings>();
}

ZSmartPtr<RFBServerSettings> RFBServerSettings::createWithDictionary(const ZDictionary* settings,
                                                                     const ZDictionary* overrides, bool secretsLoaded) {
  ZSmartPtr<ZString> type =
      settings ? settings->objectForKeyAs<ZString>(cySharedKey<kConnectionTypeKey>()) : ZSmartPtr<ZString>();
  ZSmartPtr<RFBServerSettings> record = recordForType(type.get());
  record->initWithDictionary(settings, overrides, secretsLoaded);
  return record;
}

ZSmartPtr<RFBServerSettings> RFBServerSettings::createWithType(const ZString* connectionType, const ZString* name,
                                                               const ZString* address, ZKeychain* owner) {
  ZSmartPtr<RFBServerSettings> record = connectionType ? recordForType(connectionType) : zNew<RFBServerSettings>();
  record->setTypeNameAddress(connectionType, name, address);
  record->setOwner(owner);
  return record;
}

ZSmartPtr<RFBServerSettings> RFBServerSettings::createForCloudComputer(const ZString* connectionType,
                                                                       const ZString* name, const ZString* machineUID,
                                                                       ZKeychain* owner) {
  ZSmartPtr<RFBServerSettings> record = createWithType(connectionType, name, machineUID, owner);
  record->setAgentMachineUID(machineUID);
  record->setAgentKind(cySharedKey<kAgentCloud>());
  return record;
}

void RFBServerSettings::initWithDictionary(const ZDictionary* settings, const ZDictionary* overrides,
                                           bool secretsLoaded) {
  initFilling(secretsLoaded, [&](ZMutableDictionary* dictionary) {
    if (settings) dictionary->addEntriesFromDictionary(settings);
    if (overrides) dictionary->addEntriesFromDictionary(overrides);
  });
}

void RFBServerSettings::setTypeNameAddress(const ZString* connectionType, const ZString* name, const ZString* address) {
  if (connectionType) setDictionaryObject(const_cast<ZString*>(connectionType), cySharedKey<kConnectionTypeKey>());
  setName(name);
  setAddress(address);
  applyDefaults();
}

bool RFBServerSettings::isKnownConnectionType() const {
  ZSmartPtr<ZString> type = connectionType();
  return zIsText(type.get(), kConnectionTypeVNC) || zIsText(type.get(), kConnectionTypeRDP) ||
         zIsText(type.get(), kConnectionTypeCYP);
}

void RFBServerSettings::applyDefaults() {
  const std::vector<SharedDefault>& defaults = sharedDefaults();
  withDictionary([&](ZMutableDictionary* dictionary) {
    for (size_t index = 0; index < defaults.size(); ++index) {
      const CommonDefault& entry = kCommonDefaults[index];
      ZString* key = defaults[index].key.get();
      ZSmartPtr<ZObject> present = dictionary->objectForKey(key);
      if (present && !(entry.kind == DefaultKind::kDroidKeyboard && isOldDroidKeyboardType(present.get()))) continue;
      if (entry.kind == DefaultKind::kNewUid) {
        generateServerUid();
      } else {
        dictionary->setObjectForKey(defaults[index].value.get(), key);
      }
    }
  });
}

bool RFBServerSettings::hasSecretValues() const {
  ZSmartPtr<ZArray> keys = keychainKeys();
  return withDictionary([&](const ZDictionary* dictionary) {
    for (uint64_t index = 0; index < keys->count(); ++index) {
      if (dictionary->objectForKey(keys->objectAtIndex(index).get())) return true;
    }
    return false;
  });
}

ZSmartPtr<ZKeychain> RFBServerSettings::owner() const {
  std::lock_guard lock(recordMutex());
  return m_owner;
}

void RFBServerSettings::setOwner(ZKeychain* owner) {
  std::lock_guard lock(recordMutex());
  m_owner.reset(owner);
}

bool RFBServerSettings::secretsLoaded() const {
  std::lock_guard lock(recordMutex());
  return m_secretsLoaded;
}

bool RFBServerSettings::secretsChanged() const {
  std::lock_guard lock(recordMutex());
  return m_secretsChanged;
}

void RFBServerSettings::markSecretsChanged() {
  std::lock_guard lock(recordMutex());
  m_secretsChanged = true;
}

ZSmartPtr<ZArray> RFBServerSettings::keychainKeys() const {
  std::call_once(m_keychainKeysOnce, [this] {
    ZSmartPtr<ZMutableArray> keys = secretKeys();
    keys->addObject(const_cast<ZString*>(cySharedKey<kPrivateKeyContent>()));
    m_keychainKeys = keys;
  });
  return m_keychainKeys;
}

bool RFBServerSettings::isSecretKey(const ZString* key) const { return key && keychainKeys()->containsObject(key); }

ZSmartPtr<ZString> RFBServerSettings::connectionType() const {
  return dictionaryObjectAs<ZString>(cySharedKey<kConnectionTypeKey>());
}

// --- ZObject

bool RFBServerSettings::isEqual(const ZObject* other) const {
  RFBServerSettings* record = zCastBorrowed<RFBServerSettings>(const_cast<ZObject*>(other));
  if (!record) return false;
  if (record == this) return true;
  RFBServerSettings* self = const_cast<RFBServerSettings*>(this);
  if (!ZObject::isEqualObjects(self->syncedValues().get(), record->syncedValues().get())) return false;
  if (!ZObject::isEqualObjects(self->localValues().get(), record->localValues().get())) return false;
  // Collecting loads each record's item first when it has not been read.
  ZSmartPtr<ZMutableDictionary> mine = ZMutableDictionary::create();
  ZSmartPtr<ZMutableDictionary> theirs = ZMutableDictionary::create();
  self->collectSecrets(mine.get());
  record->collectSecrets(theirs.get());
  return ZObject::isEqualObjects(mine.get(), theirs.get());
}

uint64_t RFBServerSettings::hash() const {
  ZSmartPtr<ZString> uid = serverUid();
  return uid ? uid->hash() : 0;
}

ZSmartPtr<ZMutableArray> RFBServerSettings::redactedKeys() const {
  ZSmartPtr<ZMutableArray> keys = secretKeys();
  for (const char* key : kFurtherRedactedKeys) keys->addObject(zString(key));
  return keys;
}

ZSmartPtr<ZString> RFBServerSettings::description() const {
  ZSmartPtr<ZMutableDictionary> shown = dictionaryCopy();
  ZSmartPtr<ZMutableArray> hidden = redactedKeys();
  ZSmartPtr<ZString> placeholder = zString(kRedacted);
  for (uint64_t index = 0; index < hidden->count(); ++index) {
    ZSmartPtr<ZObject> key = hidden->objectAtIndex(index);
    if (shown->objectForKey(key.get())) shown->setObjectForKey(placeholder.get(), key.get());
  }
  return ZString::createWithCFormat("RFBServerSettings %p: %Z", static_cast<const void*>(this), shown);
}

ZSmartPtr<ZObject> RFBServerSettings::copy() const {
  ZSmartPtr<ZMutableDictionary> settings;
  ZSmartPtr<ZKeychain> keychain;
  bool loaded = false;
  {
    std::lock_guard lock(recordMutex());
    settings = dictionaryCopy();
    keychain = m_owner;
    loaded = m_secretsLoaded;
  }
  ZSmartPtr<RFBServerSettings> record = createWithDictionary(settings.get(), nullptr, loaded);
  record->setOwner(keychain.get());
  return record;
}

// --- Key lookup and storing

ZSmartPtr<ZString> RFBServerSettings::machineUIDFromAddress() const {
  return CYRecordDomains::nameUnderSuffix(address().get(), CYRecordDomains::cloudDomainSuffix().get());
}

ZSmartPtr<ZObject> RFBServerSettings::objectForKey(const ZString* key) {
  if (!key) return nullptr;
  if (isSecretKey(key)) ensureSecretsLoaded();
  if (zIsText(key, kMachineUID)) return machineUIDFromAddress();
  if (zIsText(key, kCategories)) return categories();
  if (ZSmartPtr<ZObject> value = dictionaryObject(key)) return value;
  return defaultValueForKey(key);
}

int32_t RFBServerSettings::setObjectForKey(ZObject* value, const ZString* key) {
  if (!key) return 0;
  {
    // Readers never see the key stored without the defaults it may remove.
    std::lock_guard lock(recordMutex());
    if (isSecretKey(key)) m_secretsChanged = true;
    if (zIsText(key, kMachineUID)) {
      // The machine id lives inside the address; without one the address is
      // emptied, not removed.
      ZSmartPtr<ZString> machine = zCast<ZString>(value);
      ZSmartPtr<ZString> address =
          machine ? machine->stringByAppendingString(CYRecordDomains::cloudDomainSuffix().get()) : zString("");
      setDictionaryObject(address.get(), cySharedKey<kAddress>());
    } else {
      setDictionaryObject(value, key);
    }
    applyDefaults();
  }
  // Outside the lock: a class's own adjustment may read its secrets, which
  // can mean keychain I/O.
  settingsDidChange();
  return 0;
}

// --- The base answers of the protocol hooks

ZSmartPtr<ZMutableArray> RFBServerSettings::protocolBadges() {
  ZSmartPtr<ZMutableArray> badges = ZMutableArray::create();
  ZSmartPtr<ZString> type = connectionType();
  const bool tunnel = objectForKey(zString("ssh.tunnelUID").get()) != nullptr;
  if (zIsText(type.get(), kConnectionTypeVNC)) {
    if (tunnel) {
      badges->addObject(zString("VNC+SSH"));
    } else if (zIsText(agentKind().get(), kAgentLocal)) {
      badges->addObject(zString("VNC+A"));
    } else {
      badges->addObject(portBadge("VNC", port(), 5900));
    }
  } else if (zIsText(type.get(), kConnectionTypeRDP)) {
    if (tunnel) {
      badges->addObject(zString("RDP+SSH"));
    } else if (objectForKey(zString("rdpTsg.UID").get())) {
      badges->addObject(zString("RDP+RDG"));
    } else if (zIsText(agentKind().get(), kAgentLocal)) {
      badges->addObject(zString("RDP+A"));
    } else {
      badges->addObject(portBadge("RDP", port(), 3389));
    }
  } else if (zIsText(type.get(), "connectionTypeSSH")) {
    badges->addObject(portBadge("SSH", port(), 22));
  } else if (zIsText(type.get(), kConnectionTypeCYP)) {
    badges->addObject(zString("VELA"));
    ZSmartPtr<CYServerInfo> info = scannedServerInfo();
    if (info && info->hasCYPFileTransfer()) badges->addObject(zString("FT"));
  }
  return badges;
}

ZSmartPtr<ZString> RFBServerSettings::osName() {
  ZSmartPtr<CYServerInfo> info = scannedServerInfo();
  const char* discovered = info ? osNameOfKind(info->osKind().get()) : nullptr;
  // What the cloud service reports about its own machine beats what the
  // record was told.
  if (discovered && info->cloudComputerID()) return zString(discovered);
  // A host OS that is no string counts as unknown, so the answer stays one
  // of the four names.
  ZSmartPtr<ZString> os = hostOS();
  if (os && !zIsText(os.get(), "other")) return os;
  if (!info) return zString("other");
  if (discovered) return zString(discovered);
  // A computer that announced its services by name through Bonjour is taken
  // for a Mac.
  if (info->announcedByBonjour()) return zString("macosx");
  if (const char* fromServices = osNameOfConnections(info->connections().get())) return zString(fromServices);
  return zString("other");
}

bool RFBServerSettings::canHandle(const ZString* connectionType) const { return connectionType == nullptr; }

void RFBServerSettings::addSyncedKeys(ZMutableArray* keys) {}

void RFBServerSettings::addLocalKeys(ZMutableArray* keys) {}

ZSmartPtr<ZObject> RFBServerSettings::defaultValueForKey(const ZString* key) const { return nullptr; }

void RFBServerSettings::loadSecrets(const ZDictionary* secrets) {}

void RFBServerSettings::storeSecrets(ZMutableDictionary* secrets) {}

bool RFBServerSettings::needStoreAuth() { return false; }

void RFBServerSettings::setNeedStoreAuth(bool needStoreAuth) {}

ZSmartPtr<ZMutableArray> RFBServerSettings::secretKeys() const {
  ZSmartPtr<ZMutableArray> keys = ZMutableArray::create();
  cyAppendSharedKeys<kTunnelSecretKeys>(keys.get());
  return keys;
}

void RFBServerSettings::clearCredentials() {}

int32_t RFBServerSettings::port() { return 0; }

void RFBServerSettings::setPort(int32_t port) {}

ZSmartPtr<ZString> RFBServerSettings::loginUser() { return nullptr; }

bool RFBServerSettings::hasDisplays() { return false; }

ZSmartPtr<ZArray> RFBServerSettings::displayList() { return nullptr; }

void RFBServerSettings::setDisplayList(ZArray* displays) {}

uint32_t RFBServerSettings::activeDisplayID() { return 0; }

void RFBServerSettings::setActiveDisplayID(uint32_t displayID) {}

ZSmartPtr<ZArray> RFBServerSettings::displayNames() { return nullptr; }

ZSmartPtr<ZString> RFBServerSettings::displayName() { return zString(""); }

void RFBServerSettings::settingsDidChange() { applyDefaults(); }
