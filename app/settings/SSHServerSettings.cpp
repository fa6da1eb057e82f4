#include "app/settings/SSHServerSettings.h"

#include <utility>

#include "app/settings/CYKeychainLogin.h"
#include "foundation/ZGUID.h"
#include "foundation/ZLogger.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZBase64.h"
#include "security/ZSHA.h"

namespace {

constexpr char kLogTag[] = "SSHServer";

constexpr char kUid[] = "ssh.tunnelUID";
constexpr char kHost[] = "ssh.tunnelHost";
constexpr char kPort[] = "ssh.tunnelPort";
constexpr char kUsername[] = "ssh.tunnelUsername";
constexpr char kAuthType[] = "ssh.tunnelAuthType";
constexpr char kPassword[] = "ssh.tunnelPassword";
constexpr char kPassphrase[] = "ssh.tunnelPublicKeyPassphrase";
constexpr char kPrivateKey[] = "ssh.tunnelPrivateKeyPathContent";

// The entries of the keychain item's property list.
constexpr char kItemPassphrase[] = "privateKeyPassphrase";
constexpr char kItemPrivateKey[] = "privateKey";

// The exchange words the RD gateway record shares; type and secrets follow
// their own rules.
constexpr CYNeutralKey kNeutralKeys[] = {
    {kUid, "uid"},
    {kHost, "host"},
    {kPort, "port"},
    {kUsername, "username"},
};
constexpr char kNeutralAuthType[] = "auth_type";
constexpr char kNeutralPasswordType[] = "password";
constexpr char kNeutralPublicKeyType[] = "public_key";
constexpr char kNeutralPassword[] = "password";
constexpr char kNeutralPassphrase[] = "passphrase";
constexpr char kNeutralPrivateKey[] = "private_key";

}  // namespace

SSHServerSettings::SSHServerSettings(ZSmartPtr<ZMutableDictionary> settings, ZKeychain* keychain)
    : m_settings(std::move(settings)), m_keychain(keychain) {}

ZSmartPtr<SSHServerSettings> SSHServerSettings::create(ZKeychain* keychain) {
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  settings->setObjectForKey(ZGUID::create()->string(), zString(kUid));
  settings->setObjectForKey(zString(kAuthTypePassword), zString(kAuthType));
  return ZSmartPtr<SSHServerSettings>(new SSHServerSettings(std::move(settings), keychain));
}

ZSmartPtr<SSHServerSettings> SSHServerSettings::createWithDictionary(const ZDictionary* settings, ZKeychain* keychain) {
  ZSmartPtr<ZMutableDictionary> copy = settings ? zMutableCopyAs<ZMutableDictionary>(settings) : nullptr;
  if (!copy) return nullptr;
  ZSmartPtr<SSHServerSettings> record(new SSHServerSettings(std::move(copy), keychain));
  record->loadSecretsFromKeychain();
  return record;
}

ZSmartPtr<ZObject> SSHServerSettings::objectForKey(const ZString* key) { return m_settings->objectForKey(key); }

int32_t SSHServerSettings::setObjectForKey(ZObject* value, const ZString* key) {
  m_settings->setOrRemoveObjectForKey(value, const_cast<ZString*>(key));
  return 0;
}

void SSHServerSettings::setValue(const char* key, const ZObject* value) {
  setObjectForKey(const_cast<ZObject*>(value), zString(key).get());
}

ZSmartPtr<ZString> SSHServerSettings::host() const { return m_settings->stringForKey(zString(kHost).get()); }

ZSmartPtr<ZString> SSHServerSettings::username() const { return m_settings->stringForKey(zString(kUsername).get()); }

ZSmartPtr<ZNumber> SSHServerSettings::portNumber() const {
  return m_settings->objectForKeyAs<ZNumber>(zString(kPort).get());
}

int32_t SSHServerSettings::port() const {
  ZSmartPtr<ZNumber> number = portNumber();
  return number ? number->intValue() : kDefaultPort;
}

