#pragma once
// Date formatting over ICU. The locale is the one the C library formats times
// in (LC_ALL, LC_TIME, then LANG; "en" for "C", "POSIX" or none), the time
// zone the system's (TZ, else /etc/localtime), both read when the formatter
// is made.

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <memory>

#include "foundation/ZDateFormatter.h"
#include "foundation/ZMutexInline.h"

template <class T>
class ZClassRegistration;

class ZDateFormatterICU final : public ZDateFormatter {
 public:
  static constexpr char kClassName[] = "ZDateFormatterICU";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZDateFormatterICU, ZDateFormatter>(this, name); }

  void setTemplate(const ZString* dateTemplate) override;
  ZSmartPtr<ZString> stringFromDate(const ZDate* date) override;

 private:
  friend class ZClassRegistration<ZDateFormatterICU>;
  ZDateFormatterICU();
  ~ZDateFormatterICU() override;

  ZMutexInline m_mutex;
  const icu::Locale m_locale;
  // Null only when ICU could make no formatter for the locale.
  std::unique_ptr<icu::SimpleDateFormat> m_format;
  // The pattern of the short date and time styles.
  icu::UnicodeString m_shortPattern;
};
