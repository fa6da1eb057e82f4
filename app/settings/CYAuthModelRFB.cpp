#include "app/settings/CYAuthModelRFB.h"

#include "app/settings/RFBSettings.h"
#include "app/wire/RFBWireNames.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kSecurityType[] = "securityType";
constexpr char kVncPassword[] = "vncPassword";
constexpr char kAppleUsername[] = "apple.username";
constexpr char kApplePassword[] = "apple.password";
constexpr char kUltraUsername[] = "ultra.username";
constexpr char kUltraPassword[] = "ultra.password";
constexpr char kNeedStoreAuth[] = "needStoreAuth";

struct SecurityTypeLabel {
  int32_t type;
  const char* text;
  const char* comment;
};
constexpr SecurityTypeLabel kLabels[] = {
    {RFBSecurityType::kNone, "No security", "CY settings security no auth"},
    {RFBSecurityType::kVNC, "VNC password", "CY settings security vnc password"},
    {RFBSecurityType::kAppleLogin, "macOS login", "CY settings security apple DH"},
    {RFBSecurityType::kAppleAskObserve, "Ask for observe", "CY settings security observe"},
    {RFBSecurityType::kAppleAskControl, "Ask for control", "CY settings security observe"},
    {RFBSecurityType::kMSLogonII, "Ultra MS Logon", "CY settings security ultra"},
};

ZSmartPtr<ZString> labelOf(int32_t type) {
  for (const SecurityTypeLabel& label : kLabels) {
    if (label.type == type) return ZString::localized(label.text, label.comment);
  }
  return ZString::createWithFormat(ZString::localized("Security type %d", "VNC security type without a name").get(),
                                   type);
}

bool offers(const ZArray* types, int32_t type) {
  for (uint64_t index = 0; index < types->count(); ++index) {
    if (types->objectAtIndexAs<ZNumber>(index)->intValue() == type) return true;
  }
  return false;
}

}  // namespace

CYAuthModelRFB::CYAuthModelRFB(RFBServerSettings* settings, CYAppSettings* appSettings) {
  setSettings(settings);
  setAppSettings(appSettings);
  m_supportedSecurityTypes = offeredSecurityTypes(settings);
  RFBSettings* record = zCastBorrowed<RFBSettings>(settings);
  // A stored type the server offers again stays; otherwise the first offered
  // type, and with nothing offered no type at all.
  int32_t type = -1;
  if (record && record->hasSecurityType() && offers(m_supportedSecurityTypes.get(), record->securityType())) {
    type = record->securityType();
  } else if (m_supportedSecurityTypes->count() > 0) {
    type = m_supportedSecurityTypes->objectAtIndexAs<ZNumber>(0)->intValue();
  }
  setIntForKey(type, zString(kSecurityType).get());
  if (record && type == RFBSecurityType::kAppleLogin) setValue(kAppleUsername, record->appleUsername().get());
  if (record && type == RFBSecurityType::kMSLogonII) setValue(kUltraUsername, record->ultraUsername().get());
  setBoolForKey(offerSavingCredentialsByDefault(), zString(kNeedStoreAuth).get());
}

ZSmartPtr<CYAuthModelRFB> CYAuthModelRFB::create(RFBServerSettings* settings, CYAppSettings* appSettings) {
  if (!settings) return nullptr;
  return ZSmartPtr<CYAuthModelRFB>(new CYAuthModelRFB(settings, appSettings));
}

ZSmartPtr<ZArray> CYAuthModelRFB::offeredSecurityTypes(RFBServerSettings* settings) {
  ZSmartPtr<ZMutableArray> numbers = ZMutableArray::create();
  RFBSettings* record = zCastBorrowed<RFBSettings>(settings);
  ZSmartPtr<ZArray> offered = record ? record->supportedSecurityTypes() : nullptr;
  // Only numbers can be chosen and labelled.
  for (uint64_t index = 0; offered && index < offered->count(); ++index) {
    if (ZSmartPtr<ZNumber> type = offered->objectAtIndexAs<ZNumber>(index)) numbers->addObject(type);
  }
  return numbers;
}

