#pragma once
// How an object of the main thread (the union, a computer list) listens to a
// network scanner that may fire on any thread: each of its three entries
// posts the handler to the main loop (ZRunLoop::perform with no loop) and
// returns, so the handler runs later on the main thread, never inside the
// scanner's firing, even when the scanner fires on the main thread itself.
//
// The entries and the posted calls hold their target weakly: the target
// owns the scanners it listens to, so entries that retained it would keep
// both alive for ever, and a scanner that keeps reporting would keep it alive
// through its posted calls. A posted call whose target has gone by the time
// it runs does nothing; it holds the scanner and the list it reports until
// then. The target keeps the relay as a member, so the link is cut (waiting
// for a call that is taking hold of the target at that moment) before the
// target's memory goes.

#include <memory>
#include <mutex>
#include <tuple>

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
    scanner->m_startedCallback.addSelector(m_target, [target = m_target, link = m_link, started](ZNetScanner* sender) {
      post(target, link, started, sender);
    });
    scanner->m_updatedCallback.addSelector(
        m_target, [target = m_target, link = m_link, updated](ZNetScanner* sender, ZArray* list) {
          post(target, link, updated, sender, list);
        });
    scanner->m_finishedCallback.addSelector(
        m_target,
        [target = m_target, link = m_link, finished](ZNetScanner* sender) { post(target, link, finished, sender); });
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

    // The target, retained, while it still has a reference; else null.
    ZSmartPtr<Target> lock() {
      std::lock_guard lock(m_mutex);
      if (!m_target || !ZObject::tryRetain(m_target)) return nullptr;
      return ZSmartPtr<Target>::adopt(m_target);
    }

    void cut() {
      std::lock_guard lock(m_mutex);
      m_target = nullptr;
    }

   private:
    std::mutex m_mutex;
    Target* m_target;
  };

  template <class Method, class... Args>
  static void post(ZSelectorTarget target, const std::shared_ptr<Link>& link, Method method, Args*... args) {
    ZRunLoop::perform(ZSelectorMethod<void()>::createPlatform(
                          target,
                          [link, method, held = std::make_tuple(ZSmartPtr<Args>(args)...)] {
                            const ZSmartPtr<Target> strong = link->lock();
                            if (!strong) return;
                            std::apply([&](const auto&... each) { (strong.get()->*method)(each.get()...); }, held);
                          })
                          .get(),
                      nullptr);
  }

  const std::shared_ptr<Link> m_link;
  Target* const m_target;
};
