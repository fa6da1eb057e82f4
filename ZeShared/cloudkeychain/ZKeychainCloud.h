#pragma once
// The keychain that mirrors the device keychain's items, end-to-end encrypted
// under a sync password, into the files of a cloud file storage, so that every
// device of the account that holds the same password sees the same secrets.
//
// Files in the storage's root folder:
//   "info.keychain"        a binary property list {"version": 1, "keytype":
//                          "aes256", "secret": 48 bytes}: a random data key
//                          wrapped under the master key (PBKDF2-HMAC-SHA256 of
//                          the password, salt "qorvm", 5000 rounds) together
//                          with a known check value.
//   "<GUID>.credentials"   one per item: its attributes and its secret sealed
//                          under the data key ("data", with "isEncrypted" true).
// A sealed block is a run of values, each prefixed by its length as a zigzag
// varint, padded with random bytes to whole AES blocks and encrypted with
// AES-256-ECB. Other devices read these files, so the format never changes.
//
// While unlocked (the data key open), every write goes to an item file and to
// the device keychain, reads prefer the cloud copy and deletions remove both;
// files other devices add, change or remove are mirrored into the device
// keychain. While locked, everything goes to the device keychain alone. Item
// files are never rewritten: a write removes the matching files and writes a
// new one under a fresh name.
//
// Cloud items whose secret is not marked encrypted are ignored, never read as
// secrets, and so are items that name nothing but their class (as a device
// query they would match every device item); an info file this code cannot
// use (newer version, another key type, no secret) is never replaced; keys
// and opened secrets are wiped before their memory is released.
//
// One recursive mutex guards everything; calls into the device keychain and
// the storage are made with it held (this object's mutex before the device
// keychain's). State events go out with the mutex released, except the one
// for a newer info file met while reading it; item events with it held.

#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZMutexInline.h"
#include "security/ZKeychain.h"
#include "security/ZSecurityResults.h"

class ZArray;
class ZCloudFileStorage;
class ZData;
class ZDictionary;
class ZMutableArray;
class ZMutableData;
class ZMutableDictionary;
class ZNumber;
class ZRandomStream;
class ZString;

// States of the cloud keychain.
inline constexpr int32_t kZKeychainCloudStateOff = 0;                // no storage, or its sync is off
inline constexpr int32_t kZKeychainCloudStateWaitingForAccount = 1;  // the cloud account is not logged in
inline constexpr int32_t kZKeychainCloudStateSyncing = 2;            // the storage is working
inline constexpr int32_t kZKeychainCloudStateNotSetUp = 3;           // no usable info file
inline constexpr int32_t kZKeychainCloudStatePasswordNeeded = 4;     // a secret but no password
inline constexpr int32_t kZKeychainCloudStateWrongPassword = 5;      // the password does not open the secret
inline constexpr int32_t kZKeychainCloudStateActive = 6;             // the data key is open
inline constexpr int32_t kZKeychainCloudStateNewerVersion = 7;       // the info file is of a newer format

// What the synchronisation screens use of the cloud keychain.
class MKeychainCloud : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MKeychainCloud";
  using InterfaceParent = MObject;

  // Listens to the storage (the previous one is left) and reads its info
  // file; 0.
  virtual int32_t attachStorage(ZCloudFileStorage* storage, const ZString* folder) = 0;
  virtual int32_t state() = 0;
  // Whether a master key is held.
  virtual bool hasPassword() = 0;
  // Applies the sync password (null or empty: none). With bit 0 of create and
  // no cloud keychain in the storage, sets one up. 0, or a negative result.
  virtual int32_t setPassword(const ZString* password, uint32_t create) = 0;
  // Whether a master key is held and the password gives the same key.
  virtual bool checkPassword(const ZString* password) = 0;
  // Wraps the same data key under the new password; other devices then need
  // it too.
  virtual int32_t changePassword(const ZString* password) = 0;
  // Removes the info file and every item file from the storage; the device
  // keychain keeps its items. 0, or -1 when something could not be removed.
  virtual int32_t removeCloudFiles() = 0;
  // The number of cloud items while unlocked, else -1.
  virtual int64_t itemCount() = 0;

  // Called with the interface when the state changed.
  ZCallback<MKeychainCloud*> m_stateChangedListeners;
  // Called with the interface and the changed items (filtered, their "data"
  // still sealed) after a load or a remote change.
  ZCallback<MKeychainCloud*, ZArray*> m_itemsChangedListeners;

 protected:
  MKeychainCloud() = default;
};

