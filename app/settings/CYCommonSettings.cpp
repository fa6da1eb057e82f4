#include "app/settings/CYCommonSettings.h"

namespace {

ZSmartPtr<ZMutableDictionary> copyOf(const ZDictionary* settings) {
  if (!settings) return ZMutableDictionary::create();
  return zMutableCopyAs<ZMutableDictionary>(settings);
}

}  // namespace

CYCommonSettings::CYCommonSettings(const ZDictionary* settings) : m_settings(copyOf(settings)) {}

ZSmartPtr<ZObject> CYCommonSettings::objectForKey(const ZString* key) { return m_settings->objectForKey(key); }

int32_t CYCommonSettings::setObjectForKey(ZObject* value, const ZString* key) {
  m_settings->setOrRemoveObjectForKey(value, const_cast<ZString*>(key));
  applyDefaults();
  return 0;
}

ZSmartPtr<ZMutableArray> CYCommonSettings::buildItems(const ZString* kind, const ZDictionary* options) {
  return ZMutableArray::create();
}

ZSmartPtr<ZMutableDictionary> CYCommonSettings::descriptionForKey(const ZString* key) { return nullptr; }

ZSmartPtr<ZMutableArray> CYCommonSettings::validate() { return ZMutableArray::create(); }
