#pragma once
// One entry of a storage listing or of a download's result header: a file,
// a folder or a deleted item, by its ".tag".

#include "foundation/ZObject.h"
#include "foundation/ZSmartPtr.h"

class ZDictionary;
class ZString;

class ZCloudDropboxEntry : public ZObject {
 public:
  static constexpr char kClassName[] = "ZCloudDropboxEntry";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZCloudDropboxEntry, ZObject>(this, name); }

  static ZSmartPtr<ZCloudDropboxEntry> create(ZDictionary* dictionary);

  // The values under "content_hash" and "path_display"; null when absent or
  // not strings.
  ZSmartPtr<ZString> contentHash() const;
  ZSmartPtr<ZString> pathDisplay() const;
  bool isFolder() const;
  bool isDeleted() const;
  ZDictionary* dictionary() const { return m_dictionary.get(); }

  ZSmartPtr<ZString> description() const override;

 private:
  explicit ZCloudDropboxEntry(ZDictionary* dictionary);

  ZSmartPtr<ZString> stringForKey(const char* key) const;
  bool tagEquals(const char* tag) const;

  ZSmartPtr<ZDictionary> m_dictionary;
};
