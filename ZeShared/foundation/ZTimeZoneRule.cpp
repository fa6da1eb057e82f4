#include "foundation/ZTimeZoneRule.h"

#include "foundation/ZDate.h"

int64_t zCurrentTicks() { return zMicrosecondsSince1970() * 10 + kZTicksAt1970; }

ZSmartPtr<ZTimeZoneRule> ZTimeZoneRule::create(int64_t start, int64_t end, int32_t daylightDelta,
                                               const ZSystemTime& standardDate, const ZSystemTime& daylightDate) {
  return ZSmartPtr<ZTimeZoneRule>(new ZTimeZoneRule(start, end, daylightDelta, standardDate, daylightDate));
}

ZSmartPtr<ZTimeZoneRuleArray> ZTimeZoneRuleArray::create() {
  return ZSmartPtr<ZTimeZoneRuleArray>(new ZTimeZoneRuleArray());
}

ZSmartPtr<ZTimeZoneRule> ZTimeZoneRuleArray::ruleAtIndex(uint64_t index) const {
  return index < m_rules->count() ? zCast<ZTimeZoneRule>(m_rules->objectAtIndex(index)) : nullptr;
}

ZSmartPtr<ZTimeZoneRule> ZTimeZoneRuleArray::ruleForTicks(int64_t ticks) const {
  for (uint64_t i = 0; i < m_rules->count(); ++i) {
    auto* rule = zCastBorrowed<ZTimeZoneRule>(m_rules->objectAtIndexNoRetain(i));
    if (rule && rule->start() <= ticks && ticks <= rule->end()) return ZSmartPtr<ZTimeZoneRule>(rule);
  }
  return nullptr;
}
