#pragma once
// How an object of the main thread (the union, a computer list) listens to a
// network scanner that may fire on any thread: each of its three entries
// posts the handler to the main loop (ZRunLoop::perform with no loop) and
// returns, so the handler runs later on the main thread, never inside the
// scanner's firing, even when the scanner fires on the main thread itself.
//
// The entries hold their target weakly: the target owns the scanners it
// listens to, so entries that retained it would keep both alive for ever. A
// firing that comes once the target's last reference has gone posts nothing;
// a posted call holds the target and the arguments until it has run. The
// target keeps the relay as a member, so the link is cut (waiting for a
// firing that is posting at that moment) before the target's memory goes.

#include <memory>
#include <mutex>

#include "app/discovery/ZNetScanner.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"

template <class Target>
class ZNetScannerRelay {
 public:
  using Started = void (Target::*)(ZNetScanner*);
  using Updated = void (Target::*)(ZNetScanner*, ZArray*);
  using Finished = void (Target::*)(ZNetScanner*);

  explicit ZNetScannerRelay(Target* target) : m_link(std::make_shared<Link>(target)), m_target(target) {}
  ~ZNetScannerRelay() { m_link->cut(); }
  ZNetScannerRelay(const ZNetScannerRelay&) = delete;
  ZNetScannerRelay& operator=(const ZNetScannerRelay&) = delete;

  // Adds the three posting entries to the scanner's lists.
  void attach(ZNetScanner* scanner, Started started, Updated updated, Finished finished) const {
    scanner->m_startedCallback.addSelector(
        m_target, [link = m_link, started](ZNetScanner* sender) { link->post(started, sender); });
    scanner->m_updatedCallback.addSelector(
        m_target, [link = m_link, updated](ZNetScanner* sender, ZArray* list) { link->post(updated, sender, list); });
    scanner->m_finishedCallback.addSelector(
        m_target, [link = m_link, finished](ZNetScanner* sender) { link->post(finished, sender); });
  }

  // Removes the target's entries from the scanner's lists; calls already
  // posted still run.
  void detach(ZNetScanner* scanner) const {
    scanner->m_startedCallback.removeTarget(m_target);
    scanner->m_updatedCallback.removeTarget(m_target);
    scanner->m_finishedCallback.removeTarget(m_target);
  }

 private:
  class Link {
   public:
    explicit Link(Target* target) : m_target(target) {}

    template <class Method, class... Args>
    void post(Method method, Args*... args) {
      Target* target = nullptr;
      {
        std::lock_guard lock(m_mutex);
        if (m_target && ZObject::tryRetain(m_target)) target = m_target;
      }
      if (!target) return;
      const ZSmartPtr<Target> held = ZSmartPtr<Target>::adopt(target);
      ZRunLoop::perform(ZSelectorMethod<void()>::create(target, method, args...).get(), nullptr);
    }

    void cut() {
      std::lock_guard lock(m_mutex);
      m_target = nullptr;
    }

   private:
    std::mutex m_mutex;
    Target* m_target;
  };

  const std::shared_ptr<Link> m_link;
  Target* const m_target;
};
