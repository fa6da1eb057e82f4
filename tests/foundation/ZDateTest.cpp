#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ScopedTimeZone.h"
#include "foundation/ZDate.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"

namespace {

std::string text(const ZSmartPtr<ZString>& string) { return string ? string->utf8String() : "(null)"; }

// A POSIX rule, so no time-zone database is needed: Central European Time
// with summer time from the last Sunday of March to the last of October.
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// Day, month, year, hour, minute, second, weekday.
using Fields = std::array<int32_t, 7>;

enum class Epoch { k1970, k2001, k1904 };

struct Instant {
  Epoch epoch;
  double seconds;
  const char* expected;  // in UTC, "YYYY-MM-DD hh:mm:ss"
};

const char* epochName(Epoch epoch) {
  switch (epoch) {
    case Epoch::k1970: return "1970";
    case Epoch::k2001: return "2001";
    case Epoch::k1904: return "1904";
  }
  return "";
}

ZSmartPtr<ZDate> dateAt(const Instant& instant) {
  switch (instant.epoch) {
    case Epoch::k1970: return ZDate::createWithSecondsSince1970(instant.seconds);
    case Epoch::k2001: return ZDate::createWithSecondsSinceReferenceDate(instant.seconds);
    case Epoch::k1904: return ZDate::createWithSecondsSince1904(instant.seconds);
  }
  return nullptr;
}

Fields componentsOf(const ZDate* date, bool utc) {
  Fields f{};
  EXPECT_EQ(date->getComponents(utc, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]), 0);
  return f;
}

std::string formatted(const Fields& f) {
  char line[64];
  std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d", f[2], f[1], f[0], f[3], f[4], f[5]);
  return line;
}

// Instants around each epoch (fractions before them too), leap days (2000
// and 2024 have one, 1900 and 2100 do not) and far dates, each with what it
// is in UTC.
const Instant kInstants[] = {
    {Epoch::k1970, 0, "1970-01-01 00:00:00"},
    {Epoch::k1970, -1, "1969-12-31 23:59:59"},
    {Epoch::k1970, -0.5, "1969-12-31 23:59:59"},
    {Epoch::k2001, 0, "2001-01-01 00:00:00"},
    {Epoch::k2001, -1, "2000-12-31 23:59:59"},
    {Epoch::k2001, -0.25, "2000-12-31 23:59:59"},
    {Epoch::k2001, 0.75, "2001-01-01 00:00:00"},
    {Epoch::k1904, 0, "1904-01-01 00:00:00"},
    {Epoch::k1904, -1, "1903-12-31 23:59:59"},
    {Epoch::k1904, -0.5, "1903-12-31 23:59:59"},
    {Epoch::k2001, -26524801, "2000-02-28 23:59:59"},
    {Epoch::k2001, -26481600, "2000-02-29 12:00:00"},
    {Epoch::k2001, -26438400, "2000-03-01 00:00:00"},
    {Epoch::k1970, 1709251199.25, "2024-02-29 23:59:59"},
    {Epoch::k1970, 1709251200, "2024-03-01 00:00:00"},
    {Epoch::k1904, -121046401, "1900-02-28 23:59:59"},
    {Epoch::k1904, -121046400, "1900-03-01 00:00:00"},
    {Epoch::k1970, -2203891200, "1900-03-01 00:00:00"},
    {Epoch::k2001, 3129235199, "2100-02-28 23:59:59"},
    {Epoch::k2001, 3129235200, "2100-03-01 00:00:00"},
    {Epoch::k1970, -11670974985, "1600-02-29 06:30:15"},
    {Epoch::k1970, 2147483648, "2038-01-19 03:14:08"},
    {Epoch::k2001, 1246733130, "2040-07-04 18:45:30"},
    {Epoch::k1970, 253402300799, "9999-12-31 23:59:59"},
    {Epoch::k1904, -60052752000, "0001-01-01 00:00:00"},
    {Epoch::k2001, -63113903999.5, "0001-01-01 00:00:00"},
};

