#include "cloudkeychain/ZKeychainCloud.h"

#include <openssl/crypto.h>

#include <cstring>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "cloudkeychain/ZKeychainCloudConfiguration.h"
#include "foundation/ZArray.h"
#include "foundation/ZByteReader.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZGUID.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZRandom.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZVarInt.h"
#include "http/ZCloudFileStorage.h"
#include "security/ZAESCryptor.h"
#include "security/ZKeyDerivation.h"
#include "security/ZSecureWipe.h"
#include "security/ZSecurityResults.h"

namespace {

ZString* makeConstant(const char* text) { return zString(text).detach(); }

ZString* const kVersionKey = makeConstant("version");
ZString* const kKeyTypeKey = makeConstant("keytype");
ZString* const kSecretKey = makeConstant("secret");
ZString* const kIsEncryptedKey = makeConstant("isEncrypted");
ZString* const kPathKey = makeConstant("path");
ZString* const kKeyTypeValue = makeConstant(ZKeychainCloud::kKeyType);
ZString* const kInfoFile = makeConstant(ZKeychainCloud::kInfoFileName);
ZString* const kItemLabelPrefix = makeConstant("Calyra");
ZString* const kRootFolder = makeConstant("/");
ZString* const kRootListing = makeConstant(".");

bool isTrue(const ZObject* value) {
  const auto* number = zCastBorrowed<ZNumber>(value);
  return number && number->type() == kZNumberBool && number->boolValue();
}

bool isEncryptedItem(const ZDictionary* item) { return isTrue(item->objectForKey(kIsEncryptedKey).get()); }

// Whether the item holds an attribute that a device query keeps (values of
// the wrong kind are dropped from queries). Without one, the query made of it
// names only the class and matches every item of the device keychain.
bool namesAnItem(const ZDictionary* item) {
  for (ZString* key : {kZKeychainService, kZKeychainServer, kZKeychainAccount, kZKeychainLabel}) {
    if (zCastBorrowed<ZString>(item->objectForKey(key).get())) return true;
  }
  ZSmartPtr<ZObject> generic = item->objectForKey(kZKeychainGeneric);
  return zCastBorrowed<ZString>(generic.get()) || zCastBorrowed<ZData>(generic.get());
}

bool hasExtension(const ZString* name, const ZString* extension) {
  return name && extension && ZObject::isEqualObjects(name->pathExtension().get(), extension);
}

bool isInfoFile(const ZString* name) {
  return name && ZObject::isEqualObjects(name->lastPathComponent().get(), kInfoFile);
}

// Whether every entry of the query is in the item with an equal value.
bool matches(const ZDictionary* item, const ZDictionary* query) {
  ZDictionaryIterator keys(query, true);
  while (ZSmartPtr<ZObject> key = keys.next()) {
    ZSmartPtr<ZObject> wanted = query->objectForKey(key.get());
    ZSmartPtr<ZObject> held = item->objectForKey(key.get());
    if (!held || !ZObject::isEqualObjects(held.get(), wanted.get())) return false;
  }
  return true;
}

ZSmartPtr<ZMutableDictionary> withoutData(ZSmartPtr<ZMutableDictionary> item) {
  item->removeObjectForKey(kZKeychainData);
  return item;
}

// The values, each prefixed by its length, padded with secure random bytes to
// whole blocks and encrypted in place with AES-256-ECB under the key.
int32_t seal(std::initializer_list<const ZData*> values, const ZData* key, ZRandomStream* random,
             ZSmartPtr<ZData>* out) {
  if (!key || key->length() != ZKeychainCloud::kKeyLength || !random) return kZResultFail;
  uint64_t length = 0;
  uint8_t prefix[kZVarIntMaxLength];
  for (const ZData* value : values)
    length += static_cast<uint64_t>(zEncodeVarInt(static_cast<int64_t>(value->length()), prefix)) + value->length();
  const uint64_t sealedLength = (length + kZAESBlockSize - 1) / kZAESBlockSize * kZAESBlockSize;
  // Encrypted where it lies, so no copy of the plaintext is ever made; wiped
  // should anything fail before the encryption.
  ZWipedData<ZMutableData> block(ZMutableData::createWithLength(sealedLength));
  if (!block) return kZResultFail;
  uint8_t* cursor = block.get()->mutableBytes();
  for (const ZData* value : values) {
    cursor += zEncodeVarInt(static_cast<int64_t>(value->length()), cursor);
    if (value->length()) std::memcpy(cursor, value->bytes(), value->length());
    cursor += value->length();
  }
  if (sealedLength > length && random->readFully(cursor, sealedLength - length, nullptr) != 0) return kZResultFail;
  ZSmartPtr<ZAESCryptorECB> cryptor = ZAESCryptorECB::create(key->bytes(), ZKeychainCloud::kKeyBits);
  if (!cryptor) return kZResultFail;
  const int32_t status = cryptor->encryptBytes(block.get()->mutableBytes(), sealedLength, nullptr);
  if (status != kZCryptorSuccess) return status;
  *out = block.release();
  return 0;
}

// The sealed block decrypted into a new buffer; null when the key or the
// block's length cannot be used.
ZSmartPtr<ZMutableData> open(const ZData* sealed, const ZData* key) {
  if (!sealed || !key || key->length() != ZKeychainCloud::kKeyLength) return nullptr;
  if (sealed->length() == 0 || sealed->length() % kZAESBlockSize != 0) return nullptr;
  ZSmartPtr<ZAESCryptorECB> cryptor = ZAESCryptorECB::create(key->bytes(), ZKeychainCloud::kKeyBits);
  ZSmartPtr<ZMutableData> plain = ZMutableData::createWithLength(sealed->length());
  if (!cryptor || !plain) return nullptr;
  if (cryptor->decryptBytes(sealed->bytes(), sealed->length(), plain->mutableBytes()) != kZCryptorSuccess) {
    zWipeData(plain.get());
    return nullptr;
  }
  return plain;
}

// The next length-prefixed value: 0 with its place in the bytes, or -10 when
// the prefix or the bytes it announces run past the end (or it is negative).
int32_t nextValue(ZByteReader* reader, const uint8_t** bytes, uint64_t* length) {
  int64_t count = 0;
  if (reader->readVarInt(&count) != 0 || count < 0 ||
      static_cast<uint64_t>(count) > reader->m_length - reader->m_position)
    return kZKeychainCloudInsufficientData;
  *bytes = reader->m_bytes + reader->m_position;
  *length = static_cast<uint64_t>(count);
  reader->m_position += *length;
  return 0;
}

}  // namespace

