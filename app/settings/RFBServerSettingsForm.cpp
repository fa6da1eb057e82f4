// How a stored computer's keys that every protocol shares are edited in the
// settings screens, and the checks a computer passes before it is saved.

#include "app/settings/CYKeyDescriptionTable.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr const char* kHostOSValues[] = {"other", "macosx", "windows", "linux"};
constexpr CYKeyText kHostOSTexts[] = {{"Auto", "CY settings host os - auto"},
                                      {"macOS", "CY settings host os - macOS"},
                                      {"Windows", "CY settings host os - windows"},
                                      {"Linux", "CY settings host os - linux"}};
// Shown by their labels ("English (US)").
constexpr const char* kKeyboardLayouts[] = {"ar-AR", "cs-CZ", "da-DK", "en-US", "en-GB", "en-IE", "fi-FI", "fr-FR",
                                            "fr-CH", "fr-CA", "fr-BE", "de-DE", "de-CH", "gr-EL", "he-IL", "hu-HU",
                                            "it-IT", "ko-KO", "nb-NO", "ru-RU", "es-ES", "sv-SE", "tr-TR"};
constexpr const char* kDroidKeyboardTypes[] = {"droid.keyboardType.auto", "droid.keyboardType.software",
                                               "droid.keyboardType.hardware"};
constexpr const char* kTunnelAuthTypes[] = {SSHServerSettings::kAuthTypePassword,
                                            SSHServerSettings::kAuthTypePublicKey};
constexpr const char* kMagtekModes[] = {"kiosk.magtekModeRaw", "kiosk.magtekModeDiag"};
constexpr CYKeyText kMagtekModeTexts[] = {{"Normal", "magtek raw"}, {"Diagnostic", "magtek diagnostic"}};
constexpr const char* kBarcodeScanModes[] = {
    "kiosk.lineaBarcodeScanSingleScan", "kiosk.lineaBarcodeScanMultiScan", "kiosk.lineaBarcodeScanMotionDetect",
    "kiosk.lineaBarcodeScanSingleScanRelease", "kiosk.lineaBarcodeScanModeNoDuplicates"};
constexpr CYKeyText kBarcodeScanModeTexts[] = {{"Single Scan", "barcode single scan"},
                                               {"Multi Scan", "barcode multi scan"},
                                               {"Motion Detect", "barcode motion detect"},
                                               {"Single Scan Release", "barcode single scan release"},
                                               {"Multi Scan, No Duplicates", "barcode multi scan without duplicates"}};
constexpr const char* kChargeCurrents[] = {"kiosk.lineaUSBChargeCurrent0_5A", "kiosk.lineaUSBChargeCurrent1_0A",
                                           "kiosk.lineaUSBChargeCurrent2_1A", "kiosk.lineaUSBChargeCurrent2_4A"};
constexpr CYKeyText kChargeCurrentTexts[] = {{"0.5 A", "USB charge current 0.5 A"},
                                             {"1 A", "USB charge current 1 A"},
                                             {"2.1 A", "USB charge current 2.1 A"},
                                             {"2.4 A", "USB charge current 2.4 A"}};
// A local agent is not offered: such a record shows "No" until the user
// picks.
constexpr const char* kAgentKinds[] = {RFBServerSettings::kAgentNone, RFBServerSettings::kAgentCloud};
constexpr CYKeyText kAgentKindTexts[] = {{"No", "Not using agent"}, {"Yes", "Using agent in Cloud"}};

constexpr CYKeyDescription kDescriptions[] = {
    {.key = "address", .type = "string", .prompt = {"promptAddress"}},
    {.key = "ssh.tunnelHost", .type = "string", .prompt = {"leave blank if the same", "SSH host prompt"}},
    {.key = "ssh.tunnelPort", .type = "int", .prompt = {"22", "SSH port prompt"}},
    {.key = "agent.port", .type = "int", .prompt = {"promptAgentPort"}},
    {.key = "hostOS", .type = "select", .values = kHostOSValues, .friendlyValues = kHostOSTexts},
    {.key = "ssh.tunnelUsername", .type = "string", .prompt = {"enter username", "SSH username prompt"}},
    {.key = "ssh.tunnelPassword", .type = "password", .prompt = {"leave blank to ask", "SSH password prompt"}},
    {.key = "ssh.tunnelPrivateKeyPathContent",
     .type = "privatekey",
     .prompt = {"Select private key file", "SSH private key content prompt"}},
    {.key = "ssh.tunnelPublicKeyPassphrase",
     .type = "password",
     .prompt = {"leave blank to ask", "SSH private key passphrase prompt"}},
    {.key = "hideLocalCursor", .type = "bool"},
    {.key = "alwaysShowCursor", .type = "bool"},
    {.key = "ssh.useTunnel", .type = "bool"},
    {.key = "clipboard.isAutoSyncEnabled", .type = "bool"},
    {.key = "serverKeyboardLayout", .type = "select", .values = kKeyboardLayouts},
    {.key = "droid.keyboardType", .type = "select", .values = kDroidKeyboardTypes},
    {.key = "ssh.tunnelAuthType", .type = "select", .values = kTunnelAuthTypes},
    {.key = "kiosk.masterPassword", .type = "password", .prompt = {"promptKioskMasterPassword"}},
    {.key = "kiosk.fitAndLockScreen", .type = "bool"},
    {.key = "kiosk.lockScreen", .type = "bool"},
    {.key = "kiosk.fitScreen", .type = "bool"},
    {.key = "kiosk.longTapForDrag", .type = "bool"},
    {.key = "kiosk.threeFingerTapExit", .type = "bool"},
    {.key = "kiosk.dontDimScreen", .type = "bool"},
    {.key = "kiosk.keepWIFI", .type = "bool"},
    {.key = "kiosk.visualizeClicks", .type = "bool"},
    {.key = "kiosk.clickSounds", .type = "bool"},
    {.key = "kiosk.hideMouseCursor", .type = "bool"},
    {.key = "kiosk.lowBatteryNotifier", .type = "bool"},
    {.key = "kiosk.droidImmersiveMode", .type = "bool"},
    {.key = "kiosk.droidShowToolbar", .type = "bool"},
    {.key = "kiosk.iOSShowToolbar", .type = "bool"},
    {.key = "kiosk.askMasterPasswordForToolbar", .type = "bool"},
    {.key = "kiosk.lineaPassthroughSync", .type = "bool"},
    {.key = "kiosk.lineaKioskMode", .type = "bool"},
    {.key = "kiosk.autoReconnect", .type = "bool"},
    {.key = "kiosk.magtekMode", .type = "select", .values = kMagtekModes, .friendlyValues = kMagtekModeTexts},
    {.key = "kiosk.lineaBarcodeScanMode",
     .type = "select",
     .values = kBarcodeScanModes,
     .friendlyValues = kBarcodeScanModeTexts},
    {.key = "kiosk.lineaUSBChargeCurrent",
     .type = "select",
     .values = kChargeCurrents,
     .friendlyValues = kChargeCurrentTexts},
    {.key = "kiosk.magtekProtocolString", .type = "string"},
    {.key = "displayOnInViewer", .type = "bool"},
    {.key = "kCYAppSettingScrollInverted", .type = "bool"},
    {.key = RFBServerSettings::kAgentKindKey,
     .type = "select",
     .values = kAgentKinds,
     .friendlyValues = kAgentKindTexts},
};

