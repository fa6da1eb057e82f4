#pragma once
// The record of an RDP computer: the typed view of a computer record for the
// "connectionTypeRDP" type. It keeps nothing beside the record's dictionary;
// it brings the RDP vocabulary: the "rdp." keys and "rdpTsg.UID", their
// defaults (answered by the key lookup, never written), which of them go to
// the synced part, the device-local part and the keychain item, the login,
// the port (3389 unless the record says otherwise), the fixed desktop sizes
// and the conversion of the inline RD Gateway keys into a gateway record.
//
// The inline gateway keys "rdp.tsgHost", "rdp.tsgPort", "rdp.tsgBypassLocal"
// and "rdp.tsgUseSameCredentials" are stored only while "rdp.tsgEnabled" is
// on, the RemoteApp keys only while "rdp.remoteAppMode" is on. The RDP login
// ("rdp.username", "rdp.password", "rdp.domain") and the gateway login
// ("rdp.tsgUsername", "rdp.tsgPassword", "rdp.tsgDomain") live in the
// keychain item only: the first while needStoreAuth is on ("rdp.needStoreAuth",
// kept in memory only, so a record read back from its files keeps what its
// keychain item holds), the second while the gateway is on and
// "rdp.tsgNeedStoreAuth" is on. The item's account is the login user,
// "DOMAIN\user" when there is a domain.
//
// An RDP computer runs Windows: hostOS answers "windows" whatever the record
// holds. It has no display list.

#include <cstdint>

#include "app/settings/RDGServerSettings.h"
#include "app/settings/RFBServerSettings.h"

class RDPSettings : public RFBServerSettings {
 public:
  static constexpr char kClassName[] = "RDPSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RDPSettings, RFBServerSettings>(this, name); }

  static constexpr int32_t kDefaultPort = 3389;

  // Answers of desktopSizeForProfile.
  static constexpr int32_t kDesktopSizeWritten = 0;
  static constexpr int32_t kDesktopSizeNotFixed = -1;

  // Exactly "connectionTypeRDP".
  bool canHandle(const ZString* connectionType) const override;
  // "rdp.port", "rdp.tsgEnabled", the inline gateway keys while the gateway
  // is on, "rdpTsg.UID", "rdp.remoteAppMode", the RemoteApp keys while that
  // mode is on, "rdp.tsmfEnabled", "rdp.alternateShell",
  // "rdp.shellWorkingDirectory", "droid.keyboardType".
  void addSyncedKeys(ZMutableArray* keys) override;
  // The desktop, performance, keyboard and redirection choices of this
  // device, the gateway's store-credentials flag and the accepted server
  // certificates.
  void addLocalKeys(ZMutableArray* keys) override;
  ZSmartPtr<ZObject> defaultValueForKey(const ZString* key) const override;
  // The RDP login whenever the keychain holds it; the gateway login only
  // while the gateway is on.
  void loadSecrets(const ZDictionary* secrets) override;
  // The RDP login while needStoreAuth is on; the gateway login while the
  // gateway and its store-credentials flag are on. Unset values are left out.
  void storeSecrets(ZMutableDictionary* secrets) override;
  // "rdp.needStoreAuth" through the key lookup; on unless it is a number
  // that reads NO.
  bool needStoreAuth() override;
  // Marks the secrets changed, then stores the flag.
  void setNeedStoreAuth(bool needStoreAuth) override;
  // The base list, then "rdp.domain", "rdp.username", "rdp.password",
  // "rdp.tsgUsername", "rdp.tsgPassword", "rdp.tsgDomain".
  ZSmartPtr<ZMutableArray> secretKeys() const override;
  // Marks the secrets changed and forgets both passwords and the accepted
  // server certificates; user names and domains stay.
  void clearCredentials() override;
  // The tunnel's part, then the RDP password unless needStoreAuth and the
  // gateway password unless "rdp.tsgNeedStoreAuth"; user names and domains
  // stay.
  void dropUnsavedCredentials() override;
  // A link's RDP parameters: the login and the gateway's login (after the
  // keychain item has been read), the port, a custom desktop size of 200 to
  // 8192 on each side, colour depth, performance switches, scale, the inline
  // gateway, sound, codecs, RemoteApp, shell and file redirection; then the
  // common import. Never the certificate check; the same-credentials switch
  // only when the link brings gateway entries.
  void importLegacyKeys(const ZDictionary* values) override;
  // "rdp.port", else 3389.
  int32_t port() override;
  // Straight into the dictionary: no defaults, no change notification.
  void setPort(int32_t port) override;
  // "DOMAIN\user" when the record has a non-empty domain and a user name,
  // else the user name (null when none). Loads the secrets first.
  ZSmartPtr<ZString> loginUser() override;
  // "RDP".
  ZSmartPtr<ZString> displayName() override;

  // --- The settings editor

  // How the editor edits each RDP key; every other key is the base's.
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override;
  // The base's errors, then the port, the redirected folder while custom
  // folder redirection is chosen, and the inline gateway's host and port
  // while the gateway is on. Every check runs whatever the others found.
  ZSmartPtr<ZMutableArray> validate() override;

  // Writes the size of the record's fixed or custom desktop size profile
  // into width and height and answers kDesktopSizeWritten; answers
  // kDesktopSizeNotFixed and leaves both untouched for the automatic and
  // full-screen profiles, which the session resolves from the screen, and
  // for anything it does not know.
  int32_t desktopSizeForProfile(int32_t* width, int32_t* height);
  // A new gateway record (fresh uid, on the shared keychain) with the inline
  // gateway's host, port and switches, and its login unless the gateway is to
  // use the RDP login; null while the inline gateway is off.
  ZSmartPtr<RDGServerSettings> createRDGServerSettings();
};
