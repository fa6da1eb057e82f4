#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ScopedTimeZone.h"
#include "TemporaryFolder.h"
#include "foundation/ZDate.h"
#include "foundation/ZString.h"
#include "foundation/ZTimeZone.h"
#include "foundation/ZTimeZoneData.h"
#include "foundation/ZTimeZoneGeneric.h"
#include "foundation/ZTimeZoneInformation.h"
#include "foundation/ZTimeZoneRule.h"
#include "platform/Foundation/ZTimeZoneLinux.h"

namespace {

using file_test::str;
using file_test::textOf;

int64_t ticksAt(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0) {
  const double seconds = zTimeFromComponents(day, month, year, hour, minute, 0, true) + kZReferenceDateSince1970;
  return static_cast<int64_t>(seconds) * kZTicksPerSecond + kZTicksAt1970;
}

// A yearly Windows date: month, weekday (0 = Sunday), week (5 = last), hour.
ZSystemTime yearly(uint16_t month, uint16_t weekday, uint16_t week, uint16_t hour) {
  ZSystemTime date;
  date.month = month;
  date.dayOfWeek = weekday;
  date.day = week;
  date.hour = hour;
  return date;
}

std::string describe(const ZSystemTime& date) {
  return "{y" + std::to_string(date.year) + " m" + std::to_string(date.month) + " dow" +
         std::to_string(date.dayOfWeek) + " w" + std::to_string(date.day) + " " + std::to_string(date.hour) + ":" +
         std::to_string(date.minute) + ":" + std::to_string(date.second) + "." + std::to_string(date.milliseconds) +
         "}";
}

ZWindowsTimeZoneRecord recordOf(const char* ianaName, int64_t ticks) {
  ZSmartPtr<ZTimeZoneLinux> zone = ZTimeZoneLinux::createWithName(str(ianaName).get(), ticks);
  ZWindowsTimeZoneRecord record;
  std::memset(static_cast<void*>(&record), 0xA5, sizeof record);
  zone->fillInformation(&record);
  return record;
}

bool recordHasNoDaylight(const ZWindowsTimeZoneRecord& record) {
  return record.standardDate == ZSystemTime() && record.daylightDate == ZSystemTime() && record.daylightBias == 0 &&
         record.standardBias == 0;
}

TEST(ZTimeZoneTest, IANANamesMapToWindowsNames) {
  struct Case {
    const char* iana;
    const char* windows;
  };
  const Case cases[] = {
      {"Europe/Berlin", "W. Europe Standard Time"},
      {"Europe/London", "GMT Standard Time"},
      {"America/Los_Angeles", "Pacific Standard Time"},
      {"Australia/Sydney", "AUS Eastern Standard Time"},
      {"Australia/Melbourne", "AUS Eastern Standard Time"},
      {"Asia/Calcutta", "India Standard Time"},
      {"Asia/Kolkata", "India Standard Time"},
      {"Asia/Kabul", "Afghanistan Standard Time"},
      {"America/Juneau", "Alaskan Standard Time"},
      {"Etc/UTC", "UTC"},
      {"Europe/Istanbul", "Turkey Standard Time"},
      {"Turkey", "Turkey Standard Time"},
      // Known zones and names without a Windows zone.
      {"Antarctica/Troll", ""},
      {"Mars/Olympus_Mons", ""},
      {"europe/berlin", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textOf(ZTimeZone::windowsNameForIANAName(str(c.iana).get()).get()), c.windows) << c.iana;
  }
  EXPECT_EQ(textOf(ZTimeZone::windowsNameForIANAName(nullptr).get()), "");
}

TEST(ZTimeZoneTest, KolkataMapsThroughItsAlias) {
  // The map lists only the older name; the link group leads from one to the
  // other.
  bool kolkataInMap = false;
  bool calcuttaInMap = false;
  for (const ZTimeZoneMapRow& row : zTimeZoneWindowsMap()) {
    for (const std::string& name : row.ianaNames) {
      kolkataInMap = kolkataInMap || name == "Asia/Kolkata";
      calcuttaInMap = calcuttaInMap || name == "Asia/Calcutta";
    }
  }
  EXPECT_FALSE(kolkataInMap);
  EXPECT_TRUE(calcuttaInMap);
  const std::vector<std::string> group = zTimeZoneAliasGroup("Asia/Kolkata");
  ASSERT_FALSE(group.empty());
  EXPECT_EQ(group.front(), "Asia/Calcutta");
  EXPECT_NE(std::find(group.begin(), group.end(), "Asia/Kolkata"), group.end());

  const ZWindowsTimeZoneRecord record = recordOf("Asia/Kolkata", ticksAt(2025, 7, 1));
  EXPECT_EQ(record.bias, -330);
  EXPECT_STREQ(record.standardName, "India Standard Time");
  EXPECT_STREQ(record.daylightName, "India Daylight Time");
  EXPECT_TRUE(recordHasNoDaylight(record));
}

TEST(ZTimeZoneTest, BerlinRecord) {
  ZSmartPtr<ZTimeZoneLinux> zone = ZTimeZoneLinux::createWithName(str("Europe/Berlin").get(), ticksAt(2025, 1, 15));
  EXPECT_EQ(textOf(zone->name().get()), "Europe/Berlin");
  EXPECT_EQ(zone->bias(), -60);
  EXPECT_EQ(textOf(zone->standardName().get()), "W. Europe Standard Time");
  EXPECT_EQ(textOf(zone->daylightName().get()), "W. Europe Daylight Time");
  EXPECT_EQ(textOf(zone->displayName().get()).rfind("(UTC+01:00) ", 0), 0u) << textOf(zone->displayName().get());

  ZWindowsTimeZoneRecord record;
  std::memset(static_cast<void*>(&record), 0xA5, sizeof record);
  zone->fillInformation(&record);
  EXPECT_EQ(record.bias, -60);
  EXPECT_STREQ(record.standardName, "W. Europe Standard Time");
  EXPECT_STREQ(record.daylightName, "W. Europe Daylight Time");
  EXPECT_EQ(record.standardBias, 0);
  EXPECT_EQ(record.daylightBias, -60);
  EXPECT_EQ(record.standardDate, yearly(10, 0, 5, 3)) << describe(record.standardDate);
  EXPECT_EQ(record.daylightDate, yearly(3, 0, 5, 2)) << describe(record.daylightDate);
  // The unused bytes of the names are zero, as the record is sent whole.
  for (size_t i = std::strlen(record.standardName); i < sizeof record.standardName; ++i)
    EXPECT_EQ(record.standardName[i], 0);
}

// The rows that show the records' shape: bias, names and the rule of a year
// before and after a change of rule.
TEST(ZTimeZoneTest, ExampleRecords) {
  struct Case {
    const char* windowsName;
    int32_t bias;
    const char* displayPrefix;
    const char* daylightName;
    int64_t earlyTicks;
    int64_t lateTicks;
    bool hasRules;
    ZSystemTime earlyStandard, earlyDaylight, lateStandard, lateDaylight;
  };
  const Case cases[] = {
      {"UTC",
       0,
       "(UTC) Coordinated Universal Time",
       "UTC",
       ticksAt(2006, 6, 1),
       ticksAt(2024, 6, 1),
       false,
       {},
       {},
       {},
       {}},
      {"GMT Standard Time", 0, "(UTC+00:00) ", "GMT Daylight Time", ticksAt(2006, 6, 1), ticksAt(2024, 6, 1), true,
       yearly(10, 0, 5, 2), yearly(3, 0, 5, 1), yearly(10, 0, 5, 2), yearly(3, 0, 5, 1)},
      {"Pacific Standard Time", 480, "(UTC-08:00) ", "Pacific Daylight Time", ticksAt(2006, 6, 1), ticksAt(2007, 6, 1),
       true, yearly(10, 0, 5, 2), yearly(4, 0, 1, 2), yearly(11, 0, 1, 2), yearly(3, 0, 2, 2)},
      {"AUS Eastern Standard Time", -600, "(UTC+10:00) ", "AUS Eastern Daylight Time", ticksAt(2007, 1, 15),
       ticksAt(2008, 1, 15), true, yearly(3, 0, 5, 3), yearly(10, 0, 5, 2), yearly(4, 0, 1, 3), yearly(10, 0, 1, 2)},
      {"India Standard Time",
       -330,
       "(UTC+05:30) ",
       "India Daylight Time",
       ticksAt(2006, 6, 1),
       ticksAt(2024, 6, 1),
       false,
       {},
       {},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowsName);
    ZSmartPtr<ZTimeZoneInformation> information = ZTimeZoneInformation::createForWindowsName(c.windowsName);
    EXPECT_EQ(information->bias(), c.bias);
    EXPECT_EQ(information->hasDaylight(), c.hasRules ? 1 : 0);
    EXPECT_EQ(textOf(information->standardName()), c.windowsName);
    EXPECT_EQ(textOf(information->daylightName()), c.daylightName);
    EXPECT_EQ(textOf(information->displayName()).rfind(c.displayPrefix, 0), 0u) << textOf(information->displayName());
    const ZTimeZoneRuleArray* rules = information->rules();
    EXPECT_EQ(rules->count() > 0, c.hasRules);
    if (!c.hasRules) continue;
    ZSmartPtr<ZTimeZoneRule> early = rules->ruleForTicks(c.earlyTicks);
    ZSmartPtr<ZTimeZoneRule> late = rules->ruleForTicks(c.lateTicks);
    ASSERT_TRUE(early && late);
    EXPECT_EQ(early->daylightDelta(), 60);
    EXPECT_EQ(late->daylightDelta(), 60);
    EXPECT_EQ(early->standardDate(), c.earlyStandard) << describe(early->standardDate());
    EXPECT_EQ(early->daylightDate(), c.earlyDaylight) << describe(early->daylightDate());
    EXPECT_EQ(late->standardDate(), c.lateStandard) << describe(late->standardDate());
    EXPECT_EQ(late->daylightDate(), c.lateDaylight) << describe(late->daylightDate());
  }
}

TEST(ZTimeZoneTest, RulesThatStillHoldRunToTheEndOfTime) {
  ZSmartPtr<ZTimeZoneInformation> information = ZTimeZoneInformation::createForWindowsName("Pacific Standard Time");
  const ZTimeZoneRuleArray* rules = information->rules();
  ASSERT_GT(rules->count(), 0u);
  ZSmartPtr<ZTimeZoneRule> last = rules->ruleAtIndex(rules->count() - 1);
  EXPECT_EQ(last->start(), ticksAt(2007, 1, 1));
  EXPECT_EQ(last->end(), kZTicksMax);
  EXPECT_EQ(rules->ruleForTicks(ticksAt(2007, 1, 1)).get(), last.get());
  // The year before ends on its last tick.
  ZSmartPtr<ZTimeZoneRule> before = rules->ruleForTicks(ticksAt(2007, 1, 1) - 1);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->end(), ticksAt(2007, 1, 1) - 1);
  EXPECT_EQ(before->standardDate(), yearly(10, 0, 5, 2));
}

