#include "app/settings/CYCommonSettings.h"

#include "app/settings/CYCommonModel.h"
#include "foundation/ZGUID.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kName[] = "name";
constexpr char kServerUid[] = "serverUid";
constexpr char kCategories[] = "categories";
constexpr char kCategoryUID[] = "categoryUID";
constexpr char kNotes[] = "notes";
constexpr char kMachineUID[] = "agent.machineUID";
constexpr char kStoreThumbnail[] = "privacy.storeThumbnail";

}  // namespace

CYCommonSettings::CYCommonSettings() : m_settings(ZMutableDictionary::create()) {}

ZSmartPtr<ZObject> CYCommonSettings::objectForKey(const ZString* key) { return dictionaryObject(key); }

int32_t CYCommonSettings::setObjectForKey(ZObject* value, const ZString* key) {
  setDictionaryObject(value, key);
  return 0;
}

ZSmartPtr<ZMutableArray> CYCommonSettings::buildItems(const ZString* kind, const ZDictionary* options) {
  return CYCommonModel::itemsForSettings(kind, options, this);
}

ZSmartPtr<ZMutableDictionary> CYCommonSettings::descriptionForKey(const ZString* key) { return nullptr; }

ZSmartPtr<ZString> CYCommonSettings::name() const { return dictionaryObjectAs<ZString>(zString(kName).get()); }

void CYCommonSettings::setName(const ZString* name) {
  setDictionaryObject(const_cast<ZString*>(name), zString(kName).get());
}

ZSmartPtr<ZString> CYCommonSettings::serverUid() const {
  return dictionaryObjectAs<ZString>(zString(kServerUid).get());
}

void CYCommonSettings::setServerUid(const ZString* uid) {
  setDictionaryObject(const_cast<ZString*>(uid), zString(kServerUid).get());
}

void CYCommonSettings::generateServerUid() {
  setDictionaryObject(ZGUID::create()->string().get(), zString(kServerUid).get());
}

ZSmartPtr<ZArray> CYCommonSettings::categories() const {
  if (ZSmartPtr<ZArray> categories = dictionaryObjectAs<ZArray>(zString(kCategories).get())) return categories;
  if (ZSmartPtr<ZString> category = dictionaryObjectAs<ZString>(zString(kCategoryUID).get())) {
    return ZMutableArray::createWithObject(category.get());
  }
  return ZMutableArray::create();
}

void CYCommonSettings::setCategories(const ZArray* categories) {
  setDictionaryObject(const_cast<ZArray*>(categories), zString(kCategories).get());
}

ZSmartPtr<ZString> CYCommonSettings::notes() const { return dictionaryObjectAs<ZString>(zString(kNotes).get()); }

void CYCommonSettings::setNotes(const ZString* notes) {
  setDictionaryObject(const_cast<ZString*>(notes), zString(kNotes).get());
}

ZSmartPtr<ZString> CYCommonSettings::agentMachineUID() { return stringForKey(zString(kMachineUID).get()); }

void CYCommonSettings::setAgentMachineUID(const ZString* machineUID) {
  setObjectForKey(const_cast<ZString*>(machineUID), zString(kMachineUID).get());
}

bool CYCommonSettings::storeThumbnail() const {
  ZSmartPtr<ZNumber> flag = dictionaryObjectAs<ZNumber>(zString(kStoreThumbnail).get());
  return flag && flag->boolValue();
}

void CYCommonSettings::setStoreThumbnail(bool storeThumbnail) {
  setDictionaryObject(ZNumber::numberWithBool(storeThumbnail).get(), zString(kStoreThumbnail).get());
}

ZSmartPtr<ZMutableString> CYCommonSettings::osDisplayName() { return ZMutableString::create(); }

ZSmartPtr<ZMutableString> CYCommonSettings::protocolSummaryText() {
  ZSmartPtr<ZMutableString> summary = ZMutableString::create();
  ZSmartPtr<ZMutableArray> badges = protocolBadges();
  const uint64_t count = badges ? badges->count() : 0;
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<ZString> badge = badges->objectAtIndexAs<ZString>(index);
    if (!badge) continue;
    if (summary->length() > 0) summary->appendCharacter(u' ');
    summary->appendString(badge.get());
  }
  return summary;
}

ZSmartPtr<ZObject> CYCommonSettings::dictionaryObject(const ZString* key) const {
  if (!key) return nullptr;
  std::lock_guard lock(m_mutex);
  return m_settings->objectForKey(key);
}

void CYCommonSettings::setDictionaryObject(ZObject* value, const ZString* key) {
  if (!key) return;
  std::lock_guard lock(m_mutex);
  m_settings->setOrRemoveObjectForKey(value, const_cast<ZString*>(key));
}

ZSmartPtr<ZMutableDictionary> CYCommonSettings::dictionaryCopy() const {
  std::lock_guard lock(m_mutex);
  return zMutableCopyAs<ZMutableDictionary>(m_settings.get());
}
