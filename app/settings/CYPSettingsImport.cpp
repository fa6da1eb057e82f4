// What a VELA link sets in a record.

#include <utility>

#include "app/settings/CYPSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

// The "auth" words that have the remote user asked, and the types they set.
constexpr std::pair<const char*, int32_t> kAskingAuthTypes[] = {
    {"askObserve", CYPSettings::kAuthAskObserve},
    {"askControl", CYPSettings::kAuthAskControl},
    {"askFT", CYPSettings::kAuthAskFileTransfer},
};

// The "quality" words and the quality levels they choose, in the order they
// are compared; the words are matched exactly.
constexpr std::pair<const char*, const char*> kQualityLevels[] = {
    {"smooth", "cyp.qualityLevel.smooth"},
    {"sharp", "apple.qualityLevel.sharp"},
    {"balanced", "cyp.qualityLevel.balanced"},
};

}  // namespace

void CYPSettings::importLegacyKeys(const ZDictionary* values) {
  if (ZSmartPtr<ZNumber> port = importedPort(values)) setIntForKey(port->intValue(), zString(kPortKey).get());

  ZSmartPtr<ZString> username = importedString(values, "username");
  ZSmartPtr<ZString> password = importedString(values, "password");
  ZSmartPtr<ZString> accessCode = importedString(values, "accessCode");
  ZSmartPtr<ZString> auth = importedString(values, "auth");
  ZSmartPtr<ZString> authTypeKey = zString(kAuthTypeKey);
  // The stored credentials are loaded before any is written, so a later lazy
  // load cannot put them back over the link's.
  if (username) {
    ensureSecretsLoaded();
    setIntForKey(kAuthSystemLogon, authTypeKey.get());
    setObjectForKey(username.get(), zString(kUsernameKey).get());
    // A logon without a password must not pair the link's user with the
    // password stored for another.
    setObjectForKey(password.get(), zString(kPasswordKey).get());
  } else if (accessCode) {
    ensureSecretsLoaded();
    setIntForKey(kAuthAccessCode, authTypeKey.get());
    setObjectForKey(accessCode.get(), zString(kPasswordKey).get());
  } else if (auth) {
    ensureSecretsLoaded();
    for (const auto& [word, authType] : kAskingAuthTypes) {
      if (zIsText(auth.get(), word)) setIntForKey(authType, authTypeKey.get());
    }
  }

  importFlag(values, "scaling", "cyp.enableScaling");
  importFlag(values, "sound", "cyp.enableSound");
  if (ZSmartPtr<ZString> quality = importedString(values, "quality")) {
    for (const auto& [word, level] : kQualityLevels) {
      if (!zIsText(quality.get(), word)) continue;
      setObjectForKey(zString(level).get(), zString("cyp.qualityLevel").get());
      break;
    }
  }

  RFBServerSettings::importLegacyKeys(values);
}