ZSmartPtr<ZKeychainCloud> ZKeychainCloud::create(ZKeychain* device) {
  if (!device) return nullptr;
  ZSmartPtr<ZKeychainCloud> keychain(new ZKeychainCloud(device));
  return keychain->m_random && keychain->m_passwordCheck ? keychain : nullptr;
}

ZKeychainCloud::ZKeychainCloud(ZKeychain* device)
    : m_device(device),
      m_passwordCheck(ZData::createWithBytes(kZKeychainCloudPasswordCheck, sizeof kZKeychainCloudPasswordCheck - 1)),
      m_random(ZRandomStream::create()) {
  reset();
}

ZKeychainCloud::~ZKeychainCloud() {
  detachStorage();
  reset();
}

// --- keys and files ---

ZSmartPtr<ZMutableData> ZKeychainCloud::deriveMasterKey(const ZString* password) {
  if (!password || password->length() == 0) return nullptr;
  const ZWipedData<ZData> text(password->dataUsingEncoding(kZStringEncodingUTF8));
  if (!text) return nullptr;
  ZSmartPtr<ZData> salt = ZData::createWithBytes(kSalt, sizeof kSalt - 1);
  return pbkdf2HmacSha256(text.get(), salt.get(), kIterations, kKeyLength);
}

int32_t ZKeychainCloud::writeInfoFile(const ZString* name) {
  std::lock_guard lock(m_mutex);
  if (!m_dataKey || !m_masterKey || !m_storage) return kZResultFail;
  ZSmartPtr<ZData> secret;
  const int32_t sealed = seal({m_passwordCheck.get(), m_dataKey.get()}, m_masterKey.get(), m_random.get(), &secret);
  if (sealed != 0) return sealed;
  ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
  info->setObjectForKey(ZNumber::numberWithInt(kVersion), kVersionKey);
  info->setObjectForKey(kKeyTypeValue, kKeyTypeKey);
  info->setObjectForKey(secret, kSecretKey);
  ZSmartPtr<ZMutableData> file = ZPropertyListWriter::dataWithObject(info.get());
  if (!file) return kZResultFail;
  m_secret = secret;
  m_version = ZNumber::numberWithInt(kVersion);
  return m_storage->writeData(file.get(), name);
}

