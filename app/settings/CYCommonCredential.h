#pragma once
// A named login (user name and password, with notes) that the user stores
// once and any number of computer records use instead of their own login
// fields; they refer to it by its uid under "commonCredentialUID".
//
// Keys: "uid" (the text of a random GUID, made once, never changed), "name"
// (shown in lists; required), "username" (optional; a Windows domain goes in
// as domain\username), "password" (or a VELA access code; required), "notes".
//
// The stored file holds uid, name, user name and notes; the password never
// goes there. User name and password live in the keychain item of the
// service "Calyra Credentials: " + uid, so renaming a credential never moves
// its item. A record without a uid (or with an empty one) has no item: loading finds nothing and
// saving fails.

#include <cstdint>

#include "app/settings/CYSettingsModel.h"
#include "security/ZKeychain.h"

class CYCommonCredential : public CYSettingsModel {
 public:
  static constexpr char kClassName[] = "CYCommonCredential";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYCommonCredential, CYSettingsModel>(this, name); }

  static constexpr char kServicePrefix[] = "Calyra Credentials: ";

  // A new record holding only a fresh uid.
  static ZSmartPtr<CYCommonCredential> create(ZKeychain* keychain);
  // A record over a copy of a stored dictionary, with user name and password
  // read from the keychain item where it exists; null for a null dictionary.
  static ZSmartPtr<CYCommonCredential> createWithDictionary(const ZDictionary* settings, ZKeychain* keychain);

  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  // The credential form; kind and options make no difference.
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) override;
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override { return nullptr; }
  // A name and a password are required (only their length counts).
  ZSmartPtr<ZMutableArray> validate() override;

  // Equal dictionaries, uid included.
  bool isEqual(const ZObject* other) const override;
  // A record over the same dictionary and keychain, with the keychain's
  // current user name and password wherever the item exists.
  ZSmartPtr<ZObject> copy() const override;

  ZSmartPtr<ZString> uid() const;
  ZSmartPtr<ZString> name() const;
  ZSmartPtr<ZString> username() const;
  ZSmartPtr<ZString> password() const;

  // What the stored file holds: uid, name, user name and notes, each only
  // when present.
  ZSmartPtr<ZMutableDictionary> storableDictionary() const;
  // "Calyra Credentials: " + uid; null without a uid (or with an empty one).
  ZSmartPtr<ZMutableString> keychainService() const;

  // The keychain item's account and secret into "username" and "password";
  // without an item the record keeps what it has.
  void loadSecretsFromKeychain();
  // Writes user name and password to the item (added or replaced). 0 when
  // the keychain kept them, -1 when it did not: the caller reports that
  // instead of taking the password for saved.
  int32_t saveSecretsToKeychain();
  // Removes the item, when the user deletes the credential.
  void removeSecretsFromKeychain();

 private:
  CYCommonCredential(ZSmartPtr<ZMutableDictionary> settings, ZKeychain* keychain);

  ZSmartPtr<ZString> stringValue(const char* key) const;

  // Released in reverse order: keychain, then settings.
  const ZSmartPtr<ZMutableDictionary> m_settings;
  const ZSmartPtr<ZKeychain> m_keychain;
};
