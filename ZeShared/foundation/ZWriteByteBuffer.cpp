#include "foundation/ZWriteByteBuffer.h"

#include <cstring>

#include "foundation/ZResultCodes.h"
#include "foundation/ZVarInt.h"

ZSmartPtr<ZWriteByteBuffer> ZWriteByteBuffer::create() { return ZSmartPtr<ZWriteByteBuffer>(new ZWriteByteBuffer()); }

ZWriteByteBuffer::~ZWriteByteBuffer() = default;

int32_t ZWriteByteBuffer::write(const void* bytes, uint64_t length) {
  if (m_inMemory) {
    // Compared by what is left, so a huge length cannot wrap around.
    if (length <= kInlineSize - m_inlineCount) {
      if (bytes) {
        std::memcpy(m_inline + m_inlineCount, bytes, length);
      } else {
        std::memset(m_inline + m_inlineCount, 0, length);
      }
      m_inlineCount += length;
      return 0;
    }
    const int32_t result = spill();
    if (result < 0) return result;
  }
  if (bytes) return m_spillData->appendBytes(bytes, length);
  const uint64_t oldLength = m_spillData->length();
  if (length > ZMutableData::kMaximumLength - oldLength) return kZResultOverflow;
  const int32_t result = m_spillData->setLength(oldLength + length);
  if (result < 0) return result;
  std::memset(m_spillData->mutableBytes() + oldLength, 0, length);
  return 0;
}

int32_t ZWriteByteBuffer::writeVarInt(int64_t value) {
  uint8_t encoded[kZVarIntMaxLength];
  const int length = zEncodeVarInt(value, encoded);
  return write(encoded, static_cast<uint64_t>(length));
}

int32_t ZWriteByteBuffer::spill() {
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithBytes(m_inline, m_inlineCount);
  if (!data) return kZResultFail;
  m_spillData = std::move(data);
  m_inMemory = false;
  return 0;
}
