#pragma once
// The form that asks for the SSH tunnel's password or private-key
// passphrase. It shows the tunnel's authentication method without letting
// the user change it, the secret field of that method and the "Store
// Credentials" switch, which decides whether the prompt saves the SSH server
// once the login has succeeded.

#include "app/settings/CYAuthModel.h"
#include "app/settings/SSHServerSettings.h"

class CYAuthModelSSHTunnel : public CYAuthModel {
 public:
  static constexpr char kClassName[] = "CYAuthModelSSHTunnel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYAuthModelSSHTunnel, CYAuthModel>(this, name); }

  // What Done hands on to the waiting tunnel.
  struct Login {
    // The form's "ssh.tunnelAuthType".
    ZSmartPtr<ZString> authType;
    // With the password method the password, with the public-key method the
    // passphrase; null for any other method or when none was typed.
    ZSmartPtr<ZString> password;
    ZSmartPtr<ZString> passphrase;
    // Save the SSH server once the login has succeeded.
    bool storeServer = false;
  };

  // The form of the record's tunnel through the server; null without either.
  static ZSmartPtr<CYAuthModelSSHTunnel> create(RFBServerSettings* settings, SSHServerSettings* sshServer);

  SSHServerSettings* sshServer() const { return m_sshServer.get(); }

  // The heading, the method, the secret field of the server's method and the
  // switch. Kind and options make no difference.
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) override;
  // Nothing is required: an empty list.
  ZSmartPtr<ZMutableArray> validate() override;

  // The method choice: "values" holds the form's method alone when it is the
  // password or the public-key method, and is left out for any other.
  void addAuthTypeItem(ZMutableArray* items);

  // The read-back after Done; the form writes into no record.
  Login readBack();

 protected:
  SSHServerSettings* copiedSSHServer() const override { return m_sshServer.get(); }

 private:
  CYAuthModelSSHTunnel(RFBServerSettings* settings, SSHServerSettings* sshServer);

  ZSmartPtr<SSHServerSettings> m_sshServer;
};
