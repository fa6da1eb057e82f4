#include "app/settings/CYAuthModelCYP.h"

#include <vector>

#include "app/settings/CYPSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kAuthType[] = "cyp.authType";
constexpr char kUsername[] = "cyp.username";
constexpr char kPassword[] = "cyp.password";
constexpr char kNeedStoreAuth[] = "cyp.needStoreAuth";

struct AuthTypeLabel {
  int32_t type;
  const char* text;
  const char* comment;
};
// In the order the choice shows them.
constexpr AuthTypeLabel kChoices[] = {
    {CYPSettings::kAuthNone, "No Authentication", "CYP settings security no auth"},
    {CYPSettings::kAuthAskObserve, "Ask for observe", "CYP settings ask observe"},
    {CYPSettings::kAuthAskControl, "Ask for control", "CYP settings ask control"},
    {CYPSettings::kAuthAskFileTransfer, "Ask for file transfer", "CY settings ask ft"},
    {CYPSettings::kAuthAccessCode, "Access Code", "CY security access code "},
    {CYPSettings::kAuthSystemLogon, "System Logon", "CYP settings system logon"},
};

// The number of the list equal to the type, or null.
ZSmartPtr<ZNumber> offered(const ZArray* types, int64_t type) {
  for (uint64_t index = 0; types && index < types->count(); ++index) {
    ZSmartPtr<ZNumber> number = types->objectAtIndexAs<ZNumber>(index);
    if (number && number->longLongValue() == type) return number;
  }
  return nullptr;
}

// The rows of the choice whose types the list offers.
std::vector<const AuthTypeLabel*> offeredChoices(const ZArray* allowedAuthTypes) {
  std::vector<const AuthTypeLabel*> choices;
  for (const AuthTypeLabel& choice : kChoices) {
    if (offered(allowedAuthTypes, choice.type)) choices.push_back(&choice);
  }
  return choices;
}

// The types that ask the remote user carry no credentials to store.
bool asksRemoteUser(int64_t type) {
  return type == CYPSettings::kAuthAskObserve || type == CYPSettings::kAuthAskControl ||
         type == CYPSettings::kAuthAskFileTransfer;
}

}  // namespace

CYAuthModelCYP::CYAuthModelCYP(RFBServerSettings* settings, CYAppSettings* appSettings) {
  setSettings(settings);
  setAppSettings(appSettings);
  ZSmartPtr<ZNumber> stored = settings->numberForKey(zString(kAuthType).get());
  // Only numbers can be chosen.
  if (ZSmartPtr<ZArray> allowed =
          zCast<ZArray>(settings->objectForKey(zString(CYPSettings::kAllowedAuthTypesKey).get()))) {
    ZSmartPtr<ZMutableArray> numbers = ZMutableArray::create();
    for (uint64_t index = 0; index < allowed->count(); ++index) {
      if (ZSmartPtr<ZNumber> type = allowed->objectAtIndexAs<ZNumber>(index)) numbers->addObject(type);
    }
    m_allowedAuthTypes = numbers;
  }
  // The stored type unless it asks when needed; otherwise asking the remote
  // user for control, else for file transfer, else the first offered type;
  // with nothing offered, no type at all.
  ZSmartPtr<ZNumber> type;
  if (stored && stored->longLongValue() != CYPSettings::kAuthAskIfNeeded) {
    type = stored;
  } else if (ZSmartPtr<ZNumber> control = offered(m_allowedAuthTypes.get(), CYPSettings::kAuthAskControl)) {
    type = control;
  } else if (ZSmartPtr<ZNumber> transfer = offered(m_allowedAuthTypes.get(), CYPSettings::kAuthAskFileTransfer)) {
    type = transfer;
  } else if (m_allowedAuthTypes && m_allowedAuthTypes->count() > 0) {
    type = m_allowedAuthTypes->objectAtIndexAs<ZNumber>(0);
  } else {
    type = ZNumber::numberWithInt(CYPSettings::kAuthAskIfNeeded);
  }
  setValue(kAuthType, type.get());
  setValue(kUsername, settings->objectForKey(zString(kUsername).get()).get());
  setBoolForKey(offerSavingCredentialsByDefault(), zString(kNeedStoreAuth).get());
}

