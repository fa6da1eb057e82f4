#include "http/ZHTTPConnectionManager.h"

#include <mutex>

#include "foundation/ZClassFactory.h"

namespace {

ZClassRegistration<ZHTTPConnectionManager> s_registration;

}  // namespace

ZHTTPConnectionManager::ZHTTPConnectionManager(ZClock* clock) : m_clock(clock ? clock : ZClock::monotonic()) {}

ZSmartPtr<ZHTTPConnectionManager> ZHTTPConnectionManager::shared() {
  return ZClassFactory::shared()->sharedInstanceOf<ZHTTPConnectionManager>();
}

ZSmartPtr<ZHTTPConnectionManager> ZHTTPConnectionManager::create(ZClock* clock) {
  return ZSmartPtr<ZHTTPConnectionManager>(new ZHTTPConnectionManager(clock));
}

ZSmartPtr<ZHTTPConnectionEntry> ZHTTPConnectionManager::takeConnection(const ZHTTPConnectionKey* key) {
  if (!key) return nullptr;
  std::lock_guard<ZMutexInline> lock(m_mutex);
  const double now = m_clock->now();
  for (uint64_t index = 0; index < m_entries->count();) {
    auto entry = m_entries->objectAtIndexAs<ZHTTPConnectionEntry>(index);
    if (!entry->key()->isEqual(key)) {
      ++index;
      continue;
    }
    m_entries->removeObjectAtIndex(index);
    if (now - entry->lastUse() < kIdleLimit) return entry;
  }
  return nullptr;
}

void ZHTTPConnectionManager::returnConnection(ZHTTPConnectionEntry* entry) {
  if (!entry) return;
  std::lock_guard<ZMutexInline> lock(m_mutex);
  entry->setLastUse(m_clock->now());
  m_entries->addObject(entry);
}
