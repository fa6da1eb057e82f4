#include "app/settings/CYSettingsModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/RFBServerSettings.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::Entries;
using settings_test::itemAt;
using settings_test::str;
using settings_test::textOf;

ZSmartPtr<RFBServerSettings> newRecord() { return RFBServerSettings::createWithDictionary(nullptr); }

// What every typed getter reads for one stored value.
struct TypedRead {
  const char* what;
  std::function<ZSmartPtr<ZObject>()> value;
  bool isNumber;
  bool boolValue;
  int32_t intValue;
  double doubleValue;
  bool isString;
  bool isData;
  bool isDictionary;
};

TEST(CYSettingsModelTest, TypedGettersReadOnlyTheirOwnKindAndNeverConvert) {
  const std::vector<TypedRead> cases = {
      {"absent", [] { return ZSmartPtr<ZObject>(); }, false, false, 0, 0.0, false, false, false},
      {"string \"1\"", [] { return ZSmartPtr<ZObject>(str("1")); }, false, false, 0, 0.0, true, false, false},
      {"double 2.9", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithDouble(2.9)); }, true, false, 2, 2.9, false,
       false, false},
      {"float -0.5", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithFloat(-0.5f)); }, true, false, 0, -0.5, false,
       false, false},
      {"bool true", [] { return ZSmartPtr<ZObject>(ZNumber::trueNumber()); }, true, true, 1, 1.0, false, false, false},
      {"bool false", [] { return ZSmartPtr<ZObject>(ZNumber::falseNumber()); }, true, false, 0, 0.0, false, false,
       false},
      {"int 7", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithInt(7)); }, true, true, 7, 7.0, false, false, false},
      {"int -3", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithInt(-3)); }, true, true, -3, -3.0, false, false,
       false},
      // 2^32 + 5 narrows to its low 32 bits and is still true.
      {"int64 2^32+5", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithLongLong((int64_t{1} << 32) + 5)); }, true,
       true, 5, 4294967301.0, false, false, false},
      {"data", [] { return ZSmartPtr<ZObject>(ZData::createWithBytes("ab", 2)); }, false, false, 0, 0.0, false, true,
       false},
      {"dictionary", [] { return ZSmartPtr<ZObject>(ZMutableDictionary::create()); }, false, false, 0, 0.0, false,
       false, true},
  };
  ZSmartPtr<RFBServerSettings> record = newRecord();
  ZSmartPtr<ZString> key = str("some.key");
  for (const TypedRead& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<ZObject> value = c.value();
    ASSERT_EQ(record->setObjectForKey(value.get(), key.get()), 0);
    EXPECT_EQ(record->numberForKey(key.get()) != nullptr, c.isNumber);
    EXPECT_EQ(record->boolForKey(key.get()), c.boolValue);
    EXPECT_EQ(record->intForKey(key.get()), c.intValue);
    EXPECT_DOUBLE_EQ(record->doubleForKey(key.get()), c.doubleValue);
    EXPECT_EQ(record->stringForKey(key.get()) != nullptr, c.isString);
    EXPECT_EQ(record->dataForKey(key.get()) != nullptr, c.isData);
    EXPECT_EQ(record->dictionaryForKey(key.get()) != nullptr, c.isDictionary);
  }
}

TEST(CYSettingsModelTest, SettersStoreNumbersOfTheirKindAndFalseKeepsTheKey) {
  ZSmartPtr<RFBServerSettings> record = newRecord();
  ZSmartPtr<ZString> key = str("k");

  EXPECT_EQ(record->setBoolForKey(false, key.get()), 0);
  ZSmartPtr<ZNumber> stored = record->numberForKey(key.get());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type(), kZNumberBool);
  EXPECT_FALSE(stored->boolValue());

  EXPECT_EQ(record->setIntForKey(-70000, key.get()), 0);
  EXPECT_EQ(record->numberForKey(key.get())->type(), kZNumberInt32);
  EXPECT_EQ(record->intForKey(key.get()), -70000);

  // A 64-bit value is kept 32-bit when it fits and 64-bit when it does not.
  EXPECT_EQ(record->setLongLongForKey(443, key.get()), 0);
  EXPECT_EQ(record->numberForKey(key.get())->type(), kZNumberInt32);
  EXPECT_EQ(record->setLongLongForKey(int64_t{1} << 40, key.get()), 0);
  EXPECT_EQ(record->numberForKey(key.get())->type(), kZNumberInt64);
  EXPECT_EQ(record->numberForKey(key.get())->longLongValue(), int64_t{1} << 40);

  // Only a null value removes the key.
  EXPECT_EQ(record->setObjectForKey(nullptr, key.get()), 0);
  EXPECT_FALSE(record->objectForKey(key.get()));
}

