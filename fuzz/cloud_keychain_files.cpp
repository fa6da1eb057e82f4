// The cloud keychain's readers on hostile files. The first byte picks what the
// rest is:
//   0  an info file, read and opened by a keychain that holds a password;
//   1  the plaintext of an info file's secret, sealed under that password's
//      key, so the length-prefixed values inside are reached;
//   2  an item file, read and announced as a remote addition to an unlocked
//      keychain, then as a removal;
//   3  the plaintext of an item secret, sealed under the data key and opened.
// Every answer must be one of the documented result codes, an accepted
// secret must lie inside its input, and the unlocked keychain must stay
// unlocked with the same items. Every input starts from a new keychain over
// a new store.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "cloudkeychain/ZKeychainCloud.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZVarInt.h"
#include "http/ZCloudFileStorage.h"
#include "security/ZAESCryptor.h"

namespace {

// A store of documents in memory that is always up to date.
class MemoryStorage : public ZCloudFileStorage {
 public:
  bool setKind(int32_t) override { return true; }
  int32_t kind() override { return kKindCloudService; }
  bool isAvailable() override { return true; }
  void setSyncEnabled(bool, ZString*) override {}
  bool isSyncEnabled() override { return true; }
  void setIgnoredNames(ZArray*) override {}
  int32_t setRootFolder(const ZString*) override { return 0; }
  int32_t writeData(const ZData* data, const ZString* name) override {
    m_files[zUTF8(name)] = std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
    return 0;
  }
  ZSmartPtr<ZData> readData(const ZString* name) override {
    auto found = m_files.find(zUTF8(name));
    return found == m_files.end() ? nullptr : ZData::createWithBytes(found->second.data(), found->second.size());
  }
  ZSmartPtr<ZArray> contentsOfFolder(const ZString*) override {
    ZSmartPtr<ZMutableArray> names = ZMutableArray::create();
    for (const auto& [name, contents] : m_files) names->addObject(zString(name));
    return names;
  }
  int32_t removeItem(const ZString* name) override { return m_files.erase(zUTF8(name)) ? 0 : -1; }
  int32_t syncStatus() override { return kSyncStatusUpToDate; }

  std::map<std::string, std::string> m_files;
};

// A device keychain that holds nothing and takes every write.
class NullKeychain : public ZKeychain {
 public:
  int32_t copyItem(const ZDictionary*, ZSmartPtr<ZDictionary>*) override { return -1; }
  int32_t copyItems(const ZDictionary*, ZSmartPtr<ZMutableArray>*) override { return -1; }
  int32_t copyItemData(const ZDictionary*, ZSmartPtr<ZData>*) override { return -1; }
  int32_t deleteItems(const ZDictionary*) override { return 0; }
  int32_t setItem(const ZDictionary*, const ZDictionary*) override { return 0; }
};

// The sync password's master key: a constant, derived once.
const ZData* masterKey() {
  static const ZData* s_key = ZKeychainCloud::deriveMasterKey(zString("fuzz").get()).detach();
  return s_key;
}

// A keychain unlocked over a store of its own, made afresh for every input,
// so nothing one input does reaches the next and a crash replays from its
// input alone.
struct Setup {
  ZSmartPtr<MemoryStorage> storage = zNew<MemoryStorage>();
  ZSmartPtr<ZKeychainCloud> reader;
  ZSmartPtr<ZData> dataKey;
  int64_t items = 0;