int32_t ZKeychainCloud::readInfoFile(const ZString* name) {
  std::lock_guard lock(m_mutex);
  ZSmartPtr<ZData> file = m_storage ? m_storage->readData(name) : nullptr;
  ZSmartPtr<ZDictionary> info = zCast<ZDictionary>(ZPropertyList::readBinaryData(file.get()));
  if (!info) return kZResultFail;
  m_version = info->objectForKeyAs<ZNumber>(kVersionKey);
  if (m_version && m_version->longLongValue() > kVersion) {
    // Sent with the mutex held: the caller's own update comes later.
    m_state = kZKeychainCloudStateNewerVersion;
    m_stateChangedListeners.fire(this);
    return kZResultFail;
  }
  if (!ZObject::isEqualObjects(info->objectForKey(kKeyTypeKey).get(), kKeyTypeValue)) return kZResultFail;
  m_secret = info->objectForKeyAs<ZData>(kSecretKey);
  return 0;
}

int32_t ZKeychainCloud::decryptSecret() {
  std::lock_guard lock(m_mutex);
  forgetDataKey();
  m_unlocked = false;
  if (!m_masterKey || !m_secret) return kZResultFail;
  const ZWipedData<ZMutableData> plain(open(m_secret.get(), m_masterKey.get()));
  if (!plain) return kZKeychainCloudWrongPassword;
  ZByteReader reader{plain.get()->bytes(), plain.get()->length(), 0};
  const uint8_t* check = nullptr;
  uint64_t checkLength = 0;
  if (nextValue(&reader, &check, &checkLength) != 0 || checkLength != m_passwordCheck->length() ||
      CRYPTO_memcmp(check, m_passwordCheck->bytes(), checkLength) != 0)
    return kZKeychainCloudWrongPassword;
  const uint8_t* key = nullptr;
  uint64_t keyLength = 0;
  if (nextValue(&reader, &key, &keyLength) != 0 || keyLength != kKeyLength) return kZKeychainCloudWrongPassword;
  m_dataKey = ZMutableData::createWithBytes(key, keyLength);
  return m_dataKey ? 0 : kZResultFail;
}

int32_t ZKeychainCloud::encryptValue(const ZData* data, ZSmartPtr<ZData>* out) {
  std::lock_guard lock(m_mutex);
  if (!data || !out) return kZResultFail;
  return seal({data}, m_dataKey.get(), m_random.get(), out);
}

int32_t ZKeychainCloud::decryptValue(const ZData* data, ZSmartPtr<ZData>* out) {
  std::lock_guard lock(m_mutex);
  if (!data || !out || !m_dataKey) return kZResultFail;
  const ZWipedData<ZMutableData> plain(open(data, m_dataKey.get()));
  if (!plain) return kZKeychainCloudInsufficientData;
  ZByteReader reader{plain.get()->bytes(), plain.get()->length(), 0};
  const uint8_t* secret = nullptr;
  uint64_t length = 0;
  const int32_t result = nextValue(&reader, &secret, &length);
  if (result != 0) return result;
  ZSmartPtr<ZData> value = ZData::createWithBytes(secret, length);
  if (!value) return kZResultFail;
  *out = value;
  return 0;
}

ZSmartPtr<ZString> ZKeychainCloud::writeItemFile(const ZDictionary* item) {
  std::lock_guard lock(m_mutex);
  if (!m_storage || !item) return nullptr;
  ZSmartPtr<ZMutableDictionary> written = zMutableCopyAs<ZMutableDictionary>(item);
  written->removeObjectForKey(kPathKey);
  ZSmartPtr<ZMutableData> file = ZPropertyListWriter::dataWithObject(written.get());
  ZSmartPtr<ZGUID> guid = ZGUID::create();
  if (!file || !guid) return nullptr;
  ZSmartPtr<ZString> dot = zString(".");
  ZSmartPtr<ZString> name =
      guid->string()->stringByAppendingString(dot.get())->stringByAppendingString(m_extension.get());
  if (m_storage->writeData(file.get(), name.get()) != 0) return nullptr;
  return name;
}

