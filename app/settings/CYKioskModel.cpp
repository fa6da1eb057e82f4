#include "app/settings/CYKioskModel.h"

#include <cstdint>

#include "app/settings/RFBSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZClassRegistration<CYKioskModel> s_registration(CYCommonModel::kClassName, 1);

// The plain user name and password, which the kiosk screen does not offer.
constexpr int32_t kSecurityPlain = 259;

}  // namespace

bool CYKioskModel::isForKind(const ZString* kind, const ZDictionary*) {
  for (const char* accepted : {CYSettingsModel::kModelKindAndroidKiosk, CYSettingsModel::kModelKindIOSVNCKiosk,
                               CYSettingsModel::kModelKindIOSRDPKiosk, CYSettingsModel::kModelKindWinRDPKiosk}) {
    if (zIsText(kind, accepted)) return true;
  }
  return false;
}

ZSmartPtr<ZMutableArray> CYKioskModel::buildItems(const ZString* kind, const ZDictionary*, CYSettingsModel* settings) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  ZMutableArray* list = items.get();
  const bool android = zIsText(kind, CYSettingsModel::kModelKindAndroidKiosk);

  addHeader(list, "Connection");
  addKey(list, "address");
  addKey(list, "port");
  addHeader(list, "Authentication");
  addKey(list, "securityType");
  addVNCLoginItems(settings, list);

  addSSHItems(settings, list);

  addKey(list, "rdp.port");
  addHeader(list, "Authentication");
  addKey(list, "rdp.domain");
  addKey(list, "rdp.username");
  addKey(list, "rdp.password");
  addHeader(list, "RDP Settings");
  addRDPDesktopSizeItems(settings, list);
  addRDPPerformanceProfileItems(settings, list);
  addKey(list, "rdp.keyboardMode");
  if (android) {
    addKey(list, "droid.keyboardType");
    addKey(list, "serverKeyboardLayout");
  }
  addKey(list, "rdp.redirectSound");

  addHeader(list, "Kiosk Settings");
  addKey(list, "kiosk.masterPassword");
  addKey(list, "kiosk.autoReconnect");
  if (android) {
    addKey(list, "kiosk.droidImmersiveMode");
    addKey(list, "kiosk.droidShowToolbar");
  }
  addKey(list, "kiosk.askMasterPasswordForToolbar");
  // The toolbar's own switch matters only while the toolbar is not behind
  // the master password.
  if (!recordBool(settings, "kiosk.askMasterPasswordForToolbar")) addKey(list, "kiosk.iOSShowToolbar");
  addKey(list, "kiosk.fitAndLockScreen");
  if (recordBool(settings, "kiosk.fitAndLockScreen")) addKey(list, "kiosk.longTapForDrag");
  addKey(list, "kiosk.dontDimScreen");
  if (android) addKey(list, "kiosk.keepWIFI");
  addKey(list, "kiosk.visualizeClicks");
  addKey(list, "kiosk.clickSounds");
  addKey(list, "kiosk.hideMouseCursor");
  addKey(list, "kiosk.lowBatteryNotifier");
  return items;
}

void CYKioskModel::addSSHItems(CYSettingsModel* settings, ZMutableArray* items) {
  addHeader(items, "SSH Tunnel");
  addBoolItem(items, zString("ssh.useTunnel").get(), ZString::localized("Use SSH Tunnel").get(), false);
  if (!recordBool(settings, "ssh.useTunnel")) return;
  addKey(items, "ssh.tunnelHost");
  addKey(items, "ssh.tunnelPort");
  addKey(items, "ssh.tunnelUsername");
  addKey(items, "ssh.tunnelAuthType");
  ZSmartPtr<ZString> authType = recordString(settings, "ssh.tunnelAuthType");
  if (zIsText(authType.get(), SSHServerSettings::kAuthTypePassword)) {
    addKey(items, "ssh.tunnelPassword");
  } else if (zIsText(authType.get(), SSHServerSettings::kAuthTypePublicKey)) {
    addKey(items, "ssh.tunnelPrivateKeyPathContent");
    addKey(items, "ssh.tunnelPublicKeyPassphrase");
  }
}

void CYKioskModel::addVNCLoginItems(CYSettingsModel* settings, ZMutableArray* items) {
  RFBSettings* vnc = zCastBorrowed<RFBSettings>(settings);
  if (!vnc || !vnc->hasSecurityType()) return;
  const int32_t securityType = vnc->securityType();
  if (securityType != kSecurityPlain) CYCommonModel::addVNCCredentialItems(securityType, items);
}
