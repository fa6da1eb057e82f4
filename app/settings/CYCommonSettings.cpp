#include "app/settings/CYCommonSettings.h"

#include "app/settings/CYCommonModel.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/CYSharedKeys.h"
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
constexpr char kScannedServerInfo[] = "scannedServerInfo";
constexpr char kScannedServerInfoConnection[] = "scannedServerInfoConnection";

// How the settings screens show the common keys: a key and the entries of its
// item, in the order the keys are compared.
struct KeyDescription {
  const char* key;
  const char* type;
  const char* promptValue;
};
constexpr KeyDescription kKeyDescriptions[] = {
    {kCategoryUID, "serverListCategory", nullptr},
    {kCategories, "serverListCategories", nullptr},
    {kName, "string", "promptName"},
    {kStoreThumbnail, "bool", nullptr},
};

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

ZSmartPtr<ZMutableDictionary> CYCommonSettings::descriptionForKey(const ZString* key) {
  for (const KeyDescription& entry : kKeyDescriptions) {
    if (!zIsText(key, entry.key)) continue;
    ZSmartPtr<ZMutableDictionary> description = ZMutableDictionary::create();
    description->setObjectForKey(zString(entry.type), zString("type"));
    if (entry.promptValue) description->setObjectForKey(zString(entry.promptValue), zString("promptValue"));
    return description;
  }
  return nullptr;
}

ZSmartPtr<ZString> CYCommonSettings::name() const { return dictionaryObjectAs<ZString>(cySharedKey<kName>()); }

void CYCommonSettings::setName(const ZString* name) {
  setDictionaryObject(const_cast<ZString*>(name), cySharedKey<kName>());
}

ZSmartPtr<ZString> CYCommonSettings::serverUid() const {
  return dictionaryObjectAs<ZString>(cySharedKey<kServerUid>());
}

void CYCommonSettings::setServerUid(const ZString* uid) {
  setDictionaryObject(const_cast<ZString*>(uid), cySharedKey<kServerUid>());
}

void CYCommonSettings::generateServerUid() {
  setDictionaryObject(ZGUID::create()->string().get(), cySharedKey<kServerUid>());
}

ZSmartPtr<ZArray> CYCommonSettings::categories() const {
  if (ZSmartPtr<ZArray> categories = dictionaryObjectAs<ZArray>(cySharedKey<kCategories>())) return categories;
  if (ZSmartPtr<ZString> category = dictionaryObjectAs<ZString>(cySharedKey<kCategoryUID>())) {
    return ZMutableArray::createWithObject(category.get());
  }
  return ZMutableArray::create();
}

void CYCommonSettings::setCategories(const ZArray* categories) {
  setDictionaryObject(const_cast<ZArray*>(categories), cySharedKey<kCategories>());
}

ZSmartPtr<ZString> CYCommonSettings::notes() const { return dictionaryObjectAs<ZString>(cySharedKey<kNotes>()); }

void CYCommonSettings::setNotes(const ZString* notes) {
  setDictionaryObject(const_cast<ZString*>(notes), cySharedKey<kNotes>());
}

ZSmartPtr<ZString> CYCommonSettings::agentMachineUID() { return stringForKey(cySharedKey<kMachineUID>()); }

void CYCommonSettings::setAgentMachineUID(const ZString* machineUID) {
  setObjectForKey(const_cast<ZString*>(machineUID), cySharedKey<kMachineUID>());
}

bool CYCommonSettings::storeThumbnail() const { return dictionaryFlag(kStoreThumbnail); }

void CYCommonSettings::setStoreThumbnail(bool storeThumbnail) { setDictionaryFlag(kStoreThumbnail, storeThumbnail); }

ZSmartPtr<CYServerInfo> CYCommonSettings::scannedServerInfo() const {
  return dictionaryObjectAs<CYServerInfo>(cySharedKey<kScannedServerInfo>());
}

void CYCommonSettings::setScannedServerInfo(CYServerInfo* info) {
  setDictionaryObject(info, cySharedKey<kScannedServerInfo>());
}

ZSmartPtr<CYServerInfoConnection> CYCommonSettings::scannedServerInfoConnection() const {
  return dictionaryObjectAs<CYServerInfoConnection>(cySharedKey<kScannedServerInfoConnection>());
}

void CYCommonSettings::setScannedServerInfoConnection(CYServerInfoConnection* connection) {
  setDictionaryObject(connection, cySharedKey<kScannedServerInfoConnection>());
}

ZSmartPtr<ZMutableString> CYCommonSettings::osDisplayName() {
  ZSmartPtr<ZMutableString> label = ZMutableString::create();
  ZSmartPtr<ZString> os = osName();
  ZSmartPtr<CYServerInfo> info = scannedServerInfo();
  if (zIsText(os.get(), "windows")) {
    label->appendUTF8String("Windows");
    ZSmartPtr<ZString> name = info ? info->osName() : nullptr;
    if (name && zIsText(info->osKind().get(), CYServerInfo::kOSKindWindows)) {
      label->appendCharacter(u' ');
      label->appendString(name.get());
    }
  } else if (zIsText(os.get(), "macosx")) {
    label->appendUTF8String("macOS");
    ZSmartPtr<ZString> version = info ? info->osVersion() : nullptr;
    if (version && zIsText(info->osKind().get(), CYServerInfo::kOSKindMacOS)) {
      // "12.0" reads better as "12"; a bare ".0" is all there is and stays.
      if (version->length() > 2 && version->hasSuffix(zString(".0").get())) {
        version = version->substringToIndex(version->length() - 2);
      }
      label->appendCharacter(u' ');
      label->appendString(version.get());
    }
  } else if (zIsText(os.get(), "linux")) {
    label->appendUTF8String("Linux");
  }
  return label;
}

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

bool CYCommonSettings::dictionaryFlag(const char* key) const {
  ZSmartPtr<ZNumber> flag = dictionaryObjectAs<ZNumber>(zString(key).get());
  return flag && flag->boolValue();
}

void CYCommonSettings::setDictionaryFlag(const char* key, bool flag) {
  setDictionaryObject(ZNumber::numberWithBool(flag).get(), zString(key).get());
}

ZSmartPtr<ZMutableDictionary> CYCommonSettings::dictionaryCopy() const {
  std::lock_guard lock(m_mutex);
  return zMutableCopyAs<ZMutableDictionary>(m_settings.get());
}