// Asks Python's datetime for the calendar fields of each instant, in UTC or
// in the local time of the zone given.
std::vector<Fields> pythonComponents(const std::vector<Instant>& instants, const char* zone) {
  static const char kScript[] = R"(import sys
from datetime import datetime, timedelta
epochs = {"1970": datetime(1970, 1, 1), "2001": datetime(2001, 1, 1), "1904": datetime(1904, 1, 1)}
for argument in sys.argv[2:]:
    epoch, seconds = argument.split("@")
    if sys.argv[1] == "utc":
        moment = epochs[epoch] + timedelta(seconds=float(seconds))
    else:
        moment = datetime.fromtimestamp((epochs[epoch] - epochs["1970"]).total_seconds() + float(seconds))
    print(moment.day, moment.month, moment.year, moment.hour, moment.minute, moment.second, moment.isoweekday() % 7)
)";
  const std::string scriptPath = testing::TempDir() + "date_reference_" + std::to_string(getpid()) + ".py";
  std::ofstream(scriptPath) << kScript;
  std::ostringstream command;
  if (zone) command << "TZ='" << zone << "' ";
  command << "python3 " << scriptPath << (zone ? " local" : " utc");
  for (const Instant& instant : instants) {
    char seconds[40];
    std::snprintf(seconds, sizeof seconds, "%.17g", instant.seconds);
    command << ' ' << epochName(instant.epoch) << '@' << seconds;
  }
  std::vector<Fields> rows;
  FILE* output = popen(command.str().c_str(), "r");
  if (!output) {
    ADD_FAILURE() << "cannot run python3";
    return rows;
  }
  Fields f;
  while (std::fscanf(output, "%d %d %d %d %d %d %d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]) == 7)
    rows.push_back(f);
  EXPECT_EQ(pclose(output), 0) << command.str();
  std::remove(scriptPath.c_str());
  return rows;
}

TEST(ZDateTest, EpochsAreFixedOffsetsOfTheStoredValue) {
  ZSmartPtr<ZDate> reference = ZDate::createWithSecondsSinceReferenceDate(0);
  EXPECT_EQ(reference->secondsSince1970(), 978307200);
  EXPECT_EQ(reference->secondsSince1904(), 3061152000);
  EXPECT_EQ(reference->secondsSinceReferenceDate(), 0);
  ZSmartPtr<ZDate> mac = ZDate::createWithSecondsSince1904(0);
  EXPECT_EQ(mac->secondsSince1970(), -2082844800);
  EXPECT_EQ(mac->secondsSinceReferenceDate(), -2082844800.0 - 978307200);
  ZSmartPtr<ZDate> posix = ZDate::createWithSecondsSince1970(1.25);
  EXPECT_EQ(posix->secondsSince1970(), 1.25);
  EXPECT_EQ(posix->secondsSince1904(), 2082844801.25);
  EXPECT_EQ(posix->secondsSinceReferenceDate(), 1.25 - 978307200);
}

TEST(ZDateTest, EqualityHashOrderAndArithmetic) {
  ZSmartPtr<ZDate> a = ZDate::createWithSecondsSince1970(1000.5);
  ZSmartPtr<ZDate> b = ZDate::createWithSecondsSinceReferenceDate(1000.5 - 978307200);
  ZSmartPtr<ZDate> later = a->dateByAddingSeconds(0.25);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_TRUE(a->isEqualToDate(b.get()));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(later.get()));
  EXPECT_FALSE(a->isEqualToDate(later.get()));
  EXPECT_FALSE(a->isEqual(nullptr));
  EXPECT_FALSE(a->isEqual(ZNumber::numberWithDouble(1000.5).get()));
  EXPECT_EQ(later->secondsSince1970(), 1000.75);
  EXPECT_EQ(later->secondsSinceDate(a.get()), 0.25);
  EXPECT_EQ(a->secondsSinceDate(later.get()), -0.25);
  EXPECT_EQ(ZDate::compare(a.get(), later.get()), -1);
  EXPECT_EQ(ZDate::compare(later.get(), a.get()), 1);
  EXPECT_EQ(ZDate::compare(a.get(), b.get()), 0);
  // 0.0 and -0.0 are one moment.
  ZSmartPtr<ZDate> zero = ZDate::createWithSecondsSince1970(0.0);
  ZSmartPtr<ZDate> negativeZero = ZDate::createWithSecondsSince1970(-0.0);
  EXPECT_TRUE(zero->isEqual(negativeZero.get()));
  EXPECT_EQ(zero->hash(), negativeZero->hash());
  EXPECT_FALSE(a->copy());
  EXPECT_FALSE(a->mutableCopy());
  EXPECT_STREQ(a->className(), "ZDate");
}

