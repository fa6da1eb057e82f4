#include "platform/Metal/MTLBuffer.h"

#include <cstring>
#include <new>

MTLBuffer::MTLBuffer(int64_t length) : m_bytes(static_cast<size_t>(length)) {}

ZSmartPtr<MTLBuffer> MTLBuffer::create(int64_t length) {
  if (length <= 0) return nullptr;
  try {
    return ZSmartPtr<MTLBuffer>(new MTLBuffer(length));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ZSmartPtr<MTLBuffer> MTLBuffer::create(const void* bytes, int64_t length) {
  if (!bytes) return nullptr;
  ZSmartPtr<MTLBuffer> buffer = create(length);
  if (buffer) std::memcpy(buffer->contents(), bytes, static_cast<size_t>(length));
  return buffer;
}
