#include "app/settings/CYAuthModelRDGateway.h"

#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kUsername[] = "rdp.tsgUsername";
constexpr char kPassword[] = "rdp.tsgPassword";
constexpr char kDomain[] = "rdp.tsgDomain";
constexpr char kNeedStoreAuth[] = "rdp.tsgNeedStoreAuth";

}  // namespace

CYAuthModelRDGateway::CYAuthModelRDGateway(RFBServerSettings* settings, RDGServerSettings* gateway) {
  setSettings(settings);
  m_gateway = ZSmartPtr<RDGServerSettings>(gateway);
  for (const char* key : {kUsername, kPassword, kDomain}) {
    setValue(key, gateway->stringForKey(zString(key).get()).get());
  }
  // The switch starts off: the gateway is saved only when the user asks.
}

ZSmartPtr<CYAuthModelRDGateway> CYAuthModelRDGateway::create(RFBServerSettings* settings, RDGServerSettings* gateway) {
  if (!settings || !gateway) return nullptr;
  return ZSmartPtr<CYAuthModelRDGateway>(new CYAuthModelRDGateway(settings, gateway));
}

ZSmartPtr<ZMutableArray> CYAuthModelRDGateway::buildItems(const ZString*, const ZDictionary*) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  addSectionHeader(items.get(), ZString::localized("RD Gateway", "RD Gateway section").get(), 0);
  addWindowsLoginItems(items.get(), kUsername, kPassword, kDomain);
  addStoreCredentialsItem(items.get(), kNeedStoreAuth);
  return items;
}

ZSmartPtr<ZMutableArray> CYAuthModelRDGateway::validate() { return ZMutableArray::create(); }

bool CYAuthModelRDGateway::applyToGateway(RDGServerSettings* gateway) {
  if (!gateway) return false;
  copyValuesToRecord(gateway, {kUsername, kPassword, kDomain});
  return boolForKey(zString(kNeedStoreAuth).get());
}
