#include "app/viewer-scene/CYGLLayerHolder.h"

#include <mutex>

#include "app/viewer-scene/CYGLLayer.h"
#include "app/viewer-scene/CYGLShadowSprite.h"
#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLZIntRectValue.h"
#include "graphics2d/ZBitmap.h"

namespace {

// The plain node that holds the shadows.
class ShadowContainer final : public ZGLSceneObject {
 public:
  ShadowContainer() = default;

 private:
  ~ShadowContainer() override = default;
};

bool boolOf(ZObject* value) {
  const auto* number = zCastBorrowed<ZNumber>(value);
  return number && number->boolValue();
}

// Calls `visit` with every element of the list that is a layer.
template <class Visit>
void forEachLayer(const ZArray* list, Visit&& visit) {
  if (!list) return;
  for (uint64_t i = 0; i < list->count(); ++i) {
    if (auto* layer = zCastBorrowed<CYGLLayer>(list->objectAtIndexNoRetain(i))) visit(layer);
  }
}

// Takes one occurrence of the child out of the parent's committed children.
void removeCommittedChild(ZGLSceneObject* parent, ZGLSceneObject* child) {
  if (!parent || !child) return;
  ZMutableArray* children = parent->children();
  const uint64_t index = children->indexOfObject(child);
  if (index == ZArray::kNotFound) return;
  const ZSmartPtr<ZMutableArray> remaining = ZMutableArray::createWithArray(children);
  remaining->removeObjectAtIndex(index);
  // Applied at once: the committed list is reconciled with the one given.
  parent->setPropertyValue(remaining.get(), ZGLSceneObject::kKeyChildren);
}

}  // namespace

ZSmartPtr<CYGLLayerHolder> CYGLLayerHolder::create() { return ZSmartPtr<CYGLLayerHolder>(new CYGLLayerHolder()); }

CYGLLayerHolder::CYGLLayerHolder() : m_layers(ZMutableArray::create()) {}

CYGLLayerHolder::~CYGLLayerHolder() {
  forEachLayer(m_layers.get(), [this](CYGLLayer* layer) {
    const CYPLayerLock lock(layer);
    if (layer->holder() == this) layer->setHolder(nullptr);
  });
}

bool CYGLLayerHolder::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyDesktopRect: {
      const auto* rect = zCastBorrowed<ZGLZIntRectValue>(value);
      m_desktopRect = rect ? rect->value() : ZIntRect{};
      return true;
    }
    case kKeyLayers: applyLayers(zCastBorrowed<ZMutableArray>(value)); return true;
    case kKeyLayersAlphaEffect: {
      const bool enabled = boolOf(value);
      forEachLayer(m_layers.get(), [enabled](CYGLLayer* layer) { layer->setAlphaEffect(enabled); });
      return true;
    }
    case kKeyShadowImage:
      m_shadowImage.reset(zCastBorrowed<ZBitmap>(value));
      forEachLayer(m_layers.get(), [this](CYGLLayer* layer) { shadowOf(layer)->applyBitmap(m_shadowImage.get()); });
      return true;
    case kKeyShadowsVisible:
      m_shadowsVisible = boolOf(value);
      forEachLayer(m_layers.get(), [this](CYGLLayer* layer) { shadowOf(layer)->applyVisible(m_shadowsVisible); });
      return true;
    default: return ZGLSceneObject::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> CYGLLayerHolder::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyDesktopRect: return ZGLZIntRectValue::create(m_desktopRect);
    case kKeyLayers: return m_layers;
    default: return ZGLSceneObject::getPropertyValue(key);
  }
}

void CYGLLayerHolder::setRenderManager(ZGLRenderManager* manager) { ZGLObject::setRenderManager(manager); }

CYGLShadowSprite* CYGLLayerHolder::shadowOf(CYGLLayer* layer) {
  if (CYGLShadowSprite* shadow = layer->shadow()) return shadow;
  const ZSmartPtr<CYGLShadowSprite> shadow = CYGLShadowSprite::create();
  shadow->attach(renderManager());
  shadow->setUserInteractionEnabled(false);
  layer->setShadow(shadow.get());
  return shadow.get();
}

