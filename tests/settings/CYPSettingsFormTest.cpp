#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/settings/CYKeyStrings.h"
#include "app/settings/CYPSettings.h"
#include "foundation/ZData.h"
#include "tests/settings/RecordFormTestSupport.h"

namespace {

using settings_test::descriptionOf;
using settings_test::Entries;
using settings_test::Errors;
using settings_test::errorsOf;
using settings_test::showWithKinds;
using settings_test::str;
using settings_test::textOf;

// A named, addressed VELA computer, so the common checks find nothing.
ZSmartPtr<CYPSettings> newRecord() {
  return zCast<CYPSettings>(RFBServerSettings::createWithType(str("connectionTypeCYP").get(), str("Studio").get(),
                                                              str("studio.example.test").get(), nullptr));
}

// A computer of the cloud account, reached through the cloud agent.
ZSmartPtr<CYPSettings> newCloudRecord() {
  return zCast<CYPSettings>(RFBServerSettings::createForCloudComputer(
      str("connectionTypeCYP").get(), str("Studio").get(), str("ABC123").get(), nullptr));
}

ZSmartPtr<ZMutableDictionary> display(ZSmartPtr<ZObject> displayID, int32_t width, int32_t height) {
  ZSmartPtr<ZMutableDictionary> entry = ZMutableDictionary::create();
  if (displayID) entry->setObjectForKey(displayID.get(), str("displayId").get());
  entry->setObjectForKey(ZNumber::numberWithInt(width), str("width"));
  entry->setObjectForKey(ZNumber::numberWithInt(height), str("height"));
  return entry;
}

ZSmartPtr<ZObject> displayID(uint64_t value) { return ZNumber::numberWithUnsignedLongLong(value); }

// --- Descriptions

TEST(CYPSettingsFormTest, EachVELAKeyIsDescribedAsTheEditorShowsIt) {
  const struct {
    const char* key;
    Entries description;
  } cases[] = {
      {"cyp.port", {{"type", "int"}, {"promptValue", "promptCYPPort"}}},
      {"cyp.username", {{"type", "string"}, {"promptValue", "promptCYPUsername"}}},
      // Only the types a computer keeps; they are stored as numbers.
      {"cyp.authType",
       {{"type", "select"},
        {"values", "[i32:-1, i32:0, i32:5, i32:6]"},
        {"friendlyValues", "[Ask If Needed, No Authentication, Access Code, System Logon]"}}},
      {"cyp.qualityLevel",
       {{"type", "select"},
        {"values", "[cyp.qualityLevel.smooth, cyp.qualityLevel.balanced, apple.qualityLevel.sharp]"}}},
      {"cyp.keyboardMode", {{"type", "select"}, {"values", "[cyp.keyboardModeUnicode, cyp.keyboardModeKeysyms]"}}},
      // Everything else is the computer's form.
      {"name", {{"type", "string"}, {"promptValue", "promptName"}}},
      {"cyp.enableScaling", {}},
      {"cyp.Port", {}},
  };
  ZSmartPtr<CYPSettings> record = newRecord();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(descriptionOf(record.get(), c.key), c.description);
  }
}

TEST(CYPSettingsFormTest, TitlesPlaceholdersAndChoiceTextsComeFromTheLabelTable) {
  const struct {
    const char* id;
    const char* label;
  } cases[] = {
      {"promptCYPPort", "5850"},
      {"promptCYPUsername", "enter username"},
      {"promptCYPPassword", "enter password"},
      {"cyp.qualityLevel.smooth", "Smooth"},
      {"cyp.qualityLevel.balanced", "Balanced"},
      {"apple.qualityLevel.sharp", "Sharp"},
      {"cyp.keyboardModeUnicode", "Unicode"},
      {"cyp.keyboardModeKeysyms", "Keycodes"},
      {"cyp.port", "Port"},
      {"cyp.username", "Username"},
      {"cyp.password", "Password"},
      {"cyp.authType", "Type"},
      {"cyp.qualityLevel", "Quality"},
      {"cyp.activeDisplayID", "Display"},
      {"cyp.keyboardMode", "Keyboard Mode"},
      {"clipboard.isAutoSyncEnabled", "Synchronize Clipboard"},
      {"errorServerPort", "Invalid port specified"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textOf(CYKeyStrings::localizedNameForKey(str(c.id).get())), c.label) << c.id;
  }
}

