#include "graphics/ZGLSceneObject.h"

ZGLSceneObject::ZGLSceneObject() : m_children(ZMutableArray::create()) {}

ZGLSceneObject::~ZGLSceneObject() {
  // The children outlive this node when someone else holds them: they must
  // not point back at it.
  for (uint64_t i = 0; i < m_children->count(); ++i) {
    if (auto* child = zCastBorrowed<ZGLSceneObject>(m_children->objectAtIndexNoRetain(i))) child->setParent(nullptr);
  }
}

ZSmartPtr<ZObject> ZGLSceneObject::getPropertyValue(int32_t key) {
  if (key == kKeyChildren) return m_children;
  return ZGLObject::getPropertyValue(key);
}

void ZGLSceneObject::layoutIfNeeded() {
  if (m_needsLayout) {
    m_needsLayout = false;
    layout();
  }
  for (uint64_t i = 0; i < m_children->count(); ++i) {
    if (auto* child = zCastBorrowed<ZGLSceneObject>(m_children->objectAtIndexNoRetain(i))) child->layoutIfNeeded();
  }
}