void CYGLLayerHolder::applyLayers(ZMutableArray* layers) {
  ZGLRenderManager* manager = renderManager();
  if (!m_shadowContainer) {
    m_shadowContainer = zNew<ShadowContainer>();
    m_shadowContainer->attach(manager);
    insertChild(m_shadowContainer.get());
  }
  // Kept until the new list is in place: the old list may hold the last
  // reference to a layer.
  const ZSmartPtr<ZMutableArray> old = m_layers;
  forEachLayer(old.get(), [&](CYGLLayer* layer) {
    layer->setHolder(nullptr);
    removeCommittedChild(this, layer->createNode(manager).get());
    removeCommittedChild(m_shadowContainer.get(), shadowOf(layer));
  });
  m_layers.reset(layers);
  forEachLayer(layers, [&](CYGLLayer* layer) {
    insertChild(layer->createNode(manager).get());
    CYGLShadowSprite* shadow = shadowOf(layer);
    m_shadowContainer->insertChild(shadow);
    layer->setHolder(this);
    shadow->applyBitmap(m_shadowImage.get());
    shadow->applyVisible(m_shadowsVisible);
  });
}

ZSmartPtr<ZArray> CYGLLayerHolder::currentLayers() {
  ZGLRenderManager* manager = renderManager();
  return manager ? manager->getProperty<ZArray>(this, kKeyLayers) : nullptr;
}

void CYGLLayerHolder::addLayer(CYGLLayer* layer) {
  ZGLRenderManager* manager = renderManager();
  if (!layer || !manager) return;
  // One hold across the read and the write: another thread's change made in
  // between would be overwritten.
  const std::lock_guard<ZMutexInline> lock(manager->mutex());
  const ZSmartPtr<ZArray> list = currentLayers();
  const ZSmartPtr<ZMutableArray> next = list ? ZMutableArray::createWithArray(list.get()) : ZMutableArray::create();
  next->addObject(layer);
  manager->setProperty(this, next.get(), kKeyLayers);
}

void CYGLLayerHolder::removeLayer(CYGLLayer* layer) {
  ZGLRenderManager* manager = renderManager();
  if (!layer || !manager) return;
  const std::lock_guard<ZMutexInline> lock(manager->mutex());
  const ZSmartPtr<ZArray> list = currentLayers();
  const ZSmartPtr<ZMutableArray> next = ZMutableArray::create();
  for (uint64_t i = 0; list && i < list->count(); ++i) {
    ZObject* element = list->objectAtIndexNoRetain(i);
    if (!ZObject::isEqualObjects(element, layer)) next->addObject(element);
  }
  manager->setProperty(this, next.get(), kKeyLayers);
}

ZIntRect CYGLLayerHolder::desktopRect() {
  ZGLRenderManager* manager = renderManager();
  if (!manager) return m_desktopRect;
  const ZSmartPtr<ZGLZIntRectValue> rect = manager->getProperty<ZGLZIntRectValue>(this, kKeyDesktopRect);
  return rect ? rect->value() : ZIntRect{};
}

void CYGLLayerHolder::setDesktopRect(const ZIntRect& rect) {
  if (ZGLRenderManager* manager = renderManager())
    manager->setProperty(this, ZGLZIntRectValue::create(rect).get(), kKeyDesktopRect);
}

void CYGLLayerHolder::setLayersAlphaEffect(bool enabled) {
  if (ZGLRenderManager* manager = renderManager())
    manager->setProperty(this, ZNumber::numberWithBool(enabled).get(), kKeyLayersAlphaEffect);
}

void CYGLLayerHolder::setShadowImage(ZBitmap* image) {
  if (ZGLRenderManager* manager = renderManager()) manager->setProperty(this, image, kKeyShadowImage);
}

void CYGLLayerHolder::setShadowsVisible(bool visible) {
  if (ZGLRenderManager* manager = renderManager())
    manager->setProperty(this, ZNumber::numberWithBool(visible).get(), kKeyShadowsVisible);
}

bool CYGLLayerHolder::layersReady() {
  const ZSmartPtr<ZArray> list = currentLayers();
  if (!list || list->count() == 0) return false;
  bool ready = true;
  forEachLayer(list.get(), [&ready](CYGLLayer* layer) { ready = ready && layer->isReady(); });
  return ready;
}

bool CYGLLayerHolder::needsUpdate() {
  const ZSmartPtr<ZArray> list = currentLayers();
  for (uint64_t i = 0; list && i < list->count(); ++i) {
    auto* layer = zCastBorrowed<CYGLLayer>(list->objectAtIndexNoRetain(i));
    // The first that needs drawing is enough; the others keep their dirty
    // rectangles for a later frame.
    if (layer && layer->needsUpdate()) return true;
  }
  return false;
}

void CYGLLayerHolder::updateLayers(int32_t* redrawMask) {
  forEachLayer(m_layers.get(), [redrawMask](CYGLLayer* layer) { layer->update(redrawMask); });
}

void CYGLLayerHolder::setTextureFilter(int32_t mode) {
  forEachLayer(m_layers.get(), [mode](CYGLLayer* layer) { layer->setTextureFilter(mode); });
}
