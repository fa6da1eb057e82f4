#include "platform/Security/ZKeychainLinux.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string_view>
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
#include "security/ZSecurityResults.h"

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

// A refusal that a link in the entry's place explains is reported as such;
// the link itself was never followed.
int32_t refusalAt(int folder, const char* name, int32_t result) {
  struct stat status;
  if (result != 0 && result != kZResultFileNotFound && fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(status.st_mode))
    return kZResultKeychainLink;
  return result;
}

// Failures of the store itself are worth a line: without one, a damaged
// file would only show as secrets that are no longer found.
int32_t report(const ZKeychain* keychain, int32_t result, const char* what, const std::string& where) {
  if (result != 0) zLog("ZKeychainLinux", keychain, 1, "%s %s (%s).", what, where.c_str(), zResultCodeMessage(result));
  return result == 0 ? 0 : kZResultFail;
}

// Refuses an opened folder or key file of another user, and takes from one of
// the user's every bit that lets the group or others in. Working on with a
// key that may have leaked is better than losing every secret, but the log
// must say so.
int32_t makePrivate(const ZKeychain* keychain, uid_t user, int descriptor, const struct stat& status,
                    const std::string& path) {
  switch (ZKeychainLinux::privacyOf(status, user)) {
    case ZKeychainLinux::Privacy::Private: return 0;
    case ZKeychainLinux::Privacy::Foreign: return kZResultKeychainForeignOwner;
    case ZKeychainLinux::Privacy::Loose: break;
  }
  const bool folder = S_ISDIR(status.st_mode);
  const mode_t mode = folder ? 0700 : 0600;
  if (fchmod(descriptor, mode) != 0) return zResultFromErrno();
  const unsigned had = status.st_mode & 07777;
  if (folder) {
    zLog("ZKeychainLinux", keychain, kZLogLevelNotice,
         "the keychain folder %s was open to other users (mode %04o); made %04o.", path.c_str(), had, unsigned{mode});
  } else {
    zLog("ZKeychainLinux", keychain, kZLogLevelError,
         "the keychain's key file %s was open to other users (mode %04o), so the key may have leaked; made %04o.",
         path.c_str(), had, unsigned{mode});
  }
  return 0;
}

// The key-encryption key: 0 and the key, -506 when there is no key file,
// -1 when the file is not a key, or the refusal of a key file that is not the
// user's or is a link.
int32_t readKey(const ZKeychain* keychain, uid_t user, const std::string& path, ZSecretBytes* key) {
  ZFileDescriptor folder;
  std::string name;
  if (const int32_t opened = openParent(path, &folder, &name); opened != 0) return opened;
  ZSecretBytes bytes;
  const int32_t result = zReadFileAt(
      folder.get(), name.c_str(), ZKeychainFile::kKeyLength, &bytes,
      [&](int descriptor, const struct stat& status) { return makePrivate(keychain, user, descriptor, status, path); });
  if (result != 0) return refusalAt(folder.get(), name.c_str(), result);
  if (bytes.size() != ZKeychainFile::kKeyLength) return kZResultFail;
  *key = std::move(bytes);
  return 0;
}

// Stores the key at the path: in place of what is there when replacing, else
// only when the name is free (-503 when it is taken).
int32_t writeKey(const std::string& path, const ZSecretBytes& key, bool replace) {
  ZFileDescriptor folder;
  std::string name;
  if (const int32_t opened = openParent(path, &folder, &name); opened != 0) return opened;
  return zWriteFileAt(folder.get(), name, key.data(), key.size(), replace);
}

// The key, made and stored when there is none. When another writer stores
// one first, that one is used.
int32_t readOrMakeKey(const ZKeychain* keychain, uid_t user, const std::string& path, ZSecretBytes* key) {
  const int32_t read = readKey(keychain, user, path, key);
  if (read != kZResultFileNotFound) return read;
  ZSecretBytes fresh;
  if (ZKeychainFile::newKey(&fresh) != 0) return kZResultFail;
  const int32_t written = writeKey(path, fresh, false);
  if (written == kZResultFileExists) return readKey(keychain, user, path, key);
  if (written != 0) return written;
  *key = std::move(fresh);
  return 0;
}

