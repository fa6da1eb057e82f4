// The app-settings store: values kept in the user-defaults file across a
// restart, typed reading of values of every kind, and the cloud mirror with
// its change notices (over an in-memory cloud store).

#include <gtest/gtest.h>

#include "foundation/ZDate.h"
#include "http/ZAppSettings.h"
#include "platform/Foundation/ZAppSettingsXDG.h"
#include "tests/appsettings/AppSettingsTestSupport.h"

namespace {

using namespace appsettings_test;

class ZAppSettingsTest : public DefaultsTest {
 protected:
  void SetUp() override {
    DefaultsTest::SetUp();
    m_registry = ZClassFactory::create();
    m_store = ZAppSettingsXDG::create(m_defaults.get(), m_registry.get());
    ASSERT_TRUE(m_store);
  }

  // A cloud store becomes available in the test's registry.
  void registerCloud() {
    m_registry->registerImplementation(FakeCloudStore::kClassName, ZCloudKeyValueStore::kClassName,
                                       &FakeCloudStore::make, 1);
  }
  ZSmartPtr<FakeCloudStore> cloud() {
    return zCast<FakeCloudStore>(m_registry->sharedInstanceOf<ZCloudKeyValueStore>());
  }

  std::string stored(const char* key) { return textOf(zCast<ZString>(m_defaults->objectForKey(str(key).get())).get()); }

  ZSmartPtr<ZClassFactory> m_registry;
  ZSmartPtr<ZAppSettingsXDG> m_store;
};

TEST_F(ZAppSettingsTest, TheSharedStoreIsTheCloudCapableOne) {
  ZSmartPtr<ZAppSettings> shared = ZAppSettings::shared();
  ASSERT_TRUE(shared);
  EXPECT_STREQ(shared->className(), "ZAppSettingsXDG");
  EXPECT_EQ(ZAppSettings::shared().get(), shared.get());
  EXPECT_EQ(shared->reservedValue(), -1);
  EXPECT_EQ(zCast<ZCloudAppSettings>(shared)->reservedCloudValue(), 0);
}

TEST_F(ZAppSettingsTest, ValuesOutliveTheStoreAndNullRemoves) {
  ZAppSettings::setInteger(m_store.get(), 5'000'000'000LL, str("big").get());
  m_store->setObjectForKey(str("alpha").get(), str("name").get());
  m_store->setObjectForKey(ZDate::createWithSecondsSinceReferenceDate(1000).get(), str("when").get());
  m_store->setObjectForKey(str("gone").get(), str("old").get());
  m_store->setObjectForKey(nullptr, str("old").get());
  EXPECT_EQ(m_store->synchronize(), 0);
  EXPECT_FALSE(m_store->hasObjectForKey(str("old").get()));
  EXPECT_EQ(stored("old"), "(null)") << "removed from the file too";

  // A new store over a new defaults object over the same file: a restart.
  ZSmartPtr<ZAppSettingsXDG> again = ZAppSettingsXDG::create(openDefaults().get(), m_registry.get());
  EXPECT_EQ(textOf(ZAppSettings::stringForKey(again.get(), str("name").get()).get()), "alpha");
  ZSmartPtr<ZNumber> big = ZAppSettings::numberForKey(again.get(), str("big").get());
  ASSERT_TRUE(big);
  EXPECT_EQ(big->longLongValue(), 5'000'000'000LL);
  EXPECT_TRUE(zCast<ZDate>(again->objectForKey(str("when").get())));
  EXPECT_FALSE(again->objectForKey(str("old").get()));
  EXPECT_EQ(file_test::modeOf(file()) & 07777, 0600u);
}

TEST_F(ZAppSettingsTest, TheCopyIsTakenOnceWhenTheStoreIsMade) {
  ASSERT_EQ(m_defaults->setObjectForKey(str("later").get(), str("k").get()), 0);
  EXPECT_FALSE(m_store->objectForKey(str("k").get())) << "the user defaults are not read after creation";
}

TEST_F(ZAppSettingsTest, TheLocalStoreReadsTheFileDirectly) {
  ZSmartPtr<ZAppSettingsLocalXDG> local = ZAppSettingsLocalXDG::create(m_defaults.get());
  ZAppSettings::setBool(local.get(), true, str("flag").get());
  ZSmartPtr<ZAppSettingsLocalXDG> again = ZAppSettingsLocalXDG::create(openDefaults().get());
  EXPECT_TRUE(ZAppSettings::boolForKey(again.get(), str("flag").get()));
  local->setOrRemoveObjectForKey(nullptr, str("flag").get());
  EXPECT_FALSE(local->hasObjectForKey(str("flag").get()));
  EXPECT_EQ(local->synchronize(), 0);
}

// What the typed getters make of each kind of stored value.
struct TypedCase {
  const char* name;
  ZSmartPtr<ZObject> (*value)();
  bool asBool;
  int32_t asInt;
  bool isNumber;
  bool isString;
};

TEST_F(ZAppSettingsTest, TypedReadingOfEveryKind) {
  const TypedCase cases[] = {
      {"absent", [] { return ZSmartPtr<ZObject>(); }, false, 0, false, false},
      {"true", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithBool(true)); }, true, 1, true, false},
      {"false", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithBool(false)); }, false, 0, true, false},
      {"int 7", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithInt(7)); }, true, 7, true, false},
      {"int64", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithLongLong(1LL << 33 | 5)); }, true, 5, true, false},
      {"double 2.9", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithDouble(2.9)); }, false, 2, true, false},
      {"float -1.5", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithFloat(-1.5f)); }, false, -1, true, false},
      {"string", [] { return ZSmartPtr<ZObject>(str("12")); }, false, 0, false, true},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.name);
    m_store->setObjectForKey(c.value().get(), str("k").get());
    EXPECT_EQ(ZAppSettings::boolForKey(m_store.get(), str("k").get()), c.asBool);
    EXPECT_EQ(ZAppSettings::intForKey(m_store.get(), str("k").get()), c.asInt);
    EXPECT_EQ(ZAppSettings::numberForKey(m_store.get(), str("k").get()) != nullptr, c.isNumber);
    EXPECT_EQ(ZAppSettings::stringForKey(m_store.get(), str("k").get()) != nullptr, c.isString);
  }
}

