#include "platform/Foundation/ZUserDefaultsXDG.h"

#include <mutex>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZLogger.h"
#include "foundation/ZPrivateFiles.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZSystemDirectoriesXDG.h"

namespace {

ZClassRegistration<ZUserDefaultsXDG> s_registration(ZUserDefaults::kClassName);

}  // namespace

ZSmartPtr<ZUserDefaultsXDG> ZUserDefaultsXDG::createWithFolder(const ZString* folder) {
  std::string path;
  if (!zFileSystemPath(folder, &path) || path.empty()) return nullptr;
  return ZSmartPtr<ZUserDefaultsXDG>(new ZUserDefaultsXDG(std::move(path)));
}

int32_t ZUserDefaultsXDG::openFolder(bool create, ZFileDescriptor* folder) const {
  ZSmartPtr<ZString> path = m_folder.empty() ? ZSystemDirectoriesXDG::preferencesDirectory()
                                             : ZString::createWithUTF8String(m_folder.c_str());
  std::string bytes;
  if (!zFileSystemPath(path.get(), &bytes)) return kZResultFail;
  if (create) {
    // The folder itself is made private below; its parents are ordinary ones.
    ZSmartPtr<ZString> parent = path->stringByDeletingLastPathComponent();
    ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
    if (manager && parent && parent->length() > 0) manager->createDirectoryAtPath(parent.get(), true, nullptr);
  }
  return zOpenPrivateFolder(bytes, create, folder);
}

int32_t ZUserDefaultsXDG::readValues(int folder, ZSmartPtr<ZMutableDictionary>* values) const {
  std::vector<uint8_t> bytes;
  const int32_t read = zReadFileAt(folder, kFileName, kMaximumLength, &bytes);
  if (read == kZResultFileNotFound) {
    *values = ZMutableDictionary::create();
    return 0;
  }
  int32_t parsed = read;
  ZSmartPtr<ZDictionary> dictionary;
  if (read == 0) dictionary = zCast<ZDictionary>(ZPropertyList::readBinary(bytes.data(), bytes.size(), &parsed));
  if (!dictionary) {
    zLog("ZUserDefaultsXDG", this, 1, "cannot read %s (%s); left as it is.", kFileName,
         zResultCodeMessage(parsed != 0 ? parsed : kZResultFail));
    return kZResultFail;
  }
  *values = zCast<ZMutableDictionary>(dictionary->mutableCopy());
  return *values ? 0 : kZResultFail;
}

ZSmartPtr<ZObject> ZUserDefaultsXDG::objectForKey(const ZString* key) {
  if (!key) return nullptr;
  std::lock_guard lock(m_mutex);
  ZFileDescriptor folder;
  if (openFolder(false, &folder) != 0) return nullptr;
  ZSmartPtr<ZMutableDictionary> values;
  if (readValues(folder.get(), &values) != 0) return nullptr;
  return values->objectForKey(key);
}

ZSmartPtr<ZDictionary> ZUserDefaultsXDG::dictionaryRepresentation() {
  std::lock_guard lock(m_mutex);
  ZFileDescriptor folder;
  // No folder yet: nothing was ever stored.
  if (openFolder(false, &folder) != 0) return ZMutableDictionary::create();
  ZSmartPtr<ZMutableDictionary> values;
  if (readValues(folder.get(), &values) != 0) return nullptr;
  return values;
}

template <class Change>
int32_t ZUserDefaultsXDG::changeValues(Change change) {
  std::lock_guard lock(m_mutex);
  ZFileDescriptor folder;
  if (const int32_t opened = openFolder(true, &folder); opened != 0) return opened;
  // Held until the folder is closed; other processes wait here.
  if (const int32_t locked = zLockFolder(folder); locked != 0) return locked;
  ZSmartPtr<ZMutableDictionary> values;
  if (const int32_t read = readValues(folder.get(), &values); read != 0) return read;
  if (const int32_t changed = change(values.get()); changed != 0) return changed == 1 ? 0 : changed;
  ZSmartPtr<ZMutableData> file = ZPropertyListWriter::dataWithObject(values.get());
  if (!file) return kZResultFail;
  return zWriteFileAt(folder.get(), kFileName, file->bytes(), file->length(), true);
}

int32_t ZUserDefaultsXDG::addObjectIfAbsent(ZObject* value, const ZString* key, ZSmartPtr<ZObject>* stored) {
  if (!value || !key) return kZResultInvalidArguments;
  ZSmartPtr<ZObject> found;
  const int32_t result = changeValues([&](ZMutableDictionary* values) -> int32_t {
    found = values->objectForKey(key);
    if (found) return 1;
    values->setObjectForKey(value, const_cast<ZString*>(key));
    return 0;
  });
  if (result == 0 && stored) *stored = found ? found : ZSmartPtr<ZObject>(value);
  return result;
}

int32_t ZUserDefaultsXDG::setObjectForKey(ZObject* value, const ZString* key) {
  if (!key) return kZResultInvalidArguments;
  // Removing from a store never written needs no folder.
  if (!value && !objectForKey(key)) return 0;
  return changeValues([&](ZMutableDictionary* values) -> int32_t {
    if (!value) {
      if (!values->objectForKey(key)) return 1;
      values->removeObjectForKey(key);
    } else {
      values->setObjectForKey(value, const_cast<ZString*>(key));
    }
    return 0;
  });
}