TEST(ZTimeZoneTest, EveryRecordHasOrderedWellFormedRules) {
  std::vector<std::string> names;
  for (const ZTimeZoneMapRow& row : zTimeZoneWindowsMap()) {
    if (names.empty() || names.back() != row.windowsName) names.push_back(row.windowsName);
  }
  ASSERT_GT(names.size(), 100u);
  auto validDate = [](const ZSystemTime& date) {
    return date.year == 0 && date.month >= 1 && date.month <= 12 && date.dayOfWeek <= 6 && date.day >= 1 &&
           date.day <= 5 && date.hour <= 23 && date.minute <= 59 && date.second <= 59 && date.milliseconds <= 999;
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ZSmartPtr<ZTimeZoneInformation> information = ZTimeZoneInformation::createForWindowsName(name.c_str());
    EXPECT_EQ(textOf(information->standardName()), name);
    const ZTimeZoneRuleArray* rules = information->rules();
    EXPECT_EQ(information->hasDaylight() != 0, rules->count() > 0);
    int64_t previousEnd = -1;
    for (uint64_t i = 0; i < rules->count(); ++i) {
      ZSmartPtr<ZTimeZoneRule> rule = rules->ruleAtIndex(i);
      EXPECT_GT(rule->start(), previousEnd);
      EXPECT_LT(rule->start(), rule->end());
      EXPECT_NE(rule->daylightDelta(), 0);
      EXPECT_TRUE(validDate(rule->standardDate())) << describe(rule->standardDate());
      EXPECT_TRUE(validDate(rule->daylightDate())) << describe(rule->daylightDate());
      previousEnd = rule->end();
    }
  }
}

