#include "graphics/ZGLRenderManager.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZDebugPrint.h"
#include "foundation/ZNumber.h"
#include "foundation/ZObjectExecutor.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZSelector.h"
#include "graphics/ZGLContext.h"
#include "foundation/ZString.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLGestureRecognizer.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLObject.h"
#include "graphics/ZGLRenderTree.h"
#include "graphics/ZGLRenderersHolder.h"
#include "graphics/ZGLSceneObject.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLStateTransactionEntry.h"
#include "graphics/ZGLTouch.h"
#include "graphics/ZGLVertexRepo.h"
#include "graphics2d/MBitmapDrawing.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZFont.h"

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
  manager->m_hiLevelReceivers = ZMutableDictionary::create();
  manager->m_shaderRepo = ZGLShaderRepo::create();
  manager->m_vertexRepo = ZGLVertexRepo::create();
  manager->attachContext(context);
  const Lock lock(manager->m_mutex);
  manager->m_initialized = true;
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

bool ZGLRenderManager::isInitialized() {
  const Lock lock(m_mutex);
  return m_initialized;
}

void ZGLRenderManager::setNeedsRedraw() {
  const Lock lock(m_mutex);
  m_needsRedraw = true;
}

void ZGLRenderManager::countFrame(double now) {
  if (m_frameCount == 0) {
    m_rateWindowStart = now;
  } else if (now - m_rateWindowStart > 1.0) {
    m_lastRate = float(double(m_frameCount) / (now - m_rateWindowStart));
    ZGLNotifierRenderer::showFPS(m_mainTree.get(), m_lastRate);
    m_frameCount = 0;
    m_rateWindowStart = now;
  }
  ++m_frameCount;
}

bool ZGLRenderManager::renderFrame() {
  // Held for the whole step: a listener run by the transactions may drop the
  // last other reference to this manager, or shut it down.
  const ZSmartPtr<ZGLRenderManager> keepAlive(this);
  if (isStopped() || !m_stateManager || !m_mainTree) return false;
  const double now = ZGLEngineClock::now();
  if (m_lastFrameTime == 0 || m_idle) {
    m_lastFrameTime = now;
    m_elapsed = 0;
  } else {
    const ZGLSceneObject* fpsLabel = m_mainTree->fpsLabel();
    if (fpsLabel && fpsLabel->visibleCommitted()) countFrame(now);
    m_elapsed = float(now - m_lastFrameTime);
    m_lastFrameTime = now;
  }
  advanceTransactions();
  {
    const Lock lock(m_mutex);
    if (m_stopped) return false;
    if (!m_needsRedraw) {
      m_idle = true;
      return false;
    }
    m_needsRedraw = false;
  }
  m_idle = false;
  // The trees and the state manager stay for the frame even if a node shuts
  // the manager down while it is prepared or drawn.
  const ZSmartPtr<ZGLStateManager> stateManager = m_stateManager;
  const ZSmartPtr<ZGLNotifierRenderer> mainTree = m_mainTree;
  const ZSmartPtr<ZGLRenderersHolder> holder = m_renderersHolder;
  prepareFrame();
  if (stateManager->beginDrawableFrame() == kZResultOK) {
    ZMutableArray* trees = holder->renderTrees();
    for (uint64_t i = 0; i < trees->count(); ++i) {
      const ZSmartPtr<ZGLRenderTree> tree = zCast<ZGLRenderTree>(trees->objectAtIndexNoRetain(i));
      if (tree && tree->isDrawable()) tree->renderFrame();
    }
    if (mainTree->visibleCommitted()) mainTree->renderFrame();
  } else {
    // No drawable yet (or none free): what was to be drawn still is, so the
    // next step tries again instead of leaving the screen stale.
    setNeedsRedraw();
  }
  stateManager->endFrame(0);
  return true;
}

