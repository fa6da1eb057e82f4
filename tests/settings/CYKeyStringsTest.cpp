#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/settings/CYKeyStrings.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"

namespace {

std::string textOf(const ZString* string) { return string ? string->utf8String() : std::string("(null)"); }

std::string labelOf(const char* key) { return textOf(CYKeyStrings::localizedNameForKey(zString(key).get()).get()); }

// Every row of the table shows its translated English label; for an id
// entered twice, the last row is the one that counts.
TEST(CYKeyStringsTest, EveryIdShowsItsLabel) {
  std::map<std::string, std::string> expected;
  for (const CYKeyLabel& row : CYKeyStrings::englishLabels()) {
    expected[row.key] = textOf(ZString::localized(row.label).get());
  }
  for (const auto& [key, label] : expected) {
    EXPECT_EQ(labelOf(key.c_str()), label) << key;
  }
}

// An id typed twice by mistake would silently hide one label; only "name"
// is shared, by the computer and the credential forms, with one label.
TEST(CYKeyStringsTest, OnlyNameIsEnteredTwiceAndBothRowsAgree) {
  std::map<std::string, std::string> seen;
  int nameRows = 0;
  for (const CYKeyLabel& row : CYKeyStrings::englishLabels()) {
    ASSERT_NE(row.key, nullptr);
    ASSERT_NE(row.label, nullptr);
    EXPECT_NE(std::string(row.label), "") << row.key;
    auto [at, inserted] = seen.emplace(row.key, row.label);
    if (std::string(row.key) == "name") {
      ++nameRows;
      EXPECT_EQ(at->second, "Name");
      EXPECT_EQ(std::string(row.label), "Name");
    } else {
      EXPECT_TRUE(inserted) << row.key << " appears more than once";
    }
  }
  EXPECT_EQ(nameRows, 2);
  EXPECT_EQ(CYKeyStrings::englishLabels().size(), 265u);
  EXPECT_EQ(seen.size(), 264u);
}

TEST(CYKeyStringsTest, PlaceholderIdsGiveTheirNumbers) {
  EXPECT_EQ(labelOf("promptTSGPort"), "443");
  EXPECT_EQ(labelOf("promptPortRDP"), "3389");
  EXPECT_EQ(labelOf("kNetScannerKeyPromptAMTPort"), "16992");
}

TEST(CYKeyStringsTest, TextsThatAreNoIdPassThroughUnchanged) {
  EXPECT_EQ(labelOf("rdp.ignoreCert"), "rdp.ignoreCert");
  EXPECT_EQ(labelOf("errorServerPort"), "Invalid port specified");
  EXPECT_EQ(labelOf("Invalid port specified"), "Invalid port specified");
  EXPECT_EQ(labelOf(""), "");
  // Ids are matched exactly, never by case.
  EXPECT_EQ(labelOf("ERRORSERVERPORT"), "ERRORSERVERPORT");
  EXPECT_FALSE(CYKeyStrings::localizedNameForKey(nullptr));
}

TEST(CYKeyStringsTest, UnusualLayoutIdsAreKeptAsStored) {
  EXPECT_EQ(labelOf("gr-EL"), "Greek");
  EXPECT_EQ(labelOf("ko-KO"), "Korean");
  EXPECT_EQ(labelOf("ar-AR"), "Arabic");
  EXPECT_EQ(labelOf("el-GR"), "el-GR");
}

TEST(CYKeyStringsTest, NameShowsNameThoughEnteredTwice) { EXPECT_EQ(labelOf("name"), "Name"); }

// The table is one process-wide object, made through the class registry by
// its name.
TEST(CYKeyStringsTest, OneSharedTableMadeThroughTheRegistry) {
  ZSmartPtr<CYKeyStrings> first = CYKeyStrings::shared();
  ASSERT_TRUE(first);
  EXPECT_EQ(CYKeyStrings::shared().get(), first.get());
  ZSmartPtr<ZObject> byName = ZClassFactory::shared()->sharedInstance(0, "CYKeyStrings");
  EXPECT_EQ(byName.get(), static_cast<ZObject*>(first.get()));
  EXPECT_EQ(textOf(first->labelForKey(zString("rdp.tsgBypassLocal").get()).get()), "Bypass for local addresses");
}

}  // namespace
