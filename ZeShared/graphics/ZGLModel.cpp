#include "graphics/ZGLModel.h"

#include <algorithm>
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
                                     const uint16_t* indices, uint32_t indexCount, bool computeBox) {
  ZSmartPtr<ZGLModel> model(new ZGLModel());
  model->adopt(settings, copyArray(vertices, floatCount), floatCount, copyArray(indices, indexCount), indexCount,
               computeBox);
  return model;
}

ZSmartPtr<ZGLModel> ZGLModel::createAdopting(const ZGLModelSettings& settings, float* vertices, uint32_t floatCount,
                                             uint16_t* indices, uint32_t indexCount, bool computeBox) {
  ZSmartPtr<ZGLModel> model(new ZGLModel());
  model->adopt(settings, vertices, floatCount, indices, indexCount, computeBox);
  return model;
}

void ZGLModel::adopt(const ZGLModelSettings& settings, float* vertices, uint32_t floatCount, uint16_t* indices,
                     uint32_t indexCount, bool computeBox) {
  m_settings = settings;
  // A count of 0 keeps no array, and an array never comes without its count.
  if (floatCount == 0) {
    zFree(vertices);
    vertices = nullptr;
  }
  if (indexCount == 0) {
    zFree(indices);
    indices = nullptr;
  }
  m_vertices = vertices;
  m_floatCount = vertices ? floatCount : 0;
  m_indices = indices;
  m_indexCount = indices ? indexCount : 0;
  if (computeBox) computeBoundingBox();
}

void ZGLModel::computeBoundingBox() {
  m_boundingBox = {};
  const int64_t stride = m_settings.floatsPerVertex;
  const int64_t components = std::min<int64_t>(m_settings.attributeSizes[0], 3);
  if (stride < 3 || components < 1) return;
  double minimum[3] = {};
  double maximum[3] = {};
  bool first = true;
  // Only vertices whose position lies wholly inside the array: a float count
  // that is not a multiple of the stride must not make the last one read
  // past it.
  for (int64_t start = 0; start + components <= static_cast<int64_t>(m_floatCount); start += stride) {
    for (int64_t axis = 0; axis < components; ++axis) {
      const double value = m_vertices[start + axis];
      if (first || value < minimum[axis]) minimum[axis] = value;
      if (first || value > maximum[axis]) maximum[axis] = value;
    }
    first = false;
  }
  m_boundingBox = {
      minimum[0], minimum[1], minimum[2], maximum[0] - minimum[0], maximum[1] - minimum[1], maximum[2] - minimum[2]};
}

ZSmartPtr<ZObject> ZGLModel::copy() const {
  const ZGLBBox& box = m_boundingBox;
  const bool hasBox = box.x != 0 || box.y != 0 || box.z != 0 || box.width != 0 || box.height != 0 || box.depth != 0;
  return create(m_settings, m_vertices, m_floatCount, m_indices, m_indexCount, hasBox);
}

ZSmartPtr<ZGLModel> ZGLModel::makeVariant(ZObject*) const { return zCopyAs<ZGLModel>(this); }

ZGLModel::ZGLModel() = default;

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