int32_t CYAuthModelRFB::securityType() { return intForKey(zString(kSecurityType).get()); }

void CYAuthModelRFB::addSecurityTypeItem(ZMutableArray* items) {
  ZSmartPtr<ZMutableArray> labels = ZMutableArray::create();
  for (uint64_t index = 0; index < m_supportedSecurityTypes->count(); ++index) {
    labels->addObject(labelOf(m_supportedSecurityTypes->objectAtIndexAs<ZNumber>(index)->intValue()));
  }
  ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
  item->setObjectForKey(zString(kSecurityType), zString("id"));
  item->setObjectForKey(zString("select"), zString("type"));
  item->setObjectForKey(m_supportedSecurityTypes, zString("values"));
  item->setObjectForKey(labels, zString("friendlyValues"));
  items->addObject(item);
}

ZSmartPtr<ZMutableArray> CYAuthModelRFB::buildItems(const ZString*, const ZDictionary*) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  addSectionHeader(items.get(), ZString::localized("Authentication", "CY settings section server auth").get(), 0);
  addSecurityTypeItem(items.get());
  const int32_t type = securityType();
  if (type == RFBSecurityType::kVNC) {
    addPasswordItem(items.get(), zString(kVncPassword).get(), nullptr,
                    ZString::localized("enter password", "vnc password prompt").get(), true);
  } else if (type == RFBSecurityType::kAppleLogin) {
    addStringItem(items.get(), zString(kAppleUsername).get(), nullptr,
                  ZString::localized("enter username", "apple username prompt").get(), true, false);
    addPasswordItem(items.get(), zString(kApplePassword).get(), nullptr,
                    ZString::localized("enter password", "apple password prompt").get(), false);
  } else if (type == RFBSecurityType::kMSLogonII) {
    addStringItem(items.get(), zString(kUltraUsername).get(), nullptr,
                  ZString::localized("enter username", "ultra username prompt").get(), true, false);
    addPasswordItem(items.get(), zString(kUltraPassword).get(), nullptr,
                    ZString::localized("enter password", "ultra password prompt").get(), false);
  }
  // Asking the remote user leaves nothing to store.
  if (type != RFBSecurityType::kAppleAskObserve && type != RFBSecurityType::kAppleAskControl)
    addStoreCredentialsItem(items.get(), kNeedStoreAuth);
  return items;
}

ZSmartPtr<ZMutableArray> CYAuthModelRFB::validate() {
  ZSmartPtr<ZMutableArray> errors = ZMutableArray::create();
  const int32_t type = securityType();
  if (type == RFBSecurityType::kMSLogonII && isMissingText(kUltraUsername)) {
    addRequiredError(errors.get(), kUltraUsername, "Please enter username", "ultra username validation");
  } else if (type == RFBSecurityType::kAppleLogin && isMissingText(kAppleUsername)) {
    addRequiredError(errors.get(), kAppleUsername, "Please enter username", "apple username validation");
  }
  return errors;
}

int32_t CYAuthModelRFB::applyToRecord(RFBServerSettings* settings) {
  RFBSettings* record = zCastBorrowed<RFBSettings>(settings);
  if (!record) return -1;
  // Read later, the stored credentials would replace the ones typed here.
  record->ensureSecretsLoaded();
  const int32_t type = securityType();
  record->setSecurityType(type);
  auto text = [this](const char* key) { return stringForKey(zString(key).get()); };
  if (type == RFBSecurityType::kVNC) {
    record->setVncPassword(text(kVncPassword).get());
  } else if (type == RFBSecurityType::kMSLogonII) {
    record->setUltraCredentials(text(kUltraUsername).get(), text(kUltraPassword).get());
  } else if (type == RFBSecurityType::kAppleLogin) {
    record->setAppleCredentials(text(kAppleUsername).get(), text(kApplePassword).get());
  }
  record->setNeedStoreAuth(boolForKey(zString(kNeedStoreAuth).get()));
  return 0;
}