ZSmartPtr<ZMutableDictionary> ZKeychainCloud::readItemFile(const ZString* name) {
  std::lock_guard lock(m_mutex);
  ZSmartPtr<ZData> file = m_storage ? m_storage->readData(name) : nullptr;
  ZSmartPtr<ZMutableDictionary> item =
      zMutableCopyAs<ZMutableDictionary>(zCast<ZDictionary>(ZPropertyList::readBinaryData(file.get())).get());
  if (!item) return nullptr;
  // A secret that claims to be in the clear could only have been planted:
  // every writer seals its secrets.
  if (ZSmartPtr<ZObject> data = item->objectForKey(kZKeychainData))
    if (!zCastBorrowed<ZData>(data.get()) || !isEncryptedItem(item.get())) return nullptr;
  // Its arrival would overwrite some other item's secret and its removal
  // delete every item of the device.
  if (!namesAnItem(item.get())) return nullptr;
  item->setObjectForKey(const_cast<ZString*>(name), kPathKey);
  return item;
}

ZSmartPtr<ZMutableDictionary> ZKeychainCloud::filterItem(const ZDictionary* dictionary) {
  ZSmartPtr<ZMutableDictionary> filtered = ZMutableDictionary::create();
  if (!dictionary) return filtered;
  ZSmartPtr<ZObject> itemClass = dictionary->objectForKey(kZKeychainClass);
  if (itemClass && itemClass->isEqual(kZKeychainClassGenericPassword))
    filtered->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
  for (ZString* const* key : {&kZKeychainData, &kZKeychainService, &kZKeychainServer, &kZKeychainAccount,
                              &kZKeychainGeneric, &kZKeychainLabel}) {
    if (ZSmartPtr<ZObject> value = dictionary->objectForKey(*key)) filtered->setObjectForKey(value.get(), *key);
  }
  return filtered;
}

// --- the keychain primitives ---

int32_t ZKeychainCloud::copyItem(const ZDictionary* query, ZSmartPtr<ZDictionary>* item) {
  std::lock_guard lock(m_mutex);
  if (m_unlocked) {
    const uint64_t index = findItem(query);
    if (index != ZArray::kNotFound) {
      if (item) *item = withoutData(filterItem(m_items->objectAtIndexAs<ZDictionary>(index).get()));
      return 0;
    }
  }
  return m_device->copyItem(query, item);
}

int32_t ZKeychainCloud::copyItems(const ZDictionary* query, ZSmartPtr<ZMutableArray>* items) {
  std::lock_guard lock(m_mutex);
  if (m_unlocked && m_items) {
    const ZSmartPtr<ZMutableDictionary> wanted = filterItem(query);
    ZSmartPtr<ZMutableArray> found = ZMutableArray::create();
    for (uint64_t index = 0; index < m_items->count(); ++index) {
      const auto* candidate = zCastBorrowed<ZDictionary>(m_items->objectAtIndexNoRetain(index));
      if (matches(candidate, wanted.get())) found->addObject(withoutData(filterItem(candidate)));
    }
    if (found->count() > 0) {
      if (items) *items = found;
      return 0;
    }
  }
  return m_device->copyItems(query, items);
}

int32_t ZKeychainCloud::copyItemData(const ZDictionary* query, ZSmartPtr<ZData>* data) {
  std::lock_guard lock(m_mutex);
  if (m_unlocked) {
    const uint64_t index = findItem(query);
    ZSmartPtr<ZDictionary> item = index != ZArray::kNotFound ? m_items->objectAtIndexAs<ZDictionary>(index) : nullptr;
    // An item without a sealed secret carries none: the device's copy answers.
    if (item && isEncryptedItem(item.get())) return openItem(item.get(), data);
  }
  return m_device->copyItemData(query, data);
}

int32_t ZKeychainCloud::deleteItems(const ZDictionary* query) {
  std::lock_guard lock(m_mutex);
  if (m_unlocked) removeMatchingItems(query);
  return m_device->deleteItems(query);
}

