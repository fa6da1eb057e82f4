#include "graphics/ZGLRenderManager.h"

#include <mutex>
#include <utility>

#include "foundation/ZArray.h"
#include "foundation/ZDebugPrint.h"
#include "foundation/ZNumber.h"
#include "foundation/ZObjectExecutor.h"
#include "foundation/ZSelector.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLObject.h"
#include "graphics/ZGLRenderTree.h"
#include "graphics/ZGLRenderersHolder.h"
#include "graphics/ZGLSceneObject.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLStateTransactionEntry.h"
#include "graphics/ZGLVertexRepo.h"

using Lock = std::lock_guard<ZMutexInline>;

ZGLRenderManager::OwnedEntries::~OwnedEntries() {
  for (uint64_t i = 0; i < count(); ++i) ZObject::release((*this)[i]);
}

ZGLRenderManager::ZGLRenderManager() : m_droppedTransactions(ZTRawArray<ZGLStateTransactionEntry*>::kGrowable) {}

ZGLRenderManager::~ZGLRenderManager() = default;

ZSmartPtr<ZGLRenderManager> ZGLRenderManager::create(ZGLContext* context) {
  ZSmartPtr<ZGLRenderManager> manager(new ZGLRenderManager());
  manager->m_renderersHolder = ZGLRenderersHolder::create();
  manager->m_renderersHolder->setRenderManager(manager.get());
  manager->m_shaderRepo = ZGLShaderRepo::create();
  manager->m_vertexRepo = ZGLVertexRepo::create();
  manager->attachContext(context);
  return manager;
}

void ZGLRenderManager::attachContext(ZGLContext* context) {
  // A stopped manager has no repositories left, and a new main tree would
  // hold it for good.
  if (!context || isStopped()) return;
  m_stateManager = ZGLStateManager::createStateManager(context);
  ZGLShaderRepo::createEffectsFromCreators(m_shaderRepo.get(), context->backendType());
  // The new tree takes its scales from the context, or from the tree it
  // replaces, before it becomes the main tree.
  ZSmartPtr<ZGLNotifierRenderer> mainTree = ZGLNotifierRenderer::create(this);
  m_mainTree = std::move(mainTree);
}

bool ZGLRenderManager::isStopped() {
  const Lock lock(m_mutex);
  return m_stopped;
}

bool ZGLRenderManager::needsRedraw() {
  const Lock lock(m_mutex);
  return m_needsRedraw;
}

bool ZGLRenderManager::animationsActive() {
  const Lock lock(m_mutex);
  return m_animationsActive;
}

bool ZGLRenderManager::keyInRange(int32_t key, const char* operation) {
  if (key >= 0 && key < kKeyCount) return true;
  zDebugPrint("ZGLRenderManager: %s with key %d dropped", operation, key);
  return false;
}

void ZGLRenderManager::queue(ZGLStateTransactionEntry* entry) {
  ZObject::retain(entry);
  m_pendingTransactions.append(entry);
  m_mainPropTransactionHashTable[entry->key()].append(entry);
  scheduleCommit();
}

void ZGLRenderManager::setProperty(ZGLObject* object, ZObject* value, int32_t key) {
  if (!object || !keyInRange(key, "setProperty")) return;
  const Lock lock(m_mutex);
  if (m_stopped) return;
  queue(ZGLStateTransactionEntry::create(object, value, key).get());
}

void ZGLRenderManager::setPropertyAnimated(ZGLObject* object, ZObject* fromValue, ZObject* toValue, int32_t key,
                                           bool fromCurrent, bool replaceRunning, float duration, float delay) {
  if (!object || !keyInRange(key, "setPropertyAnimated")) return;
  const Lock lock(m_mutex);
  if (m_stopped) return;
  queue(ZGLStateTransactionEntry::createAnimated(object, fromValue, toValue, key, fromCurrent, replaceRunning, duration,
                                                 delay)
            .get());
}

