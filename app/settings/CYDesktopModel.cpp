#include "app/settings/CYDesktopModel.h"

#include "app/settings/CYCloudSettings.h"
#include "app/settings/CYGlobalPolicy.h"
#include "app/settings/CYPSettings.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZClassRegistration<CYDesktopModel> s_registration(CYCommonModel::kClassName, 1);

// A section header at the level, with its submodel and icon.
void addHeaderAt(ZMutableArray* items, const char* title, int64_t level, CYSettingsModel* submodel,
                 const char* iconID = nullptr) {
  CYSettingsModelBuilder::addSectionHeader(items, ZString::localized(title).get(), level, submodel,
                                           iconID ? zString(iconID).get() : nullptr);
}

// The explanation under a section's title, with the section's icon.
void addHintWithIcon(ZMutableArray* items, const char* text, const char* iconID) {
  CYSettingsModelBuilder::addSectionHint(items, ZString::localized(text).get(), zString(iconID).get());
}

void addNotesItem(ZMutableArray* items) {
  CYSettingsModelBuilder::addStringItem(items, zString("notes").get(), ZString::localized("Notes").get(), nullptr,
                                        false, false);
}

}  // namespace

bool CYDesktopModel::isForKind(const ZString* kind, const ZDictionary*) {
  return zIsText(kind, CYSettingsModel::kModelKindDesktop) || zIsText(kind, CYSettingsModel::kModelKindLive);
}

ZSmartPtr<ZMutableArray> CYDesktopModel::buildItems(const ZString* kind, const ZDictionary* options,
                                                    CYSettingsModel* settings) {
  if (CYCloudSettings* cloud = zCastBorrowed<CYCloudSettings>(settings)) {
    return cloudComputerItems(kind, options, cloud);
  }
  return computerItems(kind, options, settings);
}

// --- Computer screen

ZSmartPtr<ZMutableArray> CYDesktopModel::computerItems(const ZString* kind, const ZDictionary*,
                                                       CYSettingsModel* settings) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  ZMutableArray* list = items.get();
  const bool agentNone = zIsText(agentKind(settings).get(), RFBServerSettings::kAgentNone);

  addHeaderAt(list, "Connection", 0, nullptr, "computer");
  addHintWithIcon(list, "Basic connection settings", "computer");
  addKey(list, "name");
  addKey(list, "categories");
  addKey(list, "privacy.storeThumbnail");
  if (CYGlobalPolicy::allowsAgentConnections()) addAgentSection(settings, list, true);
  if (agentNone) addKey(list, "address");

  if (hasConnectionType(settings, RFBServerSettings::kConnectionTypeVNC)) {
    addKey(list, "port");
    addNotesItem(list);
    addVNCBlock(settings, list, kind, nullptr, "VNC authentication scheme", agentNone);
  } else if (hasConnectionType(settings, RFBServerSettings::kConnectionTypeRDP)) {
    addKey(list, "rdp.port");
    addNotesItem(list);
    addHeaderAt(list, "RDP", 0, nullptr);
    addHeaderAt(list, "Authentication", 1, nullptr, "authentication");
    addHintWithIcon(list, "RDP authentication parameters", "authentication");
    addRDPAuthenticationItems(list);
    // An agent reaches the computer itself: no tunnel and no gateway then.
    if (agentNone) {
      addHeaderAt(list, "Gateway", 1, nullptr, "rdg");
      addHintWithIcon(list, "Select either SSH tunnel or RD gateway", "rdg");
      addSSHTunnelSection(list, isSSHTunnelPickerDisabled(settings), false, false);
      addRDGatewaySection(list, isRDGatewayPickerDisabled(settings), false, false);
    }
    addHeaderAt(list, "Settings", 1, nullptr, "settings");
    addRDPSettingsItems(settings, list);
    addHeaderAt(list, "Performance", 1, nullptr, "performance");
    addRDPPerformanceItems(settings, list);
    addRDPStartupItems(list, nullptr);
  } else if (hasConnectionType(settings, RFBServerSettings::kConnectionTypeCYP)) {
    if (agentNone) {
      addKey(list, CYPSettings::kPortKey);
      addCYPProtocolItem(list);
    }
    addNotesItem(list);
    addCYPItems(settings, list);
  }
  return items;
}

// --- Cloud computer screen

