#include "graphics/ZGLRenderersHolder.h"

#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLLookupColorTableEntry.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLRenderTree.h"

namespace {

constexpr uint64_t kInitialBuckets = 8;
// Percent of entries per bucket past which the table doubles.
constexpr uint64_t kMaxLoad = 75;

}  // namespace

ZGLRenderersHolder::ZGLRenderersHolder()
    : m_renderTrees(ZMutableArray::create()), m_pickColorBuckets(kInitialBuckets) {}

ZSmartPtr<ZGLRenderersHolder> ZGLRenderersHolder::create() {
  return ZSmartPtr<ZGLRenderersHolder>(new ZGLRenderersHolder());
}

bool ZGLRenderersHolder::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyRendererListChanged:
      if (ZGLRenderManager* manager = renderManager()) manager->rendererListChangedListeners().fire();
      return true;
    case kKeyQueuedHiLevelEvent: offerHiLevelEvent(zCastBorrowed<ZGLHiLevelEvent>(value)); return true;
    case kKeyRenderTrees:
      if (const ZArray* trees = zCastBorrowed<ZArray>(value)) reconcileTrees(trees);
      return true;
    case kKeyLookupColor:
      if (const auto* entry = zCastBorrowed<ZGLLookupColorTableEntry>(value))
        setPickColor(entry->key(), entry->value());
      return true;
    default: return ZGLObject::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLRenderersHolder::getPropertyValue(int32_t key) {
  if (key == kKeyRenderTrees) return m_renderTrees;
  return ZGLObject::getPropertyValue(key);
}

void ZGLRenderersHolder::reconcileTrees(const ZArray* trees) {
  // The value may be this very list (a queued array that was appended to).
  if (trees == m_renderTrees.get()) return;
  // Walking both in step keeps the trees that stay in place and drops the
  // others; what is left of the given list is then appended in its order.
  uint64_t kept = 0;
  uint64_t wanted = 0;
  while (kept < m_renderTrees->count() && wanted < trees->count()) {
    if (m_renderTrees->objectAtIndexNoRetain(kept) == trees->objectAtIndexNoRetain(wanted)) {
      ++kept;
      ++wanted;
    } else {
      m_renderTrees->removeObjectAtIndex(kept);
    }
  }
  while (m_renderTrees->count() > kept) m_renderTrees->removeLastObject();
  for (; wanted < trees->count(); ++wanted) m_renderTrees->addObject(trees->objectAtIndexNoRetain(wanted));
}

void ZGLRenderersHolder::offerHiLevelEvent(ZGLHiLevelEvent* event) {
  if (!event) return;
  // A handler may change the list; the walk goes over the trees it began
  // with and keeps them alive.
  const ZSmartPtr<ZArray> trees = ZArray::createWithArray(m_renderTrees.get());
  bool handled = false;
  for (uint64_t i = trees->count(); i-- > 0;) {
    auto* tree = zCastBorrowed<ZGLRenderTree>(trees->objectAtIndexNoRetain(i));
    if (!tree || !tree->pickingEnabledCommitted()) continue;
    if (tree->pickAndDispatch(event)) handled = true;
    const bool ignored = event->isIgnored();
    event->setIgnored(false);
    if (!ignored) break;
  }
  ZGLRenderManager* manager = renderManager();
  if (!handled && manager) manager->unhandledHiLevelEventListeners().fire(event);
}

void ZGLRenderersHolder::removePickColor(ZObject* color) {
  if (!color || !renderManager()) return;
  renderManager()->setProperty(this, ZGLLookupColorTableEntry::create(color, 0).get(), kKeyLookupColor);
}

uint64_t ZGLRenderersHolder::lookupPickColor(const ZObject* color) const {
  if (!color) return 0;
  const uint64_t hash = color->hash();
  for (const PickColorNode& node : m_pickColorBuckets[hash % m_pickColorBuckets.size()]) {
    if (node.hash == hash && node.key->isEqual(color)) return node.value;
  }
  return 0;
}

void ZGLRenderersHolder::setPickColor(ZObject* key, uint64_t value) {
  if (!key) return;
  const uint64_t hash = key->hash();
  std::vector<PickColorNode>& bucket = m_pickColorBuckets[hash % m_pickColorBuckets.size()];
  for (auto node = bucket.begin(); node != bucket.end(); ++node) {
    if (node->hash != hash || !node->key->isEqual(key)) continue;
    if (value == 0) {
      bucket.erase(node);
      --m_pickColorCount;
    } else {
      node->value = value;
    }
    return;
  }
  if (value == 0) return;
  bucket.push_back({hash, ZSmartPtr<ZObject>(key), value});
  ++m_pickColorCount;
  if (m_pickColorCount <= m_pickColorBuckets.size() * kMaxLoad / 100) return;
  std::vector<std::vector<PickColorNode>> grown(m_pickColorBuckets.size() * 2);
  for (std::vector<PickColorNode>& old : m_pickColorBuckets) {
    for (PickColorNode& node : old) grown[node.hash % grown.size()].push_back(std::move(node));
  }
  m_pickColorBuckets = std::move(grown);
}
