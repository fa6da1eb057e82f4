#include "foundation/ZDate.h"

#include <bit>
#include <cmath>
#include <ctime>

#include "foundation/ZGeometry.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"

namespace {

timespec readClock(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return now;
}

int64_t microseconds(const timespec& time) { return static_cast<int64_t>(time.tv_sec) * 1000000 + time.tv_nsec / 1000; }

constexpr const char* kWeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

double zSecondsSince1970() {
  const timespec now = readClock(CLOCK_REALTIME);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int64_t zMicrosecondsSince1970() { return microseconds(readClock(CLOCK_REALTIME)); }

int64_t zMicrosecondsSinceReferenceDate() { return zMicrosecondsSince1970() - kZReferenceDateSince1970 * 1000000; }

int64_t zMonotonicMicroseconds() { return microseconds(readClock(CLOCK_MONOTONIC)); }

int64_t zSecondsToMicroseconds(double seconds) { return zTruncateToInteger<int64_t>(std::rint(seconds * 1e6)); }

double zTimeFromComponents(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute, int32_t second,
                           bool utc) {
  tm fields{};
  fields.tm_mday = day;
  fields.tm_mon = month - 1;
  fields.tm_year = year - 1900;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // Not known: the C library finds out whether daylight saving is in effect at
  // that local time, so 12:00 in summer is 12:00 on the clock, not 13:00.
  fields.tm_isdst = -1;
  const time_t moment = utc ? timegm(&fields) : mktime(&fields);
  return static_cast<double>(moment) - kZReferenceDateSince1970;
}

int32_t zTimeComponents(bool utc, int32_t* day, int32_t* month, int32_t* year, int32_t* hour, int32_t* minute,
                        int32_t* second, int32_t* weekday, double secondsSinceReferenceDate) {
  // Down to the start of the second: half a second before the epoch is still
  // the epoch's last second, not its first.
  const double whole = std::floor(secondsSinceReferenceDate);
  tm fields{};
  // 2^62 seconds is far beyond any year an int can hold; NaN fails both tests.
  bool known = whole > -0x1p62 && whole < 0x1p62;
  if (known) {
    const time_t moment = static_cast<time_t>(whole) + kZReferenceDateSince1970;
    known = (utc ? gmtime_r(&moment, &fields) : localtime_r(&moment, &fields)) != nullptr &&
            fields.tm_year <= INT32_MAX - 1900;
  }
  if (!known) fields = tm{};
  auto put = [known](int32_t* out, int32_t value) {
    if (out) *out = known ? value : 0;
  };
  put(day, fields.tm_mday);
  put(month, fields.tm_mon + 1);
  put(year, fields.tm_year + 1900);
  put(hour, fields.tm_hour);
  put(minute, fields.tm_min);
  put(second, fields.tm_sec);
  put(weekday, fields.tm_wday);
  return known ? 0 : kZResultOverflow;
}

ZSmartPtr<ZDate> ZDate::date() { return createWithSecondsSince1970(zSecondsSince1970()); }

ZSmartPtr<ZDate> ZDate::createWithSecondsSince1970(double seconds) { return ZSmartPtr<ZDate>(new ZDate(seconds)); }

ZSmartPtr<ZDate> ZDate::createWithSecondsSinceReferenceDate(double seconds) {
  return createWithSecondsSince1970(seconds + kZReferenceDateSince1970);
}

ZSmartPtr<ZDate> ZDate::createWithSecondsSince1904(double seconds) {
  return createWithSecondsSince1970(seconds - kZ1970Since1904);
}

ZSmartPtr<ZDate> ZDate::createWithComponents(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute,
                                             int32_t second, bool utc) {
  return createWithSecondsSinceReferenceDate(zTimeFromComponents(day, month, year, hour, minute, second, utc));
}

double ZDate::timeIntervalSinceReferenceDate() { return zSecondsSince1970() - kZReferenceDateSince1970; }

int ZDate::compare(const ZDate* a, const ZDate* b) {
  if (a->m_seconds < b->m_seconds) return -1;
  if (a->m_seconds > b->m_seconds) return 1;
  return 0;
}

bool ZDate::isEqual(const ZObject* other) const {
  if (other == this) return true;
  const ZDate* date = zCastBorrowed<ZDate>(other);
  return date && date->m_seconds == m_seconds;
}

uint64_t ZDate::hash() const {
  // 0.0 and -0.0 are the same moment, so they must hash alike.
  return m_seconds == 0 ? 0 : std::bit_cast<uint64_t>(m_seconds);
}

ZSmartPtr<ZString> ZDate::description() const {
  int32_t day, month, year, hour, minute, second, weekday;
  if (getComponents(false, &day, &month, &year, &hour, &minute, &second, &weekday) != 0)
    return ZString::createWithCFormat("ZDate: %f", m_seconds);
  return ZString::createWithCFormat("ZDate: %s %d %s %04d %02d:%02d:%02d", kWeekdayNames[weekday], day,
                                    kMonthNames[month - 1], year, hour, minute, second);
}

ZSmartPtr<ZDate> ZDate::dateByAddingSeconds(double seconds) const {
  return createWithSecondsSince1970(m_seconds + seconds);
}
