#include "platform/Security/ZKeychainLinux.h"

#include <fcntl.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZLogger.h"
#include "foundation/ZPrivateFiles.h"
#include "foundation/ZResult.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZSystemDirectories.h"

namespace {

ZClassRegistration<ZKeychainLinux> s_registration(ZKeychain::kClassName);

// The folder that holds the file at the path, opened, and the file's name in
// it.
int32_t openParent(const std::string& path, ZFileDescriptor* folder, std::string* name) {
  const size_t slash = path.rfind('/');
  const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  ZFileDescriptor opened(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() < 0) return zResultFromErrno();
  *folder = std::move(opened);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  return 0;
}

// The key-encryption key: 0 and the key, -506 when there is no key file,
// -1 when the file is not a key.
int32_t readKey(const std::string& path, ZSecretBytes* key) {
  ZFileDescriptor folder;
  std::string name;
  if (const int32_t opened = openParent(path, &folder, &name); opened != 0) return opened;
  ZSecretBytes bytes;
  const int32_t result = zReadFileAt(folder.get(), name.c_str(), ZKeychainFile::kKeyLength, &bytes);
  if (result != 0) return result;
  if (bytes.size() != ZKeychainFile::kKeyLength) return kZResultFail;
  *key = std::move(bytes);
  return 0;
}

// The key, made and stored when there is none. When another writer stores
// one first, that one is used.
int32_t readOrMakeKey(const std::string& path, ZSecretBytes* key) {
  const int32_t read = readKey(path, key);
  if (read != kZResultFileNotFound) return read;
  ZSecretBytes fresh;
  if (ZKeychainFile::newKey(&fresh) != 0) return kZResultFail;
  ZFileDescriptor folder;
  std::string name;
  if (const int32_t opened = openParent(path, &folder, &name); opened != 0) return opened;
  const int32_t written = zWriteFileAt(folder.get(), name, fresh.data(), fresh.size(), false);
  if (written == kZResultFileExists) return readKey(path, key);
  if (written != 0) return written;
  *key = std::move(fresh);
  return 0;
}

bool namesGenericPassword(const ZDictionary* dictionary) {
  return ZObject::isEqualObjects(dictionary->objectForKey(kZKeychainClass).get(), kZKeychainClassGenericPassword);
}

bool matches(const ZKeychainItem& item, const ZDictionary* query) {
  ZDictionaryIterator keys(query, true);
  while (ZSmartPtr<ZObject> key = keys.next()) {
    ZSmartPtr<ZObject> wanted = query->objectForKey(key.get());
    if (key->isEqual(kZKeychainData)) {
      const ZData* data = zCastBorrowed<ZData>(wanted.get());
      if (data->length() != item.secret.size() || !std::equal(item.secret.begin(), item.secret.end(), data->bytes()))
        return false;
    } else if (!ZObject::isEqualObjects(item.attributes->objectForKey(key.get()).get(), wanted.get())) {
      return false;
    }
  }
  return true;
}

// The vocabulary entries of a query; null when it does not name the class.
ZSmartPtr<ZMutableDictionary> queryOf(const ZDictionary* dictionary) {
  ZSmartPtr<ZMutableDictionary> query = ZKeychainFile::vocabularyEntries(dictionary);
  return namesGenericPassword(query.get()) ? query : nullptr;
}

ZKeychainItems::iterator firstMatch(ZKeychainItems& items, const ZDictionary* query) {
  return std::find_if(items.begin(), items.end(), [&](const ZKeychainItem& item) { return matches(item, query); });
}

// Failures of the store itself are worth a line: without one, a damaged
// file would only show as secrets that are no longer found.
int32_t report(const ZKeychain* keychain, int32_t result, const char* what, const std::string& where) {
  if (result != 0) zLog("ZKeychainLinux", keychain, 1, "%s %s (%s).", what, where.c_str(), zResultCodeMessage(result));
  return result == 0 ? 0 : kZResultFail;
}

// The items of the file, or none when there is no file yet; the key is read
// when the file needs it.
int32_t loadItems(const ZKeychain* keychain, int folder, const std::string& folderPath, const std::string& keyFile,
                  ZKeychainItems* items, ZSecretBytes* key) {
  std::vector<uint8_t> file;
  const int32_t read = zReadFileAt(folder, ZKeychainLinux::kFileName, ZKeychainFile::kMaximumLength, &file);
  if (read == kZResultFileNotFound) {
    items->clear();
    return 0;
  }
  if (read != 0) return report(keychain, read, "cannot read the keychain file in", folderPath);
  if (const int32_t result = readKey(keyFile, key); result != 0)
    return report(keychain, result, "the keychain file is there but its key file is not usable:", keyFile);
  return report(keychain, ZKeychainFile::open(file.data(), file.size(), *key, items),
                "the keychain file is damaged or sealed under another key; left as it is, in", folderPath);
}

}  // namespace

