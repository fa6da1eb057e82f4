#include "http/ZCloudSyncFolder.h"

#include <string>

#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZLogger.h"
#include "foundation/ZResult.h"
#include "foundation/ZString.h"
#include "http/ZCloudContentHash.h"
#include "http/ZCloudDropboxEntry.h"
#include "http/ZDropboxLocalState.h"

namespace {

constexpr char kLogTag[] = "CloudSync";
constexpr char kTemporaryStateFileName[] = ".cloudFileStorageDropboxState.plist.new";
constexpr char kTemporaryWriteName[] = ".cloudFileStorageDropboxWrite.new";

bool isFolderOrInside(const ZString* candidate, const ZString* folder) {
  if (!candidate || !folder) return false;
  if (candidate->isEqual(folder)) return true;
  ZSmartPtr<ZString> prefix = folder->stringByAppendingString(ZString::createWithUTF8String("/").get());
  return candidate->hasPrefix(prefix.get());
}

bool anyAtOrInside(const ZArray* names, const ZString* folder) {
  for (uint64_t index = 0; index < names->count(); ++index) {
    if (isFolderOrInside(zCastBorrowed<ZString>(names->objectAtIndexNoRetain(index)), folder)) return true;
  }
  return false;
}

bool anyContaining(const ZArray* names, const ZString* name) {
  for (uint64_t index = 0; index < names->count(); ++index) {
    if (isFolderOrInside(name, zCastBorrowed<ZString>(names->objectAtIndexNoRetain(index)))) return true;
  }
  return false;
}

// Whether the name has more than one level. Most names have one, and they
// need neither splitting nor a check of folders on the way.
bool hasSeparator(const ZString* name) {
  const char16_t* units = name->characters();
  return std::char_traits<char16_t>::find(units, static_cast<size_t>(name->length()), u'/') != nullptr;
}

bool isDotOrDotDot(const ZString* name) {
  return name->compareWithCString(".", kZStringEncodingUTF8) == 0 ||
         name->compareWithCString("..", kZStringEncodingUTF8) == 0;
}

}  // namespace

ZSmartPtr<ZCloudSyncFolder> ZCloudSyncFolder::create() { return ZSmartPtr<ZCloudSyncFolder>(new ZCloudSyncFolder()); }

void ZCloudSyncFolder::setRootFolder(const ZString* path) {
  m_rootFolder = path ? zCast<ZString>(path->copy()) : nullptr;
}

bool ZCloudSyncFolder::isAcceptableName(const ZString* name) {
  if (!name || name->length() == 0 || name->characterAtIndex(name->length() - 1) == u'/') return false;
  if (!hasSeparator(name)) return !isDotOrDotDot(name) && !isStateFileName(name);
  ZSmartPtr<ZMutableArray> components = name->componentsSeparatedByString(ZString::createWithUTF8String("/").get());
  for (uint64_t index = 0; index < components->count(); ++index) {
    ZString* component = zCastBorrowed<ZString>(components->objectAtIndexNoRetain(index));
    if (!component || component->length() == 0) return false;
    if (isDotOrDotDot(component)) return false;
  }
  return !isStateFileName(name);
}

bool ZCloudSyncFolder::isStateFileName(const ZString* name) {
  return name && (name->compareWithCString(ZDropboxLocalState::kStateFileName, kZStringEncodingUTF8) == 0 ||
                  name->compareWithCString(kTemporaryStateFileName, kZStringEncodingUTF8) == 0 ||
                  name->compareWithCString(kTemporaryWriteName, kZStringEncodingUTF8) == 0);
}

ZSmartPtr<ZString> ZCloudSyncFolder::pathForName(const ZString* name) const {
  if (!m_rootFolder || !isAcceptableName(name)) return nullptr;
  // A name of one level is an item of the root folder itself.
  if (!hasSeparator(name)) return m_rootFolder->stringByAppendingPathComponent(name);
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  ZSmartPtr<ZMutableArray> components = name->componentsSeparatedByString(ZString::createWithUTF8String("/").get());
  ZSmartPtr<ZString> path = m_rootFolder;
  for (uint64_t index = 0; index < components->count(); ++index) {
    if (index > 0 && manager->isSymbolicLinkAtPath(path.get())) return nullptr;
    path = path->stringByAppendingPathComponent(zCastBorrowed<ZString>(components->objectAtIndexNoRetain(index)));
  }
  return path;
}

ZCloudSyncFolder::Item ZCloudSyncFolder::itemAtName(const ZString* name) const {
  ZSmartPtr<ZString> path = pathForName(name);
  bool isFolder = false;
  if (!path || !ZFileManager::defaultManager()->itemExistsAtPath(path.get(), false, &isFolder)) return Item::kNone;
  return isFolder ? Item::kFolder : Item::kFile;
}

