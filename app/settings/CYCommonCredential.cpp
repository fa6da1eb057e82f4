#include "app/settings/CYCommonCredential.h"

#include <utility>

#include "app/settings/CYKeychainLogin.h"
#include "foundation/ZGUID.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kUid[] = "uid";
constexpr char kName[] = "name";
constexpr char kUsername[] = "username";
constexpr char kPassword[] = "password";
constexpr char kNotes[] = "notes";

}  // namespace

CYCommonCredential::CYCommonCredential(ZSmartPtr<ZMutableDictionary> settings, ZKeychain* keychain)
    : m_settings(std::move(settings)), m_keychain(keychain) {}

ZSmartPtr<CYCommonCredential> CYCommonCredential::create(ZKeychain* keychain) {
  ZSmartPtr<CYCommonCredential> record(new CYCommonCredential(ZMutableDictionary::create(), keychain));
  record->m_settings->setObjectForKey(ZGUID::create()->string(), zString(kUid));
  return record;
}

ZSmartPtr<CYCommonCredential> CYCommonCredential::createWithDictionary(const ZDictionary* settings,
                                                                       ZKeychain* keychain) {
  ZSmartPtr<ZMutableDictionary> copy = settings ? zMutableCopyAs<ZMutableDictionary>(settings) : nullptr;
  if (!copy) return nullptr;
  ZSmartPtr<CYCommonCredential> record(new CYCommonCredential(std::move(copy), keychain));
  record->loadSecretsFromKeychain();
  return record;
}

ZSmartPtr<ZObject> CYCommonCredential::objectForKey(const ZString* key) { return m_settings->objectForKey(key); }

int32_t CYCommonCredential::setObjectForKey(ZObject* value, const ZString* key) {
  m_settings->setOrRemoveObjectForKey(value, const_cast<ZString*>(key));
  return 0;
}

ZSmartPtr<ZMutableArray> CYCommonCredential::buildItems(const ZString* kind, const ZDictionary* options) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  addSectionHeader(items.get(), ZString::localized("Credentials").get(), 0);
  addStringItem(items.get(), zString(kName).get(), ZString::localized("Display Name").get(),
                ZString::localized("name").get(), false, false);
  addStringItem(items.get(), zString(kUsername).get(), ZString::localized("Username").get(),
                ZString::localized("optional").get(), false, false);
  addPasswordItem(items.get(), zString(kPassword).get(), ZString::localized("Password").get(),
                  ZString::localized("please enter password").get(), false);
  addHint(items.get(), ZString::localized("For Windows domain, please enter username in the form domain\\username. "
                                          "For VELA access code, enter it in the password field.")
                           .get());
  addSectionHeader(items.get(), ZString::localized("Notes").get(), 0);
  addMultilineItem(items.get(), zString(kNotes).get(), ZString::localized("Notes").get(),
                   ZString::localized("optional").get(), false, false);
  return items;
}

ZSmartPtr<ZMutableArray> CYCommonCredential::validate() {
  ZSmartPtr<ZMutableArray> errors = ZMutableArray::create();
  ZSmartPtr<ZString> value = name();
  if (!value || value->length() == 0) {
    addValidationError(errors.get(), this, zString(kName).get(), ZString::localized("Please enter name").get());
  }
  value = password();
  if (!value || value->length() == 0) {
    addValidationError(errors.get(), this, zString(kPassword).get(), ZString::localized("Please enter password").get());
  }
  return errors;
}

bool CYCommonCredential::isEqual(const ZObject* other) const {
  const CYCommonCredential* credential = zCastBorrowed<CYCommonCredential>(other);
  return credential && m_settings->isEqual(credential->m_settings.get());
}

ZSmartPtr<ZObject> CYCommonCredential::copy() const { return createWithDictionary(m_settings.get(), m_keychain.get()); }

ZSmartPtr<ZString> CYCommonCredential::stringValue(const char* key) const {
  return m_settings->stringForKey(zString(key).get());
}

ZSmartPtr<ZString> CYCommonCredential::uid() const { return stringValue(kUid); }
ZSmartPtr<ZString> CYCommonCredential::name() const { return stringValue(kName); }
ZSmartPtr<ZString> CYCommonCredential::username() const { return stringValue(kUsername); }
ZSmartPtr<ZString> CYCommonCredential::password() const { return stringValue(kPassword); }

ZSmartPtr<ZMutableDictionary> CYCommonCredential::storableDictionary() const {
  ZSmartPtr<ZMutableDictionary> stored = ZMutableDictionary::create();
  for (const char* key : {kUid, kName, kUsername, kNotes}) {
    ZSmartPtr<ZString> name = zString(key);
    stored->setObjectForKey(m_settings->objectForKey(name.get()), name);
  }
  return stored;
}

ZSmartPtr<ZMutableString> CYCommonCredential::keychainService() const {
  return cyKeychainServiceForUid(kServicePrefix, uid().get());
}

void CYCommonCredential::loadSecretsFromKeychain() {
  cyLoadLoginFromKeychain(m_keychain.get(), keychainService().get(), this, zString(kUsername).get(),
                          zString(kPassword).get());
}

int32_t CYCommonCredential::saveSecretsToKeychain() {
  return cySaveLoginToKeychain(m_keychain.get(), keychainService().get(), username().get(), password().get());
}

void CYCommonCredential::removeSecretsFromKeychain() {
  ZSmartPtr<ZMutableString> service = keychainService();
  if (m_keychain && service) m_keychain->removeItemsForService(service.get());
}
