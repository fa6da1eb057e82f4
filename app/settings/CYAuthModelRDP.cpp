#include "app/settings/CYAuthModelRDP.h"

#include "app/settings/RDPSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kUsername[] = "rdp.username";
constexpr char kPassword[] = "rdp.password";
constexpr char kDomain[] = "rdp.domain";
constexpr char kNeedStoreAuth[] = "rdp.needStoreAuth";

}  // namespace

CYAuthModelRDP::CYAuthModelRDP(RFBServerSettings* settings, CYAppSettings* appSettings) {
  setSettings(settings);
  setAppSettings(appSettings);
  for (const char* key : {kUsername, kDomain}) setValue(key, settings->stringForKey(zString(key).get()).get());
  setBoolForKey(offerSavingCredentialsByDefault(), zString(kNeedStoreAuth).get());
}

ZSmartPtr<CYAuthModelRDP> CYAuthModelRDP::create(RFBServerSettings* settings, CYAppSettings* appSettings) {
  if (!settings) return nullptr;
  return ZSmartPtr<CYAuthModelRDP>(new CYAuthModelRDP(settings, appSettings));
}

ZSmartPtr<ZMutableArray> CYAuthModelRDP::buildItems(const ZString*, const ZDictionary*) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  addSectionHeader(items.get(), ZString::localized("Authentication", "CY RDP auth").get(), 0);
  addWindowsLoginItems(items.get(), kUsername, kPassword, kDomain);
  addStoreCredentialsItem(items.get(), kNeedStoreAuth);
  return items;
}

ZSmartPtr<ZMutableArray> CYAuthModelRDP::validate() {
  ZSmartPtr<ZMutableArray> errors = ZMutableArray::create();
  if (isMissingText(kUsername)) {
    addRequiredError(errors.get(), kUsername, "Please enter username", "apple username validation");
  }
  return errors;
}

int32_t CYAuthModelRDP::applyToRecord(RFBServerSettings* settings) {
  RDPSettings* record = zCastBorrowed<RDPSettings>(settings);
  if (!record) return -1;
  applyValuesToRecord(record, {kUsername, kPassword, kDomain}, kNeedStoreAuth);
  return 0;
}
