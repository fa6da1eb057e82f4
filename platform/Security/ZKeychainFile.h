#pragma once
// The sealed file that holds every keychain item on Linux, and the item list
// it carries.
//
// The plaintext is a binary property list: an array of item dictionaries in
// insertion order, each holding the keychain vocabulary (ZKeychain.h) with
// its secret under "data". It is sealed with AES-256-GCM under a data key that
// is fresh for every write; the data key travels in the header, itself sealed
// under the key-encryption key that is kept in a file of its own. Layout
// (integers big-endian):
//
//    0  "CYKC"                          4
//    4  format version, 1               4
//    8  nonce of the data key          12
//   20  sealed data key                32
//   52  tag of the data key            16
//   68  nonce of the items             12
//   80  sealed items                    n
//   80+n tag of the items              16
//
// The data key is sealed with bytes 0 to 19 as associated data, the items
// with the whole 80-byte header, so no byte of the file can change unnoticed.
//
// Buffers that hold secrets in the clear are wiped before they are released.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ZObject.h"
#include "foundation/ZResultCodes.h"
#include "security/ZSecureWipe.h"

class ZDictionary;
class ZMutableDictionary;

struct ZKeychainItem {
  // Vocabulary entries only, never "data"; "class" is always the generic
  // password class.
  ZSmartPtr<ZMutableDictionary> attributes;
  ZSecretBytes secret;
  // Where the desktop's keyring holds the item: its uid there and its place
  // in the order. Empty and 0 for the sealed file's items.
  std::string storeID;
  uint64_t storeSequence = 0;

  // The same attributes and secret, wherever each is kept.
  bool holdsTheSameAs(const ZKeychainItem& other) const;
};

using ZKeychainItems = std::vector<ZKeychainItem>;

class ZKeychainFile {
 public:
  ZKeychainFile() = delete;

  static constexpr size_t kKeyLength = 32;
  static constexpr size_t kNonceLength = 12;
  static constexpr size_t kTagLength = 16;
  static constexpr size_t kHeaderLength = 80;
  static constexpr uint32_t kVersion = 1;
  // Far beyond any real keychain; a longer file is refused before it is read.
  static constexpr uint64_t kMaximumLength = 16 * 1024 * 1024;

  // The entries of the dictionary that belong to the vocabulary with a value
  // of the right kind. "class" stays only when it is the generic password
  // class. A null dictionary gives an empty one.
  static ZSmartPtr<ZMutableDictionary> vocabularyEntries(const ZDictionary* dictionary);

  // A new key from the secure random generator: 0, or -1.
  static int32_t newKey(ZSecretBytes* key);

  // Opens a whole file with the key-encryption key: 0 and the items;
  // kZResultInsufficientData for a file shorter than a header and a tag;
  // kZResultFail for anything else refused (another format or version, a tag
  // that does not verify, a plaintext that is not a list of item
  // dictionaries). The items are left as they were on failure.
  static int32_t open(const uint8_t* bytes, size_t length, const ZSecretBytes& key, ZKeychainItems* items);
  // The second step of open: the items of a plaintext property list.
  static int32_t decodeItems(const uint8_t* plaintext, size_t length, ZKeychainItems* items);
  // The whole file for the items under the key-encryption key, with a fresh
  // data key and fresh nonces: 0, or -1.
  static int32_t seal(const ZKeychainItems& items, const ZSecretBytes& key, std::vector<uint8_t>* file);
};
