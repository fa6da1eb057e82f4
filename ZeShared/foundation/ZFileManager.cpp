#include "foundation/ZFileManager.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZFileHandle.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"

namespace {

ZString* makeConstant(const char* text) { return ZString::createWithUTF8String(text).detach(); }

// Larger files do not fit a data that the rest of the system indexes with 32 bits.
constexpr int64_t kLargestContents = 0x7FFFFFFE;

}  // namespace

ZString* const kZFileManagerFileType = makeConstant("kZFileManagerFileType");
ZString* const kZFileManagerFileSize = makeConstant("kZFileManagerFileSize");
ZString* const kZFileManagerFileCreationDate = makeConstant("kZFileManagerFileCreationDate");
ZString* const kZFileManagerFileModificationDate = makeConstant("kZFileManagerFileModificationDate");
ZString* const kZFileManagerAttributeModificationDate = makeConstant("kZFileManagerAttributeModificationDate");
ZString* const kZFileOwnerAccountID = makeConstant("kZFileOwnerAccountID");
ZString* const kZFileGroupOwnerAccountID = makeConstant("kZFileGroupOwnerAccountID");
ZString* const kZFilePosixPermissions = makeConstant("kZFilePosixPermissions");
ZString* const kZFileManagerMacOSXExtendedAttribute = makeConstant("kZFileManagerMacOSXExtendedAttribute");
ZString* const kZFileManagerHidden = makeConstant("kZFileManagerHidden");

ZString* const kZFileManagerFileTypeFIFO = makeConstant("kZFileManagerFileTypeFIFO");
ZString* const kZFileManagerFileTypeCharacterSpecial = makeConstant("kZFileManagerFileTypeCharacterSpecial");
ZString* const kZFileManagerFileTypeDirectory = makeConstant("kZFileManagerFileTypeDirectory");
ZString* const kZFileManagerFileTypeBlockSpecial = makeConstant("kZFileManagerFileTypeBlockSpecial");
ZString* const kZFileManagerFileTypeRegular = makeConstant("kZFileManagerFileTypeRegular");
ZString* const kZFileManagerFileTypeSymbolicLink = makeConstant("kZFileManagerFileTypeSymbolicLink");
ZString* const kZFileManagerFileTypeSocket = makeConstant("kZFileManagerFileTypeSocket");
ZString* const kZFileManagerFileTypeUnknown = makeConstant("kZFileManagerFileTypeUnknown");

ZString* zFileManagerTypeWord(uint32_t typeCode) {
  switch (typeCode) {
    case 1: return kZFileManagerFileTypeFIFO;
    case 2: return kZFileManagerFileTypeCharacterSpecial;
    case 4: return kZFileManagerFileTypeDirectory;
    case 6: return kZFileManagerFileTypeBlockSpecial;
    case 8: return kZFileManagerFileTypeRegular;
    case 10: return kZFileManagerFileTypeSymbolicLink;
    case 12: return kZFileManagerFileTypeSocket;
    default: return kZFileManagerFileTypeUnknown;
  }
}

ZSmartPtr<ZFileManager> ZFileManager::defaultManager() {
  return ZClassFactory::shared()->sharedInstanceOf<ZFileManager>();
}

ZSmartPtr<ZData> ZFileManager::contentsAtPath(const ZString* path) {
  ZSmartPtr<ZFileHandle> handle;
  if (openFileForReading(path, &handle) != 0) return nullptr;
  const int64_t size = handle->seekToEnd();
  if (size < 0 || size > kLargestContents) return nullptr;
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithLength(static_cast<uint64_t>(size));
  if (!data || size == 0) return data;
  if (handle->seek(0) != 0) return nullptr;
  // One read usually brings the whole file, but a read may stop short (Linux
  // caps a single read just below 2 GiB), and a file that shrank meanwhile
  // ends early: never hand out the zero-filled rest as if it were content.
  int64_t filled = 0;
  while (filled < size) {
    int64_t count = 0;
    const int32_t result = handle->read(data->mutableBytes() + filled, static_cast<uint64_t>(size - filled), &count);
    if (result == kZResultEndOfStream) break;
    if (result != 0) return nullptr;
    filled += count;
  }
  data->setLength(static_cast<uint64_t>(filled));
  return data;
}

int32_t ZFileManager::createFileAtPath(const ZString* path, const ZData* data) {
  if (!data) return kZResultFail;
  ZSmartPtr<ZFileHandle> handle;
  if (openFileForWriting(path, &handle) != 0) return kZResultFail;
  const uint8_t* bytes = data->bytes();
  const uint64_t length = data->length();
  uint64_t written = 0;
  // A write may be short; the rest follows in further writes.
  while (written < length) {
    int64_t count = 0;
    if (handle->write(bytes + written, length - written, &count) != 0 || count <= 0) return kZResultFail;
    written += static_cast<uint64_t>(count);
  }
  return 0;
}

int32_t ZFileManager::replaceFileAtPath(const ZString* path, const ZData* data, const ZString* temporaryPath) {
  int32_t result = createFileAtPath(temporaryPath, data);
  if (result == 0) result = moveItemAtPath(temporaryPath, path);
  if (result != 0) removeItemAtPath(temporaryPath);
  return result;
}

ZSmartPtr<ZDirectoryEnumerator> ZFileManager::enumeratorAtPath(const ZString* path) {
  ZSmartPtr<ZDirectoryEnumerator> enumerator;
  if (openEnumeratorAtPath(path, &enumerator) < 0) return nullptr;
  return enumerator;
}

int32_t ZFileManager::openFileForReading(const ZString* path, ZSmartPtr<ZFileHandle>* handle) {
  return ZFileHandle::openForReading(path, handle);
}

int32_t ZFileManager::openFileForWriting(const ZString* path, ZSmartPtr<ZFileHandle>* handle) {
  return ZFileHandle::openForWriting(path, handle);
}

int32_t ZFileManager::openFileForAppending(const ZString* path, ZSmartPtr<ZFileHandle>* handle) {
  return ZFileHandle::openForAppending(path, handle);
}
