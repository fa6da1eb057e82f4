#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZGUID.h"
#include "foundation/ZLocalization.h"
#include "foundation/ZNull.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZResourceLoader.h"
#include "foundation/ZSet.h"
#include "foundation/ZString.h"
#include "foundation/ZSystemDirectoriesXDG.h"
#include "foundation/ZValue.h"

namespace {

using file_test::str;
using file_test::textOf;

TEST(ZPlatformBridgeTest, NoObjectHasAPlatformCounterpart) {
  const int32_t record = 7;
  const ZSmartPtr<ZObject> objects[] = {
      str("text"),
      ZNumber::numberWithInt(1),
      ZDate::createWithSecondsSince1970(0),
      ZData::createWithBytes("ab", 2),
      ZMutableData::create(),
      ZMutableArray::create(),
      ZDictionary::create(),
      ZMutableSet::create(),
      ZNull::null(),
      ZValue::createWithBytes(&record, "i"),
      ZGUID::create(),
  };
  for (const ZSmartPtr<ZObject>& object : objects) EXPECT_EQ(object->cocoaObject(), nullptr) << object->className();
}

TEST(ZLocalizationTest, PreferredLanguagesFollowTheMessageLocale) {
  struct Case {
    const char* language;
    const char* all;
    const char* messages;
    const char* lang;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "de_AT.UTF-8", {"de_AT", "de"}},
      {nullptr, nullptr, nullptr, "fr", {"fr"}},
      {nullptr, nullptr, "it_IT@euro", "de_AT.UTF-8", {"it_IT", "it"}},
      {nullptr, "pt_BR.UTF-8", "it_IT", "de_AT", {"pt_BR", "pt"}},
      {"sv:de_CH:de", nullptr, nullptr, "en_US.UTF-8", {"sv", "de_CH", "de"}},
      {"::", nullptr, nullptr, "en_US.UTF-8", {"en_US", "en"}},
      // A C locale keeps everything in English, whatever LANGUAGE says.
      {"de", nullptr, nullptr, "C", {}},
      {"de", "POSIX", nullptr, "de_DE", {}},
      {"de", nullptr, nullptr, "C.UTF-8", {}},
      {"de", nullptr, nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    ScopedEnvironment environment;
    environment.setMessageLocale(c.language, c.all, c.messages, c.lang);
    EXPECT_EQ(ZLocalization::preferredLanguages(), c.expected) << (c.lang ? c.lang : "(no LANG)");
  }
}

class ZLocalizationTableTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.valid());
    ZSystemDirectoriesXDG::setRootDirectory(str(m_folder.path()).get());
    mkdir(m_folder.path("Resources").c_str(), 0700);
    m_loader = ZClassFactory::shared()->createInstanceOf<ZResourceLoader>();
    ASSERT_TRUE(m_loader);
  }
  void TearDown() override { ZSystemDirectoriesXDG::setRootDirectory(nullptr); }

  void writeTable(const std::string& language, const std::string& bytes) {
    const std::string folder = m_folder.path("Resources/" + language + ".lproj");
    mkdir(folder.c_str(), 0700);
    file_test::writeFile(folder + "/Localizable.strings", bytes);
  }
  void writeTable(const std::string& language, const ZDictionary* table) {
    ZSmartPtr<ZMutableData> data = ZMutableData::create();
    ASSERT_EQ(ZPropertyListWriter::writeToData(table, data.get()), 0);
    writeTable(language, std::string(reinterpret_cast<const char*>(data->bytes()), data->length()));
  }

  file_test::TemporaryFolder m_folder;
  ZSmartPtr<ZResourceLoader> m_loader;
};

TEST_F(ZLocalizationTableTest, TheFirstLanguageWithAReadableTableTranslates) {
  ZSmartPtr<ZMutableDictionary> german = ZMutableDictionary::create();
  german->setObjectForKey(str("Abbrechen").get(), str("Cancel").get());
  german->setObjectForKey(str("Verbindung wird wiederhergestellt\xE2\x80\xA6").get(), str("Reconnecting...").get());
  german->setObjectForKey(ZNumber::numberWithInt(5).get(), str("Not text").get());
  writeTable("de", german.get());
  writeTable("fr", "not a property list");  // unreadable: passed over
  ZSmartPtr<ZLocalization> localization = ZLocalization::load(m_loader.get(), {"it", "fr", "de", "en"});
  EXPECT_EQ(localization->language(), "de");
  const std::pair<const char*, const char*> cases[] = {
      {"Cancel", "Abbrechen"},
      {"Reconnecting...", "Verbindung wird wiederhergestellt\xE2\x80\xA6"},
      {"Not text", "Not text"},
      {"Missing", "Missing"},
      {"", ""},
  };
  for (const auto& [key, text] : cases) EXPECT_EQ(textOf(localization->textForKey(str(key).get()).get()), text);
  EXPECT_FALSE(localization->textForKey(nullptr));
}

TEST_F(ZLocalizationTableTest, WithoutATableEveryKeyIsItsOwnText) {
  writeTable("fr", "bplist00");
  for (const std::vector<std::string>& languages : {std::vector<std::string>{}, {"fr"}, {"es"}, {"../Resources/de"}}) {
    ZSmartPtr<ZLocalization> localization = ZLocalization::load(m_loader.get(), languages);
    EXPECT_EQ(localization->language(), "");
    EXPECT_EQ(textOf(localization->textForKey(str("Cancel").get()).get()), "Cancel");
  }
}

TEST(ZStringLocalizedTest, UntranslatedKeysComeBackAsTheirOwnText) {
  EXPECT_FALSE(ZString::localized(nullptr));
  EXPECT_FALSE(ZString::localized(nullptr, "a comment"));
  EXPECT_EQ(textOf(ZString::localized("A key no table will ever have \xE2\x9C\x93").get()),
            "A key no table will ever have \xE2\x9C\x93");
  EXPECT_EQ(textOf(ZString::localized("Another untranslated key", "the comment changes nothing").get()),
            "Another untranslated key");
}

}  // namespace