ZKeychainLinux::ZKeychainLinux(std::string folder, std::string keyFile)
    : m_folder(std::move(folder)), m_keyFile(std::move(keyFile)) {}

ZSmartPtr<ZKeychainLinux> ZKeychainLinux::createWithLocations(const ZString* folder, const ZString* keyFile) {
  std::string folderPath, keyPath;
  if (!zFileSystemPath(folder, &folderPath) || !zFileSystemPath(keyFile, &keyPath) || folderPath.empty() ||
      keyPath.empty())
    return nullptr;
  return ZSmartPtr<ZKeychainLinux>(new ZKeychainLinux(std::move(folderPath), std::move(keyPath)));
}

int32_t ZKeychainLinux::locations(std::string* folder, std::string* keyFile) const {
  if (!m_folder.empty()) {
    *folder = m_folder;
    *keyFile = m_keyFile;
    return 0;
  }
  ZSmartPtr<ZSystemDirectories> directories = ZSystemDirectories::create();
  ZSmartPtr<ZString> data =
      directories ? directories->applicationSupportDirectory(zString(kZBundleIdentifier).get()) : nullptr;
  std::string base;
  if (!zFileSystemPath(data.get(), &base)) return kZResultFail;
  *folder = base + "/" + kFolderName;
  *keyFile = base + "/" + kKeyFileName;
  return 0;
}

int32_t ZKeychainLinux::readMatches(const ZDictionary* query, bool firstOnly, ZKeychainItems* result) {
  ZSmartPtr<ZMutableDictionary> wanted = queryOf(query);
  if (!wanted) return kZResultFail;
  std::lock_guard lock(m_mutex);
  std::string folderPath, keyFile;
  if (locations(&folderPath, &keyFile) != 0) return kZResultFail;
  ZFileDescriptor folder;
  const int32_t opened = zOpenPrivateFolder(folderPath, false, &folder);
  if (opened == kZResultFileNotFound) return kZResultFail;  // no keychain yet: nothing matches
  ZKeychainItems items;
  ZSecretBytes key;
  if (opened != 0 || loadItems(this, folder.get(), folderPath, keyFile, &items, &key) != 0) return kZResultFail;
  ZKeychainItems found;
  for (ZKeychainItem& item : items) {
    if (!matches(item, wanted.get())) continue;
    found.push_back(std::move(item));
    if (firstOnly) break;
  }
  if (found.empty()) return kZResultFail;
  *result = std::move(found);
  return 0;
}

