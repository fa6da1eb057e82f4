#pragma once
// The content hash by which the storage service names a file's bytes: the
// SHA-256 of the concatenated SHA-256 digests of its 4 MiB blocks, so a
// local file and a remote one can be compared without a download.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZSmartPtr.h"

class ZData;
class ZSHA;
class ZString;

class ZCloudContentHasher : public ZObject {
 public:
  static constexpr char kClassName[] = "ZCloudContentHasher";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZCloudContentHasher, ZObject>(this, name); }

  static constexpr uint64_t kBlockLength = 4194304;

  static ZSmartPtr<ZCloudContentHasher> create();

  // 64 lower-case hexadecimal digits; null or empty bytes give the SHA-256
  // of no bytes.
  ZSmartPtr<ZString> hashOfBytes(const void* bytes, uint64_t length);
  ZSmartPtr<ZString> hashOfData(const ZData* data);
  // The hash of the whole file; a missing or unreadable file hashes like an
  // empty one.
  ZSmartPtr<ZString> hashOfFile(const ZString* path);

 private:
  ZCloudContentHasher();

  // Both hashers are kept and reused for every hash.
  ZSmartPtr<ZSHA> m_outer;
  ZSmartPtr<ZSHA> m_block;
};