  Setup() {
    ZSmartPtr<ZKeychain> device = zNew<NullKeychain>();
    reader = ZKeychainCloud::create(device.get());
    if (!reader) std::abort();
    reader->attachStorage(storage.get(), zString("/").get());
    if (reader->setPassword(zString("fuzz").get(), 1) != 0) std::abort();
    // The data key, taken from the info file as any device would.
    ZSmartPtr<ZDictionary> info = zCast<ZDictionary>(
        ZPropertyList::readBinaryData(storage->readData(zString(ZKeychainCloud::kInfoFileName).get()).get()));
    ZSmartPtr<ZData> secret = info ? info->objectForKeyAs<ZData>(zString("secret").get()) : nullptr;
    ZSmartPtr<ZMutableData> plain = ZAESCryptorECB::create(masterKey()->bytes(), 256)->decryptData(secret.get());
    if (!plain || plain->length() != 48) std::abort();
    dataKey = ZData::createWithBytes(plain->bytes() + 15, 32);
    items = reader->itemCount();
  }
};

// The bytes padded with zeros to whole blocks and encrypted under the key.
ZSmartPtr<ZData> sealed(const uint8_t* bytes, size_t size, const ZData* key) {
  const size_t length = size == 0 ? kZAESBlockSize : (size + kZAESBlockSize - 1) / kZAESBlockSize * kZAESBlockSize;
  ZSmartPtr<ZMutableData> block = ZMutableData::createWithLength(length);
  if (size) std::memcpy(block->mutableBytes(), bytes, size);
  if (ZAESCryptorECB::create(key->bytes(), 256)->encryptBytes(block->mutableBytes(), length, nullptr) != 0)
    std::abort();
  return block;
}

void openInfo(const ZData* file) {
  Setup s;
  s.storage->m_files[ZKeychainCloud::kInfoFileName] =
      std::string(reinterpret_cast<const char*>(file->bytes()), file->length());
  const int32_t read = s.reader->readInfoFile(zString(ZKeychainCloud::kInfoFileName).get());
  if (read != 0 && read != -1) std::abort();
  const int32_t opened = s.reader->decryptSecret();
  if (opened != 0 && opened != -1 && opened != kZKeychainCloudWrongPassword) std::abort();
  const int32_t state = s.reader->state();
  if (state < kZKeychainCloudStateOff || state > kZKeychainCloudStateNewerVersion) std::abort();
  if (!s.reader->hasPassword()) std::abort();
}

void openItemFile(const uint8_t* bytes, size_t size) {
  Setup s;
  ZSmartPtr<ZString> name = zString("00000000-0000-0000-0000-000000000000.credentials");
  s.storage->m_files[zUTF8(name.get())] = std::string(reinterpret_cast<const char*>(bytes), size);
  if (ZSmartPtr<ZMutableDictionary> item = s.reader->readItemFile(name.get())) {
    if (!item->objectForKey(zString("path").get())) std::abort();
    if (ZSmartPtr<ZData> data = item->objectForKeyAs<ZData>(zString("data").get())) {
      ZSmartPtr<ZData> secret;
      const int32_t result = s.reader->decryptValue(data.get(), &secret);
      if (result != 0 && result != kZKeychainCloudInsufficientData) std::abort();
      if (result == 0 && secret->length() >= data->length()) std::abort();
    }
  }
  s.storage->m_fileAddedListeners.fire(s.storage.get(), name.get());
  s.storage->m_files.erase(zUTF8(name.get()));
  s.storage->m_fileRemovedListeners.fire(s.storage.get(), name.get());
  if (s.reader->itemCount() != s.items || s.reader->state() != kZKeychainCloudStateActive) std::abort();
}

void openItemSecret(const uint8_t* bytes, size_t size) {
  Setup s;
  ZSmartPtr<ZData> data = sealed(bytes, size, s.dataKey.get());
  ZSmartPtr<ZData> secret;
  const int32_t result = s.reader->decryptValue(data.get(), &secret);
  if (result != 0 && result != kZKeychainCloudInsufficientData) std::abort();
  if (result != 0) return;
  if (secret->length() >= data->length()) std::abort();
  // With a shortest-form prefix, the secret is the input's bytes after it.
  uint8_t prefix[kZVarIntMaxLength];
  const auto prefixLength = static_cast<size_t>(zEncodeVarInt(static_cast<int64_t>(secret->length()), prefix));
  if (size >= prefixLength + secret->length() && std::memcmp(bytes, prefix, prefixLength) == 0 && secret->length() &&
      std::memcmp(bytes + prefixLength, secret->bytes(), secret->length()) != 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  const uint8_t* bytes = input + 1;
  const size_t length = size - 1;
  switch (input[0] % 4) {
    case 0: openInfo(ZData::createWithBytes(bytes, length).get()); break;
    case 1: {
      ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
      info->setObjectForKey(zString("aes256"), zString("keytype"));
      info->setObjectForKey(sealed(bytes, length, masterKey()), zString("secret"));
      openInfo(ZPropertyListWriter::dataWithObject(info.get()).get());
      break;
    }
    case 2: openItemFile(bytes, length); break;
    case 3: openItemSecret(bytes, length); break;
  }
  return 0;
}
