#pragma once
// A block of bytes shared by the CPU and the device. Draws read it when their
// command buffer is committed, so writes made before `commit` are seen.

#include <cstdint>
#include <vector>

#include "foundation/ZObject.h"

class MTLBuffer : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLBuffer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLBuffer, ZObject>(this, name); }

  // Zero-filled; null for length 0 or when memory is short.
  static ZSmartPtr<MTLBuffer> create(int64_t length);
  // A copy of the bytes; null for length 0, a null source or short memory.
  static ZSmartPtr<MTLBuffer> create(const void* bytes, int64_t length);

  uint8_t* contents() { return m_bytes.data(); }
  const uint8_t* contents() const { return m_bytes.data(); }
  int64_t length() const { return static_cast<int64_t>(m_bytes.size()); }

 private:
  explicit MTLBuffer(int64_t length);

  std::vector<uint8_t> m_bytes;
};
