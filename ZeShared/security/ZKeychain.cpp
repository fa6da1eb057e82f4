#include "security/ZKeychain.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZString* makeConstant(const char* text) { return zString(text).detach(); }

// {"class": "genericPassword", key: value}; null without a value, which
// would otherwise leave a query that matches every item.
ZSmartPtr<ZMutableDictionary> genericPasswordQuery(ZString* key, const ZString* value) {
  if (!value) return nullptr;
  ZSmartPtr<ZMutableDictionary> query = ZMutableDictionary::create();
  query->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
  query->setObjectForKey(const_cast<ZString*>(value), key);
  return query;
}

}  // namespace

ZString* const kZKeychainClass = makeConstant("class");
ZString* const kZKeychainService = makeConstant("service");
ZString* const kZKeychainServer = makeConstant("server");
ZString* const kZKeychainAccount = makeConstant("account");
ZString* const kZKeychainLabel = makeConstant("label");
ZString* const kZKeychainDescription = makeConstant("desc");
ZString* const kZKeychainGeneric = makeConstant("generic");
ZString* const kZKeychainCreationDate = makeConstant("cdate");
ZString* const kZKeychainModificationDate = makeConstant("mdate");
ZString* const kZKeychainData = makeConstant("data");
ZString* const kZKeychainClassGenericPassword = makeConstant("genericPassword");

ZSmartPtr<ZKeychain> ZKeychain::shared() { return ZClassFactory::shared()->sharedInstanceOf<ZKeychain>(); }

int32_t ZKeychain::removePasswordForAccount(const ZString* name) {
  ZSmartPtr<ZMutableDictionary> query = genericPasswordQuery(kZKeychainAccount, name);
  return query ? deleteItems(query.get()) : kZResultFail;
}

int32_t ZKeychain::setPasswordForAccount(const ZData* data, const ZString* name) {
  ZSmartPtr<ZMutableDictionary> query = genericPasswordQuery(kZKeychainAccount, name);
  if (!query) return kZResultFail;
  query->setObjectForKey(const_cast<ZString*>(name), kZKeychainService);
  ZSmartPtr<ZMutableDictionary> attributes = zMutableCopyAs<ZMutableDictionary>(query.get());
  attributes->setObjectForKey(const_cast<ZData*>(data), kZKeychainData);
  return setItem(query.get(), attributes.get());
}

ZSmartPtr<ZData> ZKeychain::passwordForAccount(const ZString* name) {
  return secretFor(genericPasswordQuery(kZKeychainAccount, name).get());
}

ZSmartPtr<ZDictionary> ZKeychain::itemForService(const ZString* service) {
  ZSmartPtr<ZMutableDictionary> query = genericPasswordQuery(kZKeychainService, service);
  ZSmartPtr<ZDictionary> item;
  if (query) copyItem(query.get(), &item);
  return item;
}

ZSmartPtr<ZData> ZKeychain::passwordForService(const ZString* service) {
  return secretFor(genericPasswordQuery(kZKeychainService, service).get());
}

int32_t ZKeychain::setItemForService(const ZString* service, ZMutableDictionary* attributes, const ZData* data) {
  ZSmartPtr<ZMutableDictionary> query = genericPasswordQuery(kZKeychainService, service);
  if (!query || !attributes) return kZResultFail;
  attributes->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
  attributes->setOrRemoveObjectForKey(const_cast<ZData*>(data), kZKeychainData);
  attributes->setObjectForKey(const_cast<ZString*>(service), kZKeychainService);
  return setItem(query.get(), attributes);
}

int32_t ZKeychain::removeItemsForService(const ZString* service) {
  ZSmartPtr<ZMutableDictionary> query = genericPasswordQuery(kZKeychainService, service);
  return query ? deleteItems(query.get()) : kZResultFail;
}

ZSmartPtr<ZData> ZKeychain::secretFor(const ZDictionary* query) {
  ZSmartPtr<ZData> data;
  if (query) copyItemData(query, &data);
  return data;
}
