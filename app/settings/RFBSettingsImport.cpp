// A VNC computer's part of a link or an older flat dictionary.

#include "app/settings/RFBSettings.h"
#include "foundation/ZStringUTF8.h"

void RFBSettings::importLegacyKeys(const ZDictionary* values) {
  if (ZSmartPtr<ZNumber> port = importedPort(values)) setIntForKey(port->intValue(), zString("port").get());

  // Only the first login the link names counts, so a link cannot leave two
  // security types' credentials behind.
  ZSmartPtr<ZString> vncPassword = importedString(values, "vncPassword");
  ZSmartPtr<ZString> appleUsername = importedString(values, "appleUsername");
  ZSmartPtr<ZString> ultraUsername = importedString(values, "ultraUsername");
  ZSmartPtr<ZString> unixUsername = importedString(values, "unixUsername");
  if (vncPassword) {
    ensureSecretsLoaded();
    setSecurityType(2);
    setVncPassword(vncPassword.get());
  } else if (appleUsername) {
    ensureSecretsLoaded();
    setSecurityType(30);
    setAppleCredentials(appleUsername.get(), importedString(values, "applePassword").get());
  } else if (ultraUsername) {
    ensureSecretsLoaded();
    setSecurityType(113);
    setUltraCredentials(ultraUsername.get(), importedString(values, "ultraPassword").get());
  } else if (unixUsername) {
    ensureSecretsLoaded();
    setSecurityType(259);
    setPlainCredentials(unixUsername.get(), importedString(values, "unixPassword").get());
  }
  RFBServerSettings::importLegacyKeys(values);
}
