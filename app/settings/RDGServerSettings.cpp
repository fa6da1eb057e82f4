#include "app/settings/RDGServerSettings.h"

#include <utility>

#include "app/settings/CYKeychainLogin.h"
#include "foundation/ZGUID.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZSHA.h"

namespace {

constexpr char kUid[] = "rdpTsg.UID";
constexpr char kHost[] = "rdp.tsgHost";
constexpr char kPort[] = "rdp.tsgPort";
constexpr char kDomain[] = "rdp.tsgDomain";
constexpr char kUseSameCredentials[] = "rdp.tsgUseSameCredentials";
constexpr char kUsername[] = "rdp.tsgUsername";
constexpr char kPassword[] = "rdp.tsgPassword";
constexpr char kBypassLocal[] = "rdp.tsgBypassLocal";

// The SSH server record uses the same neutral words.
constexpr CYNeutralKey kNeutralKeys[] = {
    {kUid, "uid"},
    {kHost, "host"},
    {kPort, "port"},
    {kDomain, "domain"},
    {kBypassLocal, "bypass_local"},
    {kUseSameCredentials, "use_same_credentials"},
    {kUsername, "username"},
    {kPassword, "password"},
};

void hashFlag(ZSHA* sha, bool flag) {
  const uint8_t byte = flag ? 1 : 0;
  sha->update(&byte, 1);
}

}  // namespace

RDGServerSettings::RDGServerSettings(ZSmartPtr<ZMutableDictionary> settings, ZKeychain* keychain)
    : m_settings(std::move(settings)), m_keychain(keychain) {}

ZSmartPtr<RDGServerSettings> RDGServerSettings::create(ZKeychain* keychain) {
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  settings->setObjectForKey(ZGUID::create()->string(), zString(kUid));
  settings->setObjectForKey(ZNumber::trueNumber(), zString(kUseSameCredentials));
  settings->setObjectForKey(ZNumber::trueNumber(), zString(kBypassLocal));
  return ZSmartPtr<RDGServerSettings>(new RDGServerSettings(std::move(settings), keychain));
}

ZSmartPtr<RDGServerSettings> RDGServerSettings::createWithDictionary(const ZDictionary* settings, ZKeychain* keychain) {
  ZSmartPtr<ZMutableDictionary> copy = settings ? zMutableCopyAs<ZMutableDictionary>(settings) : nullptr;
  if (!copy) return nullptr;
  ZSmartPtr<RDGServerSettings> record(new RDGServerSettings(std::move(copy), keychain));
  record->loadSecretsFromKeychain();
  return record;
}

ZSmartPtr<ZObject> RDGServerSettings::objectForKey(const ZString* key) { return m_settings->objectForKey(key); }

int32_t RDGServerSettings::setObjectForKey(ZObject* value, const ZString* key) {
  m_settings->setOrRemoveObjectForKey(value, const_cast<ZString*>(key));
  return 0;
}

ZSmartPtr<ZMutableArray> RDGServerSettings::buildItems(const ZString* kind, const ZDictionary* options) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  addSectionHeader(items.get(), ZString::localized("RD Gateway").get(), 0);
  addStringItem(items.get(), zString(kHost).get(), nullptr, ZString::localized("address").get(), false, false);
  // A label id: the editor shows the default port in its place.
  addIntItem(items.get(), zString(kPort).get(), nullptr, zString("promptTSGPort").get(), false);
  addBoolItem(items.get(), zString(kUseSameCredentials).get(), nullptr, false);
  if (!boolForKey(zString(kUseSameCredentials).get())) {
    addStringItem(items.get(), zString(kUsername).get(), nullptr, ZString::localized("username").get(), true, false);
    addPasswordItem(items.get(), zString(kPassword).get(), nullptr, ZString::localized("password").get(), false);
    addStringItem(items.get(), zString(kDomain).get(), nullptr, ZString::localized("optional").get(), false, false);
  }
  addBoolItem(items.get(), zString(kBypassLocal).get(), nullptr, false);
  return items;
}