int32_t ZKeychainCloud::setItem(const ZDictionary* query, const ZDictionary* attributes) {
  std::lock_guard lock(m_mutex);
  if (m_unlocked) {
    ZSmartPtr<ZMutableDictionary> item = filterItem(attributes);
    // Sealed before anything is removed, so a failure loses no cloud copy.
    if (ZSmartPtr<ZData> secret = item->objectForKeyAs<ZData>(kZKeychainData)) {
      ZSmartPtr<ZData> sealed;
      const int32_t result = encryptValue(secret.get(), &sealed);
      if (result != 0) return result;
      item->setObjectForKey(sealed, kZKeychainData);
      item->setBoolForKey(true, kIsEncryptedKey);
    } else if (item->objectForKey(kZKeychainData)) {
      return kZResultFail;
    }
    removeMatchingItems(query);
    if (ZSmartPtr<ZString> name = writeItemFile(item.get())) {
      item->setObjectForKey(name, kPathKey);
      if (!m_items) m_items = ZMutableArray::create();
      m_items->addObject(item);
    }
  }
  return m_device->setItem(query, attributes);
}

// --- the interface of the synchronisation screens ---

int32_t ZKeychainCloud::attachStorage(ZCloudFileStorage* storage, const ZString* folder) {
  std::lock_guard lock(m_mutex);
  detachStorage();
  m_storage = ZSmartPtr<ZCloudFileStorage>(storage);
  if (m_storage) {
    // The storage's entries hold this object without a reference; the
    // destructor removes them.
    auto addedOrChanged = [this](ZCloudFileStorage*, ZString* name) { onFileAddedOrChanged(name); };
    m_storage->m_fileAddedListeners.addSelector(this, addedOrChanged);
    m_storage->m_fileChangedListeners.addSelector(this, addedOrChanged);
    m_storage->m_fileRemovedListeners.addSelector(this,
                                                  [this](ZCloudFileStorage*, ZString* name) { onFileRemoved(name); });
    m_storage->m_syncStateChangedListeners.addSelector(this, [this](ZCloudFileStorage*) { onSyncStateChanged(); });
  }
  m_folder = ZSmartPtr<ZString>(const_cast<ZString*>(folder));
  m_extension = zString(kItemExtension);
  reset();
  readInfoFile(kInfoFile);
  updateState();
  return 0;
}

int32_t ZKeychainCloud::state() {
  std::lock_guard lock(m_mutex);
  return m_state;
}

bool ZKeychainCloud::hasPassword() {
  std::lock_guard lock(m_mutex);
  return static_cast<bool>(m_masterKey);
}

int32_t ZKeychainCloud::setPassword(const ZString* password, uint32_t create) {
  std::lock_guard lock(m_mutex);
  reset();
  int32_t result = 0;
  if (password && password->length() > 0) {
    m_masterKey = deriveMasterKey(password);
    if (!m_masterKey) {
      result = kZResultFail;
    } else {
      readInfoFile(kInfoFile);
      const bool creating = (create & 1) && !m_secret;
      if (creating &&
          (!m_storage || m_storage->syncStatus() != ZCloudFileStorage::kSyncStatusUpToDate || infoFileExists())) {
        // A file written by a newer version or unreadable here still holds
        // the key of every other device's items: it is never replaced. Before
        // the store is up to date, such a file may simply not have arrived.
        result = kZResultFail;
      } else if (creating) {
        m_dataKey = ZMutableData::createWithLength(kKeyLength);
        if (!m_dataKey || m_random->readFully(m_dataKey->mutableBytes(), kKeyLength, nullptr) != 0) {
          result = kZResultFail;
        } else {
          result = writeInfoFile(kInfoFile);
          // Items sealed under a key that no file holds could never be read
          // again, here or elsewhere.
          if (result != 0) m_secret = nullptr;
        }
        forgetDataKey();
      }
      if (result == 0) result = unlock();
      if ((create & 1) && result < 0) forgetMasterKey();
    }
  } else {
    readInfoFile(kInfoFile);
  }
  updateState();
  return result;
}

