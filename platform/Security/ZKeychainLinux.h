#pragma once
// The keychain on Linux: every item in one sealed file (ZKeychainFile.h),
// "keychain.sealed" in a folder of mode 0700, with the key-encryption key in a
// file of mode 0600 outside that folder. By default the folder is "Keychain"
// and the key file "Keychain.key" in the application's data folder (the
// application-support folder of the bundle identifier).
//
// Nothing is cached: every operation reads the file again, so a change made
// by another object or process is seen at once, and secrets stay in memory
// only for the operation. A change is written to a new file that is synced
// and renamed over the old one under an exclusive lock on the folder, so
// writers in several threads, objects or processes never lose each other's
// items and a reader sees the old file or the new one, never a mix.
//
// The folder, the file and the key file are opened without following links.
// A file that cannot be opened (damaged, truncated, sealed under another key,
// a link) fails every operation and is never replaced: no write goes over
// items that could not be read. A missing file is an empty keychain; the key
// is made with the first write, and a missing key beside an existing file is a
// failure too.
//
// Every query and every new item must name the generic password class; the
// store holds nothing else. Matching follows ZKeychain.h, in insertion order;
// a query's "data" must equal the secret. The creation and modification dates
// are the store's own: values given for them are ignored.

#include <string>

#include "foundation/ZMutexInline.h"
#include "platform/Security/ZKeychainFile.h"
#include "security/ZKeychain.h"

template <class T>
class ZClassRegistration;

class ZKeychainLinux : public ZKeychain {
 public:
  static constexpr char kClassName[] = "ZKeychainLinux";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZKeychainLinux, ZKeychain>(this, name); }

  static constexpr char kFileName[] = "keychain.sealed";
  static constexpr char kFolderName[] = "Keychain";
  static constexpr char kKeyFileName[] = "Keychain.key";

  // A keychain over the folder (made when missing; its parent must exist)
  // and the key file; null for a path without a file-system form.
  static ZSmartPtr<ZKeychainLinux> createWithLocations(const ZString* folder, const ZString* keyFile);

  int32_t copyItem(const ZDictionary* query, ZSmartPtr<ZDictionary>* item) override;
  int32_t copyItems(const ZDictionary* query, ZSmartPtr<ZMutableArray>* items) override;
  int32_t copyItemData(const ZDictionary* query, ZSmartPtr<ZData>* data) override;
  int32_t deleteItems(const ZDictionary* query) override;
  int32_t setItem(const ZDictionary* query, const ZDictionary* attributes) override;

 private:
  friend class ZClassRegistration<ZKeychainLinux>;

  // At the default locations, looked up at each operation.
  ZKeychainLinux() = default;
  ZKeychainLinux(std::string folder, std::string keyFile);

  // The items that match the query, in order (only the first when asked),
  // read under the mutex: 0, or -1 when none matches or the file cannot be
  // read.
  int32_t readMatches(const ZDictionary* query, bool firstOnly, ZKeychainItems* result);
  // Reads the items, lets the change edit them and writes them back, all
  // under the mutex and the folder's lock. The change answers 0 to write,
  // anything else to stop with that result.
  template <class Change>
  int32_t changeItems(Change change);
  int32_t locations(std::string* folder, std::string* keyFile) const;

  ZMutexInline m_mutex;
  // Empty: the default locations.
  const std::string m_folder;
  const std::string m_keyFile;
};
