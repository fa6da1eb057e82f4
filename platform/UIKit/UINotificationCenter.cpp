#include "platform/UIKit/UINotificationCenter.h"

#include <algorithm>

UINotificationCenter* UINotificationCenter::defaultCenter() {
  static UINotificationCenter* const center = create().detach();
  return center;
}

ZSmartPtr<UINotificationCenter> UINotificationCenter::create() {
  return ZSmartPtr<UINotificationCenter>(new UINotificationCenter);
}

void UINotificationCenter::add(UIObject* observer, const ZString* name, const ZObject* sender,
                               std::function<void(ZNotification*)> call) {
  if (!observer || !name) return;
  std::lock_guard lock(m_mutex);
  m_entries.push_back(
      {m_nextId++, UIWeakPtr<UIObject>(observer), ZSmartPtr<const ZString>(name), sender, std::move(call)});
}

void UINotificationCenter::removeObserver(const UIObject* observer, const ZString* name, const ZObject* sender) {
  // What the entries' calls hold goes after the centre is unlocked: freeing it
  // may come back here.
  std::vector<Entry> removed;
  std::lock_guard lock(m_mutex);
  std::erase_if(m_entries, [&](Entry& entry) {
    if (!entry.observer.refersTo(observer) || (name && !entry.name->isEqual(name)) ||
        (sender && entry.sender != sender))
      return false;
    removed.push_back(std::move(entry));
    return true;
  });
}

void UINotificationCenter::postNotification(const ZString* name, ZObject* sender, ZObject* userInfo) {
  if (ZSmartPtr<ZNotification> notification = ZNotification::create(name, sender, userInfo))
    postNotification(notification.get());
}

void UINotificationCenter::postNotification(ZNotification* notification) {
  if (!notification) return;
  std::vector<std::pair<uint64_t, std::function<void(ZNotification*)>>> matching;
  // Released once unlocked, like anything a dropped entry held: a last
  // release may run a destructor that calls back into the centre.
  std::vector<Entry> dropped;
  {
    std::vector<ZSmartPtr<UIObject>> observers;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](Entry& entry) {
      if (ZSmartPtr<UIObject> observer = entry.observer.lock()) {
        observers.push_back(std::move(observer));
        return false;
      }
      dropped.push_back(std::move(entry));
      return true;
    });
    for (const Entry& entry : m_entries) {
      if (!entry.name->isEqual(notification->name())) continue;
      if (entry.sender && entry.sender != notification->object()) continue;
      matching.emplace_back(entry.id, entry.call);
    }
  }
  for (const auto& [id, call] : matching) {
    if (isRegistered(id)) call(notification);
  }
}

bool UINotificationCenter::isRegistered(uint64_t id) {
  // Entries stay in the order of their ids.
  std::lock_guard lock(m_mutex);
  auto found = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                [](const Entry& entry, uint64_t value) { return entry.id < value; });
  return found != m_entries.end() && found->id == id;
}
