#pragma once
// The performance monitor, a diagnostic aid: every 20 seconds on the main
// loop it takes a snapshot of the decoder timing counters (which resets
// them) and writes one line for each record that received samples, to the
// platform's log (standard error), not through zLog. Nothing in the
// application starts it.

#include <functional>
#include <string>
#include <vector>

#include "app/perfmon/ZPerfCounters.h"
#include "foundation/ZObject.h"
#include "foundation/ZTimer.h"

class CYPerfMon : public ZObject {
 public:
  static constexpr char kClassName[] = "CYPerfMon";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYPerfMon, ZObject>(this, name); }

  static constexpr double kInterval = 20.0;

  // Where a line goes; null for the platform's log.
  using LineSink = std::function<void(const std::string&)>;
  static ZSmartPtr<CYPerfMon> create(LineSink sink = nullptr);
  ~CYPerfMon() override;

  // Starts the repeating timer; its firings stop when the monitor goes.
  void start();
  // One report: snapshot, then the lines.
  void report();

  // The lines of one snapshot, CACHE, NORM, PART, each only when its
  // record has samples (CACHE) or frames (NORM, PART).
  static std::vector<std::string> reportLines(const ZPerfSnapshot& snapshot, ZPerfTimeBase base);

 private:
  explicit CYPerfMon(LineSink sink);

  LineSink m_sink;
  ZSmartPtr<ZTimer> m_performanceMonitorTimer;
};
