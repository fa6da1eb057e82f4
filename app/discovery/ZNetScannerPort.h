#pragma once
// The stage scanner that confirms services: for every service of the
// records it was given it connects to the record's first address and the
// service's port, hands the connection to the service's probe, and reports
// the record each time a probe confirms one of its services (so a record with
// two confirmed services is reported twice). At most ten connection attempts
// are open at a time, each given five seconds. Nothing in the sweep blocks on
// the network: connects are non-blocking, their completion is polled, and
// the only wait is a short pause after a pass that made no progress.
//
// The sweep runs on a worker thread of its own ("ZNetScannerPort") and fires
// its lists there. It holds the scanner's mutex except while it fires a list
// and while it pauses, so setDiscoveryDone and stop wait for one of these.
// A service that has finished is never probed again, also not by a later
// sweep over the same records.

#include <cstdint>

#include "app/discovery/ZNetScannerIPRange.h"
#include "foundation/ZThread.h"

class ZNetScannerPort final : public ZNetScannerIPRange {
 public:
  static constexpr char kClassName[] = "ZNetScannerPort";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScannerPort, ZNetScannerIPRange>(this, name); }

  static constexpr int32_t kMaximumConnections = 10;
  static constexpr double kTimeout = 5.0;
  // The pause after a pass without progress.
  static constexpr double kPassPause = 0.01;

  // With onlyResponding, only records that answered the ICMP or NetBIOS
  // stage are probed, and the sweep waits for setDiscoveryDone.
  static ZSmartPtr<ZNetScannerPort> create(bool onlyResponding);

  void start() override;
  void stop() override;
  // The discovery stages have finished.
  void setDiscoveryDone();

 private:
  explicit ZNetScannerPort(bool onlyResponding) : m_onlyResponding(onlyResponding) {}
  ~ZNetScannerPort() override;

  struct Pass {
    double now = 0;
    bool progress = false;
    bool pending = false;
  };

  void sweep();
  // Whether the record may be probed in this pass.
  bool isEligible(ZNetScannerServer* record, Pass* pass) const;
  void stepService(ZNetScannerServer* record, ZNetScannerService* service, ZSocketAddress* address, Pass* pass);
  void connectService(ZNetScannerService* service, ZSocketAddress* address, Pass* pass);
  void pollConnect(ZNetScannerService* service, Pass* pass);
  void reportVerdict(ZNetScannerServer* record, ZNetScannerService* service, Pass* pass);

  ZSmartPtr<ZThread> m_thread;
  const bool m_onlyResponding;
  bool m_discoveryDone = false;
  const int32_t m_maxConnections = kMaximumConnections;
  const double m_timeout = kTimeout;
  // Connection attempts and probes in flight.
  int32_t m_open = 0;
};
