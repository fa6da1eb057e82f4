#pragma once
// The platform's notification centre, apart from the foundation's: the
// application delegate and its scenes talk through it. Notifications are the
// foundation's records (name, sender, user info).
//
// An observer is a UI object held weakly: once it has gone it is no longer
// called and its entries are dropped, so it need not remove them itself.
// Delivery happens on the posting thread before post returns, in the order of
// registration, over the entries registered when the post began, with the
// centre unlocked during each call: an observer may post, add or remove
// observers (itself included). An entry removed before its turn is not
// called; the observer is held alive for the length of its call. Any thread
// may add, remove or post.

#include <functional>
#include <mutex>
#include <vector>

#include "foundation/ZNotificationCenter.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIObject.h"

class UINotificationCenter : public UIObject {
 public:
  static constexpr char kClassName[] = "UINotificationCenter";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UINotificationCenter, UIObject>(this, name); }

  // The process-wide centre, kept for the life of the process.
  static UINotificationCenter* defaultCenter();
  static ZSmartPtr<UINotificationCenter> create();

  // Calls call(observer, notification) for every notification of that name,
  // from that sender only when one is given (compared by identity, never
  // held). Nothing happens without a name or an observer.
  template <class T, class Call>
  void addObserver(T* observer, const ZString* name, const ZObject* sender, Call call) {
    UIWeakPtr<T> weak(observer);
    add(UIObject::fromObject(observer), name, sender, [weak, call = std::move(call)](ZNotification* notification) {
      if (ZSmartPtr<T> strong = weak.lock()) call(strong.get(), notification);
    });
  }
  // observer->*method(notification).
  template <class T>
  void addObserver(T* observer, void (T::*method)(ZNotification*), const ZString* name, const ZObject* sender) {
    addObserver(observer, name, sender, [method](T* target, ZNotification* n) { (target->*method)(n); });
  }
  // Removes the observer's entries, limited to the name and the sender when
  // they are given.
  void removeObserver(const UIObject* observer, const ZString* name = nullptr, const ZObject* sender = nullptr);

  void postNotification(const ZString* name, ZObject* sender, ZObject* userInfo);
  void postNotification(ZNotification* notification);

 private:
  struct Entry {
    uint64_t id;
    UIWeakPtr<UIObject> observer;
    ZSmartPtr<const ZString> name;
    const ZObject* sender;
    std::function<void(ZNotification*)> call;
  };

  UINotificationCenter() = default;

  void add(UIObject* observer, const ZString* name, const ZObject* sender, std::function<void(ZNotification*)> call);
  bool isRegistered(uint64_t id);

  std::mutex m_mutex;
  std::vector<Entry> m_entries;
  uint64_t m_nextId = 1;
};