void ZGLRenderManager::setPropertyAnimatedWithCurve(ZGLObject* object, ZObject* fromValue, ZObject* toValue,
                                                    int32_t key, bool fromCurrent, bool replaceRunning,
                                                    const ZGLEasingCurve& curve, float duration, float delay) {
  if (!object || !keyInRange(key, "setPropertyAnimatedWithCurve")) return;
  const Lock lock(m_mutex);
  if (m_stopped) return;
  queue(ZGLStateTransactionEntry::createAnimatedWithCurve(object, fromValue, toValue, key, fromCurrent, replaceRunning,
                                                          curve, duration, delay)
            .get());
}

void ZGLRenderManager::animateProperty(ZGLObject* object, ZObject* fromValue, ZObject* toValue, int32_t key,
                                       bool fromCurrent, const ZGLEasingCurve& curve, float duration, float delay) {
  if (!object || !keyInRange(key, "animateProperty")) return;
  const Lock lock(m_mutex);
  if (m_stopped) return;
  m_animationsActive = true;
  if (ZGLStateTransactionEntry* running = object->findAnimationForKey(key)) {
    running->rearm(fromValue, toValue, fromCurrent, curve, duration, delay);
    return;
  }
  ZSmartPtr<ZGLStateTransactionEntry> entry = ZGLStateTransactionEntry::createAnimatedWithCurve(
      object, fromValue, toValue, key, fromCurrent, true, curve, duration, delay);
  m_workingPropTransactionHashTable[key].append(entry.get());
  object->addAnimation(entry.get());
  m_runningTransactions.append(entry.detach());
}

void ZGLRenderManager::setPropertyDirect(ZGLObject* object, ZObject* value, int32_t key) {
  if (!object) return;
  const Lock lock(m_mutex);
  if (m_stopped) return;
  object->setPropertyValue(value, key);
}

void ZGLRenderManager::releaseObjectResource(ZObject* platformObject) {
  if (!platformObject) return;
  const Lock lock(m_mutex);
  if (m_stopped) return;
  queue(ZGLStateTransactionEntry::createRelease(platformObject).get());
}

ZSmartPtr<ZObject> ZGLRenderManager::newestValue(const KeyEntries& entries, ZGLObject* object) {
  for (uint64_t i = entries.count(); i-- > 0;) {
    if (entries[i]->target() == object) return entries[i]->value();
  }
  return nullptr;
}

ZSmartPtr<ZObject> ZGLRenderManager::getPendingPropertyObject(ZGLObject* object, int32_t key) {
  if (!keyInRange(key, "getPendingProperty")) return nullptr;
  const Lock lock(m_mutex);
  if (m_stopped) return nullptr;
  if (ZSmartPtr<ZObject> value = newestValue(m_mainPropTransactionHashTable[key], object)) return value;
  return newestValue(m_workingPropTransactionHashTable[key], object);
}

ZSmartPtr<ZObject> ZGLRenderManager::getPropertyObject(ZGLObject* object, int32_t key) {
  const Lock lock(m_mutex);
  // A key outside the tables has no queued writes; the object may still
  // answer it.
  if (key >= 0 && key < kKeyCount) {
    if (ZSmartPtr<ZObject> value = getPendingPropertyObject(object, key)) return value;
  }
  return object ? object->getPropertyValue(key) : nullptr;
}

void ZGLRenderManager::setAnimationState(ZGLObject* object, int32_t key, int32_t state) {
  if (!keyInRange(key, "setAnimationState")) return;
  const Lock lock(m_mutex);
  if (m_stopped) return;
  for (KeyEntries* table : {&m_workingPropTransactionHashTable[key], &m_mainPropTransactionHashTable[key]}) {
    for (uint64_t i = 0; i < table->count(); ++i) {
      ZGLStateTransactionEntry* entry = (*table)[i];
      if (entry->target() == object && entry->isActive()) entry->setState(state);
    }
  }
}

void ZGLRenderManager::applyAnimationState(ZGLObject* object, int32_t key, int32_t state) {
  if (!keyInRange(key, "applyAnimationState")) return;
  const Lock lock(m_mutex);
  if (m_stopped) return;
  for (KeyEntries* table : {&m_workingPropTransactionHashTable[key], &m_mainPropTransactionHashTable[key]}) {
    for (uint64_t i = 0; i < table->count();) {
      ZGLStateTransactionEntry* entry = (*table)[i];
      // The owning list keeps the entry until its next step, where its done
      // state finishes it.
      if (entry->target() == object && entry->isActive() && entry->applyState(state)) {
        table->removeAtIndex(i);
      } else {
        ++i;
      }
    }
  }
}

