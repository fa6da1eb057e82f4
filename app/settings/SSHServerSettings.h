#pragma once
// One SSH server that computers tunnel through. Computer records refer to it
// by its uid under "ssh.tunnelUID", the key under which the server keeps its
// own uid; its keys are the same strings as a computer's inline tunnel keys.
//
// Keys: "ssh.tunnelUID" (the text of a random GUID), "ssh.tunnelHost",
// "ssh.tunnelPort" (may be absent: port() then gives 22),
// "ssh.tunnelUsername", "ssh.tunnelAuthType" (a password, or
// keyboard-interactive, unless it is the public-key choice; absent reads as
// the password choice), and the secrets "ssh.tunnelPassword",
// "ssh.tunnelPublicKeyPassphrase" and "ssh.tunnelPrivateKeyPathContent" (the
// whole private key file, as data).
//
// The stored file holds uid, host, port, user name and type. The secrets live
// in the keychain item of the service "Calyra SSH Tunnel: " + uid, whose
// account is the user name: with the password type its secret is the
// password in UTF-8; with any other type it is a binary property list of a
// dictionary holding "privateKeyPassphrase" and, for the public-key type,
// "privateKey". Older items hold the bare passphrase as UTF-8 text; they are
// still read, never written. A record without a uid (or with an empty one)
// has no item.

#include <cstdint>

#include "app/settings/CYGatewaySettings.h"
#include "security/ZKeychain.h"

class SSHServerSettings : public CYGatewaySettings {
 public:
  static constexpr char kClassName[] = "SSHServerSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<SSHServerSettings, CYGatewaySettings>(this, name); }

  static constexpr char kServicePrefix[] = "Calyra SSH Tunnel: ";
  static constexpr char kAuthTypePassword[] = "ssh.tunnelAuthType.passwordOrInteractive";
  static constexpr char kAuthTypePublicKey[] = "ssh.tunnelAuthType.publickey";
  static constexpr int32_t kDefaultPort = 22;

  // A new server: a fresh uid and the password type. Reads no keychain.
  static ZSmartPtr<SSHServerSettings> create(ZKeychain* keychain);
  // A server over a copy of a stored dictionary, with its secrets read from
  // its keychain item; null for a null dictionary.
  static ZSmartPtr<SSHServerSettings> createWithDictionary(const ZDictionary* settings, ZKeychain* keychain);

  // The record's own values: no defaults, nothing loaded.
  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  // Host, port and user, then the type and the secret rows of the type
  // stored now. Kind and options make no difference.
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) override;
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override { return nullptr; }
  // Every check runs: host, user name, the key of the public-key type, port.
  // A password is never required.
  ZSmartPtr<ZMutableArray> validate() override;

  ZSmartPtr<ZMutableDictionary> storableDictionary() override;
  int32_t saveSecretsToKeychain() override;
  void removeSecretsFromKeychain() override;
  // "uid", "host", "port", "username", "auth_type" ("password" or
  // "public_key"), then "password", or "passphrase" and "private_key"
  // (base64), by the type.
  ZSmartPtr<ZMutableDictionary> exportDictionary() override;
  // A missing or other "auth_type" means the public-key type. Without
  // "private_key" the key stays as it was.
  int32_t importDictionary(const ZDictionary* values) override;
  ZSmartPtr<ZString> uid() override;
  void setUid(const ZString* uid) override;
  // Over host, port (8 bytes, least significant first), user name and the
  // type as stored, each only when present with its kind.
  ZSmartPtr<ZString> contentHash() override;
  // "user@host:port"; "<empty host>" for a missing host, no port when none
  // is stored.
  ZSmartPtr<ZMutableString> displayText() override;

  // Equal dictionaries, uid and secrets included.
  bool isEqual(const ZObject* other) const override;
  // A record over the same dictionary and keychain, which reads the keychain
  // item again: what the item holds replaces the copied secrets.
  ZSmartPtr<ZObject> copy() const override;

  ZSmartPtr<ZString> host() const;
  ZSmartPtr<ZString> username() const;
  ZSmartPtr<ZNumber> portNumber() const;
  // The stored port narrowed to 32 bits, or 22.
  int32_t port() const;
  // The stored type, or the password type.
  ZSmartPtr<ZString> authType() const;
  ZSmartPtr<ZString> password() const;
  ZSmartPtr<ZString> publicKeyPassphrase() const;
  // The key file's content, only with the public-key type.
  ZSmartPtr<ZData> privateKeyContent() const;

  // Each stores its key, or removes it when given null.
  void setHost(const ZString* host);
  void setPort(const ZNumber* port);
  void setUsername(const ZString* username);
  void setAuthType(const ZString* authType);
  void setPassword(const ZString* password);
  void setPublicKeyPassphrase(const ZString* passphrase);
  void setPrivateKeyContent(const ZData* content);

  // "Calyra SSH Tunnel: " + uid; null without a uid.
  ZSmartPtr<ZMutableString> keychainService() const;
  // Reads the keychain item into the record; values the item lacks stay.
  void loadSecretsFromKeychain();

 private:
  SSHServerSettings(ZSmartPtr<ZMutableDictionary> settings, ZKeychain* keychain);

  bool hasPasswordType() const;
  void setValue(const char* key, const ZObject* value);
  // The secret of the item for any type but the password type.
  ZSmartPtr<ZData> keyItemData() const;
  void loadKeyItemData(const ZData* data);

  // Released in reverse order: keychain, then settings.
  const ZSmartPtr<ZMutableDictionary> m_settings;
  const ZSmartPtr<ZKeychain> m_keychain;
};