ZSmartPtr<ZString> SSHServerSettings::authType() const {
  ZSmartPtr<ZString> type = m_settings->stringForKey(zString(kAuthType).get());
  return type ? type : zString(kAuthTypePassword);
}

bool SSHServerSettings::hasPasswordType() const { return zUTF8(authType().get()) == kAuthTypePassword; }

ZSmartPtr<ZString> SSHServerSettings::password() const { return m_settings->stringForKey(zString(kPassword).get()); }

ZSmartPtr<ZString> SSHServerSettings::publicKeyPassphrase() const {
  return m_settings->stringForKey(zString(kPassphrase).get());
}

ZSmartPtr<ZData> SSHServerSettings::privateKeyContent() const {
  if (zUTF8(authType().get()) != kAuthTypePublicKey) return nullptr;
  return m_settings->objectForKeyAs<ZData>(zString(kPrivateKey).get());
}

void SSHServerSettings::setHost(const ZString* host) { setValue(kHost, host); }
void SSHServerSettings::setPort(const ZNumber* port) { setValue(kPort, port); }
void SSHServerSettings::setUsername(const ZString* username) { setValue(kUsername, username); }
void SSHServerSettings::setAuthType(const ZString* authType) { setValue(kAuthType, authType); }
void SSHServerSettings::setPassword(const ZString* password) { setValue(kPassword, password); }
void SSHServerSettings::setPublicKeyPassphrase(const ZString* passphrase) { setValue(kPassphrase, passphrase); }
void SSHServerSettings::setPrivateKeyContent(const ZData* content) { setValue(kPrivateKey, content); }

ZSmartPtr<ZMutableArray> SSHServerSettings::buildItems(const ZString* kind, const ZDictionary* options) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  addSectionHeader(items.get(), ZString::localized("SSH Server", "SSH Server section").get(), 0);
  addStringItem(items.get(), zString(kHost).get(), ZString::localized("Host", "SSH Host").get(),
                ZString::localized("required", "SSH Username prompt").get(), false, false);
  addIntItem(items.get(), zString(kPort).get(), ZString::localized("Port", "SSH Port").get(),
             ZString::localized("22", "SSH port prompt").get(), false);
  addStringItem(items.get(), zString(kUsername).get(), ZString::localized("Username", "SSH Username").get(),
                ZString::localized("required", "SSH Username prompt").get(), false, false);
  addSectionHeader(items.get(), ZString::localized("Authentication", "SSH Server Auth section").get(), 0);

  // The editor labels the choice and its values through the label table.
  ZSmartPtr<ZMutableArray> types = ZMutableArray::create();
  types->addObject(zString(kAuthTypePassword));
  types->addObject(zString(kAuthTypePublicKey));
  ZSmartPtr<ZMutableDictionary> select = ZMutableDictionary::create();
  select->setObjectForKey(zString("select"), zString("type"));
  select->setObjectForKey(zString(kAuthType), zString("id"));
  select->setObjectForKey(types, zString("values"));
  items->addObject(select);

  const std::string type = zUTF8(authType().get());
  if (type == kAuthTypePassword) {
    addPasswordItem(items.get(), zString(kPassword).get(), ZString::localized("Password", "SSH Password").get(),
                    ZString::localized("password", "ssh tunnel password prompt").get(), true);
  } else if (type == kAuthTypePublicKey) {
    addPrivateKeyItem(items.get(), zString(kPrivateKey).get(), nullptr,
                      ZString::localized("Select private key file", "SSH private key content prompt").get());
    addPasswordItem(items.get(), zString(kPassphrase).get(), ZString::localized("Passphrase", "SSH Passphrase").get(),
                    ZString::localized("passphrase", "ssh tunnel passphrase prompt").get(), true);
  }
  return items;
}