TEST_F(ZAppSettingsTest, TheSettersStoreTheirKinds) {
  ZAppSettings::setInt(m_store.get(), 3, str("i").get());
  ZAppSettings::setInteger(m_store.get(), 4, str("l").get());
  ZAppSettings::setDouble(m_store.get(), 1.0, str("d").get());
  ZAppSettings::setBool(m_store.get(), false, str("b").get());
  EXPECT_EQ(ZAppSettings::numberForKey(m_store.get(), str("i").get())->type(), kZNumberInt32);
  EXPECT_EQ(ZAppSettings::numberForKey(m_store.get(), str("l").get())->type(), kZNumberInt32) << "fits 32 bits";
  EXPECT_EQ(ZAppSettings::numberForKey(m_store.get(), str("d").get())->type(), kZNumberDouble);
  EXPECT_EQ(ZAppSettings::numberForKey(m_store.get(), str("b").get())->type(), kZNumberBool);
}

TEST_F(ZAppSettingsTest, WithoutACloudStoreTheMirrorStaysLocal) {
  EXPECT_FALSE(m_store->isCloudAvailable());
  EXPECT_EQ(m_store->setCloudSyncEnabled(true), 0);
  m_store->setObjectForKey(str("v").get(), str("k").get());
  EXPECT_EQ(stored("k"), "v");
  EXPECT_EQ(FakeCloudStore::s_created, 0);
}

TEST_F(ZAppSettingsTest, CloudValuesWinWhileMirroring) {
  registerCloud();
  ASSERT_TRUE(m_store->isCloudAvailable());
  m_store->setObjectForKey(str("local").get(), str("k").get());
  const int created = FakeCloudStore::s_created;
  ASSERT_EQ(m_store->setCloudSyncEnabled(true), 0);
  ASSERT_EQ(m_store->setCloudSyncEnabled(true), 0);
  EXPECT_EQ(FakeCloudStore::s_created, created + 1) << "the cloud store is taken once";
  ZSmartPtr<FakeCloudStore> store = cloud();
  EXPECT_EQ(textOf(ZAppSettings::stringForKey(m_store.get(), str("k").get()).get()), "local") << "nothing copied";

  store->setObjectForKey(str("cloud").get(), str("k").get());
  EXPECT_EQ(textOf(ZAppSettings::stringForKey(m_store.get(), str("k").get()).get()), "cloud");
  m_store->setObjectForKey(str("both").get(), str("w").get());
  EXPECT_EQ(textOf(zCast<ZString>(store->objectForKey(str("w").get())).get()), "both");
  EXPECT_EQ(stored("w"), "both");
  m_store->synchronize();
  EXPECT_EQ(store->m_synchronized, 1);

  ASSERT_EQ(m_store->setCloudSyncEnabled(false), 0);
  EXPECT_EQ(textOf(ZAppSettings::stringForKey(m_store.get(), str("k").get()).get()), "local");
  m_store->removeObjectForKey(str("w").get());
  EXPECT_TRUE(store->objectForKey(str("w").get())) << "the cloud is left alone once off";
}

