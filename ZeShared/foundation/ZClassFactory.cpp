#include "foundation/ZClassFactory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "foundation/ZClock.h"
#include "foundation/ZLogger.h"
#include "foundation/ZObjectExecutor.h"
#include "foundation/ZRunLoop.h"

namespace {

// Registrations made before the first lookup wait here, so they can be applied
// in rank order whatever order the static initializers ran in.
struct PendingRegistrations {
  std::mutex mutex;
  std::vector<ZClassFactory::StaticRegistration> list;
  std::atomic<bool> any{false};
};

PendingRegistrations& pending() {
  static PendingRegistrations* registrations = new PendingRegistrations();  // lives until exit
  return *registrations;
}

bool keyMatches(ZClassName key, uint32_t flags, const char* name) {
  return (flags & kZClassFactoryByPointer) ? key == name : std::strcmp(key, name) == 0;
}

}  // namespace

ZClassFactory* ZClassFactory::sharedFactory() {
  // Never released: shared instances live until the process ends.
  static ZClassFactory* factory = ZSmartPtr<ZClassFactory>(new ZClassFactory()).detach();
  return factory;
}

ZSmartPtr<ZClassFactory> ZClassFactory::shared() {
  applyPendingRegistrations();
  return ZSmartPtr<ZClassFactory>(sharedFactory());
}

ZSmartPtr<ZClassFactory> ZClassFactory::create() { return ZSmartPtr<ZClassFactory>(new ZClassFactory()); }

ZClassFactory::~ZClassFactory() {
  for (uint64_t i = 0; i < m_entries.count(); ++i) {
    for (Entry* chained = m_entries[i].next; chained;) {
      Entry* next = chained->next;
      zFree(chained);
      chained = next;
    }
  }
}

void ZClassFactory::registerStatic(const StaticRegistration& registration) {
  PendingRegistrations& registrations = pending();
  std::lock_guard lock(registrations.mutex);
  registrations.list.push_back(registration);
  registrations.any.store(true, std::memory_order_release);
}

void ZClassFactory::applyPendingRegistrations() {
  PendingRegistrations& registrations = pending();
  if (!registrations.any.load(std::memory_order_acquire)) return;
  // Lookups on other threads wait here until every pending registration is in.
  std::lock_guard lock(registrations.mutex);
  std::stable_sort(registrations.list.begin(), registrations.list.end(),
                   [](const StaticRegistration& a, const StaticRegistration& b) { return a.rank < b.rank; });
  for (const StaticRegistration& registration : registrations.list) sharedFactory()->apply(registration);
  registrations.list.clear();
  registrations.any.store(false, std::memory_order_release);
}

void ZClassFactory::apply(const StaticRegistration& registration) {
  if (registration.interfaceName) {
    registerImplementation(registration.className, registration.interfaceName, registration.create,
                           registration.priority);
  } else {
    registerClass(registration.className, registration.create);
  }
}

void ZClassFactory::registerClass(ZClassName name, ZCreateFunction create) {
  std::lock_guard lock(m_mutex);
  for (uint64_t i = 0; i < m_entries.count(); ++i) {
    if (m_entries[i].key == name) {
      zLog("ClassFactory", nullptr, 2, "Module %s ALREADY REGISTERED!", name);
      return;
    }
  }
  m_entries.append({name, name, create, 1, nullptr});
}

void ZClassFactory::registerImplementation(ZClassName className, ZClassName interfaceName, ZCreateFunction create,
                                           int32_t priority) {
  std::lock_guard lock(m_mutex);
  registerClass(className, create);
  Entry* head = nullptr;
  for (uint64_t i = 0; i < m_entries.count() && !head; ++i)
    if (m_entries[i].key == interfaceName) head = &m_entries[i];
  if (!head) {
    m_entries.append({interfaceName, className, create, priority, nullptr});
    return;
  }
  Entry* added = static_cast<Entry*>(zMalloc(sizeof(Entry)));
  if (head->priority > priority) {
    // The new implementation becomes the head; the old head moves behind it.
    *added = *head;
    *head = {interfaceName, className, create, priority, added};
    return;
  }
  Entry* at = head;
  while (at->next && at->priority < priority) at = at->next;
  *added = {interfaceName, className, create, priority, at->next};
  at->next = added;
}

