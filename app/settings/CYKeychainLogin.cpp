#include "app/settings/CYKeychainLogin.h"

#include "foundation/ZResultCodes.h"

ZSmartPtr<ZMutableString> cyKeychainServiceForUid(const char* prefix, const ZString* uid) {
  if (!uid || uid->length() == 0) return nullptr;
  ZSmartPtr<ZMutableString> service = ZMutableString::createWithCString(prefix, kZStringEncodingUTF8);
  service->appendString(uid);
  return service;
}

void cyLoadLoginFromKeychain(ZKeychain* keychain, const ZString* service, CYSettingsModel* model,
                             const ZString* usernameKey, const ZString* passwordKey) {
  if (!keychain || !service) return;
  ZSmartPtr<ZDictionary> attributes = keychain->itemForService(service);
  if (!attributes) return;
  if (ZSmartPtr<ZString> account = attributes->stringForKey(kZKeychainAccount)) {
    model->setObjectForKey(account.get(), usernameKey);
  }
  ZSmartPtr<ZData> secret = keychain->passwordForService(service);
  if (!secret) return;
  if (ZSmartPtr<ZString> password = ZString::createWithData(secret.get(), kZStringEncodingUTF8)) {
    model->setObjectForKey(password.get(), passwordKey);
  }
}

int32_t cyWriteKeychainItem(ZKeychain* keychain, const ZString* service, const ZString* account, const ZString* label,
                            const ZData* secret) {
  if (!keychain || !service) return kZResultFail;
  if (ZSmartPtr<ZDictionary> existing = keychain->itemForService(service)) {
    // An item without a secret reads as an empty one.
    ZSmartPtr<ZData> oldSecret = secret ? nullptr : keychain->passwordForService(service);
    if ((!account && existing->objectForKey(kZKeychainAccount)) ||
        (!label && existing->objectForKey(kZKeychainLabel)) || (oldSecret && oldSecret->length() > 0))
      keychain->removeItemsForService(service);
  }
  ZSmartPtr<ZMutableDictionary> attributes = ZMutableDictionary::create();
  if (account) attributes->setObjectForKey(const_cast<ZString*>(account), kZKeychainAccount);
  if (label) attributes->setObjectForKey(const_cast<ZString*>(label), kZKeychainLabel);
  return keychain->setItemForService(service, attributes.get(), secret);
}

int32_t cySaveLoginToKeychain(ZKeychain* keychain, const ZString* service, const ZString* username,
                              const ZString* password) {
  if (!keychain || !service) return kZResultFail;
  ZSmartPtr<ZData> secret;
  if (password) {
    secret = password->dataUsingEncoding(kZStringEncodingUTF8);
    if (!secret) return kZResultFail;
  }
  return cyWriteKeychainItem(keychain, service, username, nullptr, secret.get());
}
