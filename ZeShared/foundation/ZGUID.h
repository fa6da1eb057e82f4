#pragma once
// A 128-bit identifier in the memory layout of a Windows GUID (a 32-bit and
// two 16-bit little-endian groups, then eight bytes in order), with the
// conventional text form "03020100-0504-0706-0809-0A0B0C0D0E0F". Immutable,
// so it can be shared between threads.

#include <cstdint>

#include "foundation/ZObject.h"

class ZString;

class ZGUID : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGUID";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGUID, ZObject>(this, name); }

  // Sixteen bytes from the secure generator; should that fail, four numbers
  // from zRandom. No version or variant bits are set.
  static ZSmartPtr<ZGUID> create();
  // The two 64-bit halves, kept as they lie in memory.
  static ZSmartPtr<ZGUID> createWithBytes(uint64_t first, uint64_t second);

  bool isEqual(const ZObject* other) const override;
  // The four 32-bit words XORed together.
  uint64_t hash() const override;
  // The text form in braces.
  ZSmartPtr<ZString> description() const override;
  ZSmartPtr<ZObject> copy() const override;

  // The text form without braces, uppercase hexadecimal.
  ZSmartPtr<ZString> string() const;

 private:
  ZGUID() = default;

  uint8_t m_bytes[16] = {};
};
