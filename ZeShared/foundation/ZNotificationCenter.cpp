#include "foundation/ZNotificationCenter.h"

#include <algorithm>
#include <mutex>

#include "foundation/ZObjectExecutor.h"
#include "foundation/ZString.h"

ZSmartPtr<ZNotification> ZNotification::create(const ZString* name, ZObject* object, ZObject* userInfo) {
  if (!name) return nullptr;
  return ZSmartPtr<ZNotification>(new ZNotification(name, object, userInfo));
}

ZNotification::ZNotification(const ZString* name, ZObject* object, ZObject* userInfo)
    : m_name(name), m_object(object), m_userInfo(userInfo) {}

ZNotificationEntry::ZNotificationEntry(const ZString* name, ZNotificationObserver* observer, const ZObject* object)
    : m_name(name), m_observer(observer), m_object(object) {}

bool ZNotificationEntry::matches(const ZNotification* notification) const {
  // An entry limited to a sender never matches a notification without one.
  return m_name->isEqual(notification->name()) && (!m_object || m_object == notification->object());
}

ZSmartPtr<ZNotificationCenter> ZNotificationCenter::defaultCenter() {
  static ZNotificationCenter* const center = ZSmartPtr<ZNotificationCenter>(new ZNotificationCenter()).detach();
  return ZSmartPtr<ZNotificationCenter>(center);
}

void ZNotificationCenter::addObserver(ZNotificationObserver* observer, const ZString* name, const ZObject* object) {
  if (!observer || !name) return;
  auto entry = zNew<ZNotificationEntry>(name, observer, object);
  std::lock_guard lock(m_mutex);
  m_entries.push_back(std::move(entry));
}

void ZNotificationCenter::removeObserver(ZSelectorTarget target, const ZString* name, const ZObject* object) {
  std::vector<ZSmartPtr<ZNotificationEntry>> removed;
  std::lock_guard lock(m_mutex);
  auto kept =
      std::stable_partition(m_entries.begin(), m_entries.end(), [&](const ZSmartPtr<ZNotificationEntry>& entry) {
        return !(entry->m_observer->isTarget(target) && (!name || entry->m_name->isEqual(name)) &&
                 (!object || entry->m_object == object));
      });
  // Released once the mutex is free: the last release of a call may run code
  // that uses the center.
  removed.assign(std::make_move_iterator(kept), std::make_move_iterator(m_entries.end()));
  m_entries.erase(kept, m_entries.end());
}

void ZNotificationCenter::postNotification(const ZString* name, ZObject* object, ZObject* userInfo) {
  if (ZSmartPtr<ZNotification> notification = ZNotification::create(name, object, userInfo)) {
    deliver(notification.get());
  }
}

void ZNotificationCenter::postNotificationOnMainThread(const ZString* name, ZObject* object, ZObject* userInfo) {
  ZSmartPtr<ZNotification> notification = ZNotification::create(name, object, userInfo);
  if (!notification) return;
  ZObjectExecutor::performOnMainThread(
      ZSelectorMethod<void()>::create(this, &ZNotificationCenter::deliver, notification.get()).get());
}

void ZNotificationCenter::deliver(ZNotification* notification) {
  const ZSmartPtr<ZNotification> held(notification);
  std::vector<ZSmartPtr<ZNotificationEntry>> registered;
  {
    std::lock_guard lock(m_mutex);
    registered = m_entries;
  }
  for (const ZSmartPtr<ZNotificationEntry>& entry : registered) {
    if (!entry->matches(notification)) continue;
    ZNotificationObserver* observer = entry->m_observer.get();
    {
      // The target is held from the moment the entry is found still
      // registered, so a removal racing with this call cannot free it first.
      std::lock_guard lock(m_mutex);
      if (!isRegistered(entry.get())) continue;
      observer->retainTarget();
    }
    observer->invoke(notification);
    observer->releaseTarget();
  }
}

bool ZNotificationCenter::isRegistered(const ZNotificationEntry* entry) const {
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [entry](const ZSmartPtr<ZNotificationEntry>& listed) { return listed.get() == entry; });
}