// The key is kept twice, in the key file and in its copy beside it, so that
// one flipped bit or one bad sector in a key does not cost every item. Both
// hold the bare key under the same rules; the keychain file tells a good copy
// from a damaged one, since under any other key its data key's tag fails.
struct KeyCopies {
  static constexpr size_t kCount = 2;

  bool usable(size_t index) const { return results[index] == 0; }

  std::string paths[kCount];
  // Of reading each; its key is there only when 0.
  int32_t results[kCount] = {kZResultFileNotFound, kZResultFileNotFound};
  ZSecretBytes keys[kCount];
  bool read = false;
};

// Reads both copies. A copy that is a link or another user's is no damage to
// work around but a refusal of the whole keychain: -1 with a log line.
int32_t readKeyCopies(const ZKeychain* keychain, uid_t user, const std::string& keyFile, KeyCopies* copies) {
  copies->paths[0] = keyFile;
  copies->paths[1] = keyFile + ZKeychainLinux::kKeyCopySuffix;
  for (size_t index = 0; index < KeyCopies::kCount; ++index) {
    const int32_t result = readKey(keychain, user, copies->paths[index], &copies->keys[index]);
    if (result == kZResultKeychainLink || result == kZResultKeychainForeignOwner)
      return report(keychain, result, "the keychain's key file is not used:", copies->paths[index]);
    copies->results[index] = result;
  }
  copies->read = true;
  return 0;
}

// Opens the file under the first copy of the key that opens it: 0, the items
// and which copy; else the failure under the first usable copy.
int32_t openUnderEitherKey(const std::vector<uint8_t>& file, const KeyCopies& copies, ZKeychainItems* items,
                           size_t* which) {
  int32_t failure = 0;
  for (size_t index = 0; index < KeyCopies::kCount; ++index) {
    if (!copies.usable(index) || (index > 0 && copies.usable(0) && copies.keys[index] == copies.keys[0])) continue;
    const int32_t opened = ZKeychainFile::open(file.data(), file.size(), copies.keys[index], items);
    if (opened == 0) {
      *which = index;
      return 0;
    }
    if (failure == 0) failure = opened;
  }
  return failure;
}

