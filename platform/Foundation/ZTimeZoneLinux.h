#pragma once
// The system's time zone on Linux, as the C library finds it: the TZ
// variable when it is set, else the zone file /etc/localtime links to, else
// the name in /etc/timezone (where /etc/localtime is a copy, not a link);
// UTC when none names a zone. The description is a snapshot: its
// daylight-saving rule is the one valid when it is made.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/ZTimeZone.h"

template <class T>
class ZClassRegistration;
class ZTimeZoneInformation;

class ZTimeZoneLinux : public ZTimeZone {
 public:
  static constexpr char kClassName[] = "ZTimeZoneLinux";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZTimeZoneLinux, ZTimeZone>(this, name); }

  // Where the system's zone is read from.
  struct Sources {
    std::optional<std::string> tzVariable;
    std::string localtimePath;
    std::string timezonePath;
  };
  // TZ from the environment, "/etc/localtime" and "/etc/timezone".
  static Sources systemSources();
  // The zone's IANA name (or TZ's text when that is no zone name); "Etc/UTC"
  // when no source names one.
  static ZSmartPtr<ZString> systemZoneName(const Sources& sources);

  // What each source names; empty when it names no zone. TZ may start with
  // ":" and may be a path into the zone folder; an empty TZ means UTC.
  static std::string zoneNameFromTZ(std::string_view value);
  // The part after ".../zoneinfo/" (and its "posix/" or "right/" folder).
  static std::string zoneNameFromLinkTarget(std::string_view target);
  // The first line without surrounding blanks; only printable ASCII.
  static std::string zoneNameFromTimezoneFile(std::string_view contents);

  // The description of the named zone with the rule valid at the ticks.
  static ZSmartPtr<ZTimeZoneLinux> createWithName(const ZString* ianaName, int64_t ticks);

  void fillInformation(ZWindowsTimeZoneRecord* record) const override;
  // The IANA name.
  ZSmartPtr<ZString> name() const override { return m_name; }
  ZSmartPtr<ZString> displayName() const override;
  ZSmartPtr<ZString> standardName() const override;
  ZSmartPtr<ZString> daylightName() const override;
  int32_t bias() const override;

  const ZTimeZoneInformation* information() const { return m_information.get(); }
  // The rule chosen when the description was made, or null.
  const ZTimeZoneRule* rule() const { return m_rule.get(); }

 private:
  friend class ZClassRegistration<ZTimeZoneLinux>;
  // The system's zone, now.
  ZTimeZoneLinux();
  ZTimeZoneLinux(ZSmartPtr<ZString> ianaName, int64_t ticks);

  ZSmartPtr<ZTimeZoneInformation> m_information;
  ZSmartPtr<ZTimeZoneRule> m_rule;
  ZSmartPtr<ZString> m_name;
};