ZSmartPtr<ZMutableArray> SSHServerSettings::validate() {
  ZSmartPtr<ZMutableArray> errors = ZMutableArray::create();
  ZSmartPtr<ZString> hostName = host();
  if (!hostName || hostName->length() == 0) {
    addValidationError(errors.get(), this, zString(kHost).get(),
                       ZString::localized("Please enter SSH host", "Error on not-typing ssh host").get());
  }
  ZSmartPtr<ZString> user = username();
  if (!user || user->length() == 0) {
    addValidationError(errors.get(), this, zString(kUsername).get(),
                       ZString::localized("Please enter SSH username", "Error on not-typing ssh username").get());
  }
  // An empty key file still counts as chosen; the connection reports it.
  if (zUTF8(authType().get()) == kAuthTypePublicKey && !privateKeyContent()) {
    addValidationError(
        errors.get(), this, zString(kPrivateKey).get(),
        ZString::localized("Please import SSH private key", "Error on non-selecting ssh private key").get());
  }
  // The whole stored number, not its 32-bit narrowing: a port typed as
  // 4294967318 is not port 22.
  ZSmartPtr<ZNumber> number = portNumber();
  if (number && !isPortNumber(number.get())) {
    addValidationError(errors.get(), this, zString(kPort).get(),
                       ZString::localized("Invalid SSH port specified", "CY settings bad ssh port").get());
  }
  return errors;
}

ZSmartPtr<ZMutableDictionary> SSHServerSettings::storableDictionary() {
  ZSmartPtr<ZMutableDictionary> stored = ZMutableDictionary::create();
  for (const char* key : {kUid, kHost, kPort, kUsername, kAuthType}) {
    ZSmartPtr<ZString> name = zString(key);
    stored->setObjectForKey(m_settings->objectForKey(name.get()), name);
  }
  return stored;
}

ZSmartPtr<ZData> SSHServerSettings::keyItemData() const {
  ZSmartPtr<ZMutableDictionary> secrets = ZMutableDictionary::create();
  secrets->setObjectForKey(publicKeyPassphrase(), zString(kItemPassphrase));
  secrets->setObjectForKey(privateKeyContent(), zString(kItemPrivateKey));
  return ZPropertyListWriter::dataWithObject(secrets.get());
}

int32_t SSHServerSettings::saveSecretsToKeychain() {
  ZSmartPtr<ZMutableString> service = keychainService();
  if (!m_keychain || !service) return kZResultFail;
  int32_t result;
  if (hasPasswordType()) {
    result = cySaveLoginToKeychain(m_keychain.get(), service.get(), username().get(), password().get());
  } else {
    ZSmartPtr<ZData> data = keyItemData();
    result = data ? cyWriteKeychainItem(m_keychain.get(), service.get(), username().get(), nullptr, data.get())
                  : kZResultFail;
  }
  // The service names the server by its uid only; the secrets stay out of
  // the log.
  if (result != 0) zLog(kLogTag, this, kZLogLevelError, "the keychain did not keep the secrets of %Z", service.get());
  return result;
}

void SSHServerSettings::removeSecretsFromKeychain() {
  ZSmartPtr<ZMutableString> service = keychainService();
  if (m_keychain && service) m_keychain->removeItemsForService(service.get());
}

void SSHServerSettings::loadSecretsFromKeychain() {
  ZSmartPtr<ZMutableString> service = keychainService();
  if (!m_keychain || !service) return;
  ZSmartPtr<ZDictionary> attributes = m_keychain->itemForService(service.get());
  if (!attributes) return;
  if (ZSmartPtr<ZString> account = attributes->stringForKey(kZKeychainAccount)) setUsername(account.get());
  // The keychain reads an item saved without a secret as an empty one:
  // either way there is nothing to load.
  ZSmartPtr<ZData> data = m_keychain->passwordForService(service.get());
  if (!data || data->length() == 0) return;
  if (hasPasswordType()) {
    if (ZSmartPtr<ZString> text = ZString::createWithData(data.get(), kZStringEncodingUTF8)) setPassword(text.get());
    return;
  }
  loadKeyItemData(data.get());
}

