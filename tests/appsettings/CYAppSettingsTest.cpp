// The settings model: the defaults of a fresh installation, every setting of
// the table stored with its kind and read back after a restart, the change
// notices, the device values and the custom cloud URL.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <variant>

#include "app/app-settings/CYAppSettingsConfiguration.h"
#include "foundation/ZDate.h"
#include "tests/appsettings/AppSettingsModelSupport.h"

namespace {

using namespace appsettings_test;

// A property's value as the screens see it: a number or a string (none:
// "(null)").
using Value = std::variant<double, std::string>;

std::string show(const Value& value) {
  return std::holds_alternative<double>(value) ? std::to_string(std::get<double>(value)) : std::get<std::string>(value);
}

struct Accessor {
  std::function<Value(CYAppSettings*)> get;
  // Sets a value other than the default; the getter then answers `changed`.
  std::function<void(CYAppSettings*)> change;
  Value changed;
};

Value text(const ZSmartPtr<ZString>& value) { return textOf(value.get()); }

// The typed properties of every setting of the table.
const std::map<CYAppSetting, Accessor>& accessors() {
  using S = CYAppSetting;
  using A = CYAppSettings;
  static const std::map<CYAppSetting, Accessor> table{
      {S::kServerListSortMode,
       {[](A* a) -> Value { return double(a->serverListSortMode()); }, [](A* a) { a->setServerListSortMode(2); }, 2.0}},
      {S::kViewerDisplayAlwaysOn,
       {[](A* a) -> Value { return double(a->isViewerDisplayAlwaysOn()); },
        [](A* a) { a->setIsViewerDisplayAlwaysOn(false); }, 0.0}},
      {S::kViewerScrollInverted,
       {[](A* a) -> Value { return double(a->isViewerScrollInverted()); },
        [](A* a) { a->setIsViewerScrollInverted(true); }, 1.0}},
      {S::kViewerCursorScale,
       {[](A* a) -> Value { return double(a->viewerCursorScale()); }, [](A* a) { a->setViewerCursorScale(3); }, 3.0}},
      {S::kTouchpadMode,
       {[](A* a) -> Value { return double(a->isTouchpadMode()); }, [](A* a) { a->setIsTouchpadMode(false); }, 0.0}},
      {S::kViewMode, {[](A* a) -> Value { return double(a->viewMode()); }, [](A* a) { a->setViewMode(1); }, 1.0}},
      {S::kMouseScrollSensitivity,
       {[](A* a) -> Value { return a->mouseScrollSensitivity(); }, [](A* a) { a->setMouseScrollSensitivity(2.5); },
        2.5}},
      {S::kMouseSensitivity,
       {[](A* a) -> Value { return a->mouseSensitivity(); }, [](A* a) { a->setMouseSensitivity(0.25); }, 0.25}},
      {S::kAutoreconnect,
       {[](A* a) -> Value { return double(a->isAutoreconnect()); }, [](A* a) { a->setIsAutoreconnect(false); }, 0.0}},
      {S::kUsingDevelGS,
       {[](A* a) -> Value { return double(a->isUsingDevelGS()); }, [](A* a) { a->setIsUsingDevelGS(true); }, 1.0}},
      {S::kProxyMode, {[](A* a) -> Value { return double(a->proxyMode()); }, [](A* a) { a->setProxyMode(2); }, 2.0}},
      {S::kProxyHost,
       {[](A* a) -> Value { return text(a->proxyHost()); }, [](A* a) { a->setProxyHost(str("proxy.example").get()); },
        std::string("proxy.example")}},
      {S::kProxyPort,
       {[](A* a) -> Value { return double(a->proxyPort()); }, [](A* a) { a->setProxyPort(1080); }, 1080.0}},
      {S::kProxyUsername,
       {[](A* a) -> Value { return text(a->proxyUsername()); }, [](A* a) { a->setProxyUsername(str("ann").get()); },
        std::string("ann")}},
      {S::kOrganizeByGroups,
       {[](A* a) -> Value { return double(a->organizeByGroups()); }, [](A* a) { a->setOrganizeByGroups(true); }, 1.0}},
      {S::kMasterPasswordSeconds,
       {[](A* a) -> Value { return double(a->masterPasswordSeconds()); },
        [](A* a) { a->setMasterPasswordSeconds(300); }, 300.0}},
      {S::kShowHiddenFilesInVELAFT,
       {[](A* a) -> Value { return double(a->showHiddenFilesInVELAFT()); },
        [](A* a) { a->setShowHiddenFilesInVELAFT(true); }, 1.0}},
      {S::kOfferSavingCredentialsByDefault,
       {[](A* a) -> Value { return double(a->offerSavingCredentialsByDefault()); },
        [](A* a) { a->setOfferSavingCredentialsByDefault(false); }, 0.0}},
      {S::kUploadConnInfo,
       {[](A* a) -> Value { return double(a->uploadConnInfo()); }, [](A* a) { a->setUploadConnInfo(false); }, 0.0}},
      {S::kSyncClipboardByDefault,
       {[](A* a) -> Value { return double(a->syncClipboardByDefault()); },
        [](A* a) { a->setSyncClipboardByDefault(false); }, 0.0}},
      {S::kEnableHEVC,
       {[](A* a) -> Value { return double(a->enableHEVC()); }, [](A* a) { a->setEnableHEVC(true); }, 1.0}},
      {S::kGsURL,
       {[](A* a) -> Value { return text(a->gsURL()); }, [](A* a) { a->setGsURL(str("https://cloud.test/").get()); },
        std::string("https://cloud.test/")}},
  };
  return table;
}

Value defaultOf(const CYAppSettingEntry& entry) {
  if (entry.kind == CYAppSettingKind::kString) return std::string("(null)");
  return entry.defaultValue;
}

// The number kind a setting is stored with (small values fit 32 bits).
ZNumberType storedKind(CYAppSettingKind kind) {
  switch (kind) {
    case CYAppSettingKind::kBool: return kZNumberBool;
    case CYAppSettingKind::kDouble: return kZNumberDouble;
    default: return kZNumberInt32;
  }
}

class CYAppSettingsTest : public AppSettingsModelTest {};

TEST_F(CYAppSettingsTest, EverySettingHasItsDefaultKindAndOutlivesARestart) {
  for (const CYAppSettingEntry& entry : kCYAppSettingsTable) {
    SCOPED_TRACE(entry.key);
    auto found = accessors().find(entry.setting);
    ASSERT_NE(found, accessors().end()) << "every setting has its property";
    const Accessor& accessor = found->second;
    EXPECT_EQ(show(accessor.get(m_settings.get())), show(defaultOf(entry))) << "fresh installation";
    EXPECT_EQ(show(accessor.get(m_settings.get())), show([&]() -> Value {
                ZSmartPtr<ZObject> value = m_settings->valueOf(entry.setting);
                if (ZSmartPtr<ZNumber> number = zCast<ZNumber>(value)) return number->doubleValue();
                return textOf(zCast<ZString>(value).get());
              }()))
        << "the generic reading agrees";

    accessor.change(m_settings.get());
    ZSmartPtr<ZObject> stored = inFile(entry.key);
    ASSERT_TRUE(stored) << "saved at once";
    if (entry.kind == CYAppSettingKind::kString) {
      EXPECT_TRUE(zCast<ZString>(stored));
    } else {
      ZSmartPtr<ZNumber> number = zCast<ZNumber>(stored);
      ASSERT_TRUE(number);
      EXPECT_EQ(number->type(), storedKind(entry.kind));
    }
    EXPECT_EQ(show(accessor.get(restart().get())), show(accessor.changed)) << "after a restart";
  }
}

TEST_F(CYAppSettingsTest, TheFreshInstallationDefaults) {
  EXPECT_EQ(m_settings->serverListSortMode(), 0);
  EXPECT_TRUE(m_settings->isViewerDisplayAlwaysOn());
  EXPECT_FALSE(m_settings->isViewerScrollInverted());
  EXPECT_EQ(m_settings->viewerCursorScale(), 1);
  EXPECT_EQ(m_settings->cloudStorageType(), 3);
  EXPECT_FALSE(m_settings->isLockScreenByDefault());
  EXPECT_TRUE(m_settings->isTouchpadMode());
  EXPECT_EQ(m_settings->viewMode(), 0);
  EXPECT_EQ(m_settings->mouseScrollSensitivity(), 1.0);
  EXPECT_EQ(m_settings->mouseSensitivity(), 1.0);
  EXPECT_TRUE(m_settings->isAutoreconnect());
  EXPECT_EQ(m_settings->proxyMode(), 0);
  EXPECT_EQ(m_settings->proxyPort(), 0);
  EXPECT_FALSE(m_settings->proxyHost());
  EXPECT_FALSE(m_settings->proxyUsername());
  EXPECT_FALSE(m_settings->organizeByGroups());
  EXPECT_EQ(m_settings->masterPasswordSeconds(), 0);
  EXPECT_FALSE(m_settings->showHiddenFilesInVELAFT());
  EXPECT_TRUE(m_settings->offerSavingCredentialsByDefault());
  EXPECT_TRUE(m_settings->uploadConnInfo());
  EXPECT_TRUE(m_settings->syncClipboardByDefault());
  EXPECT_FALSE(m_settings->enableHEVC());
  EXPECT_FALSE(m_settings->gsURL());
  EXPECT_FALSE(m_settings->isClipboardEnabled());
  EXPECT_STREQ(CYAppSettings::viewerBackground(), "cy_viewer_background_07.png");
  EXPECT_FALSE(file_test::exists(file())) << "reading stores nothing";
}

TEST_F(CYAppSettingsTest, TheViewerFlagsAnnounceOnlyRealChanges) {
  PostCounter counter(kCYiOSAppSettingDidChangeNotification);
  m_settings->setIsViewerScrollInverted(false);
  EXPECT_EQ(counter.m_posts, 0);
  EXPECT_FALSE(inFile("kCYAppSettingScrollInverted")) << "the default is not stored";

  m_settings->setIsViewerDisplayAlwaysOn(false);
  ASSERT_EQ(counter.m_posts, 1);
  EXPECT_EQ(counter.m_object, nullptr);
  ASSERT_TRUE(counter.m_info);
  EXPECT_EQ(counter.m_info->count(), 1u);
  EXPECT_EQ(textOf(counter.m_info->objectForKeyAs<ZString>(kCYiOSAppSettingKey).get()), "displayOnInViewer");
  EXPECT_FALSE(m_settings->isViewerDisplayAlwaysOn());
  m_settings->setIsViewerDisplayAlwaysOn(false);
  EXPECT_EQ(counter.m_posts, 1);

  m_settings->setIsViewerScrollInverted(true);
  ASSERT_EQ(counter.m_posts, 2);
  EXPECT_EQ(textOf(counter.m_info->objectForKeyAs<ZString>(kCYiOSAppSettingKey).get()), "kCYAppSettingScrollInverted");
}

TEST_F(CYAppSettingsTest, GroupingIsAnnouncedOnEverySet) {
  PostCounter counter(kAppSettingOrganizeByGroupNotification);
  m_settings->setOrganizeByGroups(false);
  m_settings->setOrganizeByGroups(true);
  EXPECT_EQ(counter.m_posts, 2);
  EXPECT_FALSE(counter.m_info);
}

TEST_F(CYAppSettingsTest, AStoredZeroCursorScaleReadsAsOne) {
  m_settings->setViewerCursorScale(0);
  ZSmartPtr<ZNumber> stored = zCast<ZNumber>(inFile("kCYAppSettingCursorScale"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->intValue(), 0);
  EXPECT_EQ(m_settings->viewerCursorScale(), 1);
}

TEST_F(CYAppSettingsTest, ValuesOfAnotherKindReadAsTheDefault) {
  const struct {
    const char* name;
    ZSmartPtr<ZObject> value;
    bool touchpad;
    double sensitivity;
    int32_t proxyMode;
  } cases[] = {
      {"float", ZNumber::numberWithFloat(1.0f), false, 1.0, 1},      {"string", str("yes"), true, 1.0, 0},
      {"bool false", ZNumber::numberWithBool(false), false, 0.0, 0}, {"int 3", ZNumber::numberWithInt(3), true, 3.0, 3},
      {"date", ZDate::createWithSecondsSince1970(0), true, 1.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_store->setObjectForKey(c.value.get(), str("kCYAppSettingTouchpadMode").get());
    m_store->setObjectForKey(c.value.get(), str("kCYAppSettingMouseSensitivity").get());
    m_store->setObjectForKey(c.value.get(), str("kCYAppSettingProxyMode").get());
    EXPECT_EQ(m_settings->isTouchpadMode(), c.touchpad);
    EXPECT_EQ(m_settings->mouseSensitivity(), c.sensitivity);
    EXPECT_EQ(m_settings->proxyMode(), c.proxyMode);
  }
}

TEST_F(CYAppSettingsTest, TheCloudStorageTypeFromTheDeviceValues) {
  const struct {
    const char* name;
    ZSmartPtr<ZObject> type;
    ZSmartPtr<ZObject> older;
    int32_t expected;
  } cases[] = {
      {"fresh", nullptr, nullptr, 3},
      {"cloud", str("kCYAppSettingCloudStorageType_CYCloud"), nullptr, 3},
      {"none", str("kCYAppSettingCloudStorageType_None"), ZNumber::numberWithBool(true), 0},
      {"unknown", str("kCYAppSettingCloudStorageType_Dropbox"), nullptr, 3},
      {"a number", ZNumber::numberWithInt(0), nullptr, 3},
      {"older sync on", nullptr, ZNumber::numberWithBool(true), 3},
      {"older sync off", nullptr, ZNumber::numberWithBool(false), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(m_defaults->setObjectForKey(c.type.get(), str(kCYAppSettingCloudStorageType).get()), 0);
    ASSERT_EQ(m_defaults->setObjectForKey(c.older.get(), str(kCYAppSettingCloudSyncServers).get()), 0);
    EXPECT_EQ(m_settings->cloudStorageType(), c.expected);
  }

  const struct {
    int32_t type;
    const char* stored;
  } writes[] = {{5, "kCYAppSettingCloudStorageType_CYCloud"},
                {0, "kCYAppSettingCloudStorageType_None"},
                {3, "kCYAppSettingCloudStorageType_CYCloud"}};
  for (const auto& w : writes) {
    SCOPED_TRACE(w.type);
    m_settings->setCloudStorageType(w.type);
    EXPECT_EQ(textOf(zCast<ZString>(inFile(kCYAppSettingCloudStorageType)).get()), w.stored);
  }
}

TEST_F(CYAppSettingsTest, LockScreenByDefaultOutlivesARestart) {
  m_settings->setIsLockScreenByDefault(true);
  EXPECT_TRUE(m_settings->isLockScreenByDefault());
  EXPECT_TRUE(restart()->isLockScreenByDefault());
}

TEST_F(CYAppSettingsTest, TheCloudURLGoesToTheServerList) {
  m_settings->setGsURL(str("https://before.test/").get());
  EXPECT_TRUE(m_store->objectForKey(str("gsURL").get())) << "without a server list only the store changes";

  ZSmartPtr<RecordingServerList> list = RecordingServerList::create();
  m_settings->setServerList(list.get());
  m_settings->setGsURL(str("https://mine.test/").get());
  m_settings->setGsURL(nullptr);
  EXPECT_EQ(list->m_urls, (std::vector<std::string>{"https://mine.test/", kCYCloudServiceBaseURL}));
  EXPECT_FALSE(m_settings->gsURL());
  EXPECT_FALSE(inFile("gsURL"));
}

TEST_F(CYAppSettingsTest, TheClipboardFlagLivesInMemoryOnly) {
  m_settings->setIsClipboardEnabled(true);
  EXPECT_TRUE(m_settings->isClipboardEnabled());
  EXPECT_FALSE(restart()->isClipboardEnabled());
}

}  // namespace