TEST(ZTimeZoneTest, UnmappedZoneGivesTheDefaultRecord) {
  for (const char* iana : {"Antarctica/Troll", "Mars/Olympus_Mons", ""}) {
    SCOPED_TRACE(iana);
    ZSmartPtr<ZTimeZoneLinux> zone = ZTimeZoneLinux::createWithName(str(iana).get(), ticksAt(2025, 7, 1));
    EXPECT_EQ(textOf(zone->name().get()), iana);
    EXPECT_EQ(zone->bias(), 0);
    EXPECT_EQ(textOf(zone->displayName().get()), "Client Local Time");
    EXPECT_EQ(textOf(zone->standardName().get()), "Client Local Time");
    EXPECT_EQ(textOf(zone->daylightName().get()), "Client Local Time");
    EXPECT_EQ(zone->rule(), nullptr);
    const ZWindowsTimeZoneRecord record = recordOf(iana, ticksAt(2025, 7, 1));
    EXPECT_EQ(record.bias, 0);
    EXPECT_STREQ(record.standardName, "Client Local Time");
    EXPECT_STREQ(record.daylightName, "Client Local Time");
    EXPECT_TRUE(recordHasNoDaylight(record));
  }
  // Windows names compare exactly.
  for (const char* windows : {"w. europe standard time", "W. Europe Standard Time ", "", "Nowhere Standard Time"}) {
    ZSmartPtr<ZTimeZoneInformation> information = ZTimeZoneInformation::createForWindowsName(windows);
    EXPECT_EQ(textOf(information->standardName()), "Client Local Time") << windows;
    EXPECT_EQ(information->rules()->count(), 0u);
  }
  EXPECT_EQ(textOf(ZTimeZoneInformation::createForWindowsName(nullptr)->displayName()), "Client Local Time");
}

