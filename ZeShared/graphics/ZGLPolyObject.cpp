#include "graphics/ZGLPolyObject.h"

#include <utility>

#include "graphics/ZGLModel.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLVertexRepo.h"

ZGLPolyObject::~ZGLPolyObject() { releaseDeviceObject(std::move(m_model)); }

bool ZGLPolyObject::setPropertyValue(ZObject* value, int32_t key) {
  if (key != kKeyModel) return ZGLShadedObject::setPropertyValue(value, key);
  ZGLModel* model = zCastBorrowed<ZGLModel>(value);
  m_model.reset(model);
  if (!model) {
    m_boundingBox = ZGLBBox{};
    return true;
  }
  if (ZGLRenderManager* manager = renderManager()) {
    if (ZGLStateManager* stateManager = manager->stateManager()) model->prepare(stateManager);
  }
  if (!isEmptyBBox(model->boundingBox())) m_boundingBox = model->boundingBox();
  return true;
}

ZSmartPtr<ZObject> ZGLPolyObject::getPropertyValue(int32_t key) {
  if (key == kKeyModel) return m_model;
  return ZGLShadedObject::getPropertyValue(key);
}

namespace {

// The newest model of the node: queued, else committed.
ZSmartPtr<ZGLModel> currentModel(ZGLPolyObject* node) {
  if (ZGLRenderManager* manager = node->renderManager())
    return manager->getProperty<ZGLModel>(node, ZGLPolyObject::kKeyModel);
  return ZSmartPtr<ZGLModel>(node->model());
}

}  // namespace

ZGLBBox ZGLPolyObject::boundingBox() {
  const ZSmartPtr<ZGLModel> model = currentModel(this);
  return model ? model->boundingBox() : ZGLBBox{};
}

void ZGLPolyObject::setModel(ZGLModel* model) {
  if (ZGLRenderManager* manager = renderManager()) manager->setProperty(this, model, kKeyModel);
}

int32_t ZGLPolyObject::vertexCount() {
  const ZSmartPtr<ZGLModel> model = currentModel(this);
  if (!model) return 0;
  const int32_t stride = model->settings().floatsPerVertex;
  if (stride <= 0) return 0;
  return static_cast<int32_t>(model->floatCount() / static_cast<uint32_t>(stride));
}

int32_t ZGLPolyObject::triangleCount() {
  if (!m_model) return 0;
  return static_cast<int32_t>(m_model->indexCount() / 3u);
}

void ZGLPolyObject::setModelId(int32_t modelId) {
  ZGLRenderManager* manager = renderManager();
  if (!manager) return;
  const ZSmartPtr<ZGLVertexRepo> repository = manager->vertexRepo();
  const ZSmartPtr<ZGLModel> model = repository ? repository->modelWithId(modelId) : nullptr;
  manager->setProperty(this, model.get(), kKeyModel);
}

void ZGLPolyObject::replaceOwnModel(ZSmartPtr<ZGLModel> model) { m_model = std::move(model); }