bool ZKeychainCloud::checkPassword(const ZString* password) {
  std::lock_guard lock(m_mutex);
  if (!m_masterKey) return false;
  const ZWipedData<ZMutableData> key(deriveMasterKey(password));
  return key && key.get()->length() == m_masterKey->length() &&
         CRYPTO_memcmp(key.get()->bytes(), m_masterKey->bytes(), m_masterKey->length()) == 0;
}

int32_t ZKeychainCloud::changePassword(const ZString* password) {
  std::lock_guard lock(m_mutex);
  if (!m_masterKey || !m_secret || !m_dataKey) return kZResultFail;
  ZSmartPtr<ZMutableData> previousKey = m_masterKey;
  ZSmartPtr<ZData> previousSecret = m_secret;
  ZSmartPtr<ZMutableData> newKey = deriveMasterKey(password);
  if (!newKey) return kZResultFail;
  m_masterKey = newKey;
  const int32_t result = writeInfoFile(kInfoFile);
  if (result != 0) {
    zWipeData(newKey.get());
    m_masterKey = previousKey;
    m_secret = previousSecret;
    return result;
  }
  zWipeData(previousKey.get());
  return 0;
}

int32_t ZKeychainCloud::removeCloudFiles() {
  std::lock_guard lock(m_mutex);
  int32_t result = kZResultFail;
  if (ZSmartPtr<ZArray> names = listFolder()) {
    result = 0;
    // The info file goes first: a device that hears of its removal locks and
    // then keeps its copies of the items, which it would delete on hearing of
    // their files' removal while still unlocked.
    for (const bool infoFiles : {true, false}) {
      for (uint64_t index = 0; index < names->count(); ++index) {
        ZSmartPtr<ZString> name = names->objectAtIndexAs<ZString>(index);
        const bool wanted = infoFiles ? isInfoFile(name.get()) : hasExtension(name.get(), m_extension.get());
        if (wanted && m_storage->removeItem(name.get()) != 0) result = kZResultFail;
      }
    }
  }
  reset();
  updateState();
  return result;
}

int64_t ZKeychainCloud::itemCount() {
  std::lock_guard lock(m_mutex);
  if (!m_unlocked) return kZResultFail;
  return m_items ? static_cast<int64_t>(m_items->count()) : 0;
}

// --- inner workings ---

void ZKeychainCloud::reset() {
  std::lock_guard lock(m_mutex);
  m_unlocked = false;
  m_state = kZKeychainCloudStateOff;
  forgetMasterKey();
  m_version = nullptr;
  m_secret = nullptr;
  forgetDataKey();
}

void ZKeychainCloud::forgetMasterKey() {
  zWipeData(m_masterKey.get());
  m_masterKey = nullptr;
}

void ZKeychainCloud::forgetDataKey() {
  zWipeData(m_dataKey.get());
  m_dataKey = nullptr;
}

void ZKeychainCloud::updateState() {
  std::lock_guard lock(m_mutex);
  int32_t state = m_state;
  const int32_t status = m_storage ? m_storage->syncStatus() : ZCloudFileStorage::kSyncStatusOff;
  switch (status) {
    case ZCloudFileStorage::kSyncStatusOff: state = kZKeychainCloudStateOff; break;
    case ZCloudFileStorage::kSyncStatusWaitingForAccount: state = kZKeychainCloudStateWaitingForAccount; break;
    case ZCloudFileStorage::kSyncStatusWorking: state = kZKeychainCloudStateSyncing; break;
    case ZCloudFileStorage::kSyncStatusUpToDate:
      if (!m_secret) {
        state = m_version && m_version->longLongValue() > kVersion ? kZKeychainCloudStateNewerVersion
                                                                   : kZKeychainCloudStateNotSetUp;
      } else if (!m_masterKey) {
        state = kZKeychainCloudStatePasswordNeeded;
      } else {
        state = m_dataKey ? kZKeychainCloudStateActive : kZKeychainCloudStateWrongPassword;
      }
      break;
    default: break;
  }
  if (state == m_state) return;
  m_state = state;
  m_mutex.unlock();
  m_stateChangedListeners.fire(this);
  m_mutex.lock();
}

