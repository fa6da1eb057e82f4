#include "metal/ZGLMetalVertexBuffer.h"

#include <cstring>

#include "foundation/ZClassFactory.h"
#include "foundation/ZResultCodes.h"
#include "metal/ZGLMetalStateManager.h"
#include "metal/ZGLMetalVertexState.h"
#include "metal/ZGLModelSettingsProxy.h"
#include "platform/Metal/MTLDevice.h"

namespace {

// The engine makes its vertex buffers through the state manager; the registry
// hands out the same unbound object under the contract's name.
ZClassRegistration<ZGLMetalVertexBuffer> s_registration(ZGLVertexBuffer::kClassName, 1);

// Copies `count` elements of `elementBytes` to element `first` of the buffer.
// Counts come from the model's callers, so the range is checked against the
// buffer before anything is written.
int32_t copyInto(MTLBuffer* buffer, const void* source, uint32_t first, uint32_t count, int64_t elementBytes) {
  if (!buffer) return kZResultFail;
  if (count == 0) return kZResultOK;
  const int64_t offset = int64_t{first} * elementBytes, length = int64_t{count} * elementBytes;
  if (!source || offset > buffer->length() || length > buffer->length() - offset) return kZResultInvalidArguments;
  std::memcpy(buffer->contents() + offset, source, static_cast<size_t>(length));
  return kZResultOK;
}

}  // namespace

ZSmartPtr<ZGLMetalVertexBuffer> ZGLMetalVertexBuffer::create() {
  return ZSmartPtr<ZGLMetalVertexBuffer>(new ZGLMetalVertexBuffer());
}

int32_t ZGLMetalVertexBuffer::releaseDeviceObjects() {
  m_vertexBuffer = nullptr;
  m_indexBuffer = nullptr;
  return kZResultOK;
}

int32_t ZGLMetalVertexBuffer::init(const ZGLModelSettings* layout, const float* vertices, uint32_t vertexWordCount,
                                   const uint16_t* indices, uint32_t indexCount) {
  auto* manager = zCastBorrowed<ZGLMetalStateManager>(m_stateManager.get());
  if (!layout || !manager) return kZResultFail;
  m_layout = layout;
  m_indexCount = indexCount;
  m_vertexState = manager->vertexStateForLayout(ZGLModelSettingsProxy::create(*layout).get());
  ZSmartPtr<MTLDevice> device = ZGLMetalStateManager::contextDeviceOf(manager);
  if (!device) return kZResultFail;
  if (vertices && vertexWordCount != 0) {
    m_vertexBuffer = device->newBufferWithBytes(vertices, int64_t{vertexWordCount} * 4);
    if (!m_vertexBuffer) return kZResultFail;
  }
  if (indices && indexCount != 0) {
    m_indexBuffer = device->newBufferWithBytes(indices, int64_t{indexCount} * 2);
    if (!m_indexBuffer) return kZResultFail;
  }
  return kZResultOK;
}

int32_t ZGLMetalVertexBuffer::bindVertices() {
  if (auto* manager = zCastBorrowed<ZGLMetalStateManager>(m_stateManager.get()))
    manager->setVertexBuffer(m_vertexBuffer.get(), 0);
  return kZResultOK;
}

int32_t ZGLMetalVertexBuffer::bindIndices() {
  if (auto* manager = zCastBorrowed<ZGLMetalStateManager>(m_stateManager.get()))
    manager->setIndexBuffer(m_indexBuffer.get(), 0);
  return kZResultOK;
}

int32_t ZGLMetalVertexBuffer::drawAll(int32_t primitive) { return drawRange(primitive, m_indexCount, 0); }

int32_t ZGLMetalVertexBuffer::draw(int32_t primitive, uint32_t indexCount) {
  return drawRange(primitive, indexCount, 0);
}

int32_t ZGLMetalVertexBuffer::drawRange(int32_t primitive, uint32_t indexCount, uint32_t firstIndex) {
  auto* manager = zCastBorrowed<ZGLMetalStateManager>(m_stateManager.get());
  return manager ? manager->drawPrimitives(primitive, indexCount, firstIndex) : kZResultFail;
}

int32_t ZGLMetalVertexBuffer::prepareDraw(ZGLEffect*, int32_t firstVertexWord) {
  if (auto* manager = zCastBorrowed<ZGLMetalStateManager>(m_stateManager.get())) {
    manager->setVertexStart(firstVertexWord);
    manager->setVertexState(m_vertexState.get());
  }
  return kZResultOK;
}

int32_t ZGLMetalVertexBuffer::updateVertices(const float* source, uint32_t firstWord, uint32_t wordCount) {
  return copyInto(m_vertexBuffer.get(), source, firstWord, wordCount, 4);
}

int32_t ZGLMetalVertexBuffer::updateIndices(const uint16_t* source, uint32_t firstIndex, uint32_t indexCount) {
  return copyInto(m_indexBuffer.get(), source, firstIndex, indexCount, 2);
}