void SSHServerSettings::loadKeyItemData(const ZData* data) {
  int32_t result = 0;
  ZSmartPtr<ZObject> list = ZPropertyList::readBinaryData(data, &result);
  if (result != 0) {
    // Older items hold the bare passphrase.
    setPublicKeyPassphrase(ZString::createWithData(data, kZStringEncodingUTF8).get());
    return;
  }
  ZSmartPtr<ZDictionary> secrets = zCast<ZDictionary>(list);
  if (!secrets) return;
  setPublicKeyPassphrase(secrets->stringForKey(zString(kItemPassphrase).get()).get());
  setPrivateKeyContent(secrets->objectForKeyAs<ZData>(zString(kItemPrivateKey).get()).get());
}

ZSmartPtr<ZMutableDictionary> SSHServerSettings::exportDictionary() {
  ZSmartPtr<ZMutableDictionary> values = exportUnderNeutralKeys(kNeutralKeys);
  if (hasPasswordType()) {
    values->setObjectForKey(zString(kNeutralPasswordType), zString(kNeutralAuthType));
    values->setObjectForKey(m_settings->objectForKey(zString(kPassword).get()), zString(kNeutralPassword));
  } else {
    values->setObjectForKey(zString(kNeutralPublicKeyType), zString(kNeutralAuthType));
    values->setObjectForKey(m_settings->objectForKey(zString(kPassphrase).get()), zString(kNeutralPassphrase));
    if (ZSmartPtr<ZData> content = privateKeyContent()) {
      values->setObjectForKey(encodeBase64(content.get()), zString(kNeutralPrivateKey));
    }
  }
  return values;
}

int32_t SSHServerSettings::importDictionary(const ZDictionary* values) {
  if (importFromNeutralKeys(values, kNeutralKeys) != 0) return kZResultFail;
  ZSmartPtr<ZString> type = values->stringForKey(zString(kNeutralAuthType).get());
  if (type && zUTF8(type.get()) == kNeutralPasswordType) {
    setAuthType(zString(kAuthTypePassword).get());
    setValue(kPassword, values->objectForKey(zString(kNeutralPassword).get()).get());
    return 0;
  }
  setAuthType(zString(kAuthTypePublicKey).get());
  setValue(kPassphrase, values->objectForKey(zString(kNeutralPassphrase).get()).get());
  if (ZSmartPtr<ZString> key = values->stringForKey(zString(kNeutralPrivateKey).get())) {
    setPrivateKeyContent(decodeBase64(key.get()).get());
  }
  return 0;
}

ZSmartPtr<ZString> SSHServerSettings::uid() { return m_settings->stringForKey(zString(kUid).get()); }

void SSHServerSettings::setUid(const ZString* uid) { setValue(kUid, uid); }

ZSmartPtr<ZString> SSHServerSettings::contentHash() {
  ZSmartPtr<ZSHA> sha = ZSHA::createSHA256();
  hashText(sha.get(), host().get());
  hashNumber(sha.get(), portNumber().get());
  hashText(sha.get(), username().get());
  hashText(sha.get(), m_settings->stringForKey(zString(kAuthType).get()).get());
  return guidTextOfDigest(sha->finish().get());
}

ZSmartPtr<ZMutableString> SSHServerSettings::displayText() {
  ZSmartPtr<ZMutableString> line = ZMutableString::create();
  if (ZSmartPtr<ZString> user = username()) {
    line->appendString(user.get());
    line->appendCharacter(u'@');
  }
  ZSmartPtr<ZString> hostName = host();
  line->appendString(hostName ? hostName.get() : ZString::localized("<empty host>", "No SSH host").get());
  if (ZSmartPtr<ZNumber> number = portNumber()) {
    line->appendCharacter(u':');
    line->appendInt64(number->intValue());
  }
  return line;
}

bool SSHServerSettings::isEqual(const ZObject* other) const {
  const SSHServerSettings* server = zCastBorrowed<SSHServerSettings>(other);
  return server && m_settings->isEqual(server->m_settings.get());
}

ZSmartPtr<ZObject> SSHServerSettings::copy() const { return createWithDictionary(m_settings.get(), m_keychain.get()); }

ZSmartPtr<ZMutableString> SSHServerSettings::keychainService() const {
  return cyKeychainServiceForUid(kServicePrefix, m_settings->stringForKey(zString(kUid).get()).get());
}