int32_t ZKeychainCloud::unlock() {
  std::lock_guard lock(m_mutex);
  if (!m_masterKey || !m_storage || m_storage->syncStatus() == ZCloudFileStorage::kSyncStatusOff) return kZResultFail;
  if (!m_secret) return kZResultFail;
  const int32_t result = decryptSecret();
  if (result != 0) return result;
  m_unlocked = true;
  loadItems();
  uploadLocalItems();
  return 0;
}

void ZKeychainCloud::loadItems() {
  std::lock_guard lock(m_mutex);
  m_items = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> loaded = ZMutableArray::create();
  if (ZSmartPtr<ZArray> names = listFolder()) {
    for (uint64_t index = 0; index < names->count(); ++index) {
      ZSmartPtr<ZString> name = names->objectAtIndexAs<ZString>(index);
      if (!hasExtension(name.get(), m_extension.get())) continue;
      if (ZSmartPtr<ZMutableDictionary> item = readItemFile(name.get())) {
        m_items->addObject(item);
        loaded->addObject(filterItem(item.get()));
      }
    }
  }
  m_itemsChangedListeners.fire(this, loaded.get());
}

void ZKeychainCloud::uploadLocalItems() {
  std::lock_guard lock(m_mutex);
  ZSmartPtr<ZMutableArray> local;
  ZSmartPtr<ZDictionary> all = ZDictionary::createWithObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
  if (m_device->copyItems(all.get(), &local) != 0 || !local) return;
  for (uint64_t index = 0; index < local->count(); ++index) {
    ZSmartPtr<ZMutableDictionary> copy = zMutableCopyAs<ZMutableDictionary>(local->objectAtIndexNoRetain(index));
    if (!copy) continue;
    copy->removeObjectForKey(kZKeychainCreationDate);
    copy->removeObjectForKey(kZKeychainModificationDate);
    // Only the computer records' items carry such labels; the others reach the
    // cloud when they are written while unlocked.
    ZSmartPtr<ZString> label = copy->objectForKeyAs<ZString>(kZKeychainLabel);
    if (!label || !label->hasPrefix(kItemLabelPrefix)) continue;
    if (findItem(copy.get()) != ZArray::kNotFound) continue;
    ZWipedData<ZData> secret;
    if (m_device->copyItemData(copy.get(), secret.out()) != 0 || !secret) continue;
    ZSmartPtr<ZMutableDictionary> item = filterItem(copy.get());
    ZSmartPtr<ZData> sealed;
    if (encryptValue(secret.get(), &sealed) != 0) return;
    item->setObjectForKey(sealed, kZKeychainData);
    item->setBoolForKey(true, kIsEncryptedKey);
    ZSmartPtr<ZString> name = writeItemFile(item.get());
    if (!name) continue;
    item->setObjectForKey(name, kPathKey);
    m_items->addObject(item);
  }
}

void ZKeychainCloud::removeMatchingItems(const ZDictionary* query) {
  std::lock_guard lock(m_mutex);
  for (uint64_t index = findItem(query); index != ZArray::kNotFound; index = findItem(query)) {
    ZSmartPtr<ZString> path = m_items->objectAtIndexAs<ZDictionary>(index)->objectForKeyAs<ZString>(kPathKey);
    if (path && m_storage) m_storage->removeItem(path.get());
    m_items->removeObjectAtIndex(index);
  }
}

uint64_t ZKeychainCloud::findItem(const ZDictionary* query) const {
  if (!m_items) return ZArray::kNotFound;
  const ZSmartPtr<ZMutableDictionary> wanted = filterItem(query);
  for (uint64_t index = 0; index < m_items->count(); ++index) {
    if (matches(zCastBorrowed<ZDictionary>(m_items->objectAtIndexNoRetain(index)), wanted.get())) return index;
  }
  return ZArray::kNotFound;
}

uint64_t ZKeychainCloud::findItemByPath(const ZString* path) const {
  if (!m_items || !path) return ZArray::kNotFound;
  for (uint64_t index = 0; index < m_items->count(); ++index) {
    const auto* item = zCastBorrowed<ZDictionary>(m_items->objectAtIndexNoRetain(index));
    if (ZObject::isEqualObjects(item->objectForKey(kPathKey).get(), path)) return index;
  }
  return ZArray::kNotFound;
}