void ZGLRenderManager::setNeedsLayout(ZGLSceneObject* node) {
  if (!node) return;
  const Lock lock(m_mutex);
  node->setNeedsLayoutFlag(true);
  m_layoutPending = true;
  scheduleCommit();
}

void ZGLRenderManager::scheduleCommit() {
  if (m_commitScheduled) return;
  m_commitScheduled = true;
  // The main loop holds the call's target, this manager, until it has run.
  ZObjectExecutor::performOnMainThread(
      ZSelectorMethod<void()>::create(this, &ZGLRenderManager::runScheduledCommit).get());
}

void ZGLRenderManager::runScheduledCommit() {
  const Lock lock(m_mutex);
  if (!m_commitScheduled || m_stopped) return;
  m_commitScheduled = false;
  if (m_layoutPending) {
    m_layoutPending = false;
    const ZSmartPtr<ZArray> trees = getProperty<ZArray>(m_renderersHolder.get(), ZGLRenderersHolder::kKeyRenderTrees);
    for (uint64_t i = 0; trees && i < trees->count(); ++i) {
      if (auto* tree = zCastBorrowed<ZGLSceneObject>(trees->objectAtIndexNoRetain(i))) tree->layoutIfNeeded();
    }
    if (m_mainTree) m_mainTree->layoutIfNeeded();
  }
  commitTransactions();
}

void ZGLRenderManager::commitTransactions() {
  const Lock lock(m_mutex);
  for (int32_t key = 0; key < kKeyCount; ++key) {
    KeyEntries& written = m_mainPropTransactionHashTable[key];
    if (written.count() == 0) continue;
    m_animationsActive = true;
    KeyEntries& working = m_workingPropTransactionHashTable[key];
    working.replace(working.count(), 0, written.elements(), written.count());
    written.resize(0);
  }
  // The running list takes over the pending list's references.
  if (m_pendingTransactions.count() > 0) {
    m_animationsActive = true;
    m_runningTransactions.replace(m_runningTransactions.count(), 0, m_pendingTransactions.elements(),
                                  m_pendingTransactions.count());
    m_pendingTransactions.resize(0);
  }
}

void ZGLRenderManager::advanceTransactions() {
  const Lock lock(m_mutex);
  if (!m_animationsActive) return;
  // An object let go by a finished entry may hold the last other reference
  // to this manager.
  const ZSmartPtr<ZGLRenderManager> keepAlive(this);
  const double now = ZGLEngineClock::now();
  bool redraw = false;
  std::bitset<kKeyCount> keysTouched;
  // Entries that a step appends (an animation started from a listener) are
  // stepped in the same pass.
  for (uint64_t i = 0; i < m_runningTransactions.count(); ++i) {
    ZGLStateTransactionEntry* entry = m_runningTransactions[i];
    if (entry->key() != 0) redraw = true;
    const bool finished = entry->step(now);
    if (m_stopped) break;
    if (finished) {
      entry->m_dropped = true;
      keysTouched.set(static_cast<size_t>(entry->key()));
    }
  }
  if (keysTouched.any() && !m_stopped) removeDropped(keysTouched);
  m_animationsActive = m_runningTransactions.count() > 0;
  if (redraw) m_needsRedraw = true;
}

