#include "app/settings/CYCommonModel.h"

#include <initializer_list>

#include "app/settings/CYPSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

bool isAnyOf(const ZString* text, std::initializer_list<const char*> values) {
  for (const char* value : values) {
    if (zIsText(text, value)) return true;
  }
  return false;
}

// A new item of the type for the key, with its title when one is given.
ZSmartPtr<ZMutableDictionary> newItem(const char* type, const ZString* id, const ZString* localizedTitle) {
  ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
  item->setObjectForKey(zString(type), zString("type"));
  if (id) item->setObjectForKey(const_cast<ZString*>(id), zString("id").get());
  if (localizedTitle) item->setObjectForKey(const_cast<ZString*>(localizedTitle), zString("localizedTitle").get());
  return item;
}

void setDisabled(ZMutableDictionary* item, bool disabled) {
  if (disabled) item->setObjectForKey(ZNumber::trueNumber(), zString("isDisabled"));
}

// A select item over the values and their texts.
void addSelectItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle, ZArray* values,
                   ZArray* friendlyValues) {
  ZSmartPtr<ZMutableDictionary> item = newItem("select", id, localizedTitle);
  item->setObjectForKey(values, zString("values"));
  item->setObjectForKey(friendlyValues, zString("friendlyValues"));
  items->addObject(item);
}

// A picker of a stored record named by uid, and its reason when disabled.
void addPickerSection(ZMutableArray* items, const char* type, const char* id, const char* title, const char* iconID,
                      const char* disabledHint, bool disabled, bool withHeader, bool withHint) {
  if (withHeader) {
    CYSettingsModelBuilder::addSectionHeader(items, ZString::localized(title).get(), 0, nullptr, zString(iconID).get());
  }
  ZSmartPtr<ZMutableDictionary> picker = newItem(type, zString(id).get(), nullptr);
  setDisabled(picker.get(), disabled);
  items->addObject(picker);
  if (disabled && withHint) CYSettingsModelBuilder::addHint(items, ZString::localized(disabledHint).get());
}

ZSmartPtr<ZNumber> modeNumber(const ZDictionary* mode, const char* key) {
  return mode ? mode->objectForKeyAs<ZNumber>(zString(key).get()) : nullptr;
}

int32_t modeInt(const ZDictionary* mode, const char* key) {
  ZSmartPtr<ZNumber> number = modeNumber(mode, key);
  return number ? number->intValue() : 0;
}

double modeDouble(const ZDictionary* mode, const char* key) {
  ZSmartPtr<ZNumber> number = modeNumber(mode, key);
  return number ? number->doubleValue() : 0.0;
}

bool modeFlag(const ZDictionary* mode, const char* key) {
  ZSmartPtr<ZNumber> number = modeNumber(mode, key);
  return number && number->boolValue();
}

// Larger first: -1 when a is larger, 1 when b is.
template <class T>
int64_t largerFirst(T a, T b) {
  if (a > b) return -1;
  if (b > a) return 1;
  return 0;
}

int64_t compareModes(ZObject* a, ZObject* b, void*) {
  return CYCommonModel::displayModeCompare(zCastBorrowed<ZDictionary>(a), zCastBorrowed<ZDictionary>(b));
}

}  // namespace

ZSmartPtr<CYCommonModel> CYCommonModel::modelForKind(const ZString* kind, const ZDictionary* options,
                                                     ZClassFactory* registry) {
  ZSmartPtr<ZClassFactory> factory(registry);
  if (!factory) factory = ZClassFactory::shared();
  const uint64_t count = factory->implementationCount(kZClassFactoryByPointer, kClassName);
  for (uint64_t index = 0; index < count; ++index) {
    // An implementation that is not a screen model, or refuses the kind, is
    // released here before the next one is made.
    ZSmartPtr<CYCommonModel> model =
        zCast<CYCommonModel>(factory->createInstance(kZClassFactoryByPointer, kClassName, index));
    if (model && model->isForKind(kind, options)) return model;
  }
  return nullptr;
}

ZSmartPtr<ZMutableArray> CYCommonModel::itemsForSettings(const ZString* kind, const ZDictionary* options,
                                                         CYSettingsModel* settings, ZClassFactory* registry) {
  ZSmartPtr<ZMutableArray> items;
  if (ZSmartPtr<CYCommonModel> model = modelForKind(kind, options, registry)) {
    items = model->buildItems(kind, options, settings);
  }
  return items ? items : ZMutableArray::create();
}

