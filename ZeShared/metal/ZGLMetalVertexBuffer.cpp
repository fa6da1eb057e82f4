#include "metal/ZGLMetalVertexBuffer.h"

#include "foundation/ZResultCodes.h"
#include "metal/ZGLMetalStateManager.h"
#include "metal/ZGLMetalVertexState.h"
#include "metal/ZGLModelSettingsProxy.h"
#include "platform/Metal/MTLDevice.h"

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