TEST(ZDateTest, NowComesFromTheWallClock) {
  const double before = zSecondsSince1970();
  ZSmartPtr<ZDate> now = ZDate::date();
  const double after = zSecondsSince1970();
  EXPECT_LE(before, now->secondsSince1970());
  EXPECT_LE(now->secondsSince1970(), after);
  EXPECT_LE(now->secondsSinceNow(), 0);
  EXPECT_GT(ZDate::createWithSecondsSince1970(after + 3600)->secondsSinceNow(), 0);
  // Well after this code was written, and not in the far future.
  EXPECT_GT(before, 1.7e9);
  EXPECT_LT(before, 1e10);
}

TEST(ZDateTest, ClockReadingsAgree) {
  timespec wallBefore, monotonicBefore, wallAfter, monotonicAfter;
  clock_gettime(CLOCK_REALTIME, &wallBefore);
  clock_gettime(CLOCK_MONOTONIC, &monotonicBefore);
  const int64_t micros = zMicrosecondsSince1970();
  const int64_t referenceMicros = zMicrosecondsSinceReferenceDate();
  const double referenceSeconds = ZDate::timeIntervalSinceReferenceDate();
  const int64_t monotonic = zMonotonicMicroseconds();
  const int64_t monotonicAgain = zMonotonicMicroseconds();
  clock_gettime(CLOCK_MONOTONIC, &monotonicAfter);
  clock_gettime(CLOCK_REALTIME, &wallAfter);
  auto inMicros = [](const timespec& t) { return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000; };
  EXPECT_LE(inMicros(wallBefore), micros);
  EXPECT_LE(micros, inMicros(wallAfter));
  EXPECT_LE(inMicros(wallBefore) - 978307200000000, referenceMicros);
  EXPECT_LE(referenceMicros, inMicros(wallAfter) - 978307200000000);
  EXPECT_GE(referenceSeconds, wallBefore.tv_sec - 978307200);
  EXPECT_LE(referenceSeconds, wallAfter.tv_sec + 1 - 978307200);
  // The monotonic clock is the system's monotonic clock, never going back.
  EXPECT_LE(inMicros(monotonicBefore), monotonic);
  EXPECT_LE(monotonic, monotonicAgain);
  EXPECT_LE(monotonicAgain, inMicros(monotonicAfter));
}

TEST(ZDateTest, SecondsToMicrosecondsRoundsToTheClosest) {
  const std::pair<double, int64_t> cases[] = {
      {1.0000004, 1000000},
      {1.0000006, 1000001},
      {0, 0},
      {-1.0000006, -1000001},
      {0.0000015, 2},  // closest to 1.5 microseconds (above it in binary)
      {63, 63000000},
      {1e300, std::numeric_limits<int64_t>::max()},
      {-1e300, std::numeric_limits<int64_t>::min()},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& [seconds, micros] : cases) EXPECT_EQ(zSecondsToMicroseconds(seconds), micros) << seconds;
}

