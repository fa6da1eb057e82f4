#include "app/settings/CYMobileModel.h"

#include "app/settings/CYCloudSettings.h"
#include "app/settings/CYGlobalPolicy.h"
#include "app/settings/CYPSettings.h"
#include "app/settings/CYServerInfo.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZClassRegistration<CYMobileModel> s_registration(CYCommonModel::kClassName, 1);

bool option(const ZDictionary* options, const char* name) {
  return options && options->boolForKey(zString(name).get());
}

// The session actions the viewer may offer, in the order of the buttons.
struct Action {
  const char* id;
  const char* title;
  const char* icon;
  const char* iconDark;
};
constexpr Action kDisconnect = {"disconnect", "Disconnect", "action_disconnect", "action_disconnect_dark"};
constexpr Action kOptionalActions[] = {
    {"takeScreenshot", "Take Screenshot", "action_screenshot", "action_screenshot_dark"},
    {"zoom11", "Zoom to 1:1", "action_1-1", "action_1-1_dark"},
    {"fullscreen", "Fullscreen Mode", "action_fullscreen", "action_fullscreen_dark"},
    {"unlockRemoteScreen", "Unlock Remote Screen", "action_unlock", "action_unlock_dark"},
    {"lockRemoteScreen", "Lock Remote Screen", "action_lock", "action_lock_dark"},
    {"hideConnInfo", "Hide Connection Info", "action_info", "action_info_dark"},
    {"showConnInfo", "Show Connection Info", "action_info", "action_info_dark"},
    {"sendClipboard", "Send clipboard", "action_clipboard_send", "action_clipboard_send_dark"},
    {"recvClipboard", "Receive clipboard", "action_clipboard_receive", "action_clipboard_receive_dark"},
};

void addAction(ZMutableArray* items, const Action& action, bool destructive) {
  CYSettingsModelBuilder::addButtonItem(items, zString(action.id).get(), ZString::localized(action.title).get(),
                                        zString(action.icon).get(), zString(action.iconDark).get(), destructive);
}

// The title of a cloud computer's connection row; null for a protocol the
// screens do not edit.
const char* connectionTitle(const ZString* type) {
  if (zIsText(type, RFBServerSettings::kConnectionTypeVNC)) return "VNC settings";
  if (zIsText(type, RFBServerSettings::kConnectionTypeRDP)) return "RDP settings";
  if (zIsText(type, RFBServerSettings::kConnectionTypeCYP)) return "VELA settings";
  return nullptr;
}

}  // namespace

bool CYMobileModel::isForKind(const ZString* kind, const ZDictionary*) {
  for (const char* accepted : {CYSettingsModel::kModelKindIOS, CYSettingsModel::kModelKindIOSLive,
                               CYSettingsModel::kModelKindAndroid, CYSettingsModel::kModelKindAndroidLive}) {
    if (zIsText(kind, accepted)) return true;
  }
  return false;
}

ZSmartPtr<ZMutableArray> CYMobileModel::buildItems(const ZString* kind, const ZDictionary* options,
                                                   CYSettingsModel* settings) {
  if (isLiveKind(kind)) return addLiveItems(kind, options, settings);
  if (CYCloudSettings* cloud = zCastBorrowed<CYCloudSettings>(settings)) return cloudComputerItems(options, cloud);
  return editorItems(kind, options, settings);
}

// --- Editor

