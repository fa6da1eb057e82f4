#include "platform/Foundation/ZDateFormatterICU.h"

#include <unicode/dtptngen.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/ZClassFactory.h"
#include "foundation/ZDate.h"
#include "foundation/ZString.h"

namespace {

ZClassRegistration<ZDateFormatterICU> s_registration(ZDateFormatter::kClassName);

icu::Locale formattingLocale() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const std::string_view locale(value);
    if (locale == "C" || locale == "POSIX" || locale.starts_with("C.")) break;
    // The code set and modifier ("de_DE.UTF-8@euro") say nothing about formats.
    return icu::Locale::createCanonical(std::string(locale.substr(0, locale.find_first_of(".@"))).c_str());
  }
  return icu::Locale("en");
}

std::unique_ptr<icu::SimpleDateFormat> shortStyles(const icu::Locale& locale) {
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kShort, locale));
  // Every calendar ICU picks for the short styles formats by pattern.
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (!simple) return nullptr;
  format.release();
  simple->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
  return std::unique_ptr<icu::SimpleDateFormat>(simple);
}

icu::UnicodeString unicodeOf(const ZString* text) {
  return icu::UnicodeString(text->characters(), static_cast<int32_t>(text->length()));
}

}  // namespace

ZDateFormatterICU::ZDateFormatterICU() : m_locale(formattingLocale()), m_format(shortStyles(m_locale)) {
  if (m_format) m_format->toPattern(m_shortPattern);
}

ZDateFormatterICU::~ZDateFormatterICU() = default;

void ZDateFormatterICU::setTemplate(const ZString* dateTemplate) {
  std::lock_guard lock(m_mutex);
  if (!m_format) return;
  if (!dateTemplate || dateTemplate->length() == 0) {
    m_format->applyPattern(m_shortPattern);
    return;
  }
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(m_locale, error));
  if (U_FAILURE(error)) return;
  const icu::UnicodeString pattern = generator->getBestPattern(unicodeOf(dateTemplate), error);
  // A template ICU cannot read leaves the format as it was.
  if (U_FAILURE(error)) return;
  m_format->applyPattern(pattern);
}

ZSmartPtr<ZString> ZDateFormatterICU::stringFromDate(const ZDate* date) {
  if (!date) return nullptr;
  icu::UnicodeString text;
  {
    std::lock_guard lock(m_mutex);
    if (!m_format) return nullptr;
    m_format->format(date->secondsSince1970() * 1000.0, text);
  }
  ZSmartPtr<ZMutableString> string = ZMutableString::create();
  string->appendCharacters(text.getBuffer(), text.length());
  return string;
}
