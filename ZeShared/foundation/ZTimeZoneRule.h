#pragma once
// The daylight-saving rules of a Windows time-zone description.
//
// Times are ticks: 100 ns units since 0001-01-01 00:00 UTC. A rule holds for
// the ticks from its start to its end, both included, and names its two
// changes as Windows does: a yearly date (year 0) given by month, day of week
// (0 = Sunday), week of the month (1 to 5, 5 = the last) and the local time
// just before the change.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZObject.h"

// Ticks at 1970-01-01 00:00 UTC, and per second.
inline constexpr int64_t kZTicksAt1970 = 621355968000000000;
inline constexpr int64_t kZTicksPerSecond = 10000000;
// The last tick of 9999-12-31, the end of rules that hold from then on.
inline constexpr int64_t kZTicksMax = 3155378975999999999;

// The wall clock in ticks.
int64_t zCurrentTicks();

// The Windows SYSTEMTIME layout.
struct ZSystemTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t dayOfWeek = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;

  bool operator==(const ZSystemTime&) const = default;
};

class ZTimeZoneRule : public ZObject {
 public:
  static constexpr char kClassName[] = "ZTimeZoneRule";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZTimeZoneRule, ZObject>(this, name); }

  static ZSmartPtr<ZTimeZoneRule> create(int64_t start, int64_t end, int32_t daylightDelta,
                                         const ZSystemTime& standardDate, const ZSystemTime& daylightDate);

  int64_t start() const { return m_start; }
  int64_t end() const { return m_end; }
  // Minutes the clock goes forward in daylight time.
  int32_t daylightDelta() const { return m_daylightDelta; }
  // The change to standard time.
  const ZSystemTime& standardDate() const { return m_standardDate; }
  // The change to daylight time.
  const ZSystemTime& daylightDate() const { return m_daylightDate; }

 private:
  ZTimeZoneRule(int64_t start, int64_t end, int32_t daylightDelta, const ZSystemTime& standardDate,
                const ZSystemTime& daylightDate)
      : m_start(start),
        m_end(end),
        m_daylightDelta(daylightDelta),
        m_standardDate(standardDate),
        m_daylightDate(daylightDate) {}

  const int64_t m_start;
  const int64_t m_end;
  const int32_t m_daylightDelta;
  const ZSystemTime m_standardDate;
  const ZSystemTime m_daylightDate;
};

// The rules of one zone in time order, not overlapping.
class ZTimeZoneRuleArray : public ZObject {
 public:
  static constexpr char kClassName[] = "ZTimeZoneRuleArray";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZTimeZoneRuleArray, ZObject>(this, name); }

  static ZSmartPtr<ZTimeZoneRuleArray> create();

  void addRule(ZTimeZoneRule* rule) { m_rules->addObject(rule); }
  uint64_t count() const { return m_rules->count(); }
  ZSmartPtr<ZTimeZoneRule> ruleAtIndex(uint64_t index) const;

  // The first rule whose start <= ticks <= end, or null.
  ZSmartPtr<ZTimeZoneRule> ruleForTicks(int64_t ticks) const;
  ZSmartPtr<ZTimeZoneRule> currentRule() const { return ruleForTicks(zCurrentTicks()); }

 private:
  ZTimeZoneRuleArray() = default;

  const ZSmartPtr<ZMutableArray> m_rules = ZMutableArray::create();
};
