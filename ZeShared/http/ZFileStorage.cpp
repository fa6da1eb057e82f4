#include "http/ZFileStorage.h"

#include <cstdio>
#include <string>

#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZString.h"

namespace {

bool isAlphanumeric(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9');
}

// Where a document's new bytes are written before they replace it: "#" is
// escaped in every document's file name, so no document is ever stored here.
constexpr char kTemporaryName[] = "#writing#";

bool isRelaxedPunctuation(char16_t unit) { return unit == u' ' || unit == u'-' || unit == u'.' || unit == u'_'; }

// "." and ".." name the folder itself and its parent, and "..." is no safer
// on every file system, so such names keep their dots escaped.
bool isOnlyDots(const ZString* name) {
  for (int64_t index = 0; index < name->length(); ++index) {
    if (name->characterAtIndex(index) != u'.') return false;
  }
  return true;
}

}  // namespace

ZSmartPtr<ZFileStorage> ZFileStorage::create() { return ZSmartPtr<ZFileStorage>(new ZFileStorage()); }

int32_t ZFileStorage::setRootFolder(const ZString* path) {
  // A copy, so a caller's mutable string cannot move the store later.
  m_rootFolder.reset(path ? ZMutableString::createWithString(path).get() : nullptr);
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  if (!m_rootFolder || !manager) return kZResultInvalidArguments;
  bool isDirectory = false;
  if (manager->fileExistsAtPath(m_rootFolder.get(), &isDirectory) && isDirectory) return 0;
  return manager->createDirectoryAtPath(m_rootFolder.get(), true, nullptr);
}

ZSmartPtr<ZString> ZFileStorage::escapedName(const ZString* name, bool strict) {
  if (!name || name->length() == 0) return nullptr;
  const bool copyPunctuation = !strict && !isOnlyDots(name);
  std::string escaped;
  for (int64_t index = 0; index < name->length(); ++index) {
    const char16_t unit = name->characterAtIndex(index);
    if (isAlphanumeric(unit) || (copyPunctuation && isRelaxedPunctuation(unit))) {
      escaped.push_back(static_cast<char>(unit));
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "%%%x", static_cast<unsigned>(unit));
      escaped.append(buffer);
    }
  }
  return ZString::createWithUTF8String(escaped.c_str());
}

ZSmartPtr<ZString> ZFileStorage::pathForName(const ZString* name, bool strict) const {
  ZSmartPtr<ZString> escaped = escapedName(name, strict);
  if (!escaped || !m_rootFolder) return nullptr;
  return m_rootFolder->stringByAppendingPathComponent(escaped.get());
}

ZSmartPtr<ZString> ZFileStorage::existingPath(const ZString* name) const {
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  if (!manager) return nullptr;
  for (bool strict : {false, true}) {
    ZSmartPtr<ZString> path = pathForName(name, strict);
    if (path && manager->itemExistsAtPath(path.get(), false, nullptr)) return path;
  }
  return nullptr;
}

ZSmartPtr<ZData> ZFileStorage::readData(const ZString* name) const {
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  if (!manager) return nullptr;
  // Documents are nearly always under the relaxed form, so it is read
  // straight away, which spares a look-up per document. Only a failed read
  // asks which form is there, which gives what looking first would have: an
  // item under the relaxed form that cannot be read is not passed over for
  // the strict form.
  ZSmartPtr<ZString> relaxed = pathForName(name, false);
  if (!relaxed) return nullptr;
  if (ZSmartPtr<ZData> data = manager->contentsAtPath(relaxed.get())) return data;
  ZSmartPtr<ZString> path = existingPath(name);
  return path && !path->isEqual(relaxed.get()) ? manager->contentsAtPath(path.get()) : nullptr;
}

int32_t ZFileStorage::writeData(const ZData* data, const ZString* name) {
  ZSmartPtr<ZString> path = pathForName(name, false);
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  if (!path || !manager) return kZResultInvalidArguments;
  // The bytes replace the document only once written whole, so a write that
  // fails part way (a full disk, no data) leaves the document as it was. A
  // folder at the name gives way to the document.
  ZSmartPtr<ZString> existing = existingPath(name);
  ZSmartPtr<ZString> temporary =
      m_rootFolder->stringByAppendingPathComponent(ZString::createWithUTF8String(kTemporaryName).get());
  bool isFolder = false;
  if (data && manager->itemExistsAtPath(path.get(), false, &isFolder) && isFolder)
    manager->removeItemAtPath(path.get());
  if (const int32_t result = manager->replaceFileAtPath(path.get(), data, temporary.get()); result != 0) return result;
  // A document found under the strict form now lives under the relaxed one.
  if (existing && !existing->isEqual(path.get())) manager->removeItemAtPath(existing.get());
  return 0;
}

int32_t ZFileStorage::removeItem(const ZString* name) {
  ZSmartPtr<ZString> path = existingPath(name);
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  return path && manager ? manager->removeItemAtPath(path.get()) : 0;
}

ZSmartPtr<ZDate> ZFileStorage::modificationDate(const ZString* name) const {
  ZSmartPtr<ZString> path = existingPath(name);
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  if (!path || !manager) return nullptr;
  ZSmartPtr<ZMutableDictionary> attributes = manager->attributesOfItemAtPath(path.get(), nullptr);
  return attributes ? zCast<ZDate>(attributes->objectForKey(kZFileManagerFileModificationDate)) : nullptr;
}