bool CYCommonModel::isLiveKind(const ZString* kind) {
  return isAnyOf(kind, {CYSettingsModel::kModelKindIOSLive, CYSettingsModel::kModelKindAndroidLive,
                        CYSettingsModel::kModelKindLive});
}

bool CYCommonModel::isAndroidKind(const ZString* kind) {
  return isAnyOf(kind, {CYSettingsModel::kModelKindAndroid, CYSettingsModel::kModelKindAndroidLive});
}

// --- Reading the record

ZSmartPtr<ZString> CYCommonModel::recordString(CYSettingsModel* settings, const char* key) {
  return settings->stringForKey(zString(key).get());
}

bool CYCommonModel::recordStringIs(CYSettingsModel* settings, const char* key, const char* value) {
  return zIsText(recordString(settings, key).get(), value);
}

bool CYCommonModel::recordBool(CYSettingsModel* settings, const char* key) {
  return settings->boolForKey(zString(key).get());
}

bool CYCommonModel::recordHas(CYSettingsModel* settings, const char* key) {
  return settings->objectForKey(zString(key).get()) != nullptr;
}

bool CYCommonModel::hasConnectionType(CYSettingsModel* settings, const char* type) {
  return recordStringIs(settings, RFBServerSettings::kConnectionTypeKey, type);
}

ZSmartPtr<ZString> CYCommonModel::agentKind(CYSettingsModel* settings) {
  ZSmartPtr<ZString> kind = recordString(settings, RFBServerSettings::kAgentKindKey);
  return kind ? kind : zString(RFBServerSettings::kAgentNone);
}

ZSmartPtr<ZArray> CYCommonModel::displayList(CYSettingsModel* settings) {
  RFBServerSettings* record = zCastBorrowed<RFBServerSettings>(settings);
  return record ? record->displayList() : nullptr;
}

void CYCommonModel::addKey(ZMutableArray* items, const char* key) { items->addObject(zString(key)); }

void CYCommonModel::addHeader(ZMutableArray* items, const char* title) {
  addSectionHeader(items, ZString::localized(title).get(), 0);
}

// --- Rows several editions share

void CYCommonModel::addRDPDesktopSizeItems(CYSettingsModel* settings, ZMutableArray* items) {
  addKey(items, "rdp.desktopSizeProfile");
  if (recordStringIs(settings, "rdp.desktopSizeProfile", "rdp.desktopSizeProfileCustom")) {
    addKey(items, "rdp.desktopWidth");
    addKey(items, "rdp.desktopHeight");
  }
}

void CYCommonModel::addRDPDesktopScaleItems(ZMutableArray* items) {
  addKey(items, "rdp.desktopScaleProfile");
  addHint(items, ZString::localized("Note: Autofit and Desktop Scale are only available on non-server Windows editions "
                                    "starting from 8.1")
                     .get());
}

void CYCommonModel::addRDPPerformanceProfileItems(CYSettingsModel* settings, ZMutableArray* items) {
  addKey(items, "rdp.performanceProfile");
  addKey(items, "rdp.compression");
  addKey(items, "rdp.colorDepth");
  if (recordStringIs(settings, "rdp.performanceProfile", "rdp.performanceProfileCustom")) {
    for (const char* key : {"rdp.enableWallpaper", "rdp.enableFullWindowDrag", "rdp.enableMenuAnimations",
                            "rdp.enableTheming", "rdp.enableCursorShadow", "rdp.enableCursorSettings",
                            "rdp.enableFontSmoothing", "rdp.enableDesktopComposition"}) {
      addKey(items, key);
    }
  }
}

void CYCommonModel::addCYPCredentialItems(CYSettingsModel* settings, ZMutableArray* items) {
  // The password row is titled by what it holds.
  auto addPassword = [items](const char* title, const char* prompt) {
    addPasswordItem(items, zString(CYPSettings::kPasswordKey).get(), ZString::localized(title).get(),
                    ZString::localized(prompt).get(), false);
  };
  ZSmartPtr<ZNumber> authType = settings->numberForKey(zString(CYPSettings::kAuthTypeKey).get());
  if (!authType || authType->intValue() == CYPSettings::kAuthSystemLogon) {
    addKey(items, CYPSettings::kUsernameKey);
    addPassword("Password", "password");
  } else if (authType->intValue() == CYPSettings::kAuthAccessCode) {
    addPassword("Access Code", "access code");
  }
}

// --- VNC

