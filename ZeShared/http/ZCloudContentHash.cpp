#include "http/ZCloudContentHash.h"

#include <algorithm>

#include "foundation/ZData.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZString.h"
#include "security/ZSHA.h"

ZCloudContentHasher::ZCloudContentHasher() : m_outer(ZSHA::createSHA256()), m_block(ZSHA::createSHA256()) {}

ZSmartPtr<ZCloudContentHasher> ZCloudContentHasher::create() {
  return ZSmartPtr<ZCloudContentHasher>(new ZCloudContentHasher());
}

ZSmartPtr<ZString> ZCloudContentHasher::hashOfBytes(const void* bytes, uint64_t length) {
  m_outer->reset();
  const uint8_t* cursor = static_cast<const uint8_t*>(bytes);
  if (!cursor) length = 0;
  for (uint64_t offset = 0; offset < length; offset += kBlockLength) {
    m_block->reset();
    m_block->update(cursor + offset, std::min(kBlockLength, length - offset));
    m_outer->updateWithData(m_block->finish().get());
  }
  return ZData::hexString(m_outer->finish().get());
}

ZSmartPtr<ZString> ZCloudContentHasher::hashOfData(const ZData* data) {
  return data ? hashOfBytes(data->bytes(), data->length()) : hashOfBytes(nullptr, 0);
}

ZSmartPtr<ZString> ZCloudContentHasher::hashOfFile(const ZString* path) {
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  ZSmartPtr<ZData> contents = manager && path ? manager->contentsAtPath(path) : nullptr;
  return hashOfData(contents.get());
}
