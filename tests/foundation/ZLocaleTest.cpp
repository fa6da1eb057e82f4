#include <gtest/gtest.h>

#include <string>

#include "ScopedEnvironment.h"
#include "ScopedTimeZone.h"
#include "TemporaryFolder.h"
#include "foundation/ZDate.h"
#include "foundation/ZDateFormatter.h"
#include "foundation/ZLocale.h"
#include "foundation/ZString.h"
#include "platform/Foundation/ZDateFormatterICU.h"
#include "platform/Foundation/ZLocalePosix.h"

namespace {

using file_test::str;
using file_test::textOf;

TEST(ZLocaleTest, TheRegistryMakesTheEnvironmentLocale) { EXPECT_NE(zCast<ZLocalePosix>(ZLocale::create()), nullptr); }

TEST(ZLocaleTest, PreferredLanguageFollowsTheEnvironmentInOrder) {
  const struct {
    const char* language;
    const char* all;
    const char* messages;
    const char* lang;
    const char* expected;
  } cases[] = {
      {"de_AT:fr", "it_IT.UTF-8", "es_ES", "pt_PT", "de-AT"},
      {nullptr, "fr_CA.UTF-8", "it_IT", "de_DE", "fr-CA"},
      {nullptr, nullptr, "it_IT@euro", "de_DE", "it-IT"},
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", "ja-JP"},
      {nullptr, nullptr, nullptr, "pt", "pt"},
      // Empty variables count as unset.
      {"", "", "", "sv_SE.UTF-8", "sv-SE"},
      {"::", nullptr, nullptr, "nb_NO.UTF-8", "nb-NO"},
      // A C locale keeps the messages in English, whatever LANGUAGE says.
      {"de", nullptr, nullptr, "C.UTF-8", "en"},
      {"de", "POSIX", nullptr, "de_DE", "en"},
      {nullptr, "C", "de_DE", "de_DE", "en"},
      {"de", nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, nullptr, nullptr, "en"},
  };
  for (const auto& c : cases) {
    ScopedEnvironment environment;
    environment.setMessageLocale(c.language, c.all, c.messages, c.lang);
    SCOPED_TRACE(std::string("LANGUAGE=") + (c.language ? c.language : "(unset)") +
                 " LC_ALL=" + (c.all ? c.all : "(unset)") + " LC_MESSAGES=" + (c.messages ? c.messages : "(unset)") +
                 " LANG=" + (c.lang ? c.lang : "(unset)"));
    ZSmartPtr<ZLocale> locale = ZLocale::create();
    ASSERT_TRUE(locale);
    EXPECT_EQ(textOf(locale->preferredLanguage().get()), c.expected);
    EXPECT_EQ(textOf(ZLocale::currentLanguage().get()), c.expected);
  }
}

// 2026-03-05 14:07:09 UTC, a Thursday.
ZSmartPtr<ZDate> sampleDate() { return ZDate::createWithComponents(5, 3, 2026, 14, 7, 9, true); }

// The locale's texts as ICU's data writes them: English puts a narrow no-break
// space before the day period.
#define NNBSP "\u202F"

TEST(ZDateFormatterTest, FormatsByStyleAndTemplateInTheTimeLocaleAndZone) {
  const struct {
    const char* lcAll;
    const char* lcTime;
    const char* lang;
    const char* zone;
    // Null for the short styles.
    const char* dateTemplate;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "UTC", nullptr, "3/5/26, 2:07" NNBSP "PM"},
      {nullptr, nullptr, "C.UTF-8", "UTC", nullptr, "3/5/26, 2:07" NNBSP "PM"},
      {nullptr, nullptr, "de_DE.UTF-8", "Europe/Berlin", nullptr, "05.03.26, 15:07"},
      {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "UTC", nullptr, "05/03/2026 14:07"},
      {"ja_JP.UTF-8", "fr_FR", "de_DE", "Asia/Tokyo", nullptr, "2026/03/05 23:07"},
      {nullptr, nullptr, "en_GB.UTF-8", "Asia/Kolkata", nullptr, "05/03/2026, 19:37"},
      {nullptr, nullptr, "en_US.UTF-8", "UTC", "yMMMd", "Mar 5, 2026"},
      {nullptr, nullptr, "de_DE.UTF-8", "UTC", "yMMMd", "5. März 2026"},
      {nullptr, nullptr, "fr_FR.UTF-8", "UTC", "yMMMd", "5 mars 2026"},
      {nullptr, nullptr, "en_US.UTF-8", "UTC", "yMMMMEEEEd", "Thursday, March 5, 2026"},
      {nullptr, nullptr, "de_DE.UTF-8", "UTC", "yMMMMEEEEd", "Donnerstag, 5. März 2026"},
      // The field order of the template does not matter; the locale's does.
      {nullptr, nullptr, "en_US.UTF-8", "UTC", "dMMMy", "Mar 5, 2026"},
      {nullptr, nullptr, "en_US.UTF-8", "UTC", "jm", "2:07" NNBSP "PM"},
      {nullptr, nullptr, "de_DE.UTF-8", "Europe/Berlin", "jms", "15:07:09"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll    ? c.lcAll
                             : c.lcTime ? c.lcTime
                             : c.lang   ? c.lang
                                        : "(no locale)") +
                 " " + c.zone + " " + (c.dateTemplate ? c.dateTemplate : "(short styles)"));
    ScopedEnvironment environment;
    environment.set("LC_ALL", c.lcAll);
    environment.set("LC_TIME", c.lcTime);
    environment.set("LANG", c.lang);
    ScopedTimeZone zone(c.zone);
    ZSmartPtr<ZDateFormatter> formatter = ZDateFormatter::create();
    ASSERT_TRUE(formatter);
    EXPECT_NE(zCast<ZDateFormatterICU>(formatter), nullptr);
    if (c.dateTemplate) formatter->setTemplate(str(c.dateTemplate).get());
    EXPECT_EQ(textOf(formatter->stringFromDate(sampleDate().get()).get()), c.expected);
  }
}

TEST(ZDateFormatterTest, AnEmptyOrNullTemplateGoesBackToTheShortStyles) {
  ScopedEnvironment environment;
  environment.set("LC_ALL", "de_DE.UTF-8");
  ScopedTimeZone zone("UTC");
  ZSmartPtr<ZDateFormatter> formatter = ZDateFormatter::create();
  ASSERT_TRUE(formatter);
  for (const char* reset : {"", static_cast<const char*>(nullptr)}) {
    formatter->setTemplate(str("yMMMd").get());
    formatter->setTemplate(reset ? str(reset).get() : nullptr);
    EXPECT_EQ(textOf(formatter->stringFromDate(sampleDate().get()).get()), "05.03.26, 14:07");
  }
}

TEST(ZDateFormatterTest, ANullDateGivesNull) {
  ZSmartPtr<ZDateFormatter> formatter = ZDateFormatter::create();
  ASSERT_TRUE(formatter);
  EXPECT_EQ(formatter->stringFromDate(nullptr), nullptr);
}

}  // namespace