ZSmartPtr<ZMutableArray> RDGServerSettings::validate() {
  ZSmartPtr<ZMutableArray> errors = ZMutableArray::create();
  ZSmartPtr<ZString> host = stringForKey(zString(kHost).get());
  if (!host || host->length() == 0) {
    addValidationError(errors.get(), this, zString(kHost).get(),
                       ZString::localized("Please enter RD gateway host").get());
  }
  if (ZSmartPtr<ZNumber> port = numberForKey(zString(kPort).get())) {
    if (!isPortNumber(port.get())) {
      addValidationError(errors.get(), this, zString(kPort).get(), ZString::localized("Invalid port specified").get());
    }
  }
  return errors;
}

ZSmartPtr<ZMutableDictionary> RDGServerSettings::storableDictionary() {
  ZSmartPtr<ZMutableDictionary> stored = ZMutableDictionary::create();
  for (const char* key : {kUid, kHost, kPort, kDomain, kBypassLocal, kUseSameCredentials}) {
    ZSmartPtr<ZString> name = zString(key);
    stored->setObjectForKey(m_settings->objectForKey(name.get()), name);
  }
  return stored;
}

int32_t RDGServerSettings::saveSecretsToKeychain() {
  // The RDP login serves the gateway: there is nothing of its own to keep.
  if (boolForKey(zString(kUseSameCredentials).get())) return 0;
  return cySaveLoginToKeychain(m_keychain.get(), keychainService().get(), stringForKey(zString(kUsername).get()).get(),
                               stringForKey(zString(kPassword).get()).get());
}

void RDGServerSettings::removeSecretsFromKeychain() {
  ZSmartPtr<ZMutableString> service = keychainService();
  if (m_keychain && service) m_keychain->removeItemsForService(service.get());
}

void RDGServerSettings::loadSecretsFromKeychain() {
  if (boolForKey(zString(kUseSameCredentials).get())) return;
  cyLoadLoginFromKeychain(m_keychain.get(), keychainService().get(), this, zString(kUsername).get(),
                          zString(kPassword).get());
}

ZSmartPtr<ZMutableDictionary> RDGServerSettings::exportDictionary() { return exportUnderNeutralKeys(kNeutralKeys); }

int32_t RDGServerSettings::importDictionary(const ZDictionary* values) {
  return importFromNeutralKeys(values, kNeutralKeys);
}

ZSmartPtr<ZString> RDGServerSettings::uid() { return stringForKey(zString(kUid).get()); }

void RDGServerSettings::setUid(const ZString* uid) { setObjectForKey(const_cast<ZString*>(uid), zString(kUid).get()); }

ZSmartPtr<ZString> RDGServerSettings::contentHash() {
  ZSmartPtr<ZSHA> sha = ZSHA::createSHA256();
  hashText(sha.get(), stringForKey(zString(kHost).get()).get());
  hashNumber(sha.get(), numberForKey(zString(kPort).get()).get());
  hashText(sha.get(), stringForKey(zString(kUsername).get()).get());
  hashText(sha.get(), stringForKey(zString(kDomain).get()).get());
  hashFlag(sha.get(), boolForKey(zString(kBypassLocal).get()));
  hashFlag(sha.get(), boolForKey(zString(kUseSameCredentials).get()));
  return guidTextOfDigest(sha->finish().get());
}

ZSmartPtr<ZMutableString> RDGServerSettings::displayText() {
  ZSmartPtr<ZMutableString> line = ZMutableString::create();
  ZSmartPtr<ZString> username = stringForKey(zString(kUsername).get());
  if (username && username->length() > 0) {
    line->appendString(username.get());
    line->appendCharacter(u'@');
  }
  line->appendString(stringForKey(zString(kHost).get()).get());
  if (ZSmartPtr<ZNumber> port = numberForKey(zString(kPort).get())) {
    line->appendCharacter(u':');
    line->appendInt64(port->longLongValue());
  }
  return line;
}

bool RDGServerSettings::isEqual(const ZObject* other) const {
  const RDGServerSettings* gateway = zCastBorrowed<RDGServerSettings>(other);
  return gateway && m_settings->isEqual(gateway->m_settings.get());
}

ZSmartPtr<ZObject> RDGServerSettings::copy() const { return createWithDictionary(m_settings.get(), m_keychain.get()); }

ZSmartPtr<ZMutableString> RDGServerSettings::keychainService() {
  return cyKeychainServiceForUid(kServicePrefix, uid().get());
}