TEST(ZTimeZoneTest, GenericZoneIsTheDefaultRecord) {
  ZSmartPtr<ZTimeZoneGeneric> zone = ZTimeZoneGeneric::create();
  EXPECT_EQ(textOf(zone->name().get()), "Client Time Zone");
  EXPECT_EQ(zone->bias(), 0);
  EXPECT_EQ(textOf(zone->standardName().get()), "Client Local Time");
  ZWindowsTimeZoneRecord record;
  std::memset(static_cast<void*>(&record), 0xA5, sizeof record);
  zone->fillInformation(&record);
  EXPECT_EQ(record.bias, 0);
  EXPECT_STREQ(record.standardName, "Client Local Time");
  EXPECT_TRUE(recordHasNoDaylight(record));
}

// Dates inside a change and in the years between two rules.
TEST(ZTimeZoneTest, DatesAroundTransitionsAndGaps) {
  struct Case {
    const char* iana;
    int64_t ticks;
    bool hasRule;
  };
  const Case cases[] = {
      // Berlin's spring change (01:00 UTC) and the hour it repeats in autumn.
      {"Europe/Berlin", ticksAt(2024, 3, 31, 1, 0), true},
      {"Europe/Berlin", ticksAt(2024, 10, 27, 0, 30), true},
      // Egypt kept daylight time in 2010 and 2014, none in the years between.
      {"Africa/Cairo", ticksAt(2010, 6, 1), true},
      {"Africa/Cairo", ticksAt(2012, 6, 1), false},
      {"Africa/Cairo", ticksAt(2014, 6, 1), true},
      // Moscow gave up daylight time in 2011.
      {"Europe/Moscow", ticksAt(2010, 6, 1), true},
      {"Europe/Moscow", ticksAt(2020, 6, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.iana) + " " + std::to_string(c.ticks));
    ZSmartPtr<ZTimeZoneLinux> zone = ZTimeZoneLinux::createWithName(str(c.iana).get(), c.ticks);
    EXPECT_EQ(zone->rule() != nullptr, c.hasRule);
    const ZWindowsTimeZoneRecord record = recordOf(c.iana, c.ticks);
    EXPECT_EQ(recordHasNoDaylight(record), !c.hasRule);
    EXPECT_NE(record.bias, 0);
    if (c.hasRule) {
      EXPECT_EQ(record.daylightBias, -60);
    }
  }
}

