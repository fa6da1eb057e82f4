#pragma once
// A listener list: the bound calls an object makes when one of its events
// happens, embedded by value in its owner (ZCallback<>, ZCallback<ZObject*,
// int32_t>, ...), its template arguments being the arguments every listener
// is called with, the sender first.
//
// Entries are called in the order they were added. An entry holds its target
// (retainTarget) for as long as it is listed: a member-function entry keeps its
// foundation object alive, a platform entry holds nothing, so a platform target
// removes its entries (removeTarget) before it goes. Removing an entry or
// destroying the list releases the entry and that hold.
//
// A list may be fired on one thread while another adds or removes entries. A
// firing takes a snapshot of the entries under the list's mutex, pins each one
// (retains the entry and holds its target once more) and calls them with the
// mutex released, so a listener may add or remove entries, or fire the list
// again, and a listener running on another thread never keeps the owner from
// changing the list. An entry added during a firing is first called by the next
// firing; an entry removed before its turn is not called (an earlier listener
// may have freed its platform target); an entry removed during its own call
// keeps its target until the firing ends. The pins make per-entry pinning by
// the owner unnecessary: an asynchronous operation that fires the list later
// relies on the entries' own holds.
//
// The sender and the arguments are held for the whole firing (objects
// retained), so a listener may drop the last other reference to them. The owner
// keeps the list itself alive while it fires; the sender is normally the owner.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>

#include "foundation/ZMutexInline.h"
#include "foundation/ZSelector.h"
#include "foundation/ZTRawArray.h"

template <class... Args>
class ZCallback {
 public:
  using Listener = ZSelectorMethod<void(Args...)>;

  ZCallback() noexcept : m_entries(ZTRawArray<Listener*>::kGrowable) {}
  ~ZCallback() { removeAllListeners(); }
  ZCallback(const ZCallback&) = delete;
  ZCallback& operator=(const ZCallback&) = delete;

  // An entry calling target->*method(bound..., args...); it retains the target
  // while it is listed.
  template <class T, class Method, class... Bound>
  void addMethod(T* target, Method method, Bound... bound) {
    add(Listener::create(target, method, std::move(bound)...));
  }

  // An entry calling callable(args...) for a platform target, which it does not
  // hold.
  template <class Callable>
  void addSelector(ZSelectorTarget target, Callable callable) {
    add(Listener::createPlatform(target, std::move(callable)));
  }

  // Removes every entry of the target, keeping the order of the others. An
  // absent target is no error.
  void removeTarget(ZSelectorTarget target) {
    Removed removed(Removed::kGrowable);
    {
      std::lock_guard lock(m_mutex);
      uint64_t kept = 0;
      for (uint64_t index = 0; index < m_entries.count(); ++index) {
        Listener* entry = m_entries[index];
        if (entry->isTarget(target)) {
          removed.append(entry);
        } else {
          m_entries[kept++] = entry;
        }
      }
      if (removed.count() == 0) return;
      m_entries.resize(kept);
      m_removals.fetch_add(1, std::memory_order_release);
    }
    release(removed);
  }

  void removeAllListeners() {
    Removed removed;
    {
      std::lock_guard lock(m_mutex);
      if (m_entries.count() == 0) return;
      removed.replace(0, 0, m_entries.elements(), m_entries.count());
      m_entries.resize(0);
      m_removals.fetch_add(1, std::memory_order_release);
    }
    release(removed);
  }

  uint64_t count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.count();
  }

  // Calls every entry with the arguments; see the top of this file.
  void fire(Args... args) const {
    [[maybe_unused]] const ZSelectorArguments<std::decay_t<Args>...> held(args...);
    const Snapshot snapshot(*this);
    for (uint64_t index = 0; index < snapshot.count(); ++index) {
      Listener* entry = snapshot[index];
      if (m_removals.load(std::memory_order_acquire) != snapshot.removals() && !isListed(entry)) continue;
      entry->invoke(args...);
    }
  }

 private:
  using Removed = ZTRawArray<Listener*>;

  // The entries of one firing, each retained and holding its target, until the
  // firing ends.
  class Snapshot {
   public:
    explicit Snapshot(const ZCallback& list) {
      std::lock_guard lock(list.m_mutex);
      m_count = list.m_entries.count();
      m_removals = list.m_removals.load(std::memory_order_relaxed);
      if (m_count > kInline) {
        m_overflow = std::make_unique<Listener*[]>(m_count);
        m_entries = m_overflow.get();
      }
      for (uint64_t index = 0; index < m_count; ++index) {
        Listener* entry = list.m_entries[index];
        ZObject::retain(entry);
        entry->retainTarget();
        m_entries[index] = entry;
      }
    }
    ~Snapshot() {
      for (uint64_t index = 0; index < m_count; ++index) {
        m_entries[index]->releaseTarget();
        ZObject::release(m_entries[index]);
      }
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    uint64_t count() const noexcept { return m_count; }
    uint64_t removals() const noexcept { return m_removals; }
    Listener* operator[](uint64_t index) const noexcept { return m_entries[index]; }

   private:
    // Lists rarely have more entries than this; a firing of such a list does
    // not allocate.
    static constexpr uint64_t kInline = 8;

    uint64_t m_count = 0;
    uint64_t m_removals = 0;
    Listener* m_inline[kInline];
    Listener** m_entries = m_inline;
    std::unique_ptr<Listener*[]> m_overflow;
  };

  void add(ZSmartPtr<Listener> entry) {
    entry->retainTarget();
    std::lock_guard lock(m_mutex);
    m_entries.append(entry.detach());
  }

  bool isListed(const Listener* entry) const {
    std::lock_guard lock(m_mutex);
    for (uint64_t index = 0; index < m_entries.count(); ++index) {
      if (m_entries[index] == entry) return true;
    }
    return false;
  }

  // Runs without the mutex: releasing a target may run its destructor, which
  // may use this list.
  static void release(Removed& removed) {
    for (uint64_t index = 0; index < removed.count(); ++index) {
      removed[index]->releaseTarget();
      ZObject::release(removed[index]);
    }
  }

  mutable ZMutexInline m_mutex;
  ZTRawArray<Listener*> m_entries;
  // Counts the removals, so a firing checks whether an entry is still listed
  // only after something was removed.
  std::atomic<uint64_t> m_removals{0};
};