class ChangeRecorder {
 public:
  void observe(ZNotification* notification) {
    ++m_posts;
    m_object = notification->object();
    m_info = zCast<ZDictionary>(notification->userInfo());
    // The local copy still holds the old value while observers run.
    if (m_probe) m_seen = textOf(zCast<ZString>(m_probe->objectForKey(str("k").get())).get());
  }
  int m_posts = 0;
  ZObject* m_object = nullptr;
  ZSmartPtr<ZDictionary> m_info;
  ZUserDefaults* m_probe = nullptr;
  std::string m_seen;
};

TEST_F(ZAppSettingsTest, ExternalChangesArePostedThenTaken) {
  registerCloud();
  m_store->setObjectForKey(str("old").get(), str("k").get());
  m_store->setObjectForKey(str("doomed").get(), str("gone").get());
  ASSERT_EQ(m_store->setCloudSyncEnabled(true), 0);
  ZSmartPtr<FakeCloudStore> store = cloud();
  store->setObjectForKey(str("new").get(), str("k").get());

  ChangeRecorder recorder;
  recorder.m_probe = m_defaults.get();
  ZSmartPtr<ZNotificationCenter> center = ZNotificationCenter::defaultCenter();
  center->addObserverWithTargetSelector(
      &recorder, [&recorder](ZNotification* n) { recorder.observe(n); }, kZAppSettingsDidChangeExternallyNotification,
      nullptr);

  store->postChange(kZCloudKeyValueStoreReasonServerChange, {"k", "gone"});
  EXPECT_EQ(recorder.m_posts, 1);
  EXPECT_EQ(recorder.m_object, m_store.get());
  ASSERT_TRUE(recorder.m_info);
  EXPECT_EQ(textOf(recorder.m_info->objectForKeyAs<ZString>(kZAppSettingsChangeReason).get()),
            "kZAppSettingsReasonServerChange");
  ZSmartPtr<ZArray> keys = recorder.m_info->objectForKeyAs<ZArray>(kZAppSettingsChangedKeysKey);
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->count(), 2u);
  EXPECT_EQ(recorder.m_seen, "old");
  EXPECT_EQ(stored("k"), "new");
  EXPECT_EQ(stored("gone"), "(null)");

  ASSERT_EQ(m_store->setCloudSyncEnabled(false), 0);
  EXPECT_EQ(textOf(ZAppSettings::stringForKey(m_store.get(), str("k").get()).get()), "new");
  EXPECT_FALSE(m_store->objectForKey(str("gone").get()));

  store->postChange(kZCloudKeyValueStoreReasonServerChange, {"k"});
  EXPECT_EQ(recorder.m_posts, 1) << "no handler once the mirror is off";
  center->removeObserverWithTargetSelector(&recorder, nullptr, nullptr);
}

TEST_F(ZAppSettingsTest, ReasonsMapAndOthersAreLeftOut) {
  registerCloud();
  ASSERT_EQ(m_store->setCloudSyncEnabled(true), 0);
  ChangeRecorder recorder;
  ZSmartPtr<ZNotificationCenter> center = ZNotificationCenter::defaultCenter();
  center->addObserverWithTargetSelector(
      &recorder, [&recorder](ZNotification* n) { recorder.observe(n); }, kZAppSettingsDidChangeExternallyNotification,
      nullptr);
  const struct {
    int reason;
    const char* expected;
  } cases[] = {{0, "kZAppSettingsReasonServerChange"},
               {1, "kZAppSettingsChangeReasonInitialSyncChange"},
               {2, "kZAppSettingsReasonQuotaViolationChange"},
               {3, "(null)"},
               {-1, "(null)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    cloud()->postChange(c.reason, {}, false);
    ASSERT_TRUE(recorder.m_info);
    EXPECT_EQ(textOf(recorder.m_info->objectForKeyAs<ZString>(kZAppSettingsChangeReason).get()), c.expected);
    EXPECT_FALSE(recorder.m_info->objectForKey(kZAppSettingsChangedKeysKey));
  }
  center->removeObserverWithTargetSelector(&recorder, nullptr, nullptr);
}

}  // namespace
