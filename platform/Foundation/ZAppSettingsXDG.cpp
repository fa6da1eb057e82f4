#include "platform/Foundation/ZAppSettingsXDG.h"

#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZNotificationCenter.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZUserDefaults.h"
#include "http/ZCloudKeyValueStore.h"

namespace {

ZClassRegistration<ZAppSettingsXDG> s_registration(ZCloudAppSettings::kClassName);
ZClassRegistration<ZAppSettingsLocalXDG> s_localRegistration(ZAppSettings::kClassName);

// The app-settings reason for a cloud reason number; null for any other.
ZString* reasonFor(const ZNumber* reason) {
  if (!reason) return nullptr;
  switch (reason->intValue()) {
    case kZCloudKeyValueStoreReasonServerChange: return kZAppSettingsReasonServerChange;
    case kZCloudKeyValueStoreReasonInitialSyncChange: return kZAppSettingsChangeReasonInitialSyncChange;
    case kZCloudKeyValueStoreReasonQuotaViolationChange: return kZAppSettingsReasonQuotaViolationChange;
    default: return nullptr;
  }
}

}  // namespace

ZSmartPtr<ZAppSettingsXDGNotificationHandler> ZAppSettingsXDGNotificationHandler::initWithAppSettings(
    ZAppSettingsXDG* settings) {
  ZSmartPtr<ZAppSettingsXDGNotificationHandler> handler(new ZAppSettingsXDGNotificationHandler(settings));
  ZNotificationCenter::defaultCenter()->addObserver(handler.get(),
                                                    &ZAppSettingsXDGNotificationHandler::didChangeExternally,
                                                    kZCloudKeyValueStoreDidChangeExternallyNotification, nullptr);
  return handler;
}

ZAppSettingsXDGNotificationHandler::~ZAppSettingsXDGNotificationHandler() {
  ZNotificationCenter::defaultCenter()->removeObserver(this, kZCloudKeyValueStoreDidChangeExternallyNotification,
                                                       nullptr);
}

void ZAppSettingsXDGNotificationHandler::didChangeExternally(ZNotification* notification) {
  ZSmartPtr<ZDictionary> info = notification ? zCast<ZDictionary>(notification->userInfo()) : nullptr;
  ZSmartPtr<ZMutableDictionary> userInfo = ZMutableDictionary::create();
  ZSmartPtr<ZArray> changed;
  if (info) {
    if (ZString* reason = reasonFor(info->objectForKeyAs<ZNumber>(kZCloudKeyValueStoreChangeReasonKey).get()))
      userInfo->setObjectForKey(reason, kZAppSettingsChangeReason);
    changed = info->objectForKeyAs<ZArray>(kZCloudKeyValueStoreChangedKeysKey);
  }
  // Only the key strings of the list are passed on and taken.
  ZSmartPtr<ZMutableArray> keys;
  if (changed) {
    keys = ZMutableArray::create();
    for (uint64_t i = 0; i < changed->count(); ++i)
      if (ZSmartPtr<ZString> key = zCast<ZString>(changed->objectAtIndexNoRetain(i))) keys->addObject(key.get());
    userInfo->setObjectForKey(keys.get(), kZAppSettingsChangedKeysKey);
  }
  // Observers see the notice before the local copies change.
  ZNotificationCenter::defaultCenter()->postNotification(kZAppSettingsDidChangeExternallyNotification, m_settings,
                                                         userInfo.get());
  if (!keys) return;
  for (uint64_t i = 0; i < keys->count(); ++i)
    m_settings->takeChangedKey(zCast<ZString>(keys->objectAtIndexNoRetain(i)).get());
  if (keys->count() > 0) m_settings->m_defaults->synchronize();
}

ZAppSettingsXDG::ZAppSettingsXDG() : ZAppSettingsXDG(ZUserDefaults::shared().get(), ZClassFactory::shared().get()) {}

ZAppSettingsXDG::ZAppSettingsXDG(ZUserDefaults* defaults, ZClassFactory* registry)
    : m_defaults(defaults), m_registry(registry) {
  ZSmartPtr<ZDictionary> stored = m_defaults ? m_defaults->dictionaryRepresentation() : nullptr;
  if (stored) m_values = zCast<ZMutableDictionary>(stored->mutableCopy());
  if (!m_values) m_values = ZMutableDictionary::create();
}