void CYCommonModel::addVNCAuthItems(CYSettingsModel* settings, ZMutableArray* items) {
  addKey(items, "securityType");
  ZSmartPtr<ZNumber> securityType = settings->numberForKey(zString("securityType").get());
  if (securityType) addVNCCredentialItems(securityType->intValue(), items);
}

void CYCommonModel::addVNCCredentialItems(int32_t securityType, ZMutableArray* items) {
  switch (securityType) {
    case 2: addKey(items, "vncPassword"); break;
    case 30:
      addKey(items, "apple.username");
      addKey(items, "apple.password");
      break;
    case 113:
      addKey(items, "ultra.username");
      addKey(items, "ultra.password");
      break;
    case 259:
      addKey(items, "plain.username");
      addKey(items, "plain.password");
      break;
    default: break;
  }
}

void CYCommonModel::addVNCItems(CYSettingsModel* settings, ZMutableArray* items, const ZString* kind) {
  if (!hasConnectionType(settings, RFBServerSettings::kConnectionTypeVNC)) return;
  const bool live = isLiveKind(kind);
  if (!live) addKey(items, "serverType");
  if (isAndroidKind(kind)) {
    addKey(items, "droid.keyboardType");
    addKey(items, "serverKeyboardLayout");
  }
  ZSmartPtr<ZString> serverType = recordString(settings, "serverType");
  if (serverType) {
    const bool apple = zIsText(serverType.get(), "apple");
    if (apple) {
      if (!live) addKey(items, "apple.encryptionMode");
      addKey(items, "apple.keyboardModeSendClipboard");
      addKey(items, "apple.qualityLevel");
      if (recordStringIs(settings, "apple.qualityLevel", "apple.qualityLevelHigh")) {
        addKey(items, "generic.preferredBpp");
      }
      addKey(items, "apple.serverScalingEnabled");
      if (live) {
        // The combined desktop and at least two displays.
        ZSmartPtr<ZArray> displays = displayList(settings);
        if (displays && displays->count() >= 3) addKey(items, "apple.activeDisplayID");
        if (recordBool(settings, "apple.displayTypeSupported")) addKey(items, "apple.displayType");
      }
    } else {
      if (!isAnyOf(serverType.get(), {"ultra", "x11vnc", "serverType.vine"})) addKey(items, "hostOS");
      addKey(items, "generic.preferredEncodings");
      addKey(items, "generic.preferredBpp");
    }
    // An Apple server that types through the clipboard owns it.
    if (live && recordBool(settings, "clipboard.isAutoSyncAvailable") &&
        !(apple && recordBool(settings, "apple.keyboardModeSendClipboard"))) {
      addKey(items, "clipboard.isAutoSyncEnabled");
    }
  }
  addKey(items, "hideLocalCursor");
}

// --- Tunnel and gateway

void CYCommonModel::addSSHTunnelSection(ZMutableArray* items, bool disabled, bool withHeader, bool withHint) {
  addPickerSection(items, "sshServer", "ssh.tunnelUID", "SSH Tunnel", "ssh",
                   "You can only use SSH tunnel if RD Gateway is disabled", disabled, withHeader, withHint);
}

void CYCommonModel::addRDGatewaySection(ZMutableArray* items, bool disabled, bool withHeader, bool withHint) {
  addPickerSection(items, "rdGatewayUID", "rdpTsg.UID", "RD Gateway", nullptr,
                   "You can only use RD Gateway if SSH tunnel is disabled", disabled, withHeader, withHint);
}

bool CYCommonModel::isSSHTunnelPickerDisabled(CYSettingsModel* settings) {
  return recordBool(settings, "rdp.tsgEnabled") || recordHas(settings, "rdpTsg.UID");
}

bool CYCommonModel::isRDGatewayPickerDisabled(CYSettingsModel* settings) {
  return recordBool(settings, "ssh.useTunnel") || recordHas(settings, "ssh.tunnelUID");
}

// --- Agent

void CYCommonModel::addAgentSection(CYSettingsModel* settings, ZMutableArray* items, bool machineUIDEditable) {
  addKey(items, RFBServerSettings::kAgentKindKey);
  ZSmartPtr<ZString> kind = agentKind(settings);
  if (zIsText(kind.get(), RFBServerSettings::kAgentLocal)) {
    addKey(items, "address");
    addKey(items, "agent.port");
  } else if (zIsText(kind.get(), RFBServerSettings::kAgentCloud)) {
    addMachineUIDItem(items, !machineUIDEditable);
  }
}

