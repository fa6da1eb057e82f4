#include "graphics/ZGLVertexBuffer.h"

#include "foundation/ZResultCodes.h"

ZGLVertexBuffer::ZGLVertexBuffer() = default;

ZGLVertexBuffer::~ZGLVertexBuffer() = default;

int32_t ZGLVertexBuffer::init(const ZGLModelSettings*, const float*, uint32_t, const uint16_t*, uint32_t) {
  return kZResultNotImplemented;
}

int32_t ZGLVertexBuffer::bind() {
  const int32_t result = bindVertices();
  if (result < 0) return result;
  return bindIndices();
}

int32_t ZGLVertexBuffer::bindVertices() { return kZResultNotImplemented; }

int32_t ZGLVertexBuffer::bindIndices() { return kZResultNotImplemented; }

int32_t ZGLVertexBuffer::drawAll(int32_t) { return kZResultNotImplemented; }

int32_t ZGLVertexBuffer::draw(int32_t, uint32_t) { return kZResultNotImplemented; }

int32_t ZGLVertexBuffer::drawRange(int32_t, uint32_t, uint32_t) { return kZResultNotImplemented; }

int32_t ZGLVertexBuffer::prepareDraw(ZGLEffect*, int32_t) { return kZResultNotImplemented; }

int32_t ZGLVertexBuffer::updateVertices(const float*, uint32_t, uint32_t) { return kZResultNotImplemented; }

int32_t ZGLVertexBuffer::updateIndices(const uint16_t*, uint32_t, uint32_t) { return kZResultNotImplemented; }

int32_t ZGLVertexBuffer::reloadDeviceResources(const float*, uint32_t, const uint16_t*, uint32_t) {
  return kZResultNotImplemented;
}