template <class Change>
int32_t ZKeychainLinux::changeItems(Change change) {
  std::lock_guard lock(m_mutex);
  std::string folderPath, keyFile;
  if (locations(&folderPath, &keyFile) != 0) return kZResultFail;
  ZFileDescriptor folder;
  if (zOpenPrivateFolder(folderPath, true, &folder) != 0) return kZResultFail;
  // Held until the folder is closed; other objects and processes wait here.
  if (zLockFolder(folder) != 0) return kZResultFail;
  ZKeychainItems items;
  ZSecretBytes key;
  if (loadItems(this, folder.get(), folderPath, keyFile, &items, &key) != 0) return kZResultFail;
  if (const int32_t changed = change(items); changed != 0) return changed;
  // The first write makes the key.
  if (key.empty() && report(this, readOrMakeKey(keyFile, &key), "cannot make or read the key file", keyFile) != 0)
    return kZResultFail;
  std::vector<uint8_t> file;
  if (ZKeychainFile::seal(items, key, &file) != 0) return kZResultFail;
  return zWriteFileAt(folder.get(), kFileName, file.data(), file.size(), true) == 0 ? 0 : kZResultFail;
}

int32_t ZKeychainLinux::copyItem(const ZDictionary* query, ZSmartPtr<ZDictionary>* item) {
  ZKeychainItems found;
  if (readMatches(query, true, &found) != 0) return kZResultFail;
  *item = found.front().attributes;
  return 0;
}

int32_t ZKeychainLinux::copyItems(const ZDictionary* query, ZSmartPtr<ZMutableArray>* items) {
  ZKeychainItems found;
  if (readMatches(query, false, &found) != 0) return kZResultFail;
  ZSmartPtr<ZMutableArray> attributes = ZMutableArray::create();
  for (const ZKeychainItem& match : found) attributes->addObject(match.attributes);
  *items = attributes;
  return 0;
}

int32_t ZKeychainLinux::copyItemData(const ZDictionary* query, ZSmartPtr<ZData>* data) {
  ZKeychainItems found;
  if (readMatches(query, true, &found) != 0) return kZResultFail;
  *data = ZData::createWithBytes(found.front().secret.data(), found.front().secret.size());
  return 0;
}

int32_t ZKeychainLinux::deleteItems(const ZDictionary* query) {
  ZSmartPtr<ZMutableDictionary> wanted = queryOf(query);
  if (!wanted) return kZResultFail;
  return changeItems([&](ZKeychainItems& items) -> int32_t {
    const auto kept = std::remove_if(items.begin(), items.end(),
                                     [&](const ZKeychainItem& item) { return matches(item, wanted.get()); });
    if (kept == items.end()) return kZResultFail;
    items.erase(kept, items.end());
    return 0;
  });
}

int32_t ZKeychainLinux::setItem(const ZDictionary* query, const ZDictionary* attributes) {
  ZSmartPtr<ZMutableDictionary> wanted = queryOf(query);
  if (!wanted || !attributes) return kZResultFail;
  ZSmartPtr<ZMutableDictionary> changes = ZKeychainFile::vocabularyEntries(attributes);
  ZSmartPtr<ZData> secret = changes->objectForKeyAs<ZData>(kZKeychainData);
  changes->removeObjectForKey(kZKeychainData);
  changes->removeObjectForKey(kZKeychainCreationDate);
  changes->removeObjectForKey(kZKeychainModificationDate);
  return changeItems([&](ZKeychainItems& items) -> int32_t {
    ZSmartPtr<ZDate> now = ZDate::date();
    auto found = firstMatch(items, wanted.get());
    if (found != items.end()) {
      changes->removeObjectForKey(kZKeychainClass);
      found->attributes->addEntriesFromDictionary(changes.get());
      found->attributes->setObjectForKey(now, kZKeychainModificationDate);
      if (secret) found->secret.assign(secret->bytes(), secret->bytes() + secret->length());
      return 0;
    }
    if (!namesGenericPassword(changes.get())) return kZResultFail;
    ZKeychainItem item;
    item.attributes = changes;
    item.attributes->setObjectForKey(now, kZKeychainCreationDate);
    item.attributes->setObjectForKey(now, kZKeychainModificationDate);
    if (secret) item.secret.assign(secret->bytes(), secret->bytes() + secret->length());
    items.push_back(std::move(item));
    return 0;
  });
}