ZSmartPtr<ZMutableArray> CYMobileModel::editorItems(const ZString* kind, const ZDictionary* options,
                                                    CYSettingsModel* settings) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  ZMutableArray* list = items.get();
  const bool onlySubmodel = option(options, CYSettingsModel::kOptionOnlySubmodel);
  const bool agentNone = zIsText(agentKind(settings).get(), RFBServerSettings::kAgentNone);

  if (!onlySubmodel) {
    addHeader(list, "Common");
    addKey(list, "name");
    if (!option(options, CYSettingsModel::kOptionHideCategorySelector)) addKey(list, "categories");
    addKey(list, "privacy.storeThumbnail");

    addHeader(list, "Connection");
    if (agentNone) {
      addKey(list, "address");
    } else if (CYGlobalPolicy::allowsAgentConnections()) {
      addAgentSection(settings, list, true);
    }
  }

  if (hasConnectionType(settings, RFBServerSettings::kConnectionTypeVNC)) {
    if (!onlySubmodel) addKey(list, "port");
    addHeader(list, "Authentication");
    addVNCAuthItems(settings, list);
    addHeader(list, "VNC Settings");
    addVNCItems(settings, list, kind);
    if (agentNone) addSSHTunnelSection(list, false, true, false);
  } else if (hasConnectionType(settings, RFBServerSettings::kConnectionTypeRDP)) {
    if (!onlySubmodel) addKey(list, "rdp.port");
    addHeader(list, "Authentication");
    addKey(list, "rdp.username");
    addKey(list, "rdp.password");
    addKey(list, "rdp.domain");
    addRDPDesktopItems(list, settings);
    addHeader(list, "Performance");
    addRDPPerformanceProfileItems(settings, list);
    addKey(list, "rdp.enableEGFX");
    addHeader(list, "Audio");
    addKey(list, "rdp.redirectSound");
    addKey(list, "rdp.redirectSoundRecording");
    addHeader(list, "Redirection");
    addKey(list, "rdp.redirectFilesMode");
    addHeader(list, "Keyboard");
    addKey(list, "rdp.keyboardMode");
    if (zIsText(kind, CYSettingsModel::kModelKindAndroid)) {
      if (recordStringIs(settings, "rdp.keyboardMode", "vnc.keyboardModeKeysyms")) addKey(list, "serverKeyboardLayout");
      addKey(list, "droid.keyboardType");
    }
    if (agentNone) {
      addSSHTunnelSection(list, isSSHTunnelPickerDisabled(settings), true, true);
      addRDGatewaySection(list, isRDGatewayPickerDisabled(settings), true, true);
    }
    addHeader(list, "Advanced");
    addKey(list, "rdp.consoleSession");
    addKey(list, "rdp.alternateShell");
    addKey(list, "rdp.shellWorkingDirectory");
    addHint(list,
            ZString::localized("Startup and console options are only available on Windows Server versions").get());
  } else if (hasConnectionType(settings, RFBServerSettings::kConnectionTypeCYP)) {
    if (!onlySubmodel && agentNone) addKey(list, CYPSettings::kPortKey);
    addHeader(list, "Authentication");
    addKey(list, CYPSettings::kAuthTypeKey);
    addCYPCredentialItems(settings, list);
    addHeader(list, "Settings");
    addKey(list, "cyp.qualityLevel");
    addBoolItem(list, zString("cyp.enableScaling").get(), ZString::localized("Server Scaling").get(), false);
    addBoolItem(list, zString("cyp.enableSound").get(), ZString::localized("Enable Remote Sound").get(), false);
    addKey(list, "cyp.keyboardMode");
    addKey(list, "hideLocalCursor");
    addKey(list, "alwaysShowCursor");
  }

  if (!onlySubmodel) {
    addHeader(list, "Notes (optional)");
    addMultilineItem(list, zString("notes").get(), nullptr, nullptr, false, false);
  }
  return items;
}

void CYMobileModel::addRDPDesktopItems(ZMutableArray* items, CYSettingsModel* settings) {
  addHeader(items, "Desktop");
  addRDPDesktopSizeItems(settings, items);
  addRDPDesktopScaleItems(items);
}

// --- In-session screen

