#pragma once
// Byte buffers: ZData is immutable, ZMutableData grows.

#include "foundation/ZObject.h"

class ZData : public ZObject {
 public:
  static constexpr char kClassName[] = "ZData";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZData, ZObject>(this, name); }

  // A copy of the bytes.
  static ZSmartPtr<ZData> createWithBytes(const void* bytes, uint64_t length);

  const uint8_t* bytes() const { return m_bytes; }
  uint64_t length() const { return m_length; }

  bool isEqual(const ZObject* other) const override;

 protected:
  ZData() = default;
  ~ZData() override;

  uint8_t* m_bytes = nullptr;
  uint64_t m_length = 0;
};

class ZMutableData : public ZData {
 public:
  static constexpr char kClassName[] = "ZMutableData";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMutableData, ZData>(this, name); }

  static ZSmartPtr<ZMutableData> create();
  static ZSmartPtr<ZMutableData> createWithBytes(const void* bytes, uint64_t length);

  uint8_t* mutableBytes() { return m_bytes; }
  void setLength(uint64_t length);
  void appendBytes(const void* bytes, uint64_t length);

 private:
  ZMutableData() = default;

  uint64_t m_capacity = 0;
};
