#pragma once
// The file manager and directory enumerator over the POSIX and Linux calls.
// Trees are walked relative to open directory descriptors with links never
// followed, so neither a removal nor a copy can be led out of its tree by a
// link, nor loop on one.

#include <dirent.h>

#include <cstdint>
#include <string>

#include "foundation/ZFileManager.h"

template <class T>
class ZClassRegistration;

class ZFileManagerPosix : public ZFileManager {
 public:
  static constexpr char kClassName[] = "ZFileManagerPosix";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZFileManagerPosix, ZFileManager>(this, name); }

  int32_t createDirectoryAtPath(const ZString* path, bool withIntermediates, const ZDictionary* attributes) override;
  bool fileExistsAtPath(const ZString* path, bool* isDirectory) override;
  bool itemExistsAtPath(const ZString* path, bool followLinks, bool* isDirectory) override;
  bool isSymbolicLinkAtPath(const ZString* path) override;
  ZSmartPtr<ZMutableDictionary> attributesOfItemAtPath(const ZString* path, ZSmartPtr<ZError>* error) override;
  int32_t setAttributesOfItemAtPath(const ZDictionary* attributes, const ZString* path) override;
  int32_t removeItemAtPath(const ZString* path) override;
  ZSmartPtr<ZMutableArray> contentsOfDirectoryAtPath(const ZString* path, ZSmartPtr<ZError>* error) override;
  int32_t openEnumeratorAtPath(const ZString* path, ZSmartPtr<ZDirectoryEnumerator>* enumerator) override;
  int32_t copyItemAtPath(const ZString* source, const ZString* destination) override;
  int32_t moveItemAtPath(const ZString* source, const ZString* destination) override;
  int32_t createSymbolicLinkAtPath(const ZString* path, const ZString* destination) override;
  int32_t destinationOfSymbolicLinkAtPath(const ZString* path, ZSmartPtr<ZString>* destination) override;

 private:
  friend class ZClassRegistration<ZFileManagerPosix>;
  ZFileManagerPosix() = default;
};

class ZDirectoryEnumeratorPosix : public ZDirectoryEnumerator {
 public:
  static constexpr char kClassName[] = "ZDirectoryEnumeratorPosix";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZDirectoryEnumeratorPosix, ZDirectoryEnumerator>(this, name);
  }

  // Bound to the manager whose attributes it reports; open() starts it.
  static ZSmartPtr<ZDirectoryEnumeratorPosix> create(const ZString* path, ZFileManager* manager);
  // opendir: 0 or the mapped errno.
  int32_t open();

  ZSmartPtr<ZObject> nextObject() override;
  int64_t fileSize() override;
  ZString* fileType() override;
  ZSmartPtr<ZDictionary> fileAttributes() override;

 private:
  friend class ZClassRegistration<ZDirectoryEnumeratorPosix>;
  // Without a directory: what the class registry makes; it yields nothing.
  ZDirectoryEnumeratorPosix() = default;
  ZDirectoryEnumeratorPosix(const ZString* path, ZFileManager* manager);
  ~ZDirectoryEnumeratorPosix() override;

  ZSmartPtr<const ZString> m_path;
  ZSmartPtr<ZFileManager> m_manager;
  DIR* m_directory = nullptr;
  // The current entry: its type code, its name as the system gave it, and as text.
  uint8_t m_entryType = DT_UNKNOWN;
  std::string m_entryName;
  ZSmartPtr<ZString> m_name;
  ZSmartPtr<ZDictionary> m_attributes;
  int64_t m_size = -1;
};