ZSmartPtr<ZMutableArray> CYDesktopModel::cloudComputerItems(const ZString* kind, const ZDictionary*,
                                                            CYCloudSettings* cloud) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  ZMutableArray* list = items.get();
  addHeaderAt(list, "Computer", 0, nullptr, "computer");
  addHintWithIcon(list, "Basic computer parameters", "computer");
  addKey(list, "name");
  addKey(list, "categories");
  addKey(list, "privacy.storeThumbnail");
  addNotesItem(list);

  ZSmartPtr<CYServerInfo> computer = cloud->scannedServerInfo();
  ZSmartPtr<ZMutableArray> connections = computer ? computer->connections() : nullptr;
  for (uint64_t i = 0; connections && i < connections->count(); ++i) {
    ZSmartPtr<CYServerInfoConnection> connection = connections->objectAtIndexAs<CYServerInfoConnection>(i);
    ZSmartPtr<ZString> type = connection ? connection->type() : nullptr;
    const bool vnc = zIsText(type.get(), RFBServerSettings::kConnectionTypeVNC);
    const bool rdp = zIsText(type.get(), RFBServerSettings::kConnectionTypeRDP);
    const bool cyp = zIsText(type.get(), RFBServerSettings::kConnectionTypeCYP);
    // Only the protocols the screens edit get a record here.
    if (!vnc && !rdp && !cyp) continue;
    ZSmartPtr<RFBServerSettings> record = cloud->settingsForConnection(connection.get());
    if (!record) continue;
    CYSettingsModel* submodel = record.get();
    if (vnc) {
      addVNCBlock(submodel, list, kind, submodel, "VNC/Screen Sharing authentication scheme", false);
    } else if (rdp) {
      addHeaderAt(list, "RDP", 0, submodel);
      addHeaderAt(list, "Authentication", 1, submodel, "authentication");
      addHintWithIcon(list, "RDP authentication", "authentication");
      addRDPAuthenticationItems(list);
      addHeaderAt(list, "Settings", 1, submodel, "settings");
      addRDPSettingsItems(submodel, list);
      addHeaderAt(list, "Performance", 1, submodel, "performance");
      addRDPPerformanceItems(submodel, list);
      // The startup rows are the connection's keys as much as the others:
      // under the cloud computer's own record they would edit keys no
      // connection reads.
      addRDPStartupItems(list, submodel);
    } else {
      addCYPItems(submodel, list);
    }
  }
  return items;
}

// --- Blocks

void CYDesktopModel::addVNCBlock(CYSettingsModel* settings, ZMutableArray* items, const ZString* kind,
                                 CYSettingsModel* submodel, const char* authenticationHint, bool withTunnel) {
  addHeaderAt(items, "VNC", 0, submodel);
  addHeaderAt(items, "Authentication", 1, submodel, "authentication");
  addHintWithIcon(items, authenticationHint, "authentication");
  addVNCAuthItems(settings, items);
  if (withTunnel) addSSHTunnelSection(items, false, true, false);
  addHeaderAt(items, "Settings", 1, submodel, "settings");
  addVNCItems(settings, items, kind);
}

void CYDesktopModel::addRDPAuthenticationItems(ZMutableArray* items) {
  addKey(items, "rdp.username");
  addKey(items, "rdp.password");
  addKey(items, "rdp.domain");
}

void CYDesktopModel::addRDPStartupItems(ZMutableArray* items, CYSettingsModel* submodel) {
  addHeaderAt(items, "Startup", 1, submodel, "startup");
  addKey(items, "rdp.alternateShell");
  addKey(items, "rdp.shellWorkingDirectory");
  addHint(items, ZString::localized("Note: startup options are only available on Windows Server").get());
}

void CYDesktopModel::addRDPSettingsItems(CYSettingsModel* settings, ZMutableArray* items) {
  addRDPDesktopSizeItems(settings, items);
  addRDPDesktopScaleItems(items);
  addKey(items, "rdp.consoleSession");
  addKey(items, "rdp.redirectSound");
  addKey(items, "rdp.redirectSoundRecording");
  addKey(items, "rdp.redirectPrinters");
  addKey(items, "rdp.redirectFilesMode");
  if (recordStringIs(settings, "rdp.redirectFilesMode", "rdp.redirectDisksMode.customFolder")) {
    addKey(items, "rdp.redirectDisksCustomFolder");
  }
}

void CYDesktopModel::addRDPPerformanceItems(CYSettingsModel* settings, ZMutableArray* items) {
  addHintWithIcon(items, "Settings which affect the performance of your RDP connection", "performance");
  addRDPPerformanceProfileItems(settings, items);
  addKey(items, "rdp.enableEGFX");
}

void CYDesktopModel::addCYPItems(CYSettingsModel* settings, ZMutableArray* items) {
  addHeaderAt(items, "VELA", 0, settings);
  addHeaderAt(items, "Authentication", 1, settings, "authentication");
  addHintWithIcon(items, "VELA authentication scheme", "authentication");
  addKey(items, CYPSettings::kAuthTypeKey);
  addCYPCredentialItems(settings, items);
  addHeaderAt(items, "Settings", 1, settings, "settings");
  addKey(items, "cyp.qualityLevel");
  addBoolItem(items, zString("cyp.enableSound").get(), ZString::localized("Enable Remote Sound").get(), false);
  addKey(items, "cyp.keyboardMode");
  addKey(items, "hideLocalCursor");
  addKey(items, "alwaysShowCursor");
}
