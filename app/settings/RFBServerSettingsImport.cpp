// Turning a link, or the flat dictionary of an older format, into a record:
// the common part of every protocol's import.

#include <utility>
#include "app/settings/RFBServerSettings.h"

#include "foundation/ZStringUTF8.h"

ZSmartPtr<ZString> RFBServerSettings::importedString(const ZDictionary* values, const char* key) {
  return values ? values->objectForKeyAs<ZString>(zString(key).get()) : nullptr;
}

ZSmartPtr<ZNumber> RFBServerSettings::importedNumber(const ZDictionary* values, const char* key) {
  return values ? values->objectForKeyAs<ZNumber>(zString(key).get()) : nullptr;
}

ZSmartPtr<ZNumber> RFBServerSettings::importedPort(const ZDictionary* values) {
  ZSmartPtr<ZNumber> port = importedNumber(values, "urlPort");
  if (!port) port = importedNumber(values, "port");
  if (!port) return nullptr;
  // Stored as a 32-bit number, so anything else would wrap into some other,
  // valid-looking port.
  const int64_t value = port->longLongValue();
  if (value < 1 || value > 65535 || port->doubleValue() != static_cast<double>(value)) return nullptr;
  return port;
}

bool RFBServerSettings::importFlag(const ZDictionary* values, const char* entry, const char* recordKey) {
  ZSmartPtr<ZString> text = importedString(values, entry);
  if (!text) return false;
  setBoolForKey(text->intValue() != 0, zString(recordKey).get());
  return true;
}

namespace {

// Kiosk switches of a flat dictionary and the record keys they land in, in
// the order they are applied. "showToolbar" keeps its older name.
constexpr std::pair<const char*, const char*> kLegacyKioskSwitches[] = {
    {"fitAndLockScreen", "kiosk.fitAndLockScreen"},
    {"longTapForDrag", "kiosk.longTapForDrag"},
    {"threeFingerTapExit", "kiosk.threeFingerTapExit"},
    {"dontDimScreen", "kiosk.dontDimScreen"},
    {"keepWIFI", "kiosk.keepWIFI"},
    {"visualizeClicks", "kiosk.visualizeClicks"},
    {"clickSounds", "kiosk.clickSounds"},
    {"hideMouseCursor", "kiosk.hideMouseCursor"},
    {"lowBatteryNotifier", "kiosk.lowBatteryNotifier"},
    {"showToolbar", "kiosk.iOSShowToolbar"},
    {"askMasterPasswordForToolbar", "kiosk.askMasterPasswordForToolbar"},
    {"autoReconnect", "kiosk.autoReconnect"},
};

}  // namespace

void RFBServerSettings::importLegacyKeys(const ZDictionary* values) {
  if (ZSmartPtr<ZString> password = importedString(values, "sshTunnelPassword")) {
    // Loaded first, so a later lazy load cannot put the stored password
    // back over the imported one.
    ensureSecretsLoaded();
    setTunnelPassword(password.get());
  }
  // The tunnel is all or nothing on its user name.
  if (ZSmartPtr<ZString> user = importedString(values, "sshTunnelUsername")) {
    setUseTunnel(true);
    ZSmartPtr<ZString> port = importedString(values, "sshTunnelPort");
    setTunnelPort(ZNumber::numberWithInt(port ? port->intValue() : 22).get());
    setTunnelUsername(user.get());
    setTunnelAuthType(zString("ssh.tunnelAuthType.passwordOrInteractive").get());
    if (ZSmartPtr<ZString> host = importedString(values, "sshTunnelHost")) setTunnelHost(host.get());
  }
  if (ZSmartPtr<ZString> masterPassword = importedString(values, "masterPassword")) {
    setObjectForKey(masterPassword.get(), zString("kiosk.masterPassword").get());
  }
  for (const auto& [source, key] : kLegacyKioskSwitches) {
    ZSmartPtr<ZObject> value = values ? values->objectForKey(zString(source).get()) : nullptr;
    // Only numbers and texts say anything about a switch; data, lists or
    // nulls leave it as it was.
    if (!zCast<ZNumber>(value) && !zCast<ZString>(value)) continue;
    setObjectForKey(boolFromLegacyValue(value.get()).get(), zString(key).get());
  }
}
