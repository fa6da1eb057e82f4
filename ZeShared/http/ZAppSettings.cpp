#include "http/ZAppSettings.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"

namespace {

ZString* makeConstant(const char* text) { return ZString::createWithUTF8String(text).detach(); }

}  // namespace

ZString* const kZAppSettingsDidChangeExternallyNotification =
    makeConstant("kZAppSettingsDidChangeExternallyNotification");
ZString* const kZAppSettingsChangeReason = makeConstant("kZAppSettingsChangeReason");
ZString* const kZAppSettingsChangedKeysKey = makeConstant("kZAppSettingsChangedKeysKey");
ZString* const kZAppSettingsReasonServerChange = makeConstant("kZAppSettingsReasonServerChange");
ZString* const kZAppSettingsChangeReasonInitialSyncChange = makeConstant("kZAppSettingsChangeReasonInitialSyncChange");
ZString* const kZAppSettingsReasonQuotaViolationChange = makeConstant("kZAppSettingsReasonQuotaViolationChange");

ZSmartPtr<ZAppSettings> ZAppSettings::shared() {
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::shared();
  if (ZSmartPtr<ZCloudAppSettings> cloud = registry->sharedInstanceOf<ZCloudAppSettings>()) return cloud;
  return registry->sharedInstanceOf<ZAppSettings>();
}

void ZAppSettings::setOrRemoveObjectForKey(ZObject* value, const ZString* key) {
  if (value)
    setObjectForKey(value, key);
  else
    removeObjectForKey(key);
}

ZSmartPtr<ZNumber> ZAppSettings::numberForKey(ZAppSettings* store, const ZString* key) {
  return store ? zCast<ZNumber>(store->objectForKey(key)) : nullptr;
}

bool ZAppSettings::boolOf(const ZNumber* number) {
  if (!number || number->type() == kZNumberFloat || number->type() == kZNumberDouble) return false;
  return number->boolValue();
}

bool ZAppSettings::boolForKey(ZAppSettings* store, const ZString* key) {
  return boolOf(numberForKey(store, key).get());
}

int32_t ZAppSettings::intForKey(ZAppSettings* store, const ZString* key) {
  ZSmartPtr<ZNumber> number = numberForKey(store, key);
  return number ? number->intValue() : 0;
}

ZSmartPtr<ZString> ZAppSettings::stringForKey(ZAppSettings* store, const ZString* key) {
  return store ? zCast<ZString>(store->objectForKey(key)) : nullptr;
}

void ZAppSettings::setBool(ZAppSettings* store, bool flag, const ZString* key) {
  if (store) store->setObjectForKey(ZNumber::numberWithBool(flag).get(), key);
}

void ZAppSettings::setInt(ZAppSettings* store, int32_t value, const ZString* key) {
  if (store) store->setObjectForKey(ZNumber::numberWithInt(value).get(), key);
}

void ZAppSettings::setInteger(ZAppSettings* store, int64_t value, const ZString* key) {
  if (store) store->setObjectForKey(ZNumber::numberWithLongLong(value).get(), key);
}

void ZAppSettings::setDouble(ZAppSettings* store, double value, const ZString* key) {
  if (store) store->setObjectForKey(ZNumber::numberWithDouble(value).get(), key);
}
