#pragma once
// Where a sample's picture lies: the base of the buffer kinds, and the
// buffer of a picture in plain memory.

#include <cstdint>

#include "foundation/ZObject.h"

class ZData;

class ZMediaSampleBuffer : public ZObject {
 public:
  static constexpr char kClassName[] = "ZMediaSampleBuffer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMediaSampleBuffer, ZObject>(this, name); }

 protected:
  ZMediaSampleBuffer() = default;
  ~ZMediaSampleBuffer() override = default;
};

// A picture's bytes in memory, kept by the buffer.
class ZMediaSampleBufferMemory final : public ZMediaSampleBuffer {
 public:
  static constexpr char kClassName[] = "ZMediaSampleBufferMemory";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZMediaSampleBufferMemory, ZMediaSampleBuffer>(this, name);
  }

  // Null for null data.
  static ZSmartPtr<ZMediaSampleBufferMemory> create(ZData* data);

  // The first byte, null for empty data.
  const uint8_t* data() const;
  uint64_t length() const;

 private:
  explicit ZMediaSampleBufferMemory(ZData* data);
  ~ZMediaSampleBufferMemory() override;

  ZSmartPtr<ZData> m_data;
};
