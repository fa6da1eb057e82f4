#pragma once
// Points in time and the clocks.
//
// A ZDate holds seconds since 1970-01-01 00:00:00 UTC as a double and never
// changes; it converts to and from the two other epochs in use, 2001-01-01
// (the reference date) and 1904-01-01, and breaks down into calendar fields.
//
// Two clocks: the wall clock says what time it is and can jump when the
// system time is set; the monotonic clock never does, so everything that
// measures an interval (waits, timers, time-outs, rates) reads the monotonic
// one.

#include <cstdint>

#include "foundation/ZObject.h"

class ZString;

// Seconds from 1970-01-01 to 2001-01-01 and from 1904-01-01 to 1970-01-01.
inline constexpr int64_t kZReferenceDateSince1970 = 978307200;
inline constexpr int64_t kZ1970Since1904 = 2082844800;

// The wall clock.
double zSecondsSince1970();
int64_t zMicrosecondsSince1970();
int64_t zMicrosecondsSinceReferenceDate();
// The monotonic clock, from an unspecified start.
int64_t zMonotonicMicroseconds();
// Rounded to the closest microsecond (halves to even); saturates, NaN gives 0.
int64_t zSecondsToMicroseconds(double seconds);

// Calendar fields (month 1-12, year in full) as seconds since 2001, read in UTC
// or in the local time zone. Fields out of their range carry over, as with
// the C library (32 January is 1 February). A local time that daylight saving
// makes ambiguous or skips is resolved by the C library.
double zTimeFromComponents(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute, int32_t second,
                           bool utc);
// The calendar fields of a moment given as seconds since 2001, in UTC or
// local time: month 1-12, year in full, weekday 0 = Sunday. A fraction of a
// second belongs to the second it falls in, before the epoch too. Any out
// pointer may be null. Returns 0, or -4 (every field 0) when the moment is
// beyond what the calendar can name (NaN, infinities, years past 2^31).
int32_t zTimeComponents(bool utc, int32_t* day, int32_t* month, int32_t* year, int32_t* hour, int32_t* minute,
                        int32_t* second, int32_t* weekday, double secondsSinceReferenceDate);

class ZDate : public ZObject {
 public:
  static constexpr char kClassName[] = "ZDate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZDate, ZObject>(this, name); }

  // Now, by the wall clock.
  static ZSmartPtr<ZDate> date();
  static ZSmartPtr<ZDate> createWithSecondsSince1970(double seconds);
  static ZSmartPtr<ZDate> createWithSecondsSinceReferenceDate(double seconds);
  static ZSmartPtr<ZDate> createWithSecondsSince1904(double seconds);
  // Through zTimeFromComponents.
  static ZSmartPtr<ZDate> createWithComponents(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute,
                                               int32_t second, bool utc);

  // The wall clock as seconds since 2001, without making a date.
  static double timeIntervalSinceReferenceDate();
  // -1 when a is earlier, 1 when later, else 0.
  static int compare(const ZDate* a, const ZDate* b);

  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  // "ZDate: Mon 14 Dec 2026 03:59:12" in local time.
  ZSmartPtr<ZString> description() const override;

  ZSmartPtr<ZDate> dateByAddingSeconds(double seconds) const;
  bool isEqualToDate(const ZDate* date) const { return m_seconds == date->m_seconds; }
  double secondsSince1970() const { return m_seconds; }
  double secondsSinceReferenceDate() const { return m_seconds - kZReferenceDateSince1970; }
  double secondsSince1904() const { return m_seconds + kZ1970Since1904; }
  // Negative for dates in the past.
  double secondsSinceNow() const { return m_seconds - zSecondsSince1970(); }
  double secondsSinceDate(const ZDate* date) const { return m_seconds - date->m_seconds; }
  int32_t getComponents(bool utc, int32_t* day, int32_t* month, int32_t* year, int32_t* hour, int32_t* minute,
                        int32_t* second, int32_t* weekday) const {
    return zTimeComponents(utc, day, month, year, hour, minute, second, weekday, secondsSinceReferenceDate());
  }

 private:
  explicit ZDate(double secondsSince1970) : m_seconds(secondsSince1970) {}

  const double m_seconds;
};