// The record's defaults are applied inside objectForKey's store, so the typed
// getters see them: a record made from nothing is reached directly.
TEST(CYSettingsModelTest, AgentKindFollowsTheRecordDefaultsAndOnlyCloudIsCloud) {
  struct Case {
    const char* stored;  // null: nothing stored
    const char* agentKind;
    bool isCloud;
  };
  const Case cases[] = {
      {nullptr, "agent.useAgentNone", false},        {"agent.useAgentNone", "agent.useAgentNone", false},
      {"agent.useLocal", "agent.useLocal", false},   {"agent.useCloud", "agent.useCloud", true},
      {"agent.useCloudX", "agent.useCloudX", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(nothing)");
    ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
    if (c.stored) settings->setObjectForKey(str(c.stored), str("agent.useAgentKind"));
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get());
    EXPECT_EQ(textOf(record->agentKind()), c.agentKind);
    EXPECT_EQ(record->isCloudAgent(), c.isCloud);
  }

  // Removing the kind brings the default back at once; a kind of the wrong
  // class is no kind at all.
  ZSmartPtr<RFBServerSettings> record = newRecord();
  record->setObjectForKey(str("agent.useCloud").get(), str("agent.useAgentKind").get());
  EXPECT_TRUE(record->isCloudAgent());
  record->setObjectForKey(nullptr, str("agent.useAgentKind").get());
  EXPECT_EQ(textOf(record->agentKind()), "agent.useAgentNone");
  record->setObjectForKey(ZNumber::numberWithInt(2).get(), str("agent.useAgentKind").get());
  EXPECT_FALSE(record->agentKind());
  EXPECT_FALSE(record->isCloudAgent());
}

// The record never shares the caller's dictionary.
TEST(CYSettingsModelTest, AComputerRecordKeepsACopyOfItsDictionary) {
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  settings->setObjectForKey(str("first"), str("name"));
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get());
  settings->setObjectForKey(str("changed"), str("name"));
  EXPECT_EQ(textOf(record->stringForKey(str("name").get())), "first");
}

TEST(CYSettingsModelTest, EveryModelCastsToTheEditorsBases) {
  ZSmartPtr<RFBServerSettings> record = newRecord();
  for (ZClassName name : {RFBServerSettings::kClassName, CYCommonSettings::kClassName, CYSettingsModel::kClassName,
                          CYSettingsModelBuilder::kClassName, ZObject::kClassName}) {
    EXPECT_NE(record->castTo(name), nullptr) << name;
  }
  EXPECT_EQ(record->castTo(CYSettingsModelValidateError::kClassName), nullptr);
}

// --- Item builders

struct BuilderCase {
  const char* what;
  std::function<void(ZMutableArray*)> build;
  Entries expected;
};

