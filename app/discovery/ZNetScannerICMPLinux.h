#pragma once
// The ICMP echo stage over a Linux ping socket (ZICMPQueryLinux), registered
// as the implementation of "ZNetScannerICMP".
//
// Its worker ("ZNetScannerICMPApple" in logs, cut to 15 bytes for the
// system) sends each target that has not replied at most three echo
// requests, more than a second apart on the sweep's clock, and polls for
// replies without waiting between sends; it reports a target at its first
// reply. The sweep ends with the first pass that sent nothing, matched
// nothing and had no target still due; it pauses 10 ms only in passes that
// had nothing to do but wait. Listeners run on the worker with the sweep's
// lock released, so one may call stop; after stop returns nothing more is
// reported.

#include <unordered_map>

#include "app/discovery/ZICMPQueryLinux.h"
#include "app/discovery/ZNetScannerICMP.h"
#include "foundation/ZThread.h"

template <class T>
class ZClassRegistration;

class ZNetScannerICMPLinux final : public ZNetScannerICMP {
 public:
  static constexpr char kClassName[] = "ZNetScannerICMPLinux";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScannerICMPLinux, ZNetScannerICMP>(this, name); }

  static constexpr uint32_t kMaxRequests = 3;
  static constexpr double kRequestInterval = 1.0;
  static constexpr double kIdlePause = 0.01;

  bool isAvailable() const override { return m_query != nullptr; }
  void start() override;
  void stop() override;

 private:
  friend class ZClassRegistration<ZNetScannerICMPLinux>;
  ZNetScannerICMPLinux();
  ~ZNetScannerICMPLinux() override;

  enum class PassEnd { kCancelled, kProgress, kWaiting, kDone };

  void sweep();
  PassEnd runPass(std::unique_lock<ZMutexInline>& lock);
  // Sends the record its next request when it is due; whether it sent, and
  // in waiting whether the record is still due later.
  bool pingIfDue(ZNetScannerServer* record, bool* waiting);
  // Takes one reply; false when the sweep was cancelled while a listener ran.
  bool takeReply(std::unique_lock<ZMutexInline>& lock, bool* progress);

  // The sweep holds the base's m_mutex, but for its pauses and while its
  // listeners run.
  ZSmartPtr<ZThread> m_thread;
  const ZSmartPtr<ZICMPQueryLinux> m_query;
  // When this sweep last sent to each record, on the sweep's clock; the
  // targets hold the records.
  std::unordered_map<const ZNetScannerServer*, double> m_lastSent;
};