ZSmartPtr<CYAuthModelCYP> CYAuthModelCYP::create(RFBServerSettings* settings, CYAppSettings* appSettings) {
  if (!settings) return nullptr;
  return ZSmartPtr<CYAuthModelCYP>(new CYAuthModelCYP(settings, appSettings));
}

ZSmartPtr<ZArray> CYAuthModelCYP::choiceValues(const ZArray* allowedAuthTypes) {
  ZSmartPtr<ZMutableArray> values = ZMutableArray::create();
  for (const AuthTypeLabel* choice : offeredChoices(allowedAuthTypes)) {
    values->addObject(ZNumber::numberWithInt(choice->type));
  }
  return values;
}

int64_t CYAuthModelCYP::authType() {
  ZSmartPtr<ZNumber> type = numberForKey(zString(kAuthType).get());
  return type ? type->longLongValue() : CYPSettings::kAuthAskIfNeeded;
}

void CYAuthModelCYP::addAuthTypeItem(ZMutableArray* items) {
  ZSmartPtr<ZMutableArray> values = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> labels = ZMutableArray::create();
  for (const AuthTypeLabel* choice : offeredChoices(m_allowedAuthTypes.get())) {
    values->addObject(ZNumber::numberWithInt(choice->type));
    labels->addObject(ZString::localized(choice->text, choice->comment));
  }
  ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
  item->setObjectForKey(zString(kAuthType), zString("id"));
  item->setObjectForKey(zString("selectInPlace"), zString("type"));
  item->setObjectForKey(values, zString("values"));
  item->setObjectForKey(labels, zString("friendlyValues"));
  // A type the choice lacks (no longer offered, or offered but not
  // choosable here) gives way to the first type of the choice.
  ZSmartPtr<ZNumber> value = offered(values.get(), authType());
  if (!value && values->count() > 0) {
    value = values->objectAtIndexAs<ZNumber>(0);
    setObjectForKey(value.get(), zString(kAuthType).get());
  }
  if (value) item->setObjectForKey(value, zString("value"));
  items->addObject(item);
}

ZSmartPtr<ZMutableArray> CYAuthModelCYP::buildItems(const ZString*, const ZDictionary*) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  addSectionHeader(items.get(), ZString::localized("Authentication", "CY CYP auth").get(), 0);
  // First: it may change the type the rows below follow.
  addAuthTypeItem(items.get());
  addSectionHeader(items.get(), nullptr, 0);
  const int64_t type = authType();
  if (type == CYPSettings::kAuthSystemLogon) {
    addStringItem(items.get(), zString(kUsername).get(), nullptr,
                  ZString::localized("username", "username prompt").get(), true, false);
    addPasswordItem(items.get(), zString(kPassword).get(), ZString::localized("Password", "Password").get(),
                    ZString::localized("password", "password prompt").get(), false);
  } else if (type == CYPSettings::kAuthAccessCode) {
    addPasswordItem(items.get(), zString(kPassword).get(), ZString::localized("Access Code", "Access code").get(),
                    ZString::localized("access code", "password prompt").get(), true);
  }
  const bool neverSaved = settings()->boolForKey(zString("settings.doNotSaveSettings").get());
  if (!neverSaved && !asksRemoteUser(type)) addStoreCredentialsItem(items.get(), kNeedStoreAuth);
  return items;
}

ZSmartPtr<ZMutableArray> CYAuthModelCYP::validate() {
  ZSmartPtr<ZMutableArray> errors = ZMutableArray::create();
  const int64_t type = authType();
  if (type == CYPSettings::kAuthSystemLogon && isMissingText(kUsername)) {
    addRequiredError(errors.get(), kUsername, "Please enter username", "username validation");
  } else if (type == CYPSettings::kAuthAccessCode && isMissingText(kPassword)) {
    addRequiredError(errors.get(), kPassword, "Please enter access code", "access code validation");
  }
  return errors;
}

int32_t CYAuthModelCYP::applyToRecord(RFBServerSettings* settings) {
  CYPSettings* record = zCastBorrowed<CYPSettings>(settings);
  if (!record) return -1;
  applyValuesToRecord(record, {kAuthType, kUsername, kPassword}, kNeedStoreAuth);
  return 0;
}
