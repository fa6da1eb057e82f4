#include "http/ZDropboxLocalState.h"

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"

namespace {

constexpr char kModifiedKey[] = "modified";
constexpr char kDeletedKey[] = "deleted";
constexpr char kTemporarySuffix[] = ".new";

// The strings of the array under the key; later steps treat every entry as
// a name, so anything else in a damaged file is left out.
void takeNames(const ZDictionary* dictionary, const char* key, ZMutableArray* names) {
  ZSmartPtr<ZArray> array = zCast<ZArray>(dictionary->objectForKey(ZString::createWithUTF8String(key).get()));
  if (!array) return;
  for (uint64_t index = 0; index < array->count(); ++index) {
    if (ZSmartPtr<ZString> name = array->objectAtIndexAs<ZString>(index)) names->addObject(name);
  }
}

ZSmartPtr<ZMutableArray> headedCopy(ZString* head, const ZMutableArray* names) {
  ZSmartPtr<ZMutableArray> copy = ZMutableArray::createWithArray(names);
  if (head) copy->insertObjectAtIndex(head, 0);
  return copy;
}

}  // namespace

ZDropboxLocalState::ZDropboxLocalState() : m_modified(ZMutableArray::create()), m_deleted(ZMutableArray::create()) {}

ZSmartPtr<ZDropboxLocalState> ZDropboxLocalState::create() {
  return ZSmartPtr<ZDropboxLocalState>(new ZDropboxLocalState());
}

int32_t ZDropboxLocalState::loadStateData(const ZData* data) {
  m_modified->removeAllObjects();
  m_deleted->removeAllObjects();
  int32_t result = 0;
  ZSmartPtr<ZObject> top = ZPropertyList::readBinaryData(data, &result);
  if (result != 0) return result;
  ZSmartPtr<ZDictionary> dictionary = zCast<ZDictionary>(top);
  if (!dictionary) return kZResultFail;
  takeNames(dictionary.get(), kModifiedKey, m_modified.get());
  takeNames(dictionary.get(), kDeletedKey, m_deleted.get());
  return 0;
}

ZSmartPtr<ZMutableData> ZDropboxLocalState::stateData() const {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  dictionary->setObjectForKey(headedCopy(m_uploadInProgress.get(), m_modified.get()).get(),
                              ZString::createWithUTF8String(kModifiedKey).get());
  dictionary->setObjectForKey(headedCopy(m_deleteInProgress.get(), m_deleted.get()).get(),
                              ZString::createWithUTF8String(kDeletedKey).get());
  return ZPropertyListWriter::dataWithObject(dictionary.get());
}

int32_t ZDropboxLocalState::loadStateFile(const ZString* folder) {
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  if (!manager || !folder) return kZResultInvalidArguments;
  ZSmartPtr<ZString> path = folder->stringByAppendingPathComponent(ZString::createWithUTF8String(kStateFileName).get());
  const bool exists = manager->fileExistsAtPath(path.get(), nullptr);
  ZSmartPtr<ZData> contents = exists ? manager->contentsAtPath(path.get()) : nullptr;
  if (contents) return loadStateData(contents.get());
  m_modified->removeAllObjects();
  m_deleted->removeAllObjects();
  return exists ? kZResultFail : kZResultFileNotFound;
}

int32_t ZDropboxLocalState::saveStateFile(const ZString* folder) const {
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  if (!manager || !folder) return kZResultInvalidArguments;
  ZSmartPtr<ZMutableData> data = stateData();
  if (!data) return kZResultFail;
  ZSmartPtr<ZString> path = folder->stringByAppendingPathComponent(ZString::createWithUTF8String(kStateFileName).get());
  ZSmartPtr<ZString> temporary = ZString::createWithCFormat("%s%s", path->utf8String(), kTemporarySuffix);
  return manager->replaceFileAtPath(path.get(), data.get(), temporary.get());
}
