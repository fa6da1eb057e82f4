#pragma once
// Whether the network is reachable, and a report whenever that changes: what
// the platform's reachability monitor is elsewhere. Created through the class
// registry, so a test puts a scripted monitor in its place.
//
// The monitor only watches the machine's own routing table: it never sends
// anything to find out. Reports arrive on the main thread.

#include "foundation/ZCallback.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZObject.h"

class ZNetworkReachability : public ZObject {
 public:
  static constexpr char kClassName[] = "ZNetworkReachability";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetworkReachability, ZObject>(this, name); }

  // A new monitor of the first registered implementation, or null.
  static ZSmartPtr<ZNetworkReachability> create() {
    return ZClassFactory::shared()->createInstanceOf<ZNetworkReachability>();
  }

  // Starts watching from the main thread; whether it could.
  virtual bool start() = 0;
  virtual void stop() = 0;
  virtual bool isReachable() = 0;

  // With the new answer, on the main thread, whenever it changes.
  ZCallback<ZNetworkReachability*, bool> m_changeListeners;

 protected:
  ZNetworkReachability() = default;
};
