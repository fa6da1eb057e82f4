#pragma once
// One event list of a remote connection: the listeners the session thread
// calls when that event happens, in binding order, the connection (or its
// interface) first.
//
// Two kinds of listener:
//   addMethod     one of the system's own objects: called inline on the
//                 firing thread (through ZCallback).
//   addScreen     a screen: the call, with retained copies of the sender and
//                 the arguments, is posted to the main loop and runs there
//                 later, so firing from the session thread never waits for
//                 the screens.
// A posted call runs only while its listener is still listed: once a stop
// has emptied the list, nothing reaches a screen, not even a call fired just
// before. The retained sender keeps the connection alive until then.
//
// Removing every listener and destroying the list release the listeners;
// firing reads the list afresh, so a listener that empties its own list ends
// the firing (ZCallback).

#include <atomic>
#include <memory>
#include <utility>

#include "foundation/ZCallback.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"

template <class... Args>
class CYEventList {
 public:
  CYEventList() = default;
  CYEventList(const CYEventList&) = delete;
  CYEventList& operator=(const CYEventList&) = delete;

  template <class T, class Method, class... Bound>
  void addMethod(T* target, Method method, Bound... bound) {
    m_listeners.addMethod(target, method, std::move(bound)...);
  }

  // callable(args...) on the main loop, found again by the screen's target.
  template <class Callable>
  void addScreen(ZSelectorTarget target, Callable callable) {
    m_listeners.addSelector(target, Posting(target, ZCallback<Args...>::Listener::createPlatform(
                                                        target, std::move(callable))));
  }

  void removeTarget(ZSelectorTarget target) { m_listeners.removeTarget(target); }
  void removeAllListeners() { m_listeners.removeAllListeners(); }
  uint64_t count() const { return m_listeners.count(); }
  void fire(Args... args) const { m_listeners.fire(args...); }

 private:
  using Listener = typename ZCallback<Args...>::Listener;

  // Clears the shared flag when the listener it belongs to goes, that is,
  // when the list lets go of it.
  class Listed {
   public:
    Listed() : m_flag(std::make_shared<std::atomic<bool>>(true)) {}
    ~Listed() { m_flag->store(false); }
    Listed(const Listed&) = delete;
    Listed& operator=(const Listed&) = delete;
    const std::shared_ptr<std::atomic<bool>>& flag() const { return m_flag; }

   private:
    std::shared_ptr<std::atomic<bool>> m_flag;
  };

  // The listed entry of a screen: each call binds the arguments and posts.
  class Posting {
   public:
    Posting(ZSelectorTarget target, ZSmartPtr<Listener> call)
        : m_target(target), m_call(std::move(call)), m_listed(std::make_unique<Listed>()) {}

    void operator()(Args... args) const {
      ZSmartPtr<ZSelector> bound = m_call->bind(args...);
      const std::shared_ptr<std::atomic<bool>> listed = m_listed->flag();
      ZSmartPtr<ZSelector> delivery =
          ZSelectorMethod<void()>::createPlatform(m_target, [bound = std::move(bound), listed] {
            if (listed->load()) bound->invoke();
          });
      ZRunLoop::perform(delivery.get(), nullptr);
    }

   private:
    ZSelectorTarget m_target;
    ZSmartPtr<Listener> m_call;
    std::unique_ptr<Listed> m_listed;
  };

  ZCallback<Args...> m_listeners;
};
