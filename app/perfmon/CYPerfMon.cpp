#include "app/perfmon/CYPerfMon.h"

#include <cstdio>

namespace {

template <class... Args>
std::string formatted(const char* format, Args... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

void addBlockLine(std::vector<std::string>* lines, const char* format, const ZPerfBlockRecord& record,
                  ZPerfTimeBase base) {
  if (record.frames == 0) return;
  const double full = ZPerfCounters::seconds(record.full, base);
  const double idct = ZPerfCounters::seconds(record.idct, base);
  const double cc = ZPerfCounters::seconds(record.cc, base);
  const float idctShare = static_cast<float>(idct * 100 / full);
  const float ccShare = static_cast<float>(cc * 100 / full);
  const float rest = 100.0f - idctShare - ccShare;
  lines->push_back(formatted(format, full * 1000 / record.frames, idct * 1000 / record.blocks,
                             cc * 1000 / record.blocks, static_cast<double>(rest), static_cast<double>(idctShare),
                             static_cast<double>(ccShare), record.frames));
}

}  // namespace

ZSmartPtr<CYPerfMon> CYPerfMon::create(LineSink sink) { return ZSmartPtr<CYPerfMon>(new CYPerfMon(std::move(sink))); }

CYPerfMon::CYPerfMon(LineSink sink)
    : m_sink(sink ? std::move(sink) : [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }) {}

CYPerfMon::~CYPerfMon() {
  // The main loop keeps a repeating timer alive, and it holds the monitor
  // without a reference.
  if (m_performanceMonitorTimer) m_performanceMonitorTimer->invalidate();
}

void CYPerfMon::start() {
  if (m_performanceMonitorTimer) m_performanceMonitorTimer->invalidate();
  m_performanceMonitorTimer = ZTimer::create(ZTimer::Target::createPlatform(this, [this](ZTimer*) { report(); }).get(),
                                             true, nullptr, kInterval);
}

void CYPerfMon::report() {
  for (const std::string& line : reportLines(ZPerfCounters::snapshot(), ZPerfCounters::timeBase())) m_sink(line);
}

std::vector<std::string> CYPerfMon::reportLines(const ZPerfSnapshot& snapshot, ZPerfTimeBase base) {
  std::vector<std::string> lines;
  if (const int32_t n = snapshot.cache.samples) {
    const double full = ZPerfCounters::seconds(snapshot.cache.full, base) / n;
    const double idct = ZPerfCounters::seconds(snapshot.cache.idct, base) / n;
    const double cc = ZPerfCounters::seconds(snapshot.cache.cc, base) / n;
    lines.push_back(formatted("perfmon MVS CACHE (FULL: %f IDCT: %f CC: %f) [100 %% / %.0f / %.0f] %d", full * 1000,
                              idct * 1000, cc * 1000, idct * 100 / full, cc * 100 / full, n));
  }
  addBlockLine(&lines, "perfmon MVS NORM (FULL: %fms IDCT: %fms/block CC: %fms/block) [%.0f / %.0f / %.0f] %d",
               snapshot.norm, base);
  addBlockLine(&lines, "perfmon MVS PART (FULL: %fms IDCT: %fms/block CC: %fms/block) [%.0f / %.0f / %.0f] %d",
               snapshot.part, base);
  return lines;
}
