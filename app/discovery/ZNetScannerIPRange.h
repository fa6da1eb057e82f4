#pragma once
// A stage scanner of the subnet scanner's sweep (ICMP echo, NetBIOS node
// status, TCP probes): it works on the records it was given, marks what it
// learns on them and reports each record that answered. It builds no
// records and merges nothing.
//
// Sweeps are timed on a clock the owner may replace (setClock). On a manual
// clock the worker's own pauses move the clock forward instead of sleeping,
// so a test sweep whose time-outs add up to many seconds runs as fast as its
// sockets answer.

#include <cstdint>

#include "app/discovery/ZNetScannerServer.h"
#include "foundation/ZArray.h"
#include "foundation/ZCallback.h"
#include "foundation/ZClock.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZThread.h"
#include "network/ZSocket.h"
#include "network/ZSocketAddress.h"

class ZNetScannerIPRange : public ZObject {
 public:
  static constexpr char kClassName[] = "ZNetScannerIPRange";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScannerIPRange, ZObject>(this, name); }

  // The records to sweep (ZNetScannerServer); before start.
  virtual void setTargets(const ZArray* targets);
  virtual bool isAvailable() const { return true; }
  // Begins the sweep on a worker thread of its own.
  virtual void start() = 0;
  // Cancels the sweep and waits for the worker to end; no report follows.
  virtual void stop() = 0;

  // The first target whose first address equals the address, or null.
  ZSmartPtr<ZNetScannerServer> findTargetByAddress(const ZSocketAddress* address) const;

  // The clock the sweep is timed on (null: the monotonic clock); before
  // start.
  void setClock(ZClock* clock);
  ZClock* clock() const { return m_clock.get(); }

  // (scanner, record) for each record that answered; (scanner) when the
  // sweep ended by itself, never after stop.
  ZCallback<ZNetScannerIPRange*, ZNetScannerServer*> m_serverFoundCallback;
  ZCallback<ZNetScannerIPRange*> m_scanFinishedCallback;

 protected:
  ZNetScannerIPRange() = default;
  ~ZNetScannerIPRange() override = default;

  double now() const { return m_clock->now(); }
  // Waits that long on the sweep's clock.
  void pause(double seconds) const;
  // Waits up to that long on the sweep's clock for the socket to turn
  // readable, with waitReadable's results.
  int32_t waitReadable(ZSocket* socket, double seconds) const;

  // Whether the worker running the calling code has been cancelled.
  static bool workerCancelled();
  // Cancels the worker and, when given, the socket its waits watch, then
  // waits for it with m_mutex released (the worker takes it between its
  // steps) and lets it go. Nothing happens without a worker.
  void endWorker(ZSmartPtr<ZThread>* worker, ZSocket* waitedOn);

  mutable ZMutexInline m_mutex;
  ZSmartPtr<ZArray> m_targets;

 private:
  ZManualClock* manualClock() const { return zCastBorrowed<ZManualClock>(m_clock.get()); }

  ZSmartPtr<ZClock> m_clock{ZClock::monotonic()};
};
