#include "platform/Security/ZKeychainFile.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZRandom.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "security/ZKeychain.h"

namespace {

constexpr uint8_t kMagic[4] = {'C', 'Y', 'K', 'C'};
constexpr size_t kKeyNonceOffset = 8;
constexpr size_t kSealedKeyOffset = 20;
constexpr size_t kKeyTagOffset = 52;
constexpr size_t kItemsNonceOffset = 68;

enum class Kind { String, StringOrData, Date, Data, Class };

struct VocabularyEntry {
  ZString* const* key;
  Kind kind;
};

const VocabularyEntry kVocabulary[] = {
    {&kZKeychainClass, Kind::Class},           {&kZKeychainService, Kind::String},
    {&kZKeychainServer, Kind::String},         {&kZKeychainAccount, Kind::String},
    {&kZKeychainLabel, Kind::String},          {&kZKeychainDescription, Kind::String},
    {&kZKeychainGeneric, Kind::StringOrData},  {&kZKeychainCreationDate, Kind::Date},
    {&kZKeychainModificationDate, Kind::Date}, {&kZKeychainData, Kind::Data},
};

bool hasKind(ZObject* value, Kind kind) {
  switch (kind) {
    case Kind::String: return zCastBorrowed<ZString>(value) != nullptr;
    case Kind::StringOrData: return zCastBorrowed<ZString>(value) || zCastBorrowed<ZData>(value);
    case Kind::Date: return zCastBorrowed<ZDate>(value) != nullptr;
    case Kind::Data: return zCastBorrowed<ZData>(value) != nullptr;
    case Kind::Class: return ZObject::isEqualObjects(value, kZKeychainClassGenericPassword);
  }
  return false;
}

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// AES-256-GCM over one message; the output has the input's length.
bool sealMessage(const uint8_t* key, const uint8_t* nonce, const uint8_t* associated, size_t associatedLength,
                 const uint8_t* input, size_t length, uint8_t* output, uint8_t* tag) {
  CipherContext context(EVP_CIPHER_CTX_new());
  int written = 0;
  return context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
         EVP_EncryptUpdate(context.get(), nullptr, &written, associated, static_cast<int>(associatedLength)) == 1 &&
         EVP_EncryptUpdate(context.get(), output, &written, input, static_cast<int>(length)) == 1 &&
         EVP_EncryptFinal_ex(context.get(), output + written, &written) == 1 &&
         EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, ZKeychainFile::kTagLength, tag) == 1;
}

// The reverse; false unless the tag verifies. The output may hold partial
// plaintext after a failure and is the caller's to wipe.
bool openMessage(const uint8_t* key, const uint8_t* nonce, const uint8_t* associated, size_t associatedLength,
                 const uint8_t* input, size_t length, const uint8_t* tag, uint8_t* output) {
  CipherContext context(EVP_CIPHER_CTX_new());
  int written = 0;
  return context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
         EVP_DecryptUpdate(context.get(), nullptr, &written, associated, static_cast<int>(associatedLength)) == 1 &&
         EVP_DecryptUpdate(context.get(), output, &written, input, static_cast<int>(length)) == 1 &&
         EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, ZKeychainFile::kTagLength,
                             const_cast<uint8_t*>(tag)) == 1 &&
         EVP_DecryptFinal_ex(context.get(), output + written, &written) == 1;
}

// Room for the property list of the items. The writer's buffer must never
// grow, since growing leaves the old block with secrets in it on the heap.
// Per object at most a marker, a nine-byte count, an eight-byte offset and
// two bytes per UTF-16 unit of text; per reference eight bytes.
uint64_t propertyListBound(const ZKeychainItems& items) {
  constexpr uint64_t kPerObject = 1 + 9 + 8;
  auto payload = [](ZObject* value) -> uint64_t {
    if (ZString* text = zCastBorrowed<ZString>(value)) return 2 * static_cast<uint64_t>(text->length());
    if (ZData* data = zCastBorrowed<ZData>(value)) return data->length();
    return 8;
  };
  uint64_t bound = ZPropertyList::kHeaderLength + ZPropertyList::kTrailerLength + kPerObject + 8 * items.size();
  for (const ZKeychainItem& item : items) {
    // The dictionary, its "data" key and value, and its two references.
    bound += 3 * kPerObject + 2 * 8 + payload(kZKeychainData) + item.secret.size();
    ZDictionaryIterator keys(item.attributes.get(), true);
    while (ZSmartPtr<ZObject> key = keys.next()) {
      ZSmartPtr<ZObject> value = item.attributes->objectForKey(key.get());
      bound += 2 * kPerObject + 2 * 8 + payload(key.get()) + payload(value.get());
    }
  }
  return bound;
}

}  // namespace

ZSmartPtr<ZMutableDictionary> ZKeychainFile::vocabularyEntries(const ZDictionary* dictionary) {
  ZSmartPtr<ZMutableDictionary> entries = ZMutableDictionary::create();
  if (!dictionary) return entries;
  for (const VocabularyEntry& entry : kVocabulary) {
    ZSmartPtr<ZObject> value = dictionary->objectForKey(*entry.key);
    if (value && hasKind(value.get(), entry.kind)) entries->setObjectForKey(value.get(), *entry.key);
  }
  return entries;
}

bool ZKeychainItem::holdsTheSameAs(const ZKeychainItem& other) const {
  return secret == other.secret && ZObject::isEqualObjects(attributes.get(), other.attributes.get());
}

int32_t ZKeychainFile::newKey(ZSecretBytes* key) {
  ZSecretBytes fresh(kKeyLength);
  if (zRandomBytes(fresh.data(), static_cast<int64_t>(fresh.size())) != 0) return kZResultFail;
  *key = std::move(fresh);
  return 0;
}

