#include "foundation/ZData.h"

#include <cstring>

ZData::~ZData() { zFree(m_bytes); }

ZSmartPtr<ZData> ZData::createWithBytes(const void* bytes, uint64_t length) {
  ZSmartPtr<ZData> data(new ZData());
  if (length > 0) {
    data->m_bytes = static_cast<uint8_t*>(zMalloc(length));
    std::memcpy(data->m_bytes, bytes, length);
    data->m_length = length;
  }
  return data;
}

bool ZData::isEqual(const ZObject* other) const {
  if (other == this) return true;
  const ZData* data = zCastBorrowed<ZData>(other);
  return data && data->m_length == m_length && (m_length == 0 || std::memcmp(data->m_bytes, m_bytes, m_length) == 0);
}

ZSmartPtr<ZMutableData> ZMutableData::create() { return ZSmartPtr<ZMutableData>(new ZMutableData()); }

ZSmartPtr<ZMutableData> ZMutableData::createWithBytes(const void* bytes, uint64_t length) {
  ZSmartPtr<ZMutableData> data = create();
  data->appendBytes(bytes, length);
  return data;
}

void ZMutableData::setLength(uint64_t length) {
  if (length > m_capacity) {
    uint64_t capacity = m_capacity ? m_capacity : 16;
    while (capacity < length) capacity *= 2;
    m_bytes = static_cast<uint8_t*>(zRealloc(m_bytes, capacity));
    m_capacity = capacity;
  }
  if (length > m_length) std::memset(m_bytes + m_length, 0, length - m_length);
  m_length = length;
}

void ZMutableData::appendBytes(const void* bytes, uint64_t length) {
  if (length == 0) return;
  const uint64_t offset = m_length;
  setLength(m_length + length);
  std::memcpy(m_bytes + offset, bytes, length);
}
