#include "app/settings/CYCommonModel.h"

#include <gtest/gtest.h>

#include <string>

#include "app/settings/RFBServerSettings.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::str;
using settings_test::textOf;

// How many instances of each test model exist and were ever made, so a test
// sees the chooser drop the models that refused.
struct Census {
  int alive = 0;
  int made = 0;
};

// A screen model that accepts one kind and builds a one-entry list naming
// itself and the record it was given.
template <const char* kName, const char* kKind>
class KindModel : public CYCommonModel {
 public:
  static constexpr const char* kClassName = kName;
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<KindModel, CYCommonModel>(this, name); }

  static Census census;
  static ZObject* make() { return new KindModel(); }

  KindModel() {
    ++census.alive;
    ++census.made;
  }
  ~KindModel() override { --census.alive; }

  bool isForKind(const ZString* kind, const ZDictionary*) override {
    return kind && kind->compareWithCString(kKind, kZStringEncodingUTF8) == 0;
  }
  ZSmartPtr<ZMutableArray> buildItems(const ZString*, const ZDictionary* options, CYSettingsModel* settings) override {
    ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
    std::string entry = std::string(kName) + " for " + textOf(settings->stringForKey(str("name").get()));
    if (options && options->boolForKey(str(CYSettingsModel::kOptionOnlySubmodel).get())) entry += ", only submodel";
    items->addObject(str(entry));
    return items;
  }
};
template <const char* kName, const char* kKind>
Census KindModel<kName, kKind>::census;

constexpr char kFirstName[] = "FirstTestModel";
constexpr char kFirstKind[] = "test.first";
constexpr char kSecondName[] = "SecondTestModel";
constexpr char kSecondKind[] = "test.second";
using FirstModel = KindModel<kFirstName, kFirstKind>;
using SecondModel = KindModel<kSecondName, kSecondKind>;

// Registered under the screen models' name by mistake: not a model at all.
class NotAModel : public ZObject {
 public:
  static constexpr char kClassName[] = "NotAModel";
  ZClassName className() const override { return kClassName; }
  static ZObject* make() { return new NotAModel(); }
};

// A model that accepts its kind and then has no list to give.
class NoListModel : public CYCommonModel {
 public:
  static constexpr char kClassName[] = "NoListModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<NoListModel, CYCommonModel>(this, name); }
  static ZObject* make() { return new NoListModel(); }

  bool isForKind(const ZString* kind, const ZDictionary*) override {
    return kind && kind->compareWithCString("test.noList", kZStringEncodingUTF8) == 0;
  }
  ZSmartPtr<ZMutableArray> buildItems(const ZString*, const ZDictionary*, CYSettingsModel*) override { return nullptr; }
};

// Registered in the shared registry the way every edition's model is, before
// the program starts.
constexpr char kSharedName[] = "SharedTestModel";
constexpr char kSharedKind[] = "test.shared";
using SharedModel = KindModel<kSharedName, kSharedKind>;
ZClassRegistration<SharedModel> s_sharedModel(CYCommonModel::kClassName);

class CYCommonModelTest : public testing::Test {
 protected:
  void SetUp() override {
    FirstModel::census = {};
    SecondModel::census = {};
    m_registry->registerImplementation(NotAModel::kClassName, CYCommonModel::kClassName, &NotAModel::make, 1);
    m_registry->registerImplementation(FirstModel::kClassName, CYCommonModel::kClassName, &FirstModel::make, 1);
    m_registry->registerImplementation(NoListModel::kClassName, CYCommonModel::kClassName, &NoListModel::make, 1);
    m_registry->registerImplementation(SecondModel::kClassName, CYCommonModel::kClassName, &SecondModel::make, 1);
  }

  ZSmartPtr<RFBServerSettings> record(const char* name) {
    ZSmartPtr<RFBServerSettings> settings = RFBServerSettings::createWithDictionary(nullptr);
    settings->setObjectForKey(str(name).get(), str("name").get());
    return settings;
  }

  ZSmartPtr<ZClassFactory> m_registry = ZClassFactory::create();
};

