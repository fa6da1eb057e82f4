#pragma once
// In-process publish and subscribe: objects post named notifications that
// carry a sender and a user-info object; observers registered for the name
// (and, when they ask, for one sender) are called at once on the posting
// thread, or later on the main thread.
//
// An observer is a bound call taking the notification. The center keeps the
// call but does not hold the object it is bound to, except while a call to
// it is under way: an observer removes its registrations (removeObserver by
// target) before it goes. A sender given at registration is compared by
// identity only and is not held either.
//
// Delivery walks the observers registered when the notification was posted,
// in registration order, with the center unlocked during each call, so an
// observer may post, add observers or remove any, itself included. One removed
// before its turn is not called; every other observer still is. One added
// during a delivery is first called by the next notification.

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZSelector.h"

class ZString;

class ZNotification : public ZObject {
 public:
  static constexpr char kClassName[] = "ZNotification";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNotification, ZObject>(this, name); }

  // Null without a name.
  static ZSmartPtr<ZNotification> create(const ZString* name, ZObject* object, ZObject* userInfo);

  const ZString* name() const { return m_name.get(); }
  // The sender, or null.
  ZObject* object() const { return m_object.get(); }
  // Usually a ZDictionary, or null.
  ZObject* userInfo() const { return m_userInfo.get(); }

 private:
  ZNotification(const ZString* name, ZObject* object, ZObject* userInfo);

  ZSmartPtr<const ZString> m_name;
  ZSmartPtr<ZObject> m_object;
  ZSmartPtr<ZObject> m_userInfo;
};

using ZNotificationObserver = ZSelectorMethod<void(ZNotification*)>;

// One registration: a name, the call, and the sender it is limited to.
class ZNotificationEntry : public ZObject {
 public:
  static constexpr char kClassName[] = "ZNotificationEntry";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNotificationEntry, ZObject>(this, name); }

  ZNotificationEntry(const ZString* name, ZNotificationObserver* observer, const ZObject* object);

  bool matches(const ZNotification* notification) const;

 private:
  friend class ZNotificationCenter;

  const ZSmartPtr<const ZString> m_name;
  const ZSmartPtr<ZNotificationObserver> m_observer;
  // Compared by identity, never dereferenced.
  const ZObject* const m_object;
};

class ZNotificationCenter : public ZObject {
 public:
  static constexpr char kClassName[] = "ZNotificationCenter";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNotificationCenter, ZObject>(this, name); }

  // The process-wide center, created on first use (once, however many
  // threads ask first) and kept for the life of the process.
  static ZSmartPtr<ZNotificationCenter> defaultCenter();

  // Calls the observer for every notification of that name, from that sender
  // only when one is given. Adding the same call twice makes it be called
  // twice. Nothing happens without a name or an observer.
  void addObserver(ZNotificationObserver* observer, const ZString* name, const ZObject* object);
  // observer->*method(notification).
  template <class T, class Method>
  void addObserver(T* target, Method method, const ZString* name, const ZObject* object) {
    addObserver(ZNotificationObserver::create(target, method).get(), name, object);
  }
  // Removes every registration of the target, limited to the name and to the
  // sender when they are given.
  void removeObserver(ZSelectorTarget target, const ZString* name, const ZObject* object);

  // For a platform target: sends the notification to the callable, which
  // stands for the target's selector. The target is not held; it removes its
  // registrations with removeObserverWithTargetSelector before it goes.
  template <class Callable>
  void addObserverWithTargetSelector(ZSelectorTarget target, Callable selector, const ZString* name,
                                     const ZObject* object) {
    addObserver(ZNotificationObserver::createPlatform(target, std::move(selector)).get(), name, object);
  }
  void removeObserverWithTargetSelector(ZSelectorTarget target, const ZString* name, const ZObject* object) {
    removeObserver(target, name, object);
  }

  // Delivers on the calling thread before returning.
  void postNotification(const ZString* name, ZObject* object, ZObject* userInfo);
  // Delivers on the main thread in a later turn of its loop, in posting
  // order; returns at once.
  void postNotificationOnMainThread(const ZString* name, ZObject* object, ZObject* userInfo);

 private:
  ZNotificationCenter() = default;

  void deliver(ZNotification* notification);
  bool isRegistered(const ZNotificationEntry* entry) const;

  mutable ZMutexInline m_mutex;
  std::vector<ZSmartPtr<ZNotificationEntry>> m_entries;
};