TEST(CYSettingsModelBuilderTest, EachBuilderWritesExactlyItsKeys) {
  ZSmartPtr<RFBServerSettings> submodel = newRecord();
  ZSmartPtr<ZDictionary> options = ZDictionary::createWithObjectForKey(str("v").get(), str("k").get());
  const std::vector<BuilderCase> cases = {
      {"header, all given",
       [&](ZMutableArray* items) {
         CYSettingsModelBuilder::addSectionHeader(items, str("Title").get(), 1, submodel.get(), str("icon").get());
       },
       {{"type", "sectionHeader"},
        {"value", "Title"},
        {"sectionLevel", "n:1"},
        {"sectionSubmodel", "<RFBServerSettings>"},
        {"sectionIconID", "icon"}}},
      {"header, nothing optional",
       [](ZMutableArray* items) { CYSettingsModelBuilder::addSectionHeader(items, nullptr, 0); },
       {{"type", "sectionHeader"}, {"sectionLevel", "n:0"}}},
      {"section hint",
       [](ZMutableArray* items) { CYSettingsModelBuilder::addSectionHint(items, str("Some text").get()); },
       {{"type", "sectionHint"}, {"value", "Some text"}}},
      {"section hint with icon",
       [](ZMutableArray* items) {
         CYSettingsModelBuilder::addSectionHint(items, str("Some text").get(), str("warn").get());
       },
       {{"type", "sectionHint"}, {"value", "Some text"}, {"sectionIconID", "warn"}}},
      {"hint: the text is also the id",
       [](ZMutableArray* items) { CYSettingsModelBuilder::addHint(items, str("Footer").get()); },
       {{"type", "hint"}, {"value", "Footer"}, {"id", "Footer"}}},
      {"string, no flags",
       [](ZMutableArray* items) {
         CYSettingsModelBuilder::addStringItem(items, str("name").get(), nullptr, nullptr, false, false);
       },
       {{"type", "string"}, {"id", "name"}}},
      {"string, all given",
       [](ZMutableArray* items) {
         CYSettingsModelBuilder::addStringItem(items, str("name").get(), str("Name").get(), str("prompt").get(), true,
                                               true);
       },
       {{"type", "string"},
        {"id", "name"},
        {"localizedTitle", "Name"},
        {"promptValue", "prompt"},
        {"isFirstResponder", "b:true"},
        {"isDisabled", "b:true"}}},
      {"password",
       [](ZMutableArray* items) {
         CYSettingsModelBuilder::addPasswordItem(items, str("password").get(), nullptr, str("p").get(), true);
       },
       {{"type", "password"}, {"id", "password"}, {"promptValue", "p"}, {"isFirstResponder", "b:true"}}},
      {"multiline, disabled",
       [](ZMutableArray* items) {
         CYSettingsModelBuilder::addMultilineItem(items, str("notes").get(), str("Notes").get(), nullptr, false, true);
       },
       {{"type", "multiline"}, {"id", "notes"}, {"localizedTitle", "Notes"}, {"isDisabled", "b:true"}}},
      {"bool",
       [](ZMutableArray* items) { CYSettingsModelBuilder::addBoolItem(items, str("flag").get(), nullptr, false); },
       {{"type", "bool"}, {"id", "flag"}}},
      {"bool, disabled with title",
       [](ZMutableArray* items) {
         CYSettingsModelBuilder::addBoolItem(items, str("flag").get(), str("Flag").get(), true);
       },
       {{"type", "bool"}, {"id", "flag"}, {"localizedTitle", "Flag"}, {"isDisabled", "b:true"}}},
      {"int",
       [](ZMutableArray* items) {
         CYSettingsModelBuilder::addIntItem(items, str("port").get(), nullptr, str("promptTSGPort").get(), false);
       },
       {{"type", "int"}, {"id", "port"}, {"promptValue", "promptTSGPort"}}},
      {"private key",
       [](ZMutableArray* items) {
         CYSettingsModelBuilder::addPrivateKeyItem(items, str("key").get(), str("Key").get(), str("paste").get());
       },
       {{"type", "privatekey"}, {"id", "key"}, {"localizedTitle", "Key"}, {"promptValue", "paste"}}},
      {"submodel",
       [&](ZMutableArray* items) {
         CYSettingsModelBuilder::addSubmodelItem(items, str("sub").get(), str("Sub").get(), submodel.get(),
                                                 options.get());
       },
       {{"type", "submodel"},
        {"id", "sub"},
        {"localizedTitle", "Sub"},
        {"value", "<RFBServerSettings>"},
        {"modelOptions", "<ZDictionary>"}}},
      {"submodel, nothing optional",
       [&](ZMutableArray* items) {
         CYSettingsModelBuilder::addSubmodelItem(items, nullptr, nullptr, submodel.get(), nullptr);
       },
       {{"type", "submodel"}, {"value", "<RFBServerSettings>"}}},
      {"button, destructive with icons",
       [](ZMutableArray* items) {
         CYSettingsModelBuilder::addButtonItem(items, str("delete").get(), str("Delete").get(), str("bin").get(),
                                               str("bin-dark").get(), true);
       },
       {{"type", "button"},
        {"id", "delete"},
        {"localizedTitle", "Delete"},
        {"isDestructive", "b:true"},
        {"icon", "bin"},
        {"icon_dark", "bin-dark"}}},
      {"button, plain",
       [](ZMutableArray* items) {
         CYSettingsModelBuilder::addButtonItem(items, nullptr, nullptr, nullptr, nullptr, false);
       },
       {{"type", "button"}}},
  };
  for (const BuilderCase& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
    items->addObject(str("existing"));
    c.build(items.get());
    ASSERT_EQ(items->count(), 2u);
    EXPECT_EQ(itemAt(items.get(), 1), c.expected);
  }
}

