#include "graphics/ZGLRenderersHolder.h"

ZGLRenderersHolder::ZGLRenderersHolder() : m_renderTrees(ZMutableArray::create()), m_pickColorBuckets(8) {}

ZSmartPtr<ZGLRenderersHolder> ZGLRenderersHolder::create() {
  return ZSmartPtr<ZGLRenderersHolder>(new ZGLRenderersHolder());
}

bool ZGLRenderersHolder::setPropertyValue(ZObject* value, int32_t key) {
  if (key != kKeyRenderTrees) return ZGLObject::setPropertyValue(value, key);
  const ZArray* trees = zCastBorrowed<ZArray>(value);
  if (!trees) return true;
  // The value may be this very list (a queued array that was appended to).
  if (trees == m_renderTrees.get()) return true;
  m_renderTrees->removeAllObjects();
  m_renderTrees->addObjectsFromArray(trees);
  return true;
}

ZSmartPtr<ZObject> ZGLRenderersHolder::getPropertyValue(int32_t key) {
  if (key == kKeyRenderTrees) return m_renderTrees;
  return ZGLObject::getPropertyValue(key);
}