TEST(ZTimeZoneTest, RuleForTicksIncludesBothEnds) {
  ZSmartPtr<ZTimeZoneRuleArray> rules = ZTimeZoneRuleArray::create();
  rules->addRule(ZTimeZoneRule::create(100, 200, 60, yearly(10, 0, 5, 3), yearly(3, 0, 5, 2)).get());
  rules->addRule(ZTimeZoneRule::create(300, 400, 30, yearly(4, 0, 1, 3), yearly(10, 0, 1, 2)).get());
  struct Case {
    int64_t ticks;
    int32_t delta;  // 0: no rule
  };
  const Case cases[] = {{99, 0}, {100, 60}, {200, 60}, {201, 0}, {299, 0}, {300, 30}, {400, 30}, {401, 0}};
  for (const Case& c : cases) {
    ZSmartPtr<ZTimeZoneRule> rule = rules->ruleForTicks(c.ticks);
    EXPECT_EQ(rule ? rule->daylightDelta() : 0, c.delta) << c.ticks;
  }
  EXPECT_EQ(ZTimeZoneRuleArray::create()->ruleForTicks(0), nullptr);
}

TEST(ZTimeZoneTest, ZoneNameFromTZ) {
  struct Case {
    const char* value;
    const char* name;
  };
  const Case cases[] = {
      {"Europe/Berlin", "Europe/Berlin"},
      {":Europe/Berlin", "Europe/Berlin"},
      {":/usr/share/zoneinfo/Asia/Kolkata", "Asia/Kolkata"},
      {"/usr/share/zoneinfo/posix/Europe/Paris", "Europe/Paris"},
      {"", "Etc/UTC"},
      {":", "Etc/UTC"},
      // A rule of its own: no zone name, so it maps to nothing.
      {"CET-1CEST,M3.5.0,M10.5.0/3", "CET-1CEST,M3.5.0,M10.5.0/3"},
      {"/opt/zones/mine", "/opt/zones/mine"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZTimeZoneLinux::zoneNameFromTZ(c.value), c.name) << c.value;
}

class ZTimeZoneSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_folder.valid()); }

  // A zone file in the folder's own zone tree and /etc/localtime-style link
  // to it.
  std::string linkTo(const std::string& zone) {
    const std::string file = m_folder.path("zoneinfo/" + zone);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    file_test::writeFile(file, "TZif");
    const std::string link = m_folder.path("localtime");
    unlink(link.c_str());
    EXPECT_EQ(symlink(file.c_str(), link.c_str()), 0);
    return link;
  }
  std::string timezoneFile(const std::string& contents) {
    const std::string path = m_folder.path("timezone");
    file_test::writeFile(path, contents);
    return path;
  }
  std::string nameOf(const ZTimeZoneLinux::Sources& sources) {
    return textOf(ZTimeZoneLinux::systemZoneName(sources).get());
  }

  file_test::TemporaryFolder m_folder;
};