TEST(ZDateTest, ComponentsOfTheReferenceDate) {
  int32_t day, month, year, hour, minute, second, weekday;
  ZSmartPtr<ZDate> reference = ZDate::createWithSecondsSinceReferenceDate(0);
  ASSERT_EQ(reference->getComponents(true, &day, &month, &year, &hour, &minute, &second, &weekday), 0);
  EXPECT_EQ((Fields{day, month, year, hour, minute, second, weekday}), (Fields{1, 1, 2001, 0, 0, 0, 1}));
  EXPECT_EQ(zTimeFromComponents(1, 1, 2001, 0, 0, 0, true), 0);
  // Every out pointer may be null.
  EXPECT_EQ(zTimeComponents(true, nullptr, nullptr, &year, nullptr, nullptr, nullptr, nullptr, 39.5 * 365.25 * 86400),
            0);
  EXPECT_EQ(year, 2040);
  EXPECT_EQ(zTimeComponents(false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
}

TEST(ZDateTest, UTCComponentsAgreeWithPython) {
  const std::vector<Instant> instants(std::begin(kInstants), std::end(kInstants));
  const std::vector<Fields> reference = pythonComponents(instants, nullptr);
  ASSERT_EQ(reference.size(), instants.size());
  for (size_t i = 0; i < instants.size(); ++i) {
    const Instant& instant = instants[i];
    SCOPED_TRACE(std::string(epochName(instant.epoch)) + " " + std::to_string(instant.seconds));
    const Fields fields = componentsOf(dateAt(instant).get(), true);
    EXPECT_EQ(fields, reference[i]);
    EXPECT_EQ(formatted(fields), instant.expected);
  }
}

TEST(ZDateTest, UTCComponentsMakeTheSameMomentAgain) {
  for (const Instant& instant : kInstants) {
    ZSmartPtr<ZDate> date = dateAt(instant);
    const Fields f = componentsOf(date.get(), true);
    ZSmartPtr<ZDate> again = ZDate::createWithComponents(f[0], f[1], f[2], f[3], f[4], f[5], true);
    EXPECT_EQ(again->secondsSince1970(), std::floor(date->secondsSince1970())) << instant.expected;
  }
}

TEST(ZDateTest, LocalComponentsAgreeWithPython) {
  ScopedTimeZone zone(kCentralEurope);
  std::vector<Instant> instants;
  for (const Instant& instant : kInstants) {
    // Python's datetime spans the years 1 to 9999, and probes a day before a
    // local moment: the first and the last day are out of its reach.
    const std::string expected = instant.expected;
    if (expected > "0002" && expected < "9999") instants.push_back(instant);
  }
  // Summer time begins at 01:00 UTC on 31 March 2024 and ends at 01:00 UTC on
  // 27 October 2024.
  for (const double seconds : {1711846799.0, 1711846800.0, 1729990799.0, 1729990800.0, -3771144000.0})
    instants.push_back({Epoch::k1970, seconds, ""});
  const std::vector<Fields> reference = pythonComponents(instants, kCentralEurope);
  ASSERT_EQ(reference.size(), instants.size());
  for (size_t i = 0; i < instants.size(); ++i) {
    SCOPED_TRACE(std::string(epochName(instants[i].epoch)) + " " + std::to_string(instants[i].seconds));
    EXPECT_EQ(componentsOf(dateAt(instants[i]).get(), false), reference[i]);
  }
}

TEST(ZDateTest, LocalComponentsFollowSummerTime) {
  ScopedTimeZone zone(kCentralEurope);
  // Noon on the clock is noon, in winter and in summer.
  const std::pair<ZSmartPtr<ZDate>, int32_t> noons[] = {
      {ZDate::createWithComponents(15, 1, 2024, 12, 0, 0, false), 11},
      {ZDate::createWithComponents(1, 7, 2024, 12, 0, 0, false), 10},
  };
  for (const auto& [noon, utcHour] : noons) {
    EXPECT_EQ(componentsOf(noon.get(), false)[3], 12);
    EXPECT_EQ(componentsOf(noon.get(), true)[3], utcHour);
  }
  EXPECT_EQ(zTimeFromComponents(1, 7, 2024, 12, 0, 0, false), zTimeFromComponents(1, 7, 2024, 10, 0, 0, true));
  // Fields out of range carry over.
  EXPECT_EQ(zTimeFromComponents(32, 1, 2024, 0, 0, 0, true), zTimeFromComponents(1, 2, 2024, 0, 0, 0, true));
}

TEST(ZDateTest, DescriptionShowsLocalTime) {
  {
    ScopedTimeZone zone("UTC0");
    EXPECT_EQ(text(ZDate::createWithComponents(14, 12, 2026, 3, 59, 12, true)->description()),
              "ZDate: Mon 14 Dec 2026 03:59:12");
    EXPECT_EQ(text(ZDate::createWithSecondsSince1904(-0.5)->description()), "ZDate: Thu 31 Dec 1903 23:59:59");
    EXPECT_EQ(text(ZDate::createWithComponents(1, 1, 1, 0, 0, 0, true)->description()),
              "ZDate: Mon 1 Jan 0001 00:00:00");
  }
  ScopedTimeZone zone(kCentralEurope);
  EXPECT_EQ(text(ZDate::createWithComponents(14, 12, 2026, 3, 59, 12, true)->description()),
            "ZDate: Mon 14 Dec 2026 04:59:12");
  EXPECT_EQ(text(ZDate::createWithComponents(29, 2, 2000, 23, 30, 0, true)->description()),
            "ZDate: Wed 1 Mar 2000 00:30:00");
}

TEST(ZDateTest, MomentsNoCalendarCanNameGiveZeroFields) {
  const double moments[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1e300, -1e18};
  for (const double moment : moments) {
    Fields f;
    f.fill(-1);
    EXPECT_EQ(zTimeComponents(true, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], moment), -4) << moment;
    EXPECT_EQ(f, Fields{}) << moment;
  }
  EXPECT_EQ(text(ZDate::createWithSecondsSince1970(1e300)->description()).rfind("ZDate: 1000000000", 0), 0u);
}

}  // namespace