void ZGLRenderManager::removeDropped(const std::bitset<kKeyCount>& keysTouched) {
  // Each list is compacted in one pass: removing entries one by one would
  // move the rest of a long list for every entry of a large commit.
  for (int32_t key = 0; key < kKeyCount; ++key) {
    if (!keysTouched.test(static_cast<size_t>(key))) continue;
    KeyEntries& working = m_workingPropTransactionHashTable[key];
    uint64_t kept = 0;
    for (uint64_t i = 0; i < working.count(); ++i) {
      if (!working[i]->m_dropped) working[kept++] = working[i];
    }
    working.resize(kept);
  }
  uint64_t kept = 0;
  for (uint64_t i = 0; i < m_runningTransactions.count(); ++i) {
    ZGLStateTransactionEntry* entry = m_runningTransactions[i];
    if (entry->m_dropped) {
      m_droppedTransactions.append(entry);
    } else {
      m_runningTransactions[kept++] = entry;
    }
  }
  m_runningTransactions.resize(kept);
  // Released only now that the lists are consistent: a release may run an
  // object's destructor, which may write through this manager.
  for (uint64_t i = 0; i < m_droppedTransactions.count(); ++i) ZObject::release(m_droppedTransactions[i]);
  m_droppedTransactions.resize(0);
}

ZSmartPtr<ZGLSceneObject> ZGLRenderManager::findParent(ZGLSceneObject* node) {
  if (!node) return nullptr;
  const Lock lock(m_mutex);
  for (KeyEntries* table : {&m_mainPropTransactionHashTable[ZGLSceneObject::kKeyChildren],
                            &m_workingPropTransactionHashTable[ZGLSceneObject::kKeyChildren]}) {
    for (uint64_t i = table->count(); i-- > 0;) {
      const ZGLStateTransactionEntry* entry = (*table)[i];
      const ZSmartPtr<ZObject> value = entry->value();
      const ZArray* children = zCastBorrowed<ZArray>(value.get());
      if (children && children->containsObject(node)) return zCast<ZGLSceneObject>(entry->target());
    }
  }
  ZGLSceneObject* parent = node->parent();
  if (!parent) return nullptr;
  const ZSmartPtr<ZArray> children = getProperty<ZArray>(parent, ZGLSceneObject::kKeyChildren);
  if (children && children->containsObject(node)) return ZSmartPtr<ZGLSceneObject>(parent);
  return nullptr;
}

void ZGLRenderManager::addChild(ZGLSceneObject* parent, ZGLSceneObject* child) {
  if (!parent || !child) return;
  const Lock lock(m_mutex);
  // Key 1 takes any array, so a queued list may be a plain one; it is still
  // the newest and the one appended to.
  const ZSmartPtr<ZArray> queued = getPendingProperty<ZArray>(parent, ZGLSceneObject::kKeyChildren);
  // A copy, so that the queued and the committed lists never change under
  // their readers, and the earlier queued changes are kept.
  const ZSmartPtr<ZMutableArray> children = ZMutableArray::createWithArray(queued ? queued.get() : parent->children());
  children->addObject(child);
  setProperty(parent, children.get(), ZGLSceneObject::kKeyChildren);
}

void ZGLRenderManager::addRenderTree(ZGLSceneObject* tree) {
  if (!tree) return;
  const Lock lock(m_mutex);
  // After shutdown there is no holder to add to.
  if (!m_renderersHolder) return;
  ZGLRenderersHolder* holder = m_renderersHolder.get();
  if (const ZSmartPtr<ZMutableArray> queued =
          getPendingProperty<ZMutableArray>(holder, ZGLRenderersHolder::kKeyRenderTrees)) {
    queued->addObject(tree);
    return;
  }
  const ZSmartPtr<ZMutableArray> trees = ZMutableArray::createWithArray(holder->renderTrees());
  trees->addObject(tree);
  setProperty(holder, trees.get(), ZGLRenderersHolder::kKeyRenderTrees);
}