int32_t ZKeychainFile::open(const uint8_t* bytes, size_t length, const ZSecretBytes& key, ZKeychainItems* items) {
  if (!bytes || length < kHeaderLength + kTagLength) return kZResultInsufficientData;
  if (length > kMaximumLength || key.size() != kKeyLength || std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
    return kZResultFail;
  const uint32_t version =
      (uint32_t{bytes[4]} << 24) | (uint32_t{bytes[5]} << 16) | (uint32_t{bytes[6]} << 8) | bytes[7];
  if (version != kVersion) return kZResultFail;

  ZSecretBytes dataKey(kKeyLength);
  if (!openMessage(key.data(), bytes + kKeyNonceOffset, bytes, kSealedKeyOffset, bytes + kSealedKeyOffset, kKeyLength,
                   bytes + kKeyTagOffset, dataKey.data()))
    return kZResultFail;
  const size_t sealedLength = length - kHeaderLength - kTagLength;
  ZSecretBytes plaintext(sealedLength);
  if (!openMessage(dataKey.data(), bytes + kItemsNonceOffset, bytes, kHeaderLength, bytes + kHeaderLength, sealedLength,
                   bytes + length - kTagLength, plaintext.data()))
    return kZResultFail;
  return decodeItems(plaintext.data(), plaintext.size(), items);
}

int32_t ZKeychainFile::decodeItems(const uint8_t* plaintext, size_t length, ZKeychainItems* items) {
  ZSmartPtr<ZArray> list = zCast<ZArray>(ZPropertyList::readBinary(plaintext, length));
  if (!list) return kZResultFail;
  ZKeychainItems decoded;
  decoded.reserve(list->count());
  // Wiped only once every item is copied out: the reader hands equal values
  // of several items as one shared object.
  std::vector<ZSmartPtr<ZData>> secrets;
  int32_t result = 0;
  for (uint64_t index = 0; index < list->count(); ++index) {
    ZDictionary* dictionary = zCastBorrowed<ZDictionary>(list->objectAtIndexNoRetain(index));
    if (!dictionary) {
      result = kZResultFail;
      continue;  // the secrets of the other items are still to be wiped
    }
    ZKeychainItem item;
    item.attributes = vocabularyEntries(dictionary);
    if (ZSmartPtr<ZData> secret = item.attributes->objectForKeyAs<ZData>(kZKeychainData)) {
      item.secret.assign(secret->bytes(), secret->bytes() + secret->length());
      item.attributes->removeObjectForKey(kZKeychainData);
      secrets.push_back(std::move(secret));
    }
    if (ZSmartPtr<ZData> generic = item.attributes->objectForKeyAs<ZData>(kZKeychainGeneric)) {
      // The value goes to callers, so it gets a block apart from the secrets.
      item.attributes->setObjectForKey(ZData::createWithBytes(generic->bytes(), generic->length()), kZKeychainGeneric);
    }
    // Every stored item is a generic password, whatever the file says.
    item.attributes->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
    decoded.push_back(std::move(item));
  }
  // The reader made these data for this call alone.
  for (const ZSmartPtr<ZData>& secret : secrets) zWipeData(secret.get());
  if (result == 0) *items = std::move(decoded);
  return result;
}

int32_t ZKeychainFile::seal(const ZKeychainItems& items, const ZSecretBytes& key, std::vector<uint8_t>* file) {
  if (key.size() != kKeyLength) return kZResultFail;
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (const ZKeychainItem& item : items) {
    ZSmartPtr<ZMutableDictionary> dictionary = zMutableCopyAs<ZMutableDictionary>(item.attributes.get());
    // Borrows the secret: no further copy of it is made.
    dictionary->setObjectForKey(
        ZData::createWithBytesNoCopy(const_cast<uint8_t*>(item.secret.data()), item.secret.size(), false),
        kZKeychainData);
    list->addObject(dictionary);
  }
  const uint64_t bound = propertyListBound(items);
  ZSmartPtr<ZMutableData> plaintext = ZMutableData::createWithCapacity(bound);
  if (!plaintext) return kZResultFail;
  const int32_t written = ZPropertyListWriter::writeToData(list.get(), plaintext.get());
  const size_t length = plaintext->length();
  bool sealed = false;
  std::vector<uint8_t> output;
  if (written == 0 && length <= kMaximumLength - kHeaderLength - kTagLength) {
    output.resize(kHeaderLength + length + kTagLength);
    uint8_t* bytes = output.data();
    std::memcpy(bytes, kMagic, sizeof kMagic);
    bytes[4] = bytes[5] = bytes[6] = 0;
    bytes[7] = static_cast<uint8_t>(kVersion);
    ZSecretBytes dataKey;
    sealed = newKey(&dataKey) == 0 && zRandomBytes(bytes + kKeyNonceOffset, kNonceLength) == 0 &&
             zRandomBytes(bytes + kItemsNonceOffset, kNonceLength) == 0 &&
             sealMessage(key.data(), bytes + kKeyNonceOffset, bytes, kSealedKeyOffset, dataKey.data(), kKeyLength,
                         bytes + kSealedKeyOffset, bytes + kKeyTagOffset) &&
             sealMessage(dataKey.data(), bytes + kItemsNonceOffset, bytes, kHeaderLength, plaintext->mutableBytes(),
                         length, bytes + kHeaderLength, bytes + kHeaderLength + length);
  }
  zWipeData(plaintext.get());
  if (!sealed) return kZResultFail;
  *file = std::move(output);
  return 0;
}
