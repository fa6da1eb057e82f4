#include "foundation/ZTimeZoneData.h"

#include <unicode/basictz.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>
#include <unicode/ures.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "foundation/ZDate.h"
#include "foundation/ZTimeZoneRule.h"

namespace {

constexpr double kMillisecondsPerMinute = 60000.0;

std::string utf8Of(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

// Splits at single blanks.
std::vector<std::string> namesOf(const std::string& list) {
  std::vector<std::string> names;
  size_t begin = 0;
  while (begin <= list.size()) {
    size_t end = list.find(' ', begin);
    if (end == std::string::npos) end = list.size();
    if (end > begin) names.push_back(list.substr(begin, end - begin));
    begin = end + 1;
  }
  return names;
}

struct ResourceCloser {
  void operator()(UResourceBundle* bundle) const { ures_close(bundle); }
};
using Resource = std::unique_ptr<UResourceBundle, ResourceCloser>;

std::vector<ZTimeZoneMapRow> readWindowsMap() {
  std::vector<ZTimeZoneMapRow> rows;
  UErrorCode status = U_ZERO_ERROR;
  Resource zones(ures_openDirect(nullptr, "windowsZones", &status));
  Resource map(ures_getByKey(zones.get(), "mapTimezones", nullptr, &status));
  if (U_FAILURE(status)) return rows;
  for (int32_t i = 0; i < ures_getSize(map.get()); ++i) {
    Resource windows(ures_getByIndex(map.get(), i, nullptr, &status));
    if (U_FAILURE(status)) return rows;
    for (int32_t j = 0; j < ures_getSize(windows.get()); ++j) {
      Resource territory(ures_getByIndex(windows.get(), j, nullptr, &status));
      int32_t length = 0;
      const UChar* list = ures_getString(territory.get(), &length, &status);
      if (U_FAILURE(status)) return rows;
      rows.push_back({ures_getKey(windows.get()), namesOf(utf8Of(icu::UnicodeString(list, length)))});
    }
  }
  return rows;
}

// The zone that a Windows name stands for: its territory "001" row.
std::string mainZoneOf(const std::string& windowsName) {
  const auto& rows = zTimeZoneWindowsMap();
  bool known = false;
  for (const ZTimeZoneMapRow& row : rows) known = known || row.windowsName == windowsName;
  if (!known) return {};
  icu::UnicodeString zone;
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone::getIDForWindowsID(icu::UnicodeString::fromUTF8(windowsName), "001", zone, status);
  return U_SUCCESS(status) ? utf8Of(zone) : std::string();
}

int32_t daysInMonth(int32_t month, int32_t year) {
  static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The local time just before a transition as a yearly Windows date, and its
// year.
std::optional<std::pair<int32_t, ZSystemTime>> windowsDateOf(UDate when, const icu::TimeZoneRule& before) {
  const double wallMilliseconds = when + before.getRawOffset() + before.getDSTSavings();
  const double wallSeconds = std::floor(wallMilliseconds / 1000.0);
  int32_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, weekday = 0;
  if (zTimeComponents(true, &day, &month, &year, &hour, &minute, &second, &weekday,
                      wallSeconds - kZReferenceDateSince1970) != 0)
    return std::nullopt;
  ZSystemTime date;
  date.month = static_cast<uint16_t>(month);
  date.dayOfWeek = static_cast<uint16_t>(weekday);
  // A date in the month's last seven days is "the last" such weekday, so one
  // rule covers the years in which it falls on the 4th or the 5th.
  date.day = static_cast<uint16_t>(day + 7 > daysInMonth(month, year) ? 5 : (day - 1) / 7 + 1);
  date.hour = static_cast<uint16_t>(hour);
  date.minute = static_cast<uint16_t>(minute);
  date.second = static_cast<uint16_t>(second);
  date.milliseconds = static_cast<uint16_t>(wallMilliseconds - wallSeconds * 1000.0);
  return std::make_pair(year, date);
}

UDate millisecondsAtNewYear(int32_t year) {
  return (zTimeFromComponents(1, 1, year, 0, 0, 0, true) + kZReferenceDateSince1970) * 1000.0;
}

int64_t ticksAtNewYear(int32_t year) {
  return static_cast<int64_t>(zTimeFromComponents(1, 1, year, 0, 0, 0, true) + kZReferenceDateSince1970) *
             kZTicksPerSecond +
         kZTicksAt1970;
}

// One year's changes: to daylight time (the first of the year) and back to
// standard time (the last), so a year whose daylight time is broken off and
// resumed counts as daylight time throughout.
struct YearChanges {
  std::optional<ZSystemTime> daylightDate;
  int32_t delta = 0;
  std::optional<ZSystemTime> standardDate;
};

ZSmartPtr<ZTimeZoneRuleArray> rulesOf(const icu::BasicTimeZone& zone) {
  std::map<int32_t, YearChanges> years;
  const UDate end = millisecondsAtNewYear(kZTimeZoneLastRuleYear + 1);
  UDate from = millisecondsAtNewYear(kZTimeZoneFirstRuleYear);
  bool inclusive = true;
  icu::TimeZoneTransition transition;
  while (from < end && zone.getNextTransition(from, inclusive, transition)) {
    from = transition.getTime();
    inclusive = false;
    if (from >= end) break;
    const icu::TimeZoneRule* before = transition.getFrom();
    const icu::TimeZoneRule* after = transition.getTo();
    if (!before || !after) continue;
    const bool toDaylight = before->getDSTSavings() == 0 && after->getDSTSavings() != 0;
    const bool toStandard = before->getDSTSavings() != 0 && after->getDSTSavings() == 0;
    if (!toDaylight && !toStandard) continue;
    const auto date = windowsDateOf(from, *before);
    if (!date) continue;
    YearChanges& changes = years[date->first];
    if (toDaylight && !changes.daylightDate) {
      changes.daylightDate = date->second;
      changes.delta = static_cast<int32_t>(after->getDSTSavings() / kMillisecondsPerMinute);
    }
    if (toStandard) changes.standardDate = date->second;
  }

  // Successive years with the same changes make one rule; a year without
  // both changes has none.
  struct Span {
    int32_t first;
    int32_t last;
    YearChanges changes;
  };
  std::vector<Span> spans;
  for (const auto& [year, changes] : years) {
    if (!changes.daylightDate || !changes.standardDate) continue;
    if (!spans.empty()) {
      Span& previous = spans.back();
      if (previous.last == year - 1 && previous.changes.delta == changes.delta &&
          previous.changes.daylightDate == changes.daylightDate &&
          previous.changes.standardDate == changes.standardDate) {
        previous.last = year;
        continue;
      }
    }
    spans.push_back({year, year, changes});
  }

  ZSmartPtr<ZTimeZoneRuleArray> rules = ZTimeZoneRuleArray::create();
  for (const Span& span : spans) {
    const int64_t last = span.last == kZTimeZoneLastRuleYear ? kZTicksMax : ticksAtNewYear(span.last + 1) - 1;
    rules->addRule(ZTimeZoneRule::create(ticksAtNewYear(span.first), last, span.changes.delta,
                                         *span.changes.standardDate, *span.changes.daylightDate)
                       .get());
  }
  return rules;
}

// "(UTC+01:00) Central European Time": the offset, then the zone's English
// name, the one for all seasons when it has daylight time. "(UTC)" alone for
// a zone that stays on UTC all year.
std::string displayNameOf(const icu::TimeZone& zone, int32_t bias, bool hasDaylight) {
  char offset[32] = "(UTC)";
  if (bias != 0 || hasDaylight) {
    const int32_t east = -bias;
    const int32_t minutes = std::abs(east);
    std::snprintf(offset, sizeof offset, "(UTC%c%02d:%02d)", east < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  icu::UnicodeString name;
  zone.getDisplayName(false, hasDaylight ? icu::TimeZone::LONG_GENERIC : icu::TimeZone::LONG, icu::Locale::getEnglish(),
                      name);
  return std::string(offset) + " " + utf8Of(name);
}

}  // namespace

const std::vector<ZTimeZoneMapRow>& zTimeZoneWindowsMap() {
  static const std::vector<ZTimeZoneMapRow> s_rows = readWindowsMap();
  return s_rows;
}

std::vector<std::string> zTimeZoneAliasGroup(const std::string& name) {
  const icu::UnicodeString id = icu::UnicodeString::fromUTF8(name);
  icu::UnicodeString canonical;
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone::getCanonicalID(id, canonical, status);
  if (U_FAILURE(status) || canonical.isEmpty()) return {};
  std::vector<std::string> group{utf8Of(canonical)};
  const int32_t count = icu::TimeZone::countEquivalentIDs(id);
  for (int32_t i = 0; i < count; ++i) {
    std::string member = utf8Of(icu::TimeZone::getEquivalentID(id, i));
    bool present = false;
    for (const std::string& known : group) present = present || known == member;
    if (!present && !member.empty()) group.push_back(std::move(member));
  }
  bool holdsName = false;
  for (const std::string& member : group) holdsName = holdsName || member == name;
  if (!holdsName) group.push_back(name);
  return group;
}

bool zTimeZoneWindowsData(const std::string& windowsName, ZTimeZoneWindowsData* data) {
  const std::string mainZone = mainZoneOf(windowsName);
  if (mainZone.empty()) return false;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(mainZone)));
  const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone.get());
  if (!basic || *zone == icu::TimeZone::getUnknown()) return false;

  int32_t rawOffset = 0;
  int32_t savings = 0;
  UErrorCode status = U_ZERO_ERROR;
  zone->getOffset(zSecondsSince1970() * 1000.0, false, rawOffset, savings, status);
  if (U_FAILURE(status)) return false;

  data->bias = static_cast<int32_t>(-rawOffset / kMillisecondsPerMinute);
  data->rules = rulesOf(*basic);
  data->hasDaylight = data->rules->count() > 0;
  data->displayName = displayNameOf(*zone, data->bias, data->hasDaylight);
  data->standardName = windowsName;
  // Windows names its daylight time after its standard time:
  // "Pacific Standard Time" and "Pacific Daylight Time".
  data->daylightName = windowsName;
  if (const size_t at = data->daylightName.find("Standard"); at != std::string::npos)
    data->daylightName.replace(at, 8, "Daylight");
  return true;
}