TEST_F(ZTimeZoneSourcesTest, TZComesFirst) {
  EXPECT_EQ(nameOf({"Asia/Kolkata", linkTo("Europe/Berlin"), timezoneFile("America/New_York\n")}), "Asia/Kolkata");
}

TEST_F(ZTimeZoneSourcesTest, LocaltimeLinkNamesTheZone) {
  EXPECT_EQ(nameOf({std::nullopt, linkTo("Europe/Berlin"), timezoneFile("America/New_York\n")}), "Europe/Berlin");
  EXPECT_EQ(nameOf({std::nullopt, linkTo("posix/Asia/Tokyo"), ""}), "Asia/Tokyo");
  // A relative link, as the system's own is sometimes made.
  const std::string link = m_folder.path("relative");
  ASSERT_EQ(symlink("../usr/share/zoneinfo/America/Chicago", link.c_str()), 0);
  EXPECT_EQ(nameOf({std::nullopt, link, ""}), "America/Chicago");
}

TEST_F(ZTimeZoneSourcesTest, TimezoneFileWhenLocaltimeIsACopy) {
  const std::string copy = m_folder.path("localtime-copy");
  file_test::writeFile(copy, "TZif");
  struct Case {
    const char* contents;
    const char* name;
  };
  const Case cases[] = {
      {"Asia/Kolkata\n", "Asia/Kolkata"},
      {"  Europe/Berlin \r\nsecond line\n", "Europe/Berlin"},
      {"Etc/UTC", "Etc/UTC"},
      // Nothing usable: the C library's UTC.
      {"", "Etc/UTC"},
      {"\n", "Etc/UTC"},
      {"Europe/Ber lin\n", "Etc/UTC"},
      {"Europe/\x01"
       "Berlin\n",
       "Etc/UTC"},
      {"Europe/Berl\xC3\xAFn\n", "Etc/UTC"},
  };
  for (const Case& c : cases) EXPECT_EQ(nameOf({std::nullopt, copy, timezoneFile(c.contents)}), c.name) << c.contents;
}

TEST_F(ZTimeZoneSourcesTest, NoSourceMeansUTC) {
  EXPECT_EQ(nameOf({std::nullopt, m_folder.path("missing"), m_folder.path("missing-too")}), "Etc/UTC");
  EXPECT_EQ(nameOf({std::nullopt, "", ""}), "Etc/UTC");
  // A link that leads outside any zone tree names nothing.
  const std::string link = m_folder.path("elsewhere");
  ASSERT_EQ(symlink("/etc/passwd", link.c_str()), 0);
  EXPECT_EQ(nameOf({std::nullopt, link, ""}), "Etc/UTC");
}

TEST(ZTimeZoneTest, CurrentZoneFollowsTZ) {
  {
    ScopedTimeZone tz("Asia/Kolkata");
    ZSmartPtr<ZTimeZone> zone = ZTimeZone::current();
    ASSERT_TRUE(zone);
    EXPECT_NE(zCastBorrowed<ZTimeZoneLinux>(zone.get()), nullptr);
    EXPECT_EQ(textOf(zone->name().get()), "Asia/Kolkata");
    EXPECT_EQ(zone->bias(), -330);
    EXPECT_EQ(textOf(zone->standardName().get()), "India Standard Time");
  }
  {
    ScopedTimeZone tz(":Europe/Berlin");
    ZSmartPtr<ZTimeZone> zone = ZTimeZone::current();
    EXPECT_EQ(textOf(zone->name().get()), "Europe/Berlin");
    ZWindowsTimeZoneRecord record;
    zone->fillInformation(&record);
    EXPECT_EQ(record.bias, -60);
    EXPECT_EQ(record.daylightBias, -60);
    EXPECT_EQ(record.daylightDate, yearly(3, 0, 5, 2));
  }
}

}  // namespace
