#pragma once
// One Windows time zone as remote desktops know it: its bias, names and
// yearly daylight-saving rules.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "foundation/ZTimeZoneRule.h"

class ZTimeZoneInformation : public ZObject {
 public:
  static constexpr char kClassName[] = "ZTimeZoneInformation";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZTimeZoneInformation, ZObject>(this, name); }

  // The record for a Windows name (compared exactly); for null or an unknown
  // name the default record: bias 0, no daylight time, "Client Local Time"
  // for every name and no rules.
  static ZSmartPtr<ZTimeZoneInformation> createForWindowsName(const char* windowsName);

  // UTC minus local standard time, in minutes (480 for UTC-08:00).
  int32_t bias() const { return m_bias; }
  uint8_t hasDaylight() const { return m_hasDaylight; }
  // Borrowed from the record.
  ZString* displayName() const { return m_displayName.get(); }
  ZString* standardName() const { return m_standardName.get(); }
  ZString* daylightName() const { return m_daylightName.get(); }
  ZTimeZoneRuleArray* rules() const { return m_rules.get(); }

 private:
  ZTimeZoneInformation(int32_t bias, uint8_t hasDaylight, ZSmartPtr<ZString> displayName,
                       ZSmartPtr<ZString> standardName, ZSmartPtr<ZString> daylightName,
                       ZSmartPtr<ZTimeZoneRuleArray> rules)
      : m_bias(bias),
        m_hasDaylight(hasDaylight),
        m_displayName(std::move(displayName)),
        m_standardName(std::move(standardName)),
        m_daylightName(std::move(daylightName)),
        m_rules(std::move(rules)) {}

  const int32_t m_bias;
  const uint8_t m_hasDaylight;
  const ZSmartPtr<ZString> m_displayName;
  const ZSmartPtr<ZString> m_standardName;
  const ZSmartPtr<ZString> m_daylightName;
  const ZSmartPtr<ZTimeZoneRuleArray> m_rules;
};
