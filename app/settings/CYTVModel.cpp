#include "app/settings/CYTVModel.h"

#include "app/settings/CYGlobalPolicy.h"
#include "app/settings/CYPSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZClassRegistration<CYTVModel> s_registration(CYCommonModel::kClassName, 1);

}  // namespace

bool CYTVModel::isForKind(const ZString* kind, const ZDictionary*) {
  return zIsText(kind, CYSettingsModel::kModelKindTVOS);
}

ZSmartPtr<ZMutableArray> CYTVModel::buildItems(const ZString* kind, const ZDictionary*, CYSettingsModel* settings) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  ZMutableArray* list = items.get();
  const bool agentNone = zIsText(agentKind(settings).get(), RFBServerSettings::kAgentNone);

  addHeader(list, "Connection");
  addKey(list, "name");
  if (CYGlobalPolicy::allowsAgentConnections()) addAgentSection(settings, list, false);
  if (agentNone) addKey(list, "address");

  if (hasConnectionType(settings, RFBServerSettings::kConnectionTypeVNC)) {
    addVNCItemsOfScreen(settings, list, kind, agentNone);
  } else if (hasConnectionType(settings, RFBServerSettings::kConnectionTypeRDP)) {
    addRDPItemsOfScreen(settings, list, agentNone);
  } else if (hasConnectionType(settings, RFBServerSettings::kConnectionTypeCYP)) {
    addCYPItemsOfScreen(settings, list, agentNone);
  }
  return items;
}

void CYTVModel::addVNCItemsOfScreen(CYSettingsModel* settings, ZMutableArray* items, const ZString* kind,
                                    bool agentNone) {
  addKey(items, "port");
  addKey(items, "privacy.storeThumbnail");
  addHeader(items, "Authentication");
  addVNCAuthItems(settings, items);
  addHeader(items, "VNC Settings");
  addVNCItems(settings, items, kind);
  if (agentNone) addSSHTunnelSection(items, false, true, true);
}

void CYTVModel::addRDPItemsOfScreen(CYSettingsModel* settings, ZMutableArray* items, bool agentNone) {
  addKey(items, "rdp.port");
  addKey(items, "privacy.storeThumbnail");
  addHeader(items, "Authentication");
  addKey(items, "rdp.username");
  addKey(items, "rdp.password");
  addKey(items, "rdp.domain");
  addRDPDesktopItems(items, settings);
  addHeader(items, "Performance");
  addRDPPerformanceProfileItems(settings, items);
  addKey(items, "rdp.enableEGFX");
  addHeader(items, "Audio");
  addKey(items, "rdp.redirectSound");
  // An agent reaches the computer itself: no tunnel and no gateway then.
  if (agentNone) {
    addSSHTunnelSection(items, isSSHTunnelPickerDisabled(settings), true, true);
    addRDGatewaySection(items, isRDGatewayPickerDisabled(settings), true, true);
  }
  addHeader(items, "Advanced");
  addKey(items, "rdp.consoleSession");
  addKey(items, "rdp.alternateShell");
  addKey(items, "rdp.shellWorkingDirectory");
  addHint(items, ZString::localized("Startup and console options are only available on Windows Server versions").get());
}

void CYTVModel::addCYPItemsOfScreen(CYSettingsModel* settings, ZMutableArray* items, bool agentNone) {
  if (agentNone) addKey(items, CYPSettings::kPortKey);
  addKey(items, "privacy.storeThumbnail");
  addKey(items, CYPSettings::kAuthTypeKey);
  addCYPCredentialItems(settings, items);
  addKey(items, "cyp.qualityLevel");
  addBoolItem(items, zString("cyp.enableScaling").get(), ZString::localized("Server Scaling").get(), false);
  addBoolItem(items, zString("cyp.enableSound").get(), ZString::localized("Redirect Sound").get(), false);
  addKey(items, "hideLocalCursor");
  addKey(items, "alwaysShowCursor");
}

void CYTVModel::addRDPDesktopItems(ZMutableArray* items, CYSettingsModel* settings) {
  addHeader(items, "Desktop");
  addRDPDesktopSizeItems(settings, items);
  addRDPDesktopScaleItems(items);
}
