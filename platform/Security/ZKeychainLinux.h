#pragma once
// The keychain on Linux: every item in one sealed file (ZKeychainFile.h),
// "keychain.sealed" in a folder of mode 0700, with the key-encryption key in a
// file of mode 0600 outside that folder and again in a copy beside it, the key
// file's name with ".copy". By default the folder is "Keychain" and the key
// file "Keychain.key" in the application's data folder (the
// application-support folder of the bundle identifier).
//
// Nothing is cached: every operation reads the file again, so a change made
// by another object or process is seen at once, and secrets stay in memory
// only for the operation. A change is written to a new file that is synced
// and renamed over the old one under an exclusive lock on the folder, so
// writers in several threads, objects or processes never lose each other's
// items and a reader sees the old file or the new one, never a mix.
//
// The folder, the file and the key files are opened without following links,
// and the folder and the key files must belong to the user: another owner or a
// link in their place is refused, and nothing is read from or written through
// them. A folder or key file of the user's that the group or others can reach
// is made private (0700, 0600) and the log says so; a key that others could
// read may have leaked, which the log says too, but the keychain goes on
// working rather than lose every secret.
//
// Every write keeps the file it replaces as "keychain.sealed.previous". When
// the file does not open (damaged, truncated), the previous generation is
// read in its place and the log says so; the next change writes the file
// afresh from it and keeps the damaged one as "keychain.sealed.damaged". When
// neither opens (or the file is sealed under another key, or is a link or no
// regular file), every operation fails and nothing is replaced: no write goes
// over items that could not be read. A missing file is an empty keychain; the
// key is made with the first write, and a missing key beside an existing file
// is a failure too.
//
// The key survives damage the same way: when the key file is missing or its
// key does not open the file, the copy's key is tried and the log says so; the
// next change writes whichever of the two is missing or damaged afresh and
// keeps a damaged one aside with ".damaged" added to its name. A keychain
// without the copy (written before there was one) opens with its key file
// alone and gets the copy with its next change. When neither key opens the
// file or its previous generation, every operation fails and no file is
// replaced.
//
// Where the desktop has a keyring (a Secret Service on the session bus:
// ZKeychainSecretService.h), the keychain at the default locations keeps its
// items there instead, checked at its first operation; the sealed file's
// items then move over once, each written to the keyring before the file
// lets go of it, so an interruption leaves an item in both, never in
// neither. The keychain over given locations keeps to the file unless made
// with createWithSecretService. With CALYRA_KEYCHAIN=file in the
// environment the file is the store whatever the desktop has.
//
// Every query and every new item must name the generic password class; the
// store holds nothing else. Matching follows ZKeychain.h, in insertion order;
// a query's "data" must equal the secret. The creation and modification dates
// are the store's own: values given for them are ignored.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "foundation/ZMutexInline.h"
#include "platform/Security/ZKeychainFile.h"
#include "platform/Security/ZKeychainSecretService.h"
#include "security/ZKeychain.h"

class ZFileDescriptor;
template <class T>
class ZClassRegistration;

class ZKeychainLinux : public ZKeychain {
 public:
  static constexpr char kClassName[] = "ZKeychainLinux";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZKeychainLinux, ZKeychain>(this, name); }

  static constexpr char kFileName[] = "keychain.sealed";
  static constexpr char kPreviousFileName[] = "keychain.sealed.previous";
  static constexpr char kDamagedFileName[] = "keychain.sealed.damaged";
  static constexpr char kFolderName[] = "Keychain";
  static constexpr char kKeyFileName[] = "Keychain.key";
  // Added to the key file's name: its copy, and a damaged key put aside.
  static constexpr char kKeyCopySuffix[] = ".copy";
  static constexpr char kKeyDamagedSuffix[] = ".damaged";

  // A keychain over the folder (made when missing; its parent must exist)
  // and the key file, which must belong to the user; null for a path without
  // a file-system form.
  static ZSmartPtr<ZKeychainLinux> createWithLocations(const ZString* folder, const ZString* keyFile,
                                                       uid_t user = geteuid());
  // The same, keeping its items in the desktop's keyring where one answers,
  // as the keychain at the default locations does.
  static ZSmartPtr<ZKeychainLinux> createWithSecretService(const ZString* folder, const ZString* keyFile,
                                                           uid_t user = geteuid());
  // The environment variable that keeps every keychain to the file.
  static constexpr char kStoreVariable[] = "CALYRA_KEYCHAIN";

  // How the status of a folder or key file stands for the user: Private when
  // the user owns it and neither the group nor others can reach it, Loose
  // when the user owns it and they can, Foreign when another user owns it.
  enum class Privacy { Private, Loose, Foreign };
  static Privacy privacyOf(const struct stat& status, uid_t user);

  int32_t copyItem(const ZDictionary* query, ZSmartPtr<ZDictionary>* item) override;
  int32_t copyItems(const ZDictionary* query, ZSmartPtr<ZMutableArray>* items) override;
  int32_t copyItemData(const ZDictionary* query, ZSmartPtr<ZData>* data) override;
  int32_t deleteItems(const ZDictionary* query) override;
  int32_t setItem(const ZDictionary* query, const ZDictionary* attributes) override;

 private:
  friend class ZClassRegistration<ZKeychainLinux>;

  // At the default locations, looked up at each operation.
  ZKeychainLinux() : m_trySecretService(true) {}
  ZKeychainLinux(std::string folder, std::string keyFile, uid_t user, bool trySecretService);

  // The items that match the query, in order (only the first when asked),
  // read under the mutex: 0, or -1 when none matches or the store cannot be
  // read.
  int32_t readMatches(const ZDictionary* query, bool firstOnly, ZKeychainItems* result);
  // Reads the items, lets the change edit them and writes them back, all
  // under the mutex (and for the file the folder's lock). The change answers
  // 0 to write, anything else to stop with that result.
  template <class Change>
  int32_t changeItems(Change change);
  // The same two over the sealed file, the mutex held.
  int32_t readFileItems(ZKeychainItems* items);
  template <class Change>
  int32_t changeFileItems(Change change);
  // The keyring when there is one, looked for once, the mutex held; the
  // file's items have moved there by the time it is returned.
  ZKeychainSecretService* secretService();
  int32_t moveFileItems();
  int32_t locations(std::string* folder, std::string* keyFile) const;
  // The keychain folder, opened, checked and made private: 0, the foundation's
  // code when it is missing and not to be made, else -1 with a log line.
  int32_t openFolder(const std::string& path, bool create, ZFileDescriptor* folder) const;

  ZMutexInline m_mutex;
  // Empty: the default locations.
  const std::string m_folder;
  const std::string m_keyFile;
  // Who must own the folder and the key file.
  const uid_t m_user = geteuid();
  const bool m_trySecretService = false;
  bool m_secretServiceChecked = false;
  ZSmartPtr<ZKeychainSecretService> m_secretService;
};
