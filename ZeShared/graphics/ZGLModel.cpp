#include "graphics/ZGLModel.h"

#include <cstring>

#include "foundation/ZAllocation.h"
#include "foundation/ZResultCodes.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLVertexBuffer.h"

namespace {

template <class T>
T* copyArray(const T* source, uint32_t count) {
  if (!source || count == 0) return nullptr;
  T* copy = static_cast<T*>(zMalloc(sizeof(T) * count));
  std::memcpy(copy, source, sizeof(T) * count);
  return copy;
}

}  // namespace

ZSmartPtr<ZGLModel> ZGLModel::create(const ZGLModelSettings& settings, const float* vertices, uint32_t floatCount,
                                     const uint16_t* indices, uint32_t indexCount) {
  ZSmartPtr<ZGLModel> model(new ZGLModel());
  model->m_settings = settings;
  model->m_vertices = copyArray(vertices, floatCount);
  model->m_floatCount = model->m_vertices ? floatCount : 0;
  model->m_indices = copyArray(indices, indexCount);
  model->m_indexCount = model->m_indices ? indexCount : 0;
  return model;
}

ZGLModel::~ZGLModel() {
  zFree(m_vertices);
  zFree(m_indices);
  if (m_vertexBuffer && m_vertexBuffer->stateManager()) m_vertexBuffer->stateManager()->unregisterModel(this);
}

bool ZGLModel::prepare(ZGLStateManager* manager) {
  if (m_vertexBuffer) return true;
  if (!manager) return false;
  m_vertexBuffer = manager->newVertexBuffer(&m_settings, m_vertices, m_floatCount, m_indices, m_indexCount);
  if (!m_vertexBuffer) return false;
  manager->registerModel(this);
  return true;
}

void ZGLModel::releaseDeviceObjects() {
  if (m_vertexBuffer) m_vertexBuffer->releaseDeviceObjects();
}

int32_t ZGLModel::releaseDeviceResources() {
  ZGLStateManager* manager = m_vertexBuffer ? m_vertexBuffer->stateManager() : nullptr;
  if (!manager) return kZResultFail;
  switch (manager->backendType()) {
    case kZGLBackendDirectX9:
    case kZGLBackendDirectX11: return m_vertexBuffer->releaseDeviceResources();
    case kZGLBackendOpenGL:
    case kZGLBackendMetal: m_vertexBuffer->releaseDeviceObjects(); return kZResultOK;
    default: return kZResultFail;
  }
}

int32_t ZGLModel::restoreDeviceResources() {
  ZGLStateManager* manager = m_vertexBuffer ? m_vertexBuffer->stateManager() : nullptr;
  if (!manager) return kZResultFail;
  switch (manager->backendType()) {
    case kZGLBackendDirectX9:
    case kZGLBackendDirectX11: return m_vertexBuffer->restoreDeviceResources();
    case kZGLBackendOpenGL:
    case kZGLBackendMetal: {
      // The model stays registered: only its buffer is replaced. The old
      // buffer stays when no new one can be made, so the model still leaves
      // the registry of the manager it joined.
      ZSmartPtr<ZGLVertexBuffer> buffer =
          manager->newVertexBuffer(&m_settings, m_vertices, m_floatCount, m_indices, m_indexCount);
      if (!buffer) return kZResultFail;
      m_vertexBuffer = buffer;
      return kZResultOK;
    }
    default: return kZResultFail;
  }
}

int32_t ZGLModel::reloadDeviceResources() {
  if (!m_vertexBuffer) return kZResultFail;
  return m_vertexBuffer->reloadDeviceResources(m_vertices, m_floatCount, m_indices, m_indexCount);
}
