#pragma once
// The process-wide keep-alive pool of open HTTP connections. A connection is
// in the pool, or owned by the one exchange that took it; an exchange hands
// it back when the server will keep it open.
//
// A connection idle for kIdleLimit seconds or more is closed by the next take
// for its key instead of being handed out: servers drop idle connections
// after a while, and a request sent on one of those is lost.

#include "foundation/ZArray.h"
#include "foundation/ZClock.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "http/ZHTTPConnectionEntry.h"

template <class T>
class ZClassRegistration;

class ZHTTPConnectionManager : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPConnectionManager";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPConnectionManager, ZObject>(this, name); }

  static constexpr double kIdleLimit = 60.0;

  // The process's pool, created on first use and kept for good.
  static ZSmartPtr<ZHTTPConnectionManager> shared();
  // A pool of its own, idling on the given clock (null: the monotonic one).
  static ZSmartPtr<ZHTTPConnectionManager> create(ZClock* clock = nullptr);

  // The oldest returned connection with an equal key that has been idle less
  // than kIdleLimit, removed from the pool; idle ones of that key met on the
  // way are dropped. Null when there is none.
  ZSmartPtr<ZHTTPConnectionEntry> takeConnection(const ZHTTPConnectionKey* key);
  void returnConnection(ZHTTPConnectionEntry* entry);

 private:
  friend class ZClassRegistration<ZHTTPConnectionManager>;
  explicit ZHTTPConnectionManager(ZClock* clock = nullptr);

  const ZSmartPtr<ZClock> m_clock;
  ZMutexInline m_mutex;
  const ZSmartPtr<ZMutableArray> m_entries = ZMutableArray::create();
};