// The viewer's cursor scale stores the factor itself, a number.
constexpr char kCursorScale[] = "kCYAppSettingCursorScale";
constexpr int32_t kCursorScales[] = {1, 2, 3};
constexpr CYKeyText kCursorScaleTexts[] = {
    {"1x", "1x cursor scale"}, {"2x", "2x cursor scale"}, {"3x", "3x cursor scale"}};

// Sliders of the viewer, bounded by doubles.
struct Slider {
  const char* key;
  double minValue;
  double maxValue;
};
constexpr Slider kSliders[] = {{"kCYAppSettingMouseSensitivity", 1.0, 3.0},
                               {"kCYAppSettingMouseScrollSensitivity", 1.0, 5.0}};

// The keys the checks report on.
constexpr char kName[] = "name";
constexpr char kAddress[] = "address";
constexpr char kMachineUID[] = "agent.machineUID";
// The inline tunnel's host falls back to the address, which is checked on its
// own, so of the SSH server's checks the tunnel takes only these.
constexpr const char* kTunnelCheckedKeys[] = {"ssh.tunnelUsername", "ssh.tunnelPrivateKeyPathContent",
                                              "ssh.tunnelPort"};

bool isEmpty(const ZString* string) { return !string || string->length() == 0; }

ZSmartPtr<ZMutableDictionary> describeSlider(const Slider& slider) {
  ZSmartPtr<ZMutableDictionary> item = cyItemOfType("range");
  item->setObjectForKey(ZNumber::numberWithDouble(slider.minValue), zString("minValue"));
  item->setObjectForKey(ZNumber::numberWithDouble(slider.maxValue), zString("maxValue"));
  return item;
}

}  // namespace

ZSmartPtr<ZMutableDictionary> RFBServerSettings::descriptionForKey(const ZString* key) {
  for (const CYKeyDescription& entry : kDescriptions) {
    if (zIsText(key, entry.key)) return cyDescribeKey(entry);
  }
  if (zIsText(key, kCursorScale)) return cyNumberChoice(kCursorScales, kCursorScaleTexts);
  for (const Slider& slider : kSliders) {
    if (zIsText(key, slider.key)) return describeSlider(slider);
  }
  return CYCommonSettings::descriptionForKey(key);
}

ZSmartPtr<ZMutableArray> RFBServerSettings::validate() {
  ZSmartPtr<ZMutableArray> errors = ZMutableArray::create();
  if (isEmpty(name().get())) {
    addValidationError(errors.get(), this, zString(kName).get(), zString("errorServerName").get());
  }
  ZSmartPtr<ZString> kind = agentKind();
  if (zIsText(kind.get(), kAgentCloud) && isEmpty(agentMachineUID().get())) {
    addValidationError(errors.get(), this, zString(kMachineUID).get(), zString("errorAgentMachineUID").get());
  }
  // A cloud computer is reached by its machine id, so only a computer
  // reached directly or through a local agent needs the address.
  if (isEmpty(address().get()) && (zIsText(kind.get(), kAgentNone) || zIsText(kind.get(), kAgentLocal))) {
    addValidationError(errors.get(), this, zString(kAddress).get(), zString("errorServerHost").get());
  }
  // The inline tunnel is an SSH server under the same keys, so it passes the
  // same checks with the same messages. Building it may load the record's
  // secrets from the keychain, which happens outside the record's lock.
  if (ZSmartPtr<SSHServerSettings> tunnel = createSSHServerSettings()) {
    ZSmartPtr<ZMutableArray> tunnelErrors = tunnel->validate();
    for (uint64_t index = 0; index < tunnelErrors->count(); ++index) {
      ZSmartPtr<CYSettingsModelValidateError> error =
          tunnelErrors->objectAtIndexAs<CYSettingsModelValidateError>(index);
      for (const char* checked : kTunnelCheckedKeys) {
        if (zIsText(error->key(), checked)) addValidationError(errors.get(), this, error->key(), error->message());
      }
    }
  }
  return errors;
}