int32_t ZCloudSyncFolder::writeFile(const ZString* name, const ZData* data) const {
  ZSmartPtr<ZString> path = pathForName(name);
  if (!path) return kZResultInvalidArguments;
  // The bytes are written whole to a file of their own and replace the
  // document in one rename: a write that fails part way (a full disk) or a
  // crash leaves the document as it was, never half written.
  ZSmartPtr<ZString> temporary =
      m_rootFolder->stringByAppendingPathComponent(ZString::createWithUTF8String(kTemporaryWriteName).get());
  return ZFileManager::defaultManager()->replaceFileAtPath(path.get(), data, temporary.get());
}

int32_t ZCloudSyncFolder::makeFoldersFor(const ZString* name) const {
  if (!pathForName(name)) return kZResultInvalidArguments;
  ZSmartPtr<ZString> folder = name->stringByDeletingLastPathComponent();
  if (folder->length() == 0) return 0;
  // The folder is a name of its own: one named like the state file is
  // refused even though a name inside it is not.
  ZSmartPtr<ZString> path = pathForName(folder.get());
  if (!path) return kZResultInvalidArguments;
  return ZFileManager::defaultManager()->createDirectoryAtPath(path.get(), true, nullptr);
}

ZSmartPtr<ZString> ZCloudSyncFolder::nameOfEntry(const ZCloudDropboxEntry* entry) {
  ZSmartPtr<ZString> path = entry->pathDisplay();
  if (!path) return nullptr;
  if (path->hasPrefix(ZString::createWithUTF8String("/").get())) path = path->substringFromIndex(1);
  return isAcceptableName(path.get()) ? path : nullptr;
}

bool ZCloudSyncFolder::hasPendingWrite(const ZDropboxLocalState* state, const ZString* name) {
  return anyAtOrInside(state->modified(), name) || isFolderOrInside(state->uploadInProgress(), name);
}

bool ZCloudSyncFolder::hasPendingDelete(const ZDropboxLocalState* state, const ZString* name) {
  return anyContaining(state->deleted(), name) || isFolderOrInside(name, state->deleteInProgress());
}

void ZCloudSyncFolder::applyEntries(const ZArray* entries, const ZDropboxLocalState* state,
                                    ZMutableDictionary* unmatched, ZCloudContentHasher* hasher,
                                    ZMutableArray* downloads, ZMutableArray* removed) const {
  if (!entries) return;
  for (uint64_t index = 0; index < entries->count(); ++index) {
    ZDictionary* dictionary = zCastBorrowed<ZDictionary>(entries->objectAtIndexNoRetain(index));
    if (!dictionary) continue;
    ZSmartPtr<ZCloudDropboxEntry> entry = ZCloudDropboxEntry::create(dictionary);
    applyEntry(entry.get(), state, unmatched, hasher, downloads, removed);
  }
}

void ZCloudSyncFolder::applyEntry(const ZCloudDropboxEntry* entry, const ZDropboxLocalState* state,
                                  ZMutableDictionary* unmatched, ZCloudContentHasher* hasher, ZMutableArray* downloads,
                                  ZMutableArray* removed) const {
  ZSmartPtr<ZString> name = nameOfEntry(entry);
  ZSmartPtr<ZString> path = pathForName(name.get());
  if (!path) return;
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  const Item item = itemAtName(name.get());
  // A local change still waiting to go up wins over the remote state.
  const bool pendingWrite = hasPendingWrite(state, name.get());
  auto matched = [&] {
    if (unmatched) unmatched->removeObjectForKey(name.get());
  };
  // True when the item went; a failure leaves it and the folder as they are.
  auto removeItem = [&] {
    const int32_t result = manager->removeItemAtPath(path.get());
    if (result != 0) {
      zLog(kLogTag, this, kZLogLevelError, "Cloud sync: %s not removed: %d (%s)", name->utf8String(), result,
           zResultCodeMessage(result));
    }
    return result == 0;
  };

  if (entry->isDeleted()) {
    if (item == Item::kNone || pendingWrite || !removeItem()) return;
    matched();
    removed->addObject(name);
    return;
  }
  if (entry->isFolder()) {
    if (item == Item::kFolder) {
      matched();
      return;
    }
    if (pendingWrite || hasPendingDelete(state, name.get())) return;
    if (item == Item::kFile) {
      if (!removeItem()) return;
      matched();
    }
    // A folder not made is made again by the download of a file inside it.
    if (const int32_t made = manager->createDirectoryAtPath(path.get(), true, nullptr); made != 0) {
      zLog(kLogTag, this, kZLogLevelError, "Cloud sync: folder %s not made: %d (%s)", name->utf8String(), made,
           zResultCodeMessage(made));
    }
    return;
  }
  switch (item) {
    case Item::kNone:
      if (!hasPendingDelete(state, name.get())) downloads->addObject(name);
      return;
    case Item::kFolder:
      if (pendingWrite || !removeItem()) return;
      downloads->addObject(name);
      return;
    case Item::kFile: {
      matched();
      if (pendingWrite) return;
      // Without a hash to compare, the remote copy is taken: it is the remote
      // state, and no local change is pending.
      ZSmartPtr<ZString> remoteHash = entry->contentHash();
      if (!remoteHash || !hasher->hashOfFile(path.get())->isEqual(remoteHash.get())) downloads->addObject(name);
      return;
    }
  }
}