void ZGLRenderManager::prepareFrame() {
  const ZSmartPtr<ZGLNotifierRenderer> mainTree = m_mainTree;
  const ZSmartPtr<ZGLRenderersHolder> holder = m_renderersHolder;
  if (!mainTree || !holder) return;
  // The committed list itself: a tree still queued is not drawn this frame.
  ZMutableArray* trees = holder->renderTrees();
  for (uint64_t i = 0; i < trees->count(); ++i) {
    const ZSmartPtr<ZGLRenderTree> tree = zCast<ZGLRenderTree>(trees->objectAtIndexNoRetain(i));
    if (tree && tree->isDrawable() && tree->prepareFrame(m_elapsed)) setNeedsRedraw();
  }
  if (mainTree->prepareFrame(m_elapsed)) setNeedsRedraw();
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

namespace {

// The hit test and the handler of one kind of event.
template <class Event>
struct EventKind {
  bool (ZGLSceneObject::*hitTest)(Event*);
  void (ZGLSceneObject::*handle)(Event*);
};

constexpr EventKind<ZGLHiLevelEvent> kHiLevelKind{&ZGLSceneObject::hitTestHiLevelEvent,
                                                  &ZGLSceneObject::handleHiLevelEvent};

bool takesPartInEvents(ZGLSceneObject* node) { return node->isHitTestable() && node->userInteractionEnabled(); }

ZGLSceneObject* nodeAt(const ZArray* nodes, uint64_t index) {
  return zCastBorrowed<ZGLSceneObject>(nodes->objectAtIndexNoRetain(index));
}

// The render trees as queued writes leave them, in drawing order.
ZSmartPtr<ZArray> currentTrees(ZGLRenderManager* manager) {
  ZGLRenderersHolder* holder = manager->renderersHolder();
  return holder ? manager->getProperty<ZArray>(holder, ZGLRenderersHolder::kKeyRenderTrees) : nullptr;
}

// Offers the event to the node's subtree, the top (last) child first, and
// then to the node itself; answers the node that took it, null when every
// handler declined or nothing was hit.
template <class Event>
ZSmartPtr<ZGLSceneObject> hitDescent(ZGLSceneObject* node, Event* event, const EventKind<Event>& kind) {
  if (!takesPartInEvents(node) || !(node->*kind.hitTest)(event)) return nullptr;
  if (const ZSmartPtr<ZArray> children = node->currentChildren()) {
    for (uint64_t i = children->count(); i-- > 0;) {
      ZGLSceneObject* child = nodeAt(children.get(), i);
      if (!child) continue;
      if (ZSmartPtr<ZGLSceneObject> taker = hitDescent(child, event, kind)) return taker;
    }
  }
  (node->*kind.handle)(event);
  const bool declined = event->isIgnored();
  event->setIgnored(false);
  return declined ? nullptr : ZSmartPtr<ZGLSceneObject>(node);
}

// The trees from the top of the drawing order down; the main tree is never
// offered events.
template <class Event>
ZSmartPtr<ZGLSceneObject> offerToTrees(ZGLRenderManager* manager, Event* event, const EventKind<Event>& kind) {
  const ZSmartPtr<ZArray> trees = currentTrees(manager);
  for (uint64_t i = trees ? trees->count() : 0; i-- > 0;) {
    ZGLSceneObject* tree = nodeAt(trees.get(), i);
    if (!tree) continue;
    if (ZSmartPtr<ZGLSceneObject> taker = hitDescent(tree, event, kind)) return taker;
  }
  return nullptr;
}

void sendHover(ZGLSceneObject* node, int32_t state, const ZPoint& location) {
  const ZSmartPtr<ZGLHoverEvent> hover = ZGLHoverEvent::create(state, location.x, location.y);
  node->handleHiLevelEvent(hover.get());
}

// The routing of one multi-touch event: the nodes that took part in it, in
// the order they first did.
class TouchRouting {
 public:
  explicit TouchRouting(ZGLMultiTouchEvent* event) : m_event(event) {}

  void route(ZGLRenderManager* manager) {
    const ZArray* touches = m_event->touches();
    const uint64_t count = touches ? touches->count() : 0;
    for (uint64_t i = 0; i < count; ++i) {
      auto* touch = zCastBorrowed<ZGLTouch>(touches->objectAtIndexNoRetain(i));
      if (!touch) continue;
      // A touch stays with the node that took it, wherever it goes.
      if (const ZSmartPtr<ZGLSceneObject> owner = ZSmartPtr<ZGLSceneObject>(touch->owner())) {
        deliver(touch, owner.get());
        noteHandled(owner.get());
        continue;
      }
      const ZSmartPtr<ZArray> trees = currentTrees(manager);
      bool unhandled = true;
      for (uint64_t t = trees ? trees->count() : 0; unhandled && t-- > 0;) {
        if (ZGLSceneObject* tree = nodeAt(trees.get(), t)) descend(tree, touch, i == 0, unhandled);
      }
    }
    // Each node's recognizers see the whole event once, however many of its
    // touches the node holds.
    for (const ZSmartPtr<ZGLSceneObject>& node : m_handled) runRecognizers(node.get());
    for (uint64_t i = 0; i < count; ++i) {
      auto* touch = zCastBorrowed<ZGLTouch>(touches->objectAtIndexNoRetain(i));
      if (touch && touch->phase() == ZGLTouch::kPhaseEnded) touch->setOwner(nullptr);
    }
  }

 private:
  bool isHandled(const ZGLSceneObject* node) const {
    return std::any_of(m_handled.begin(), m_handled.end(),
                       [node](const ZSmartPtr<ZGLSceneObject>& handled) { return handled.get() == node; });
  }

  void noteHandled(ZGLSceneObject* node) {
    if (!isHandled(node)) m_handled.emplace_back(node);
  }

  // The touch alone, in an event that still tells how many fingers are down;
  // answers whether the node took it.
  bool deliver(ZGLTouch* touch, ZGLSceneObject* node) {
    const ZSmartPtr<ZGLMultiTouchEvent> single = ZGLMultiTouchEvent::createWithTouch(touch, m_event->touchCount());
    node->handleMultiTouchEvent(single.get());
    const bool taken = !single->isIgnored();
    single->setIgnored(false);
    return taken;
  }

  // The first touch also enters a node that another touch of the event hits,
  // so a node under two fingers sees both.
  void descend(ZGLSceneObject* node, ZGLTouch* touch, bool firstTouch, bool& unhandled) {
    if (!unhandled || !takesPartInEvents(node)) return;
    const bool hit = node->hitTestTouch(touch);
    if (!hit && !(firstTouch && m_event->indexOfTouchHitting(node) != -1)) return;
    if (const ZSmartPtr<ZArray> children = node->currentChildren()) {
      for (uint64_t i = children->count(); unhandled && i-- > 0;) {
        if (ZGLSceneObject* child = nodeAt(children.get(), i)) descend(child, touch, firstTouch, unhandled);
      }
    }
    if (!unhandled || !hit) return;
    // A node that already took a touch of this event takes this one without
    // a second delivery.
    if (isHandled(node)) {
      touch->setOwner(node);
      unhandled = false;
    } else if (deliver(touch, node)) {
      touch->setOwner(node);
      noteHandled(node);
      unhandled = false;
    }
  }

  // A recognizer that ranks below one that recognized its gesture in this
  // pass is reset instead of seeing the event.
  void runRecognizers(ZGLSceneObject* node) {
    const ZMutableArray* list = node->gestureRecognizers();
    if (!list) return;
    // A recognizer may change the list while it handles the event.
    std::vector<ZSmartPtr<ZGLMultiTouchRecognizer>> recognizers;
    for (uint64_t i = 0; i < list->count(); ++i) {
      if (ZSmartPtr<ZGLMultiTouchRecognizer> recognizer =
              zCast<ZGLMultiTouchRecognizer>(list->objectAtIndexNoRetain(i))) {
        recognizers.push_back(std::move(recognizer));
      }
    }
    int32_t threshold = -1;
    for (const ZSmartPtr<ZGLMultiTouchRecognizer>& recognizer : recognizers) {
      if (recognizer->priority() < threshold) {
        recognizer->reset();
      } else if (recognizer->handleTouches(m_event) == ZGLGestureRecognizer::kStateRecognized) {
        threshold = recognizer->priority();
      }
    }
  }

  ZGLMultiTouchEvent* m_event;
  std::vector<ZSmartPtr<ZGLSceneObject>> m_handled;
};

}  // namespace

void ZGLRenderManager::dispatchEvent(ZGLEvent* event) {
  if (!event || isStopped()) return;
  // A handler may drop the last other reference to this manager.
  const ZSmartPtr<ZGLRenderManager> keepAlive(this);
  if (auto* touches = zCastBorrowed<ZGLMultiTouchEvent>(event)) {
    dispatchTouches(touches);
  } else if (auto* mouse = zCastBorrowed<ZGLMouseEvent>(event)) {
    ZGLNotifierRenderer::setPointerPosition(m_mainTree.get(), mouse->location());
    dispatchMouse(mouse);
  } else if (auto* tablet = zCastBorrowed<ZGLTabletEvent>(event)) {
    ZGLNotifierRenderer::setPointerPosition(m_mainTree.get(), tablet->location());
    dispatchTablet(tablet);
  } else if (auto* hiLevel = zCastBorrowed<ZGLHiLevelEvent>(event)) {
    dispatchHiLevel(hiLevel);
  }
}

void ZGLRenderManager::dispatchTouches(ZGLMultiTouchEvent* event) { TouchRouting(event).route(this); }

void ZGLRenderManager::hoverOver(ZGLSceneObject* node, const ZPoint& location) {
  const ZSmartPtr<ZGLSceneObject> held(node);
  const bool hovering = node == m_hoverTarget.get();
  sendHover(node, hovering ? ZGLHiLevelEvent::kStateChanged : ZGLHiLevelEvent::kStateBegan, location);
  if (hovering) return;
  if (const ZSmartPtr<ZGLSceneObject> old = m_hoverTarget) sendHover(old.get(), ZGLHiLevelEvent::kStateEnded, location);
  setHoverTarget(node);
}

void ZGLRenderManager::endHover(const ZPoint& location) {
  const ZSmartPtr<ZGLSceneObject> old = m_hoverTarget;
  if (!old) return;
  sendHover(old.get(), ZGLHiLevelEvent::kStateEnded, location);
  setHoverTarget(nullptr);
}

template <class Event>
void ZGLRenderManager::dispatchPointer(Event* event, const ZPoint& location, bool moves,
                                       bool (ZGLSceneObject::*hitTest)(Event*),
                                       void (ZGLSceneObject::*handle)(Event*)) {
  if (const ZSmartPtr<ZGLSceneObject> capture = m_mouseCapture) {
    if (moves) {
      if ((capture.get()->*hitTest)(event)) {
        hoverOver(capture.get(), location);
      } else if (capture.get() == m_hoverTarget.get()) {
        endHover(location);
      }
    }
    // The capture's answer is not looked at.
    (capture.get()->*handle)(event);
    return;
  }
  if (const ZSmartPtr<ZGLSceneObject> taker = offerToTrees(this, event, EventKind<Event>{hitTest, handle})) {
    if (moves) hoverOver(taker.get(), location);
  } else {
    endHover(location);
  }
}

void ZGLRenderManager::dispatchMouse(ZGLMouseEvent* event) {
  dispatchPointer(event, event->location(), event->type() == ZGLMouseEvent::kTypeMoved,
                  &ZGLSceneObject::hitTestMouseEvent, &ZGLSceneObject::handleMouseEvent);
}

void ZGLRenderManager::dispatchTablet(ZGLTabletEvent* event) {
  dispatchPointer(event, event->location(), event->movesPointer(), &ZGLSceneObject::hitTestTabletEvent,
                  &ZGLSceneObject::handleTabletEvent);
}

void ZGLRenderManager::dispatchHiLevel(ZGLHiLevelEvent* event) {
  if (event->isQueued()) {
    // The trees resolve it at the next commit.
    setProperty(m_renderersHolder.get(), event, ZGLRenderersHolder::kKeyQueuedHiLevelEvent);
    return;
  }
  if (zCastBorrowed<ZGLMouseOverWindowEvent>(event)) {
    const int32_t state = event->state();
    if (state == ZGLHiLevelEvent::kStateChanged || state == ZGLHiLevelEvent::kStateEnded) {
      // The pointer left the view.
      if (const ZSmartPtr<ZGLSceneObject> capture = m_mouseCapture) capture->handleHiLevelEvent(event);
      endHover(event->location());
      return;
    }
    if (state == ZGLHiLevelEvent::kStateBegan) {
      const ZSmartPtr<ZGLMouseEvent> move = ZGLMouseEvent::createMove(event->location().x, event->location().y);
      dispatchEvent(move.get());
      return;
    }
  }
  const ZSmartPtr<ZMutableDictionary> receivers = m_hiLevelReceivers;
  if (!receivers) return;
  const ZSmartPtr<ZString> key = ZString::createWithUTF8String(event->className());
  if (const ZSmartPtr<ZGLSceneObject> receiver = receivers->objectForKeyAs<ZGLSceneObject>(key.get())) {
    // The rest of a gesture goes to the node that took its start, without
    // hit testing.
    receiver->handleHiLevelEvent(event);
    if (event->state() == ZGLHiLevelEvent::kStateEnded) receivers->removeObjectForKey(key.get());
    return;
  }
  const ZSmartPtr<ZGLSceneObject> taker = offerToTrees(this, event, kHiLevelKind);
  if (taker && event->state() != ZGLHiLevelEvent::kStateEnded) receivers->setObjectForKey(taker.get(), key.get());
}

ZSmartPtr<ZGLSceneObject> ZGLRenderManager::hiLevelReceiver(ZClassName eventClass) {
  if (!m_hiLevelReceivers || !eventClass) return nullptr;
  const ZSmartPtr<ZString> key = ZString::createWithUTF8String(eventClass);
  return m_hiLevelReceivers->objectForKeyAs<ZGLSceneObject>(key.get());
}

void ZGLRenderManager::setMouseCapture(ZGLSceneObject* node) {
  if (m_mouseCapture) m_mouseCapture->captureWillChange(node);
  m_mouseCapture.reset(node);
  if (!node) m_mouseCaptureReleasedListeners.fire();
}

void ZGLRenderManager::setHoverTarget(ZGLSceneObject* node) {
  m_hoverChangedListeners.fire(m_hoverTarget.get(), node);
  m_hoverTarget.reset(node);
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

void ZGLRenderManager::appendToNewestList(ZGLObject* object, int32_t key, ZArray* committed, ZObject* item) {
  // The key may hold any array, so a queued list may be a plain one; it is
  // still the newest.
  const ZSmartPtr<ZArray> queued = getPendingProperty<ZArray>(object, key);
  const ZSmartPtr<ZMutableArray> list = ZMutableArray::createWithArray(queued ? queued.get() : committed);
  list->addObject(item);
  setProperty(object, list.get(), key);
}

void ZGLRenderManager::addChild(ZGLSceneObject* parent, ZGLSceneObject* child) {
  if (!parent || !child) return;
  const Lock lock(m_mutex);
  appendToNewestList(parent, ZGLSceneObject::kKeyChildren, parent->children(), child);
}

void ZGLRenderManager::addRenderTree(ZGLSceneObject* tree) {
  if (!tree) return;
  const Lock lock(m_mutex);
  // After shutdown there is no holder to add to.
  if (!m_renderersHolder) return;
  ZGLRenderersHolder* holder = m_renderersHolder.get();
  appendToNewestList(holder, ZGLRenderersHolder::kKeyRenderTrees, holder->renderTrees(), tree);
}

void ZGLRenderManager::shutdown() {
  const ZSmartPtr<ZGLRenderManager> keepAlive(this);
  // What holds device objects goes after the mutex is released: their
  // destructors take the state manager's mutex, which is never taken under
  // this one.
  ZSmartPtr<ZGLSceneObject> mouseCapture;
  ZSmartPtr<ZGLSceneObject> hoverTarget;
  ZSmartPtr<ZMutableDictionary> hiLevelReceivers;
  ZSmartPtr<ZBitmap> scratchBitmap;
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
    mouseCapture = std::move(m_mouseCapture);
    hoverTarget = std::move(m_hoverTarget);
    hiLevelReceivers = std::move(m_hiLevelReceivers);
    scratchBitmap = std::move(m_scratchBitmap);
    m_commitScheduled = true;
    mainTree = std::move(m_mainTree);
    holder = std::move(m_renderersHolder);
    shaderRepo = std::move(m_shaderRepo);
    vertexRepo = std::move(m_vertexRepo);
    stateManager = std::move(m_stateManager);
  }
  mouseCapture = nullptr;
  hoverTarget = nullptr;
  hiLevelReceivers = nullptr;
  scratchBitmap = nullptr;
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

ZSmartPtr<ZFont> ZGLRenderManager::scaledFont(ZFont* font, float a, float b) {
  if (!font) return nullptr;
  const float factor = a * b;
  if (factor == 1.0f) return ZSmartPtr<ZFont>(font);
  return ZFont::createFontLike(font, factor * font->pointSize());
}

bool ZGLRenderManager::fontsMatch(const ZFont* first, const ZFont* second, float a, float b) {
  if (!first || !second) return !first && !second;
  const ZSmartPtr<ZString> firstName = first->name();
  const ZSmartPtr<ZString> secondName = second->name();
  return ZObject::isEqualObjects(firstName.get(), secondName.get()) && first->traits() == second->traits() &&
         std::fabs(first->pointSize() - second->pointSize() * a * b) < 0.1f;
}

namespace {

// The limits of a measure without a box: in effect none.
constexpr double kUnboundedTextSide = 1000000;

ZSize suggestedTextSize(ZBitmap* bitmap, ZString* text, ZFont* font, int32_t lineBreakMode, double maxWidth,
                        double maxHeight) {
  bitmap->lockPixels();
  ZSize size{};
  if (const ZSmartPtr<MBitmapDrawing> drawing = zCast<MBitmapDrawing>(bitmap)) {
    size = drawing->suggestedTextSize(text, font, lineBreakMode, maxWidth, maxHeight);
  }
  bitmap->unlockPixels();
  return size;
}

}  // namespace

ZSize ZGLRenderManager::measureText(ZString* text, ZFont* font, ZBitmap* bitmap) {
  return measureTextInBox(text, font, 0, bitmap, kUnboundedTextSide, kUnboundedTextSide);
}

ZSize ZGLRenderManager::measureTextInBox(ZString* text, ZFont* font, int32_t lineBreakMode, ZBitmap* bitmap,
                                         double maxWidth, double maxHeight) {
  if (bitmap) return suggestedTextSize(bitmap, text, font, lineBreakMode, maxWidth, maxHeight);
  const Lock lock(m_mutex);
  // After shutdown nothing may make a bitmap for the context any more.
  if (m_stopped) return {};
  if (!m_scratchBitmap) {
    ZGLContext* context = m_stateManager ? m_stateManager->context() : nullptr;
    m_scratchBitmap = ZBitmap::createPlatform(kZBitmapFormatBGRA32, context);
    m_scratchBitmap->resize(1, 1);
  }
  return suggestedTextSize(m_scratchBitmap.get(), text, font, lineBreakMode, maxWidth, maxHeight);
}

ZSmartPtr<ZGLVertexRepo> ZGLRenderManager::vertexRepo() {
  const Lock lock(m_mutex);
  return m_vertexRepo;
}
