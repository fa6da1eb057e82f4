#pragma once
// Name services in front of every connection: host name to the ordered list of
// addresses to try (ZSocketAddressResolver), and address back to host name
// (ZSocketHostResolver). The blocking system lookup runs on a worker thread
// named "ZSocketAddressResolver", so the caller can cancel; the Posix
// implementations hold the system calls.
//
// A lookup that finds nothing is no result code: the answer is null.

#include <cstdint>

#include "foundation/MCancellable.h"
#include "foundation/ZArray.h"
#include "foundation/ZCallback.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZMutex.h"
#include "foundation/ZString.h"
#include "foundation/ZThread.h"
#include "network/ZSocketAddress.h"

class ZSocketAddressResolver : public ZObject, public MCancellable {
 public:
  static constexpr char kClassName[] = "ZSocketAddressResolver";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZSocketAddressResolver, ZObject, MCancellable>(this, name);
  }

  // Called on the worker thread with (resolver, host, addresses or null).
  using Listeners = ZCallback<ZSocketAddressResolver*, ZString*, ZArray*>;

  // The addresses in the order the system gives them (at least one), or null;
  // blocks the calling thread. A host written in brackets loses them.
  virtual ZSmartPtr<ZArray> resolveNow(const ZString* host) = 0;
  // The same, looked up on the worker thread while the caller waits; returns
  // early, with whatever result is stored, when the resolver is cancelled.
  virtual ZSmartPtr<ZArray> resolve(const ZString* host);
  // Returns at once; the listeners receive the result unless cancelled first.
  virtual int32_t resolveAsync(const ZString* host);
  // Final: a waiting resolve returns, the listeners are never called again.
  // The system lookup itself runs to its end on the worker.
  void cancel() override;

  // The first address of a lookup on the calling thread (brackets are not
  // removed), or null.
  static ZSmartPtr<ZSocketAddress> resolveFirst(const ZString* host);
  // The host, trimmed of white space, looked up in a table whose values are
  // arrays of address texts: the first text as a numeric address, or null.
  static ZSmartPtr<ZSocketAddress> addressFromTable(const ZString* host, const ZDictionary* table);

  Listeners& listeners() { return m_listeners; }

 protected:
  ZSocketAddressResolver();
  ~ZSocketAddressResolver() override;

 private:
  // Under the mutex: starts the worker unless one is running.
  int32_t startLocked(const ZString* host);
  void runWorker();

  ZMutexInline m_mutex;
  ZSmartPtr<ZCondition> m_finished;
  // Holds the resolver while its body runs.
  ZSmartPtr<ZThread> m_thread;
  bool m_running = false;
  ZSmartPtr<ZString> m_host;
  bool m_cancelled = false;
  ZSmartPtr<ZArray> m_result;
  Listeners m_listeners;
};

class ZSocketHostResolver : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSocketHostResolver";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSocketHostResolver, ZObject>(this, name); }

  // Called on the worker thread with (resolver, address, name or null).
  using Listeners = ZCallback<ZSocketHostResolver*, ZSocketAddress*, ZString*>;

  // The registered name of the address (a numeric answer does not count), or
  // null; blocks the calling thread.
  virtual ZSmartPtr<ZString> resolveNow(const ZSocketAddress* address) = 0;
  // Looks the address up on the worker thread and calls the listeners; only
  // the first call does anything.
  void start();
  // Suppresses the listener calls, for good.
  void cancel();

  ZSocketAddress* address() const { return m_address.get(); }
  Listeners& listeners() { return m_listeners; }

 protected:
  explicit ZSocketHostResolver(ZSocketAddress* address);
  ~ZSocketHostResolver() override;

 private:
  void runWorker();

  ZMutexInline m_mutex;
  ZSmartPtr<ZSocketAddress> m_address;
  ZSmartPtr<ZThread> m_thread;
  bool m_cancelled = false;
  Listeners m_listeners;
};