// The registry's order is not the test's business: whichever model is asked
// first, only the one that accepted is still alive afterwards.
TEST_F(CYCommonModelTest, TheModelThatAcceptsTheKindIsChosenAndTheOthersAreReleased) {
  ZSmartPtr<CYCommonModel> second = CYCommonModel::modelForKind(str(kSecondKind).get(), nullptr, m_registry.get());
  ASSERT_TRUE(second);
  EXPECT_STREQ(second->className(), kSecondName);
  EXPECT_NE(second->castTo(CYSettingsModelBuilder::kClassName), nullptr);
  ZSmartPtr<CYCommonModel> first = CYCommonModel::modelForKind(str(kFirstKind).get(), nullptr, m_registry.get());
  ASSERT_TRUE(first);
  EXPECT_STREQ(first->className(), kFirstName);

  EXPECT_EQ(FirstModel::census.alive, 1);
  EXPECT_EQ(SecondModel::census.alive, 1);
  EXPECT_GE(FirstModel::census.made + SecondModel::census.made, 3) << "one of them was asked and refused";
  first = nullptr;
  second = nullptr;
  EXPECT_EQ(FirstModel::census.alive, 0);
  EXPECT_EQ(SecondModel::census.alive, 0);
}

TEST_F(CYCommonModelTest, NoModelForAnUnknownOrMissingKind) {
  for (const char* kind : {"settingsModelKind.unknown", "TEST.FIRST", ""}) {
    SCOPED_TRACE(kind);
    EXPECT_FALSE(CYCommonModel::modelForKind(str(kind).get(), nullptr, m_registry.get()));
  }
  EXPECT_FALSE(CYCommonModel::modelForKind(nullptr, nullptr, m_registry.get()));
  EXPECT_EQ(FirstModel::census.alive, 0);
  EXPECT_EQ(SecondModel::census.alive, 0);
  EXPECT_EQ(SecondModel::census.made, 4) << "every model is asked every time; none is cached";
}

TEST_F(CYCommonModelTest, ItemsComeFromTheChosenModelWhichIsDroppedAfterwards) {
  ZSmartPtr<ZDictionary> options =
      ZDictionary::createWithObjectForKey(ZNumber::trueNumber().get(), str(CYSettingsModel::kOptionOnlySubmodel).get());
  ZSmartPtr<RFBServerSettings> settings = record("Office");
  ZSmartPtr<ZMutableArray> items =
      CYCommonModel::itemsForSettings(str(kFirstKind).get(), options.get(), settings.get(), m_registry.get());
  ASSERT_TRUE(items);
  ASSERT_EQ(items->count(), 1u);
  EXPECT_EQ(textOf(items->objectAtIndexAs<ZString>(0)), "FirstTestModel for Office, only submodel");
  EXPECT_EQ(FirstModel::census.alive, 0);

  // Each request makes its own model.
  CYCommonModel::itemsForSettings(str(kFirstKind).get(), nullptr, settings.get(), m_registry.get());
  EXPECT_EQ(FirstModel::census.made, 2);
}

TEST_F(CYCommonModelTest, AKindNoModelTakesGivesAnEmptyListNeverNull) {
  ZSmartPtr<RFBServerSettings> settings = record("Office");
  for (const char* kind : {"settingsModelKind.unknown", "test.noList"}) {
    SCOPED_TRACE(kind);
    ZSmartPtr<ZMutableArray> items =
        CYCommonModel::itemsForSettings(str(kind).get(), nullptr, settings.get(), m_registry.get());
    ASSERT_TRUE(items);
    EXPECT_EQ(items->count(), 0u);
  }
  ZSmartPtr<ZMutableArray> none = CYCommonModel::itemsForSettings(nullptr, nullptr, settings.get(), m_registry.get());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->count(), 0u);
}

TEST_F(CYCommonModelTest, ModelsRegisteredBeforeStartAreFoundInTheSharedRegistry) {
  ZSmartPtr<RFBServerSettings> settings = record("Lab");
  ZSmartPtr<ZMutableArray> items = CYCommonModel::itemsForSettings(str(kSharedKind).get(), nullptr, settings.get());
  ASSERT_EQ(items->count(), 1u);
  EXPECT_EQ(textOf(items->objectAtIndexAs<ZString>(0)), "SharedTestModel for Lab");
  EXPECT_EQ(SharedModel::census.alive, 0);

  // A computer record's own form is the chosen model's, for that record.
  ZSmartPtr<ZMutableArray> own = settings->buildItems(str(kSharedKind).get(), nullptr);
  ASSERT_EQ(own->count(), 1u);
  EXPECT_EQ(textOf(own->objectAtIndexAs<ZString>(0)), "SharedTestModel for Lab");

  // The test registry is not the shared one.
  EXPECT_FALSE(CYCommonModel::modelForKind(str(kFirstKind).get(), nullptr));
  EXPECT_EQ(CYCommonModel::itemsForSettings(str(kFirstKind).get(), nullptr, settings.get())->count(), 0u);
}

}  // namespace