// Writes the key again to each copy that is missing, damaged or another key,
// keeping a damaged one aside. A copy that cannot be mended is said in the log
// but stops no change: the other copy holds the key.
void storeKeyCopies(const ZKeychain* keychain, const ZSecretBytes& key, const KeyCopies& copies) {
  for (size_t index = 0; index < KeyCopies::kCount; ++index) {
    if (copies.usable(index) && copies.keys[index] == key) continue;
    const std::string& path = copies.paths[index];
    if (copies.results[index] != kZResultFileNotFound) {
      const std::string aside = path + ZKeychainLinux::kKeyDamagedSuffix;
      if (rename(path.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
        report(keychain, zResultFromErrno(), "cannot put the damaged key file aside:", path);
        continue;
      }
      zLog("ZKeychainLinux", keychain, kZLogLevelError,
           "the keychain's key file %s was damaged or held another key; written afresh, the old one kept as %s.",
           path.c_str(), aside.c_str());
    }
    report(keychain, writeKey(path, key, true), "cannot write the keychain's key to", path);
  }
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

// What one read of the folder found.
struct Loaded {
  enum class Source { None, Current, Previous };

  ZKeychainItems items;
  // Read only when a file needs it: the key that opened it, and what its two
  // copies held.
  ZSecretBytes key;
  KeyCopies copies;
  Source source = Source::None;
  // The sealed bytes of the file as read, good or damaged: they are kept
  // when the file is replaced.
  std::vector<uint8_t> current;
};

// Opens the file, or else its previous generation, under the key or else its
// copy; the log says which stood in.
int32_t openFile(const ZKeychain* keychain, int folder, const std::string& folderPath, std::vector<uint8_t> file,
                 Loaded* loaded) {
  const KeyCopies& copies = loaded->copies;
  size_t which = 0;
  const int32_t opened = openUnderEitherKey(file, copies, &loaded->items, &which);
  if (opened == 0) {
    loaded->source = Loaded::Source::Current;
  } else {
    // One bad write or one bad sector must not cost every secret: the
    // generation before it is tried.
    std::vector<uint8_t> previous;
    int32_t fallback = zReadFileAt(folder, ZKeychainLinux::kPreviousFileName, ZKeychainFile::kMaximumLength, &previous);
    if (fallback == kZResultFileNotFound)
      return report(keychain, opened,
                    "the keychain file is damaged, or sealed under neither the key in the key file nor its copy; "
                    "left as it is, in",
                    folderPath);
    if (fallback == 0) fallback = openUnderEitherKey(previous, copies, &loaded->items, &which);
    if (fallback != 0)
      return report(keychain, opened,
                    "the keychain file and its previous generation are damaged, or sealed under neither the key in "
                    "the key file nor its copy; both left as they are, in",
                    folderPath);
    zLog("ZKeychainLinux", keychain, kZLogLevelError,
         "the keychain file in %s is damaged (%s); using its previous generation, %s, which lacks the last change "
         "at most. The next change writes the file afresh and keeps the damaged one as %s.",
         folderPath.c_str(), zResultCodeMessage(opened), ZKeychainLinux::kPreviousFileName,
         ZKeychainLinux::kDamagedFileName);
    loaded->source = Loaded::Source::Previous;
  }
  if (which != 0)
    zLog("ZKeychainLinux", keychain, kZLogLevelError,
         "the keychain's key file %s is missing or damaged; using its copy, %s. The next change writes it afresh "
         "from the copy and keeps a damaged one as %s%s.",
         copies.paths[0].c_str(), copies.paths[1].c_str(), copies.paths[0].c_str(), ZKeychainLinux::kKeyDamagedSuffix);
  loaded->key = copies.keys[which];
  loaded->current = std::move(file);
  return 0;
}

// The items of the file, or of the previous generation when the file does not
// open, or none when there is no file yet.
int32_t loadItems(const ZKeychain* keychain, uid_t user, int folder, const std::string& folderPath,
                  const std::string& keyFile, Loaded* loaded) {
  std::vector<uint8_t> file;
  const int32_t read = zReadFileAt(folder, ZKeychainLinux::kFileName, ZKeychainFile::kMaximumLength, &file);
  if (read == kZResultFileNotFound) return 0;  // an empty keychain
  if (read != 0)
    return report(keychain, refusalAt(folder, ZKeychainLinux::kFileName, read), "cannot read the keychain file in",
                  folderPath);
  KeyCopies& copies = loaded->copies;
  if (readKeyCopies(keychain, user, keyFile, &copies) != 0) return kZResultFail;
  if (!copies.usable(0) && !copies.usable(1))
    return report(keychain, copies.results[0],
                  "the keychain file is there but neither its key file nor the key's copy is usable:", keyFile);
  return openFile(keychain, folder, folderPath, std::move(file), loaded);
}

// The key to seal with, in both of its files. Without a file to open, it is
// the key file's, else the copy's, else a new one when neither is there.
int32_t settleKey(const ZKeychain* keychain, uid_t user, const std::string& keyFile, Loaded* loaded) {
  KeyCopies& copies = loaded->copies;
  if (loaded->key.empty()) {
    if (!copies.read && readKeyCopies(keychain, user, keyFile, &copies) != 0) return kZResultFail;
    if (copies.usable(0) || copies.usable(1)) {
      loaded->key = copies.keys[copies.usable(0) ? 0 : 1];
    } else if (copies.results[1] != kZResultFileNotFound) {
      return report(keychain, copies.results[1], "the key's copy is there but not usable:", copies.paths[1]);
    } else {
      if (report(keychain, readOrMakeKey(keychain, user, keyFile, &loaded->key), "cannot make or read the key file",
                 keyFile) != 0)
        return kZResultFail;
      copies.results[0] = 0;
      copies.keys[0] = loaded->key;
    }
  }
  storeKeyCopies(keychain, loaded->key, copies);
  return 0;
}

}  // namespace

ZKeychainLinux::ZKeychainLinux(std::string folder, std::string keyFile, uid_t user, bool trySecretService)
    : m_folder(std::move(folder)), m_keyFile(std::move(keyFile)), m_user(user), m_trySecretService(trySecretService) {}

namespace {

ZSmartPtr<ZKeychainLinux> keychainAt(const ZString* folder, const ZString* keyFile,
                                     const std::function<ZKeychainLinux*(std::string, std::string)>& make) {
  std::string folderPath, keyPath;
  if (!zFileSystemPath(folder, &folderPath) || !zFileSystemPath(keyFile, &keyPath) || folderPath.empty() ||
      keyPath.empty())
    return nullptr;
  return ZSmartPtr<ZKeychainLinux>(make(std::move(folderPath), std::move(keyPath)));
}

bool keptToTheFile() {
  const char* store = std::getenv(ZKeychainLinux::kStoreVariable);
  return store && std::string_view(store) == "file";
}

}  // namespace

ZSmartPtr<ZKeychainLinux> ZKeychainLinux::createWithLocations(const ZString* folder, const ZString* keyFile,
                                                              uid_t user) {
  return keychainAt(folder, keyFile, [&](std::string folderPath, std::string keyPath) {
    return new ZKeychainLinux(std::move(folderPath), std::move(keyPath), user, false);
  });
}

ZSmartPtr<ZKeychainLinux> ZKeychainLinux::createWithSecretService(const ZString* folder, const ZString* keyFile,
                                                                  uid_t user) {
  return keychainAt(folder, keyFile, [&](std::string folderPath, std::string keyPath) {
    return new ZKeychainLinux(std::move(folderPath), std::move(keyPath), user, true);
  });
}

ZKeychainSecretService* ZKeychainLinux::secretService() {
  if (m_secretServiceChecked) return m_secretService.get();
  m_secretServiceChecked = true;
  if (!m_trySecretService || keptToTheFile()) return nullptr;
  m_secretService = ZKeychainSecretService::connect();
  if (m_secretService && moveFileItems() != 0) {
    // The file still holds what did not move: it stays the store, so that
    // nothing is out of reach.
    zLog(kClassName, this, 1, "the keychain file's items did not move to the keyring; the file stays in use");
    m_secretService.reset();
  }
  return m_secretService.get();
}

int32_t ZKeychainLinux::moveFileItems() {
  ZKeychainItems present;
  // No folder, no file or an empty one: nothing to move.
  if (readFileItems(&present) != 0 || present.empty()) return 0;
  constexpr int32_t kNothingLeft = 1;
  const int32_t moved = changeFileItems([&](ZKeychainItems& items) -> int32_t {
    if (items.empty()) return kNothingLeft;
    ZKeychainItems held;
    if (m_secretService->load(&held) != 0) return kZResultFail;
    ZKeychainItems after = held;
    for (ZKeychainItem& item : items) {
      // A move that was cut short is taken up without doubling what it wrote.
      const bool alreadyHeld =
          std::any_of(held.begin(), held.end(), [&](const ZKeychainItem& other) { return other.holdsTheSameAs(item); });
      if (!alreadyHeld) after.push_back(std::move(item));
    }
    if (m_secretService->save(held, &after) != 0) return kZResultFail;
    items.clear();
    return 0;
  });
  if (moved == kNothingLeft) return 0;
  if (moved != 0) return kZResultFail;
  // The generation the emptied file replaced holds every moved secret.
  std::string folderPath, keyFile;
  if (locations(&folderPath, &keyFile) == 0) unlink((folderPath + "/" + kPreviousFileName).c_str());
  zLog(kClassName, this, 2, "the keychain file's items moved to the desktop's keyring");
  return 0;
}

ZKeychainLinux::Privacy ZKeychainLinux::privacyOf(const struct stat& status, uid_t user) {
  if (status.st_uid != user) return Privacy::Foreign;
  return (status.st_mode & (S_IRWXG | S_IRWXO)) != 0 ? Privacy::Loose : Privacy::Private;
}

int32_t ZKeychainLinux::openFolder(const std::string& path, bool create, ZFileDescriptor* folder) const {
  ZFileDescriptor opened;
  const int32_t result = zOpenPrivateFolder(path, create, &opened);
  if (result == kZResultFileNotFound && !create) return result;
  if (result != 0)
    return report(this, refusalAt(AT_FDCWD, path.c_str(), result), "cannot open the keychain folder", path);
  struct stat status;
  const int32_t checked =
      fstat(opened.get(), &status) != 0 ? zResultFromErrno() : makePrivate(this, m_user, opened.get(), status, path);
  if (checked != 0) return report(this, checked, "the keychain folder is not used:", path);
  *folder = std::move(opened);
  return 0;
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

int32_t ZKeychainLinux::readFileItems(ZKeychainItems* items) {
  std::string folderPath, keyFile;
  if (locations(&folderPath, &keyFile) != 0) return kZResultFail;
  ZFileDescriptor folder;
  // A missing folder is no keychain yet: nothing matches.
  Loaded loaded;
  if (openFolder(folderPath, false, &folder) != 0 ||
      loadItems(this, m_user, folder.get(), folderPath, keyFile, &loaded) != 0)
    return kZResultFail;
  *items = std::move(loaded.items);
  return 0;
}

int32_t ZKeychainLinux::readMatches(const ZDictionary* query, bool firstOnly, ZKeychainItems* result) {
  ZSmartPtr<ZMutableDictionary> wanted = queryOf(query);
  if (!wanted) return kZResultFail;
  std::lock_guard lock(m_mutex);
  ZKeychainItems all;
  ZKeychainSecretService* keyring = secretService();
  if ((keyring ? keyring->load(&all) : readFileItems(&all)) != 0) return kZResultFail;
  ZKeychainItems found;
  for (ZKeychainItem& item : all) {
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
  ZKeychainSecretService* keyring = secretService();
  if (!keyring) return changeFileItems(change);
  ZKeychainItems before;
  if (keyring->load(&before) != 0) return kZResultFail;
  // The change edits copies, so that what it changed can be told apart.
  ZKeychainItems after = before;
  for (ZKeychainItem& item : after) item.attributes = zCast<ZMutableDictionary>(item.attributes->mutableCopy());
  if (const int32_t changed = change(after); changed != 0) return changed;
  return keyring->save(before, &after);
}

template <class Change>
int32_t ZKeychainLinux::changeFileItems(Change change) {
  std::string folderPath, keyFile;
  if (locations(&folderPath, &keyFile) != 0) return kZResultFail;
  ZFileDescriptor folder;
  if (openFolder(folderPath, true, &folder) != 0) return kZResultFail;
  // Held until the folder is closed; other objects and processes wait here.
  if (zLockFolder(folder) != 0) return kZResultFail;
  Loaded loaded;
  if (loadItems(this, m_user, folder.get(), folderPath, keyFile, &loaded) != 0) return kZResultFail;
  if (const int32_t changed = change(loaded.items); changed != 0) return changed;
  // The first write makes the key.
  if (settleKey(this, m_user, keyFile, &loaded) != 0) return kZResultFail;
  std::vector<uint8_t> file;
  if (ZKeychainFile::seal(loaded.items, loaded.key, &file) != 0) return kZResultFail;
  // The file being replaced stays: a good one as the previous generation, a
  // damaged one aside for recovery, while the previous generation it was
  // read from stays as it is.
  if (loaded.source != Loaded::Source::None) {
    const char* kept = loaded.source == Loaded::Source::Current ? kPreviousFileName : kDamagedFileName;
    if (report(this, zWriteFileAt(folder.get(), kept, loaded.current.data(), loaded.current.size(), true),
               "cannot keep the keychain file it replaces as", folderPath + "/" + kept) != 0)
      return kZResultFail;
  }
  return report(this, zWriteFileAt(folder.get(), kFileName, file.data(), file.size(), true),
                "cannot write the keychain file in", folderPath);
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
