#pragma once
// One Remote Desktop Gateway through which RDP connections reach their
// computers. RDP computer records refer to it by its uid under "rdpTsg.UID",
// the key under which the gateway keeps its own uid.
//
// Keys: "rdpTsg.UID" (the text of a random GUID), "rdp.tsgHost" (required),
// "rdp.tsgPort" (1 to 65535, may be absent: the form then shows 443),
// "rdp.tsgDomain", "rdp.tsgUseSameCredentials" (reuse the RDP login; true at
// creation), "rdp.tsgUsername" and "rdp.tsgPassword" (used only when that
// switch is off), "rdp.tsgBypassLocal" (connect directly to local addresses;
// true at creation).
//
// The stored file holds the uid, host, port, domain and the two switches.
// User name and password live in the keychain item of the service "Calyra RD
// Gateway: " + uid, which is written and read only while the record has
// credentials of its own (the switch off); turning the switch on leaves an
// earlier item in place, so turning it off again brings that login back. A
// record without a uid (or with an empty one) has no item.

#include <cstdint>

#include "app/settings/CYGatewaySettings.h"
#include "security/ZKeychain.h"

class RDGServerSettings : public CYGatewaySettings {
 public:
  static constexpr char kClassName[] = "RDGServerSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RDGServerSettings, CYGatewaySettings>(this, name); }

  static constexpr char kServicePrefix[] = "Calyra RD Gateway: ";

  // A new record: a fresh uid and both switches on.
  static ZSmartPtr<RDGServerSettings> create(ZKeychain* keychain);
  // A record over a copy of a stored dictionary, with the gateway login read
  // from the keychain while the record has one of its own; null for a null
  // dictionary.
  static ZSmartPtr<RDGServerSettings> createWithDictionary(const ZDictionary* settings, ZKeychain* keychain);

  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  // The gateway form; the login rows show only while the same-credentials
  // switch is off. Kind and options make no difference.
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) override;
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override { return nullptr; }
  // A host is required; a port, when there is one, lies in 1 to 65535.
  ZSmartPtr<ZMutableArray> validate() override;

  ZSmartPtr<ZMutableDictionary> storableDictionary() override;
  int32_t saveSecretsToKeychain() override;
  void removeSecretsFromKeychain() override;
  ZSmartPtr<ZMutableDictionary> exportDictionary() override;
  int32_t importDictionary(const ZDictionary* values) override;
  ZSmartPtr<ZString> uid() override;
  void setUid(const ZString* uid) override;
  // Over host, port (8 bytes, least significant first), user name, domain
  // (each only when present with its kind), then one byte each for the
  // bypass and same-credentials switches. The password is left out.
  ZSmartPtr<ZString> contentHash() override;
  // "user@host:port", each part only when present.
  ZSmartPtr<ZMutableString> displayText() override;

  // Equal dictionaries, uid included.
  bool isEqual(const ZObject* other) const override;
  // A record over the same dictionary and keychain; it reads the gateway
  // login from the keychain again while the switch is off.
  ZSmartPtr<ZObject> copy() const override;

  // "Calyra RD Gateway: " + uid; null without a uid.
  ZSmartPtr<ZMutableString> keychainService();
  void loadSecretsFromKeychain();

 private:
  RDGServerSettings(ZSmartPtr<ZMutableDictionary> settings, ZKeychain* keychain);

  // Released in reverse order: keychain, then settings.
  const ZSmartPtr<ZMutableDictionary> m_settings;
  const ZSmartPtr<ZKeychain> m_keychain;
};