void ZGLRenderManager::shutdown() {
  const ZSmartPtr<ZGLRenderManager> keepAlive(this);
  // What holds device objects goes after the mutex is released: their
  // destructors take the state manager's mutex, which is never taken under
  // this one.
  ZSmartPtr<ZGLNotifierRenderer> mainTree;
  ZSmartPtr<ZGLRenderersHolder> holder;
  ZSmartPtr<ZGLShaderRepo> shaderRepo;
  ZSmartPtr<ZGLVertexRepo> vertexRepo;
  ZSmartPtr<ZGLStateManager> stateManager;
  {
    const Lock lock(m_mutex);
    m_stopped = true;
    m_animationsActive = false;
    for (int32_t key = 0; key < kKeyCount; ++key) {
      m_mainPropTransactionHashTable[key].resize(0);
      m_workingPropTransactionHashTable[key].resize(0);
    }
    // The entries go after the tables are empty; their release may run
    // destructors that call back into this manager, which drops everything
    // now.
    {
      OwnedEntries running;
      OwnedEntries pending;
      running.replace(0, 0, m_runningTransactions.elements(), m_runningTransactions.count());
      pending.replace(0, 0, m_pendingTransactions.elements(), m_pendingTransactions.count());
      m_runningTransactions.resize(0);
      m_pendingTransactions.resize(0);
    }
    m_commitScheduled = true;
    mainTree = std::move(m_mainTree);
    holder = std::move(m_renderersHolder);
    shaderRepo = std::move(m_shaderRepo);
    vertexRepo = std::move(m_vertexRepo);
    stateManager = std::move(m_stateManager);
  }
  mainTree = nullptr;
  holder = nullptr;
  shaderRepo = nullptr;
  vertexRepo = nullptr;
  if (stateManager) stateManager->releaseAll();
}

namespace {

// The main tree's committed-or-queued scale when there is a main tree, else
// the context's; the fresh attribute record's 1.0 before any context.
float readScale(ZGLRenderManager* manager, int32_t key, float ZGLContextAttributes::*field) {
  if (ZGLNotifierRenderer* mainTree = manager->mainTree()) {
    if (const ZSmartPtr<ZNumber> value = manager->getProperty<ZNumber>(mainTree, key)) return value->floatValue();
  }
  const ZGLStateManager* stateManager = manager->stateManager();
  const ZGLContext* context = stateManager ? stateManager->context() : nullptr;
  return context ? context->attributes().*field : ZGLContextAttributes().*field;
}

void writeScale(ZGLRenderManager* manager, float scale, float ZGLContextAttributes::*field,
                void (ZGLSceneObject::*setRecursive)(float)) {
  if (ZGLStateManager* stateManager = manager->stateManager()) {
    if (ZGLContext* context = stateManager->context()) {
      ZGLContextAttributes attributes = context->attributes();
      attributes.*field = scale;
      context->setAttributes(attributes);
    }
  }
  if (ZGLRenderersHolder* holder = manager->renderersHolder()) {
    const ZSmartPtr<ZArray> trees = manager->getProperty<ZArray>(holder, ZGLRenderersHolder::kKeyRenderTrees);
    for (uint64_t i = 0; trees && i < trees->count(); ++i) {
      if (auto* tree = zCastBorrowed<ZGLRenderTree>(trees->objectAtIndexNoRetain(i))) (tree->*setRecursive)(scale);
    }
  }
  if (ZGLNotifierRenderer* mainTree = manager->mainTree()) (mainTree->*setRecursive)(scale);
}

}  // namespace

float ZGLRenderManager::contentScale() {
  return readScale(this, ZGLSceneObject::kKeyContentScale, &ZGLContextAttributes::contentScale);
}

float ZGLRenderManager::imageScale() {
  return readScale(this, ZGLSceneObject::kKeyImageScale, &ZGLContextAttributes::imageScale);
}

float ZGLRenderManager::textScale() {
  return readScale(this, ZGLSceneObject::kKeyTextScale, &ZGLContextAttributes::textScale);
}

void ZGLRenderManager::setContentScale(float scale) {
  writeScale(this, scale, &ZGLContextAttributes::contentScale, &ZGLSceneObject::setContentScaleRecursive);
}

void ZGLRenderManager::setImageScale(float scale) {
  writeScale(this, scale, &ZGLContextAttributes::imageScale, &ZGLSceneObject::setImageScaleRecursive);
}

void ZGLRenderManager::setTextScale(float scale) {
  writeScale(this, scale, &ZGLContextAttributes::textScale, &ZGLSceneObject::setTextScaleRecursive);
}

ZSmartPtr<ZGLVertexRepo> ZGLRenderManager::vertexRepo() {
  const Lock lock(m_mutex);
  return m_vertexRepo;
}
