#include "http/ZCloudDropboxEntry.h"

#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"

ZCloudDropboxEntry::ZCloudDropboxEntry(ZDictionary* dictionary) : m_dictionary(dictionary) {}

ZSmartPtr<ZCloudDropboxEntry> ZCloudDropboxEntry::create(ZDictionary* dictionary) {
  return ZSmartPtr<ZCloudDropboxEntry>(new ZCloudDropboxEntry(dictionary));
}

ZSmartPtr<ZString> ZCloudDropboxEntry::stringForKey(const char* key) const {
  if (!m_dictionary) return nullptr;
  return zCast<ZString>(m_dictionary->objectForKey(ZString::createWithUTF8String(key).get()));
}

bool ZCloudDropboxEntry::tagEquals(const char* tag) const {
  ZSmartPtr<ZString> value = stringForKey(".tag");
  // Compared as text: a tag from a property-list reply may have no UTF-8 form
  // at all (a lone surrogate).
  return value && value->isEqual(ZString::createWithUTF8String(tag).get());
}

ZSmartPtr<ZString> ZCloudDropboxEntry::contentHash() const { return stringForKey("content_hash"); }
ZSmartPtr<ZString> ZCloudDropboxEntry::pathDisplay() const { return stringForKey("path_display"); }
bool ZCloudDropboxEntry::isFolder() const { return tagEquals("folder"); }
bool ZCloudDropboxEntry::isDeleted() const { return tagEquals("deleted"); }

ZSmartPtr<ZString> ZCloudDropboxEntry::description() const {
  return m_dictionary ? m_dictionary->description() : ZObject::description();
}
