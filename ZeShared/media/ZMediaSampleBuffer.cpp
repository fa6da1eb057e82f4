#include "media/ZMediaSampleBuffer.h"

#include "foundation/ZData.h"

ZSmartPtr<ZMediaSampleBufferMemory> ZMediaSampleBufferMemory::create(ZData* data) {
  if (!data) return nullptr;
  return ZSmartPtr<ZMediaSampleBufferMemory>(new ZMediaSampleBufferMemory(data));
}

ZMediaSampleBufferMemory::ZMediaSampleBufferMemory(ZData* data) : m_data(data) {}

ZMediaSampleBufferMemory::~ZMediaSampleBufferMemory() = default;

const uint8_t* ZMediaSampleBufferMemory::data() const { return m_data->length() ? m_data->bytes() : nullptr; }

uint64_t ZMediaSampleBufferMemory::length() const { return m_data->length(); }