void CYCommonModel::addMachineUIDItem(ZMutableArray* items, bool disabled) {
  addStringItem(items, zString("agent.machineUID").get(), ZString::localized("Computer ID").get(),
                ZString::localized("computer ID").get(), false, disabled);
}

// --- VELA

void CYCommonModel::addCYPProtocolItem(ZMutableArray* items) {
  addSelectItem(items, zString(CYPSettings::kProtocolKey).get(), ZString::localized("Protocol").get(),
                ZArray::createWithObjects(zString(CYPSettings::kProtocolTCP), zString(CYPSettings::kProtocolUDP)).get(),
                ZArray::createWithObjects(zString("TCP"), zString("UDP")).get());
}

void CYCommonModel::addCYPDisplayModeItem(const ZString* modeKey, CYSettingsModel* settings, ZMutableArray* items) {
  RFBServerSettings* record = zCastBorrowed<RFBServerSettings>(settings);
  const bool allowRetina = record && zIsText(record->hostOS().get(), "macosx");
  ZSmartPtr<ZMutableArray> values = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> friendlyValues = ZMutableArray::create();

  const int64_t index = CYPSettings::displayIndexForModeKey(modeKey);
  ZSmartPtr<ZArray> displays = displayList(settings);
  ZSmartPtr<ZDictionary> display;
  if (displays && index >= 0 && static_cast<uint64_t>(index) + 1 < displays->count()) {
    display = displays->objectAtIndexAs<ZDictionary>(static_cast<uint64_t>(index) + 1);
  }
  if (ZSmartPtr<ZArray> modes = display ? display->objectForKeyAs<ZArray>(zString("modes").get()) : nullptr) {
    // The session writes the list while screens read it, and may hand over
    // an array that cannot change: order a copy, never the record's own.
    ZSmartPtr<ZMutableArray> sorted = ZMutableArray::createWithArray(modes.get());
    sorted->sortUsingFunction(&compareModes);
    for (uint64_t i = 0; i < sorted->count(); ++i) {
      ZSmartPtr<ZDictionary> mode = sorted->objectAtIndexAs<ZDictionary>(i);
      ZSmartPtr<ZObject> modeId = mode ? mode->objectForKey(zString("modeId").get()) : nullptr;
      // Values and texts stay paired: a mode without an id offers nothing.
      if (!modeId) continue;
      values->addObject(modeId);
      friendlyValues->addObject(displayModeTitle(mode.get(), allowRetina));
    }
  }

  ZSmartPtr<ZString> title = ZString::localized("Display Resolution");
  if (displays && displays->count() > 2) {
    title =
        ZString::createWithFormat(ZString::localized("Display %d Resolution").get(), static_cast<int32_t>(index + 1));
  }
  addSelectItem(items, modeKey, title.get(), values.get(), friendlyValues.get());
}

// --- Display modes

ZSmartPtr<ZString> CYCommonModel::displayModeTitle(const ZDictionary* mode, bool allowRetina) {
  const int32_t logicalWidth = modeInt(mode, "logicalWidth");
  const int32_t logicalHeight = modeInt(mode, "logicalHeight");
  if (allowRetina && modeDouble(mode, "scale") > 1.5) {
    return ZString::createWithCFormat("%dx%d Retina (%dx%d)", logicalWidth, logicalHeight,
                                      modeInt(mode, "physicalWidth"), modeInt(mode, "physicalHeight"));
  }
  return displayModeResolutionText(logicalWidth, logicalHeight, modeFlag(mode, "interlaced"));
}

ZSmartPtr<ZString> CYCommonModel::displayModeResolutionText(int32_t width, int32_t height, bool interlaced) {
  if (width == 1920 && height == 1080) return zString(interlaced ? "1080i" : "1080p");
  if (width == 1280 && height == 720) return zString(interlaced ? "720i" : "720p");
  return ZString::createWithCFormat("%dx%d", width, height);
}

int64_t CYCommonModel::displayModeCompare(const ZDictionary* a, const ZDictionary* b) {
  if (int64_t order = largerFirst(modeDouble(a, "scale"), modeDouble(b, "scale"))) return order;
  for (const char* key : {"physicalWidth", "physicalHeight", "refreshRate"}) {
    if (int64_t order = largerFirst(modeInt(a, key), modeInt(b, key))) return order;
  }
  // Progressive before interlaced.
  return largerFirst(!modeFlag(a, "interlaced"), !modeFlag(b, "interlaced"));
}