class ZKeychainCloud : public ZKeychain, public MKeychainCloud {
 public:
  static constexpr char kClassName[] = "ZKeychainCloud";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZKeychainCloud, ZKeychain, MKeychainCloud>(this, name); }

  static constexpr char kInfoFileName[] = "info.keychain";
  static constexpr char kItemExtension[] = "credentials";
  static constexpr char kKeyType[] = "aes256";
  static constexpr char kSalt[] = "qorvm";
  static constexpr int32_t kIterations = 5000;
  static constexpr int32_t kVersion = 1;
  static constexpr uint32_t kKeyBits = 256;
  static constexpr uint64_t kKeyLength = kKeyBits / 8;

  // Over the device keychain, locked and with no storage.
  static ZSmartPtr<ZKeychainCloud> create(ZKeychain* device);

  // The keychain primitives (ZKeychain.h), cloud first while unlocked.
  int32_t copyItem(const ZDictionary* query, ZSmartPtr<ZDictionary>* item) override;
  int32_t copyItems(const ZDictionary* query, ZSmartPtr<ZMutableArray>* items) override;
  int32_t copyItemData(const ZDictionary* query, ZSmartPtr<ZData>* data) override;
  int32_t deleteItems(const ZDictionary* query) override;
  // Seals first: a sealing failure answers at once and changes nothing.
  int32_t setItem(const ZDictionary* query, const ZDictionary* attributes) override;

  int32_t attachStorage(ZCloudFileStorage* storage, const ZString* folder) override;
  int32_t state() override;
  bool hasPassword() override;
  // Over an info file that exists but cannot be used, or while the storage
  // is not up to date, create answers -1 and writes nothing.
  int32_t setPassword(const ZString* password, uint32_t create) override;
  bool checkPassword(const ZString* password) override;
  int32_t changePassword(const ZString* password) override;
  int32_t removeCloudFiles() override;
  int64_t itemCount() override;

  // The files and keys.
  // The 32-byte master key of a password; null for a null or empty password
  // or a failed derivation.
  static ZSmartPtr<ZMutableData> deriveMasterKey(const ZString* password);
  // Wraps the data key under the master key and writes the info file: the
  // storage's result, or -1 without both keys.
  int32_t writeInfoFile(const ZString* name);
  // Reads the info file and remembers its version and, when usable, its
  // secret: 0, or -1 for an absent or unusable file (a newer version also
  // sets state 7 and sends it).
  int32_t readInfoFile(const ZString* name);
  // Opens the remembered secret with the master key and keeps the data key:
  // 0, -1 without key or secret, -16 for a wrong password or damaged secret.
  int32_t decryptSecret();
  // Seals and opens an item secret with the data key: 0 or a negative result.
  int32_t encryptValue(const ZData* data, ZSmartPtr<ZData>* out);
  int32_t decryptValue(const ZData* data, ZSmartPtr<ZData>* out);
  // Writes the item as a new file with a fresh GUID name: the name, or null
  // when the storage refused it.
  ZSmartPtr<ZString> writeItemFile(const ZDictionary* item);
  // The item file's dictionary with "path" set to the name; null when it
  // cannot be read, is a secret not marked encrypted or names no item.
  ZSmartPtr<ZMutableDictionary> readItemFile(const ZString* name);
  // Only "class" (when it is the generic password class), "data", "service",
  // "server", "account", "generic" and "label".
  static ZSmartPtr<ZMutableDictionary> filterItem(const ZDictionary* dictionary);

 private:
  explicit ZKeychainCloud(ZKeychain* device);
  ~ZKeychainCloud() override;

  // Locked, state 0 without an event, keys and secret forgotten; the index
  // stays.
  void reset();
  void updateState();
  int32_t unlock();
  void loadItems();
  void uploadLocalItems();
  void removeMatchingItems(const ZDictionary* query);
  // The index position of the first item matching the filtered query, or
  // ZArray::kNotFound.
  uint64_t findItem(const ZDictionary* query) const;
  uint64_t findItemByPath(const ZString* path) const;
  void detachStorage();
  // The names in the folder of the keychain's files.
  ZSmartPtr<ZArray> listFolder();
  // Whether an info file exists in the storage, usable or not.
  bool infoFileExists();
  void forgetMasterKey();
  void forgetDataKey();
  // The opened secret of an encrypted index item: 0, or a negative result.
  int32_t openItem(const ZDictionary* item, ZSmartPtr<ZData>* out);

  void onFileAddedOrChanged(ZString* name);
  void onFileRemoved(ZString* name);
  void onSyncStateChanged();

  mutable ZMutexInline m_mutex;
  ZSmartPtr<ZKeychain> m_device;
  ZSmartPtr<ZCloudFileStorage> m_storage;
  ZSmartPtr<ZString> m_folder;
  ZSmartPtr<ZString> m_extension;
  int32_t m_state = kZKeychainCloudStateOff;
  bool m_unlocked = false;
  // Item dictionaries as in their files, each with "path"; null until the
  // first load.
  ZSmartPtr<ZMutableArray> m_items;
  ZSmartPtr<ZMutableData> m_masterKey;
  ZSmartPtr<ZNumber> m_version;
  ZSmartPtr<ZData> m_secret;
  ZSmartPtr<ZMutableData> m_dataKey;
  ZSmartPtr<ZData> m_passwordCheck;
  ZSmartPtr<ZRandomStream> m_random;
};