ZSmartPtr<ZAppSettingsXDG> ZAppSettingsXDG::create(ZUserDefaults* defaults, ZClassFactory* registry) {
  if (!defaults || !registry) return nullptr;
  return ZSmartPtr<ZAppSettingsXDG>(new ZAppSettingsXDG(defaults, registry));
}

ZSmartPtr<ZObject> ZAppSettingsXDG::objectForKey(const ZString* key) {
  if (!key) return nullptr;
  if (ZCloudKeyValueStore* cloud = mirror())
    if (ZSmartPtr<ZObject> value = cloud->objectForKey(key)) return value;
  return m_values->objectForKey(key);
}

void ZAppSettingsXDG::setObjectForKey(ZObject* value, const ZString* key) {
  if (!value) return removeObjectForKey(key);
  if (!key) return;
  if (ZCloudKeyValueStore* cloud = mirror()) cloud->setObjectForKey(value, key);
  m_values->setObjectForKey(value, const_cast<ZString*>(key));
  if (m_defaults) m_defaults->setObjectForKey(value, key);
}

void ZAppSettingsXDG::removeObjectForKey(const ZString* key) {
  if (!key) return;
  if (ZCloudKeyValueStore* cloud = mirror()) cloud->removeObjectForKey(key);
  m_values->removeObjectForKey(key);
  if (m_defaults) m_defaults->removeObjectForKey(key);
}

int32_t ZAppSettingsXDG::synchronize() {
  if (ZCloudKeyValueStore* cloud = mirror()) cloud->synchronize();
  if (m_defaults) m_defaults->synchronize();
  return 0;
}

bool ZAppSettingsXDG::isCloudAvailable() {
  return m_registry->implementationCount(kZClassFactoryByPointer, ZCloudKeyValueStore::kClassName) > 0;
}

int32_t ZAppSettingsXDG::setCloudSyncEnabled(bool enabled) {
  m_cloudSyncEnabled = enabled;
  if (!isCloudAvailable()) return 0;
  if (enabled) {
    if (!m_cloudStore) {
      m_handler = ZAppSettingsXDGNotificationHandler::initWithAppSettings(this);
      m_cloudStore = m_registry->sharedInstanceOf<ZCloudKeyValueStore>();
    }
  } else if (m_cloudStore) {
    m_handler = nullptr;
    m_cloudStore = nullptr;
  }
  return 0;
}

void ZAppSettingsXDG::takeChangedKey(const ZString* key) {
  if (!key) return;
  // The cloud's own answer: reading through objectForKey would fall back to
  // the local copy and keep a value that was removed in the cloud.
  ZCloudKeyValueStore* cloud = mirror();
  if (ZSmartPtr<ZObject> value = cloud ? cloud->objectForKey(key) : objectForKey(key)) {
    m_values->setObjectForKey(value.get(), const_cast<ZString*>(key));
    if (m_defaults) m_defaults->setObjectForKey(value.get(), key);
  } else {
    m_values->removeObjectForKey(key);
    if (m_defaults) m_defaults->removeObjectForKey(key);
  }
}

ZAppSettingsLocalXDG::ZAppSettingsLocalXDG() : m_defaults(ZUserDefaults::shared()) {}

ZSmartPtr<ZAppSettingsLocalXDG> ZAppSettingsLocalXDG::create(ZUserDefaults* defaults) {
  if (!defaults) return nullptr;
  return ZSmartPtr<ZAppSettingsLocalXDG>(new ZAppSettingsLocalXDG(defaults));
}

ZSmartPtr<ZObject> ZAppSettingsLocalXDG::objectForKey(const ZString* key) {
  return m_defaults && key ? m_defaults->objectForKey(key) : nullptr;
}

void ZAppSettingsLocalXDG::setObjectForKey(ZObject* value, const ZString* key) {
  if (m_defaults && key) m_defaults->setObjectForKey(value, key);
}

void ZAppSettingsLocalXDG::removeObjectForKey(const ZString* key) {
  if (m_defaults && key) m_defaults->removeObjectForKey(key);
}

int32_t ZAppSettingsLocalXDG::synchronize() {
  if (m_defaults) m_defaults->synchronize();
  return 0;
}
