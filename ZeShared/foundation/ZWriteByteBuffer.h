#pragma once
// An output stream that collects one message: in an inline buffer while the
// message fits its 2048 bytes (no allocation beyond the object itself), then,
// for good, in a growable data. Used by one thread for one message; the
// stream's mutex is not taken by its writes.

#include <cstdint>

#include "foundation/ZData.h"
#include "foundation/ZStream.h"

class ZWriteByteBuffer : public ZOutputStream {
 public:
  static constexpr char kClassName[] = "ZWriteByteBuffer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZWriteByteBuffer, ZOutputStream>(this, name); }

  // A message of exactly this many bytes still stays inline.
  static constexpr uint64_t kInlineSize = 2048;

  static ZSmartPtr<ZWriteByteBuffer> create();

  // Appends the bytes, or that many zeros for a null source. 0, or -4 / -1
  // when the message cannot grow that far (nothing appended then).
  int32_t write(const void* bytes, uint64_t length) override;
  // Appends the zigzag varint of the value (ZVarInt.h).
  int32_t writeVarInt(int64_t value);

  // The message so far; valid until the next write.
  const uint8_t* bytes() const { return m_inMemory ? m_inline : m_spillData->bytes(); }
  uint64_t length() const { return m_inMemory ? m_inlineCount : m_spillData->length(); }

 private:
  ZWriteByteBuffer() = default;
  ~ZWriteByteBuffer() override;

  // Moves the message to the growable data.
  int32_t spill();

  bool m_inMemory = true;
  uint8_t m_inline[kInlineSize];
  uint64_t m_inlineCount = 0;
  ZSmartPtr<ZMutableData> m_spillData;
};
