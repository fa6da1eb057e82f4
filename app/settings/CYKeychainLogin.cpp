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

int32_t cySaveLoginToKeychain(ZKeychain* keychain, const ZString* service, const ZString* username,
                              const ZString* password) {
  if (!keychain || !service) return kZResultFail;
  // Updating an item keeps whatever the new one leaves out: without this, a
  // cleared user name or password would come back at the next load.
  if (!username || !password) keychain->removeItemsForService(service);
  ZSmartPtr<ZMutableDictionary> attributes = ZMutableDictionary::create();
  if (username) attributes->setObjectForKey(const_cast<ZString*>(username), kZKeychainAccount);
  ZSmartPtr<ZData> secret;
  if (password) {
    secret = password->dataUsingEncoding(kZStringEncodingUTF8);
    if (!secret) return kZResultFail;
  }
  return keychain->setItemForService(service, attributes.get(), secret.get());
}
