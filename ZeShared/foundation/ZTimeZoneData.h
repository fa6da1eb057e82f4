#pragma once
// What the Windows descriptions of time zones are made from, read from ICU
// rather than kept as tables of our own, so they follow the tzdata and
// Windows mapping that the system's ICU carries:
//   - ICU's Windows mapping: rows of one Windows name and the IANA names of
//     one territory (the territory "001" row names the zone's main city);
//   - the tzdata links: the names that stand for one zone;
//   - each zone's transitions, from which the yearly daylight-saving rules of
//     a Windows description are worked out.

#include <string>
#include <vector>

#include "foundation/ZSmartPtr.h"

class ZTimeZoneRuleArray;

struct ZTimeZoneMapRow {
  std::string windowsName;
  std::vector<std::string> ianaNames;
};

// The rows in ICU's order, read once.
const std::vector<ZTimeZoneMapRow>& zTimeZoneWindowsMap();

// The names linked to the same zone as the name: its canonical name first,
// the name itself among them. Empty for a name ICU does not know.
std::vector<std::string> zTimeZoneAliasGroup(const std::string& name);

// A Windows description worked out from the zone of the Windows name's
// territory "001" row.
struct ZTimeZoneWindowsData {
  // UTC minus local standard time, in minutes, as it is now.
  int32_t bias = 0;
  bool hasDaylight = false;
  std::string displayName;
  std::string standardName;
  std::string daylightName;
  ZSmartPtr<ZTimeZoneRuleArray> rules;
};

// The first and last years whose transitions are read; rules that still hold
// in the last one hold to the end of the tick range.
inline constexpr int32_t kZTimeZoneFirstRuleYear = 1970;
inline constexpr int32_t kZTimeZoneLastRuleYear = 2099;

// False when the name is none of the map's Windows names (compared exactly)
// or its zone cannot be read.
bool zTimeZoneWindowsData(const std::string& windowsName, ZTimeZoneWindowsData* data);
