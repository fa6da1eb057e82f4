#include "app/settings/CYAuthModelSSHTunnel.h"

#include "app/settings/RFBServerSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kAuthType[] = "ssh.tunnelAuthType";
constexpr char kPassword[] = "ssh.tunnelPassword";
constexpr char kPassphrase[] = "ssh.tunnelPublicKeyPassphrase";
constexpr char kNeedStoreAuth[] = "ssh.tunnelNeedStoreAuth";

}  // namespace

CYAuthModelSSHTunnel::CYAuthModelSSHTunnel(RFBServerSettings* settings, SSHServerSettings* sshServer) {
  setSettings(settings);
  m_sshServer = ZSmartPtr<SSHServerSettings>(sshServer);
  ZSmartPtr<ZString> authType = sshServer->authType();
  setValue(kAuthType, authType.get());
  if (zIsText(authType.get(), SSHServerSettings::kAuthTypePassword)) {
    setValue(kPassword, sshServer->password().get());
  } else if (zIsText(authType.get(), SSHServerSettings::kAuthTypePublicKey)) {
    setValue(kPassphrase, sshServer->publicKeyPassphrase().get());
  }
  // A computer that is never saved (a link, Quick Connect) has its tunnel
  // saved only when the user turns the switch on here.
  const bool oneOff = settings->boolForKey(zString("settings.doNotSaveSettings").get());
  setBoolForKey(!oneOff && settings->tunnelNeedStoreAuth(), zString(kNeedStoreAuth).get());
}

ZSmartPtr<CYAuthModelSSHTunnel> CYAuthModelSSHTunnel::create(RFBServerSettings* settings,
                                                             SSHServerSettings* sshServer) {
  if (!settings || !sshServer) return nullptr;
  return ZSmartPtr<CYAuthModelSSHTunnel>(new CYAuthModelSSHTunnel(settings, sshServer));
}

void CYAuthModelSSHTunnel::addAuthTypeItem(ZMutableArray* items) {
  ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
  item->setObjectForKey(zString(kAuthType), zString("id"));
  item->setObjectForKey(zString("select"), zString("type"));
  // One value: the editor shows the method and does not open a choice.
  ZSmartPtr<ZString> authType = stringForKey(zString(kAuthType).get());
  if (zIsText(authType.get(), SSHServerSettings::kAuthTypePassword) ||
      zIsText(authType.get(), SSHServerSettings::kAuthTypePublicKey)) {
    ZSmartPtr<ZMutableArray> values = ZMutableArray::create();
    values->addObject(authType);
    item->setObjectForKey(values, zString("values"));
  }
  items->addObject(item);
}

ZSmartPtr<ZMutableArray> CYAuthModelSSHTunnel::buildItems(const ZString*, const ZDictionary*) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  addSectionHeader(items.get(), ZString::localized("SSH Authentication", "SSH auth section").get(), 0);
  addAuthTypeItem(items.get());
  // The method cannot change in this form, so the server's is the form's.
  ZSmartPtr<ZString> authType = m_sshServer->authType();
  if (zIsText(authType.get(), SSHServerSettings::kAuthTypePassword)) {
    addPasswordItem(items.get(), zString(kPassword).get(), nullptr,
                    ZString::localized("password", "ssh tunnel password prompt").get(), true);
  } else if (zIsText(authType.get(), SSHServerSettings::kAuthTypePublicKey)) {
    addPasswordItem(items.get(), zString(kPassphrase).get(), nullptr,
                    ZString::localized("passphrase", "ssh tunnel passphrase prompt").get(), true);
  }
  addStoreCredentialsItem(items.get(), kNeedStoreAuth);
  return items;
}

ZSmartPtr<ZMutableArray> CYAuthModelSSHTunnel::validate() { return ZMutableArray::create(); }

CYAuthModelSSHTunnel::Login CYAuthModelSSHTunnel::readBack() {
  Login login;
  login.storeServer = boolForKey(zString(kNeedStoreAuth).get());
  login.authType = stringForKey(zString(kAuthType).get());
  if (zIsText(login.authType.get(), SSHServerSettings::kAuthTypePassword)) {
    login.password = stringForKey(zString(kPassword).get());
  } else if (zIsText(login.authType.get(), SSHServerSettings::kAuthTypePublicKey)) {
    login.passphrase = stringForKey(zString(kPassphrase).get());
  }
  return login;
}