TEST(CYPSettingsFormTest, TheDisplayChoiceOffersTheCombinedDesktopThenEachDisplay) {
  ZSmartPtr<CYPSettings> record = newRecord();
  record->setDisplayList(ZArray::createWithObjects(display(displayID(4294967295), 3840, 1080),
                                                   display(displayID(1), 1920, 1080), display(displayID(2), 1920, 1080))
                             .get());
  EXPECT_EQ(descriptionOf(record.get(), "cyp.activeDisplayID"),
            (Entries{{"type", "select"},
                     {"values", "[u64:4294967295, i32:1, i32:2]"},
                     {"friendlyValues", "[Combined 3840x1080, Display 1: 1920x1080, Display 2: 1920x1080]"}}));
}

TEST(CYPSettingsFormTest, WithoutADisplayListTheDisplayChoiceIsEmpty) {
  EXPECT_EQ(descriptionOf(newRecord().get(), "cyp.activeDisplayID"),
            (Entries{{"type", "select"}, {"values", "[]"}, {"friendlyValues", "[]"}}));
}

// An entry the choice could not store would leave every later label beside
// the wrong display.
TEST(CYPSettingsFormTest, EntriesWithoutADisplayIdAreLeftOutAndTheLabelsStayInStep) {
  ZSmartPtr<CYPSettings> record = newRecord();
  record->setDisplayList(ZArray::createWithObjects(display(displayID(4294967295), 3840, 1080),
                                                   display(nullptr, 1280, 720), str("not a display"),
                                                   display(str("3"), 800, 600), display(displayID(2), 1920, 1080))
                             .get());
  EXPECT_EQ(descriptionOf(record.get(), "cyp.activeDisplayID"),
            (Entries{{"type", "select"},
                     {"values", "[u64:4294967295, i32:2]"},
                     {"friendlyValues", "[Combined 3840x1080, Display 4: 1920x1080]"}}));
}

TEST(CYPSettingsFormTest, DescribingTheDisplaysLeavesTheRecordsListAsItWas) {
  ZSmartPtr<CYPSettings> record = newRecord();
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (uint64_t id : {uint64_t{4294967295}, uint64_t{2}, uint64_t{1}})
    list->addObject(display(displayID(id), 1920, 1080));
  record->setDisplayList(list.get());
  const std::string before = showWithKinds(list.get());
  ZSmartPtr<ZMutableDictionary> description = record->descriptionForKey(str("cyp.activeDisplayID").get());
  // The description's own arrays are not the record's list, so editing them
  // cannot reach the record.
  EXPECT_NE(description->objectForKey(str("values").get()).get(), static_cast<ZObject*>(list.get()));
  zCast<ZMutableArray>(description->objectForKey(str("values").get()))->removeAllObjects();
  EXPECT_EQ(record->displayList().get(), static_cast<ZArray*>(list.get()));
  EXPECT_EQ(showWithKinds(record->displayList().get()), before);
  EXPECT_EQ(list->count(), 3u);
}

// --- Validation

void setPort(CYPSettings* record, int64_t port) {
  record->setObjectForKey(ZNumber::numberWithLongLong(port).get(), str("cyp.port").get());
}

TEST(CYPSettingsFormTest, ThePortMustBeFrom1To65535UnlessTheCloudAgentConnects) {
  const Errors portError{{"cyp.port", "errorServerPort"}};
  const struct {
    bool cloud;
    int64_t port;  // -1: none stored
    Errors errors;
  } cases[] = {
      {false, -1, {}},
      {false, 0, portError},
      {false, 1, {}},
      {false, 65535, {}},
      {false, 65536, portError},
      {false, 70000, portError},
      {false, (int64_t{1} << 32) + 5850, portError},
      {true, -1, {}},
      {true, 0, {}},
      {true, 70000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cloud ? "cloud agent, " : "direct, ") + "port " + std::to_string(c.port));
    ZSmartPtr<CYPSettings> record = c.cloud ? newCloudRecord() : newRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->isCloudAgent(), c.cloud);
    if (c.port >= 0) setPort(record.get(), c.port);
    EXPECT_EQ(errorsOf(record.get()), c.errors);
  }
}

TEST(CYPSettingsFormTest, EveryComputersChecksComeFirst) {
  ZSmartPtr<CYPSettings> record = newRecord();
  record->setObjectForKey(str("").get(), str("name").get());
  setPort(record.get(), 0);
  EXPECT_EQ(errorsOf(record.get()), (Errors{{"name", "errorServerName"}, {"cyp.port", "errorServerPort"}}));
}

TEST(CYPSettingsFormTest, AComputerBehindALocalAgentIsStillCheckedForItsPort) {
  ZSmartPtr<CYPSettings> record = newRecord();
  record->setAgentKind(str("agent.useLocal").get());
  setPort(record.get(), 0);
  EXPECT_EQ(errorsOf(record.get()), (Errors{{"cyp.port", "errorServerPort"}}));
}

}  // namespace