TEST(CYSettingsModelBuilderTest, FlagsAreTheSharedTrueNumberAndTheSubmodelIsTheModelItself) {
  ZSmartPtr<RFBServerSettings> submodel = newRecord();
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  CYSettingsModelBuilder::addStringItem(items.get(), str("a").get(), nullptr, nullptr, true, false);
  CYSettingsModelBuilder::addSubmodelItem(items.get(), nullptr, nullptr, submodel.get(), nullptr);
  CYSettingsModelBuilder::addSectionHeader(items.get(), nullptr, int64_t{1} << 33, submodel.get());

  EXPECT_EQ(items->objectAtIndexAs<ZDictionary>(0)->objectForKey(str("isFirstResponder").get()).get(),
            ZNumber::trueNumber().get());
  EXPECT_EQ(items->objectAtIndexAs<ZDictionary>(1)->objectForKey(str("value").get()).get(), submodel.get());
  ZSmartPtr<ZDictionary> header = items->objectAtIndexAs<ZDictionary>(2);
  ZSmartPtr<ZNumber> level = header->objectForKeyAs<ZNumber>(str("sectionLevel").get());
  ASSERT_TRUE(level);
  EXPECT_EQ(level->longLongValue(), int64_t{1} << 33);
  // A header names the model its section belongs to, not a copy or a name.
  EXPECT_EQ(header->objectForKey(str("sectionSubmodel").get()).get(), submodel.get());
}

// The screen kinds and options are strings other editions send too.
TEST(CYSettingsModelTest, ScreenKindsAndOptionsKeepTheirStrings) {
  const std::pair<const char*, const char*> names[] = {
      {CYSettingsModel::kModelKindIOS, "settingsModelKind.iOS"},
      {CYSettingsModel::kModelKindIOSLive, "settingsModelKind.iOSLive"},
      {CYSettingsModel::kModelKindAndroid, "settingsModelKind.Android"},
      {CYSettingsModel::kModelKindAndroidLive, "settingsModelKind.AndroidLive"},
      {CYSettingsModel::kModelKindDesktop, "settingsModelKind.Desktop"},
      {CYSettingsModel::kModelKindLive, "settingsModelKind.Live"},
      {CYSettingsModel::kModelKindTVOS, "settingsModelKind.tvOS"},
      {CYSettingsModel::kModelKindAndroidKiosk, "settingsModelKind.AndroidKiosk"},
      {CYSettingsModel::kModelKindIOSVNCKiosk, "settingsModelKind.iOSVNCKiosk"},
      {CYSettingsModel::kModelKindIOSRDPKiosk, "settingsModelKind.iOSRDPKiosk"},
      {CYSettingsModel::kModelKindWinRDPKiosk, "settingsModelKind.WinRDPKiosk"},
      {CYSettingsModel::kOptionOnlySubmodel, "kRFBServerSettingsModelOption_OnlySubmodel"},
      {CYSettingsModel::kOptionHideCategorySelector, "kRFBServerSettingsModelOption_HideCategorySelector"},
  };
  for (const auto& [constant, text] : names) EXPECT_STREQ(constant, text);
}

TEST(CYSettingsModelBuilderTest, ValidationErrorsKeepModelKeyAndMessageInOrder) {
  ZSmartPtr<RFBServerSettings> record = newRecord();
  ZSmartPtr<ZMutableArray> errors = ZMutableArray::create();
  CYSettingsModelBuilder::addValidationError(errors.get(), record.get(), str("name").get(),
                                             str("Please enter name").get());
  CYSettingsModelBuilder::addValidationError(errors.get(), record.get(), str("port").get(),
                                             str("errorServerPort").get());
  ASSERT_EQ(errors->count(), 2u);

  ZSmartPtr<CYSettingsModelValidateError> first = errors->objectAtIndexAs<CYSettingsModelValidateError>(0);
  ASSERT_TRUE(first);
  EXPECT_STREQ(first->className(), "CYSettingsModelValidateError");
  EXPECT_EQ(first->model(), record.get());
  EXPECT_EQ(textOf(first->key()), "name");
  EXPECT_EQ(textOf(first->message()), "Please enter name");
  EXPECT_EQ(textOf(errors->objectAtIndexAs<CYSettingsModelValidateError>(1)->message()), "errorServerPort");
}

}  // namespace
