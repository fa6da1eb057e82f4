#pragma once
// The desktop's keyring as the keychain's store: the Secret Service on the
// session bus (GNOME Keyring, KWallet), through libsecret.
//
// Every keychain item is one item of the default collection under the
// schema kSchemaName, its secret the item's data as it is. The vocabulary
// entries travel as the item's attributes, all strings: "service",
// "account", "server", "label" and "description" as they are; a string
// "generic" as "generic", a data one base64 in "generic-data"; the dates as
// seconds since 1970 in "created" and "modified". Two attributes of the
// store's own keep the items apart and in order: "uid", random and fixed
// for the item's life, and "sequence", one more than the highest in use
// when the item is added. The keyring's own label is the item's label, else
// its service, else its account.
//
// A locked collection is unlocked the way the desktop asks (its prompt);
// refused, every operation fails. Calls block; the keychain serialises them.

#include <cstdint>
#include <string>

#include "foundation/ZObject.h"
#include "platform/Security/ZKeychainFile.h"

typedef struct _SecretService SecretService;

class ZKeychainSecretService final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZKeychainSecretService";
  ZClassName className() const override { return kClassName; }

  static constexpr char kSchemaName[] = "org.calyra.Keychain";

  // The Secret Service of the session bus, or null when there is no session
  // bus or nothing on it answers for the service.
  static ZSmartPtr<ZKeychainSecretService> connect();

  // Every item of the schema, in the order they were added, each with its
  // uid as storeID: 0, or -1 (and the items as they were).
  int32_t load(ZKeychainItems* items);
  // Makes the keyring hold `after` where load gave `before`: the items of
  // `before` whose storeID `after` lacks are deleted, items of `after`
  // without one are added (and get theirs), and the others are written
  // again where their attributes or secret changed. 0, or -1 at the first
  // failure, what was done by then staying done.
  int32_t save(const ZKeychainItems& before, ZKeychainItems* after);

 private:
  explicit ZKeychainSecretService(SecretService* service) : m_service(service) {}
  ~ZKeychainSecretService() override;

  // Adds the item under its storeID and storeSequence.
  int32_t store(const ZKeychainItem& item);
  int32_t remove(const std::string& uid);

  SecretService* const m_service;
};
