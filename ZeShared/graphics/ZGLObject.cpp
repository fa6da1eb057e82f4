#include "graphics/ZGLObject.h"

#include <mutex>

#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLStateTransactionEntry.h"

namespace {

// The animations list is guarded by the manager's mutex; an object without a
// manager has no animations and nothing to guard.
class ManagerLock {
 public:
  explicit ManagerLock(ZGLRenderManager* manager) : m_manager(manager) {
    if (m_manager) m_manager->mutex().lock();
  }
  ~ManagerLock() {
    if (m_manager) m_manager->mutex().unlock();
  }
  ManagerLock(const ManagerLock&) = delete;
  ManagerLock& operator=(const ManagerLock&) = delete;

 private:
  ZGLRenderManager* m_manager;
};

}  // namespace

ZGLObject::ZGLObject() : m_animations(ZTRawArray<ZGLStateTransactionEntry*>::kGrowable) {}

ZGLObject::~ZGLObject() = default;

bool ZGLObject::setPropertyValue(ZObject*, int32_t) { return true; }

ZSmartPtr<ZObject> ZGLObject::getPropertyValue(int32_t) { return nullptr; }

void ZGLObject::setRenderManager(ZGLRenderManager* manager) { m_renderManager.reset(manager); }

void ZGLObject::attach(ZGLRenderManager* manager) { setRenderManager(manager); }

ZGLStateTransactionEntry* ZGLObject::findAnimationForKey(int32_t key) const {
  const ManagerLock lock(m_renderManager.get());
  for (uint64_t i = 0; i < m_animations.count(); ++i) {
    if (m_animations[i]->key() == key) return m_animations[i];
  }
  return nullptr;
}

bool ZGLObject::hasAnimationForKey(int32_t key) const {
  const ManagerLock lock(m_renderManager.get());
  for (uint64_t i = 0; i < m_animations.count(); ++i) {
    if (m_animations[i]->key() == key && m_animations[i]->isActive()) return true;
  }
  return false;
}

bool ZGLObject::hasRunningAnimations() const {
  const ManagerLock lock(m_renderManager.get());
  for (uint64_t i = 0; i < m_animations.count(); ++i) {
    if (m_animations[i]->isActive()) return true;
  }
  return false;
}

void ZGLObject::addAnimation(ZGLStateTransactionEntry* entry) {
  const ManagerLock lock(m_renderManager.get());
  for (uint64_t i = 0; i < m_animations.count(); ++i) {
    if (m_animations[i]->key() == entry->key()) {
      m_animations[i] = entry;
      return;
    }
  }
  m_animations.append(entry);
}

void ZGLObject::animationEnded(int32_t key) {
  ZGLRenderManager* manager = m_renderManager.get();
  const ManagerLock lock(manager);
  for (uint64_t i = 0; i < m_animations.count(); ++i) {
    if (m_animations[i]->key() == key) {
      m_animations.removeAtIndex(i);
      break;
    }
  }
  if (manager && manager->isStopped()) return;
  m_propertyListeners.fire(this, key);
}

void ZGLObject::forgetAnimation(const ZGLStateTransactionEntry* entry) {
  const ManagerLock lock(m_renderManager.get());
  for (uint64_t i = 0; i < m_animations.count(); ++i) {
    if (m_animations[i] == entry) {
      m_animations.removeAtIndex(i);
      return;
    }
  }
}

void ZGLObject::finishAnimation(int32_t key) {
  if (m_renderManager) m_renderManager->setAnimationState(this, key, ZGLStateTransactionEntry::kFinish);
}

void ZGLObject::stopAnimation(int32_t key) {
  if (m_renderManager) m_renderManager->setAnimationState(this, key, ZGLStateTransactionEntry::kStop);
}

void ZGLObject::finishAllAnimations() {
  if (!m_renderManager) return;
  for (int32_t key = 0; key < ZGLRenderManager::kKeyCount; ++key)
    m_renderManager->applyAnimationState(this, key, ZGLStateTransactionEntry::kFinish);
}