ZSmartPtr<ZMutableArray> CYMobileModel::addLiveItems(const ZString* kind, const ZDictionary* options,
                                                     CYSettingsModel* settings) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  ZMutableArray* list = items.get();
  const bool iOS = zIsText(kind, CYSettingsModel::kModelKindIOSLive);
  const bool android = zIsText(kind, CYSettingsModel::kModelKindAndroidLive);

  if (iOS) {
    addSectionHeader(list, nullptr, 0);
    addAction(list, kDisconnect, true);
    for (const Action& action : kOptionalActions) {
      if (option(options, action.id)) addAction(list, action, false);
    }
  }

  const bool autoSyncAvailable = recordBool(settings, "clipboard.isAutoSyncAvailable");
  if (hasConnectionType(settings, RFBServerSettings::kConnectionTypeVNC)) {
    addHeader(list, "VNC Settings");
    addVNCItems(settings, list, kind);
  } else if (hasConnectionType(settings, RFBServerSettings::kConnectionTypeRDP)) {
    if (recordBool(settings, "isViewResizeable")) addRDPDesktopItems(list, settings);
    if (autoSyncAvailable) {
      addHeader(list, "Settings");
      addKey(list, "clipboard.isAutoSyncEnabled");
    }
    if (android) {
      addHeader(list, "Keyboard");
      addKey(list, "rdp.keyboardMode");
      if (recordStringIs(settings, "rdp.keyboardMode", "vnc.keyboardModeKeysyms")) addKey(list, "serverKeyboardLayout");
      addKey(list, "droid.keyboardType");
    }
  } else if (hasConnectionType(settings, RFBServerSettings::kConnectionTypeCYP)) {
    addHeader(list, "Connection");
    ZSmartPtr<ZArray> displays = displayList(settings);
    const uint64_t count = displays ? displays->count() : 0;
    if (count >= 3) addKey(list, CYPSettings::kActiveDisplayIDKey);
    for (uint64_t i = 1; i < count; ++i) {
      ZSmartPtr<ZDictionary> display = displays->objectAtIndexAs<ZDictionary>(i);
      ZSmartPtr<ZArray> modes = display ? display->objectForKeyAs<ZArray>(zString("modes").get()) : nullptr;
      // Only the first ten displays have a mode key.
      ZSmartPtr<ZString> modeKey = CYPSettings::displayModeKey(static_cast<int64_t>(i) - 1);
      if (modes && modes->count() > 0 && modeKey) addCYPDisplayModeItem(modeKey.get(), settings, list);
    }
    addKey(list, "cyp.qualityLevel");
    if (autoSyncAvailable) addKey(list, "clipboard.isAutoSyncEnabled");
    addKey(list, "cyp.keyboardMode");
  }

  if (iOS) {
    addHeader(list, "Viewer");
    addKey(list, "hideLocalCursor");
    addKey(list, "alwaysShowCursor");
    if (!recordBool(settings, "hideLocalCursor")) addKey(list, "kCYAppSettingCursorScale");
    addKey(list, "kCYAppSettingScrollInverted");
    addKey(list, "displayOnInViewer");
    addHeader(list, "Bluetooth Mouse");
    addKey(list, "kCYAppSettingMouseSensitivity");
    addKey(list, "kCYAppSettingMouseScrollSensitivity");
  } else if (android) {
    addKey(list, "hideLocalCursor");
    addKey(list, "alwaysShowCursor");
  }
  return items;
}

// --- Cloud computer screen

ZSmartPtr<ZMutableArray> CYMobileModel::cloudComputerItems(const ZDictionary* options, CYCloudSettings* cloud) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  ZMutableArray* list = items.get();
  addHeader(list, "Common");
  addKey(list, "name");
  if (!option(options, CYSettingsModel::kOptionHideCategorySelector)) addKey(list, "categories");
  addKey(list, "privacy.storeThumbnail");

  addHeader(list, "Connection");
  ZSmartPtr<ZDictionary> connectionOptions = ZDictionary::createWithObjectForKey(
      ZNumber::trueNumber().get(), zString(CYSettingsModel::kOptionOnlySubmodel).get());
  ZSmartPtr<CYServerInfo> computer = cloud->scannedServerInfo();
  ZSmartPtr<ZMutableArray> connections = computer ? computer->connections() : nullptr;
  for (uint64_t i = 0; connections && i < connections->count(); ++i) {
    ZSmartPtr<CYServerInfoConnection> connection = connections->objectAtIndexAs<CYServerInfoConnection>(i);
    const char* title = connection ? connectionTitle(connection->type().get()) : nullptr;
    if (!title) continue;
    addSubmodelItem(list, cloud->subsettingsKeyForConnection(connection.get()).get(), ZString::localized(title).get(),
                    cloud->settingsForConnection(connection.get()).get(), connectionOptions.get());
  }

  addHeader(list, "Notes (optional)");
  addMultilineItem(list, zString("notes").get(), nullptr, nullptr, false, false);
  return items;
}