const ZClassFactory::Entry* ZClassFactory::lookup(uint32_t flags, const char* name, int64_t* tableIndex) const {
  if (!name) return nullptr;
  for (uint64_t i = 0; i < m_entries.count(); ++i) {
    if (keyMatches(m_entries[i].key, flags, name)) {
      if (tableIndex) *tableIndex = static_cast<int64_t>(i);
      return &m_entries[i];
    }
  }
  return nullptr;
}

ZSmartPtr<ZObject> ZClassFactory::createInstance(uint32_t flags, const char* name, uint64_t index) const {
  applyPendingRegistrations();
  const Entry* entry = lookup(flags, name, nullptr);
  for (uint64_t i = 0; entry && i < index; ++i) entry = entry->next;
  if (!entry) return nullptr;
  return ZSmartPtr<ZObject>(entry->create());
}

uint64_t ZClassFactory::implementationCount(uint32_t flags, const char* name) const {
  applyPendingRegistrations();
  uint64_t count = 0;
  for (const Entry* entry = lookup(flags, name, nullptr); entry; entry = entry->next) ++count;
  return count;
}

ZSmartPtr<ZObject> ZClassFactory::sharedInstance(uint32_t flags, const char* name) {
  applyPendingRegistrations();
  std::unique_lock lock(m_mutex);
  int64_t tableIndex = -1;
  const Entry* entry = lookup(flags, name, &tableIndex);
  if (!entry) return nullptr;
  auto inCreation = [&] {
    return std::find_if(m_sharedInCreation.begin(), m_sharedInCreation.end(),
                        [&](const auto& creation) { return creation.first == tableIndex; });
  };
  for (;;) {
    for (uint64_t i = 0; i < m_sharedIndexes.count(); ++i)
      if (m_sharedIndexes[i] == tableIndex) return ZSmartPtr<ZObject>(m_sharedInstances->objectAtIndex(i));
    auto creation = inCreation();
    if (creation == m_sharedInCreation.end()) break;
    // A create function that asks for its own shared instance would wait for
    // itself forever.
    if (creation->second == std::this_thread::get_id()) return nullptr;
    m_sharedCreated.wait(lock);
  }
  m_sharedInCreation.emplace_back(tableIndex, std::this_thread::get_id());
  const ZCreateFunction create = entry->create;
  // The create function may ask the registry for other shared instances.
  lock.unlock();
  ZSmartPtr<ZObject> instance(create());
  lock.lock();
  m_sharedInCreation.erase(inCreation());
  if (instance) {
    m_sharedIndexes.append(tableIndex);
    m_sharedInstances->addObject(instance.get());
  }
  m_sharedCreated.notify_all();
  return instance;
}

void ZClassFactory::retainForSeconds(ZObject* object, double seconds) {
  if (!object) return;
  {
    std::lock_guard lock(m_mutex);
    m_retained.push_back({ZSmartPtr<ZObject>(object), ZRunLoop::mainLoop()->clock()->now() + seconds});
  }
  ZObjectExecutor::performAfterDelay(ZSelectorMethod<void()>::create(this, &ZClassFactory::purgeRetained).get(),
                                     seconds);
}

// Releases every object whose time is up, one at a time and without the mutex
// held (a destructor may retain another object here), then comes back for the
// earliest of the rest. A record expires when its time is reached: with a
// clock that stands still between steps a purge that waited for a later
// reading would keep posting itself.
void ZClassFactory::purgeRetained() {
  const double now = ZRunLoop::mainLoop()->clock()->now();
  std::unique_lock lock(m_mutex);
  for (;;) {
    auto expired = std::find_if(m_retained.begin(), m_retained.end(),
                                [now](const RetainedObject& record) { return record.expiry <= now; });
    if (expired == m_retained.end()) break;
    ZSmartPtr<ZObject> object = std::move(expired->object);
    m_retained.erase(expired);
    lock.unlock();
    object = nullptr;
    lock.lock();
  }
  if (m_retained.empty()) return;
  double earliest = m_retained.front().expiry;
  for (const RetainedObject& record : m_retained) earliest = std::min(earliest, record.expiry);
  lock.unlock();
  ZObjectExecutor::performAfterDelay(ZSelectorMethod<void()>::create(this, &ZClassFactory::purgeRetained).get(),
                                     std::max(0.0, earliest - now));
}