void ZKeychainCloud::detachStorage() {
  if (!m_storage) return;
  m_storage->m_fileAddedListeners.removeTarget(this);
  m_storage->m_fileChangedListeners.removeTarget(this);
  m_storage->m_fileRemovedListeners.removeTarget(this);
  m_storage->m_syncStateChangedListeners.removeTarget(this);
  m_storage = nullptr;
}

ZSmartPtr<ZArray> ZKeychainCloud::listFolder() {
  if (!m_storage) return nullptr;
  // The store names its root "."; callers name it "/", as a path would.
  const bool root = !m_folder || m_folder->length() == 0 || m_folder->isEqual(kRootFolder);
  return m_storage->contentsOfFolder(root ? kRootListing : m_folder.get());
}

bool ZKeychainCloud::infoFileExists() {
  if (!m_storage) return false;
  if (m_storage->readData(kInfoFile)) return true;
  ZSmartPtr<ZArray> names = listFolder();
  for (uint64_t index = 0; names && index < names->count(); ++index) {
    if (isInfoFile(zCastBorrowed<ZString>(names->objectAtIndexNoRetain(index)))) return true;
  }
  return false;
}

int32_t ZKeychainCloud::openItem(const ZDictionary* item, ZSmartPtr<ZData>* out) {
  ZSmartPtr<ZData> sealed = item->objectForKeyAs<ZData>(kZKeychainData);
  if (!m_dataKey || m_dataKey->length() != kKeyLength || !sealed || sealed->length() == 0) return kZResultFail;
  return decryptValue(sealed.get(), out);
}

// --- storage events ---

void ZKeychainCloud::onFileAddedOrChanged(ZString* name) {
  ZSmartPtr<ZKeychainCloud> self(this);
  std::lock_guard lock(m_mutex);
  if (m_unlocked && hasExtension(name, m_extension.get())) {
    ZSmartPtr<ZMutableDictionary> item = readItemFile(name);
    if (!item) return;
    if (!m_items) m_items = ZMutableArray::create();
    const uint64_t index = findItemByPath(name);
    if (index != ZArray::kNotFound) {
      m_items->replaceObjectAtIndexWithObject(index, item.get());
    } else {
      m_items->addObject(item);
    }
    ZSmartPtr<ZMutableDictionary> filtered = filterItem(item.get());
    m_itemsChangedListeners.fire(this, ZArray::createWithObject(filtered.get()).get());
    if (!isEncryptedItem(item.get())) return;
    ZWipedData<ZData> secret;
    if (openItem(item.get(), secret.out()) != 0) return;
    ZSmartPtr<ZMutableDictionary> query = withoutData(zMutableCopyAs<ZMutableDictionary>(filtered.get()));
    filtered->setObjectForKey(secret.get(), kZKeychainData);
    m_device->setItem(query.get(), filtered.get());
  } else if (isInfoFile(name)) {
    m_unlocked = false;
    forgetDataKey();
    readInfoFile(name);
    unlock();
    updateState();
  }
}

void ZKeychainCloud::onFileRemoved(ZString* name) {
  ZSmartPtr<ZKeychainCloud> self(this);
  std::lock_guard lock(m_mutex);
  if (m_unlocked && hasExtension(name, m_extension.get())) {
    const uint64_t index = findItemByPath(name);
    if (index == ZArray::kNotFound) return;
    ZSmartPtr<ZDictionary> item = m_items->objectAtIndexAs<ZDictionary>(index);
    m_items->removeObjectAtIndex(index);
    ZSmartPtr<ZMutableDictionary> filtered = filterItem(item.get());
    m_device->deleteItems(withoutData(zMutableCopyAs<ZMutableDictionary>(filtered.get())).get());
    m_itemsChangedListeners.fire(this, ZArray::createWithObject(filtered.get()).get());
  } else if (isInfoFile(name)) {
    reset();
    updateState();
  }
}

void ZKeychainCloud::onSyncStateChanged() {
  ZSmartPtr<ZKeychainCloud> self(this);
  std::lock_guard lock(m_mutex);
  const int32_t status = m_storage ? m_storage->syncStatus() : ZCloudFileStorage::kSyncStatusOff;
  if (status != ZCloudFileStorage::kSyncStatusOff && !m_unlocked) unlock();
  if (status == ZCloudFileStorage::kSyncStatusOff) m_unlocked = false;
  updateState();
}
