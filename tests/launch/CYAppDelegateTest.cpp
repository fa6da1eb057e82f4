// The delegate's start-up in a home folder of the test's own: the folder
// migration, the server list's set-up, no thread left behind, the fail-fast
// exits, quick actions from the connect history, push registration, the
// master-password timing on the loop's virtual clock and the scene
// configuration.

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/app-settings/CYPasscodeProbe.h"
#include "app/launch/CYAppDelegate.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZNumber.h"
#include "foundation/ZUserDefaults.h"
#include "platform/Foundation/ZAppSettingsXDG.h"
#include "platform/UIKit/UINotificationCenter.h"
#include "platform/UIKit/UIPerform.h"
#include "tests/launch/LaunchTestSupport.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/UIDriver.h"

namespace launch_test {
namespace {

namespace fs = std::filesystem;

int threadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

ZUserDefaults* defaults() { return ZUserDefaults::shared().get(); }

std::vector<std::string> texts(const ZArray* array) {
  std::vector<std::string> result;
  for (uint64_t i = 0; array && i < array->count(); ++i)
    result.push_back(text(zCastBorrowed<ZString>(array->objectAtIndexNoRetain(i))));
  return result;
}

ZSmartPtr<ZArray> arrayOf(const std::vector<std::string>& values) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const std::string& value : values) array->addObject(zString(value).get());
  return array;
}

class AppDelegateTest : public testing::Test {
 protected:
  void SetUp() override {
    TestServerList::s_session = ZSmartPtr<RecordingSession>(new RecordingSession());
    defaults()->removeObjectForKey(zString(kCYConnectHistoryDefaultsKey).get());
  }
  void TearDown() override {
    m_delegate = nullptr;
    UIApplication::sharedApplication()->setRemoteNotificationService(nullptr);
    UIApplication::sharedApplication()->setShortcutItems({});
    TestServerList::s_session = nullptr;
  }

  ZSmartPtr<CYAppDelegate> makeDelegate(bool withServerList = true, CYAppSettings* settings = nullptr) {
    return CYAppDelegate::create(CYAppBundle{kZBundleIdentifier, "7.1"}, testRegistry(withServerList).get(), settings);
  }
  int32_t launch() {
    m_delegate = makeDelegate();
    UIApplication::sharedApplication()->setDelegate(m_delegate.get());
    const int32_t result = m_delegate->startUp(UIApplication::sharedApplication());
    m_driver.pump();
    return result;
  }
  void store(const char* uid, const char* name, const char* host) {
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
        zString(RFBServerSettings::kConnectionTypeVNC).get(), zString(name).get(), zString(host).get(), nullptr);
    record->setServerUid(zString(uid).get());
    m_delegate->serverList()->addOrUpdateServer(record.get(), false, nullptr);
  }
  std::vector<std::string> shortcutTitles() const {
    std::vector<std::string> titles;
    for (const auto& item : UIApplication::sharedApplication()->shortcutItems())
      titles.push_back(text(item->localizedTitle()));
    return titles;
  }

  UIDriver m_driver;
  TestHome m_home;
  ZSmartPtr<CYAppDelegate> m_delegate;
};

// --- Migration

TEST_F(AppDelegateTest, EachDataFolderMovesFromDocumentsOnceAndOnlyOnce) {
  for (const char* name : CYAppDelegate::kMigratedFolders) writeFile(m_home.documents() / name / "item", name);
  ASSERT_EQ(launch(), kZResultOK);
  for (const char* name : CYAppDelegate::kMigratedFolders) {
    EXPECT_EQ(readFile(m_home.dataFolder() / name / "item"), name) << name;
    EXPECT_FALSE(fs::exists(m_home.documents() / name)) << name << " moved, not copied";
  }
  // A later launch finds the destinations there: a new Documents copy stays.
  writeFile(m_home.documents() / "servers" / "item", "newer");
  m_delegate = nullptr;
  ASSERT_EQ(launch(), kZResultOK);
  EXPECT_EQ(readFile(m_home.dataFolder() / "servers" / "item"), "servers");
  EXPECT_EQ(readFile(m_home.documents() / "servers" / "item"), "newer");
}

TEST_F(AppDelegateTest, AnExistingDestinationIsNeverOverwrittenOrMerged) {
  writeFile(m_home.documents() / "servers" / "old", "documents");
  writeFile(m_home.dataFolder() / "servers" / "kept", "support");
  // An empty folder is there too: one rename would silently replace it.
  writeFile(m_home.documents() / "deviceProperties" / "old", "documents");
  fs::create_directories(m_home.dataFolder() / "deviceProperties");
  ASSERT_EQ(launch(), kZResultOK);
  EXPECT_EQ(readFile(m_home.documents() / "deviceProperties" / "old"), "documents");
  EXPECT_EQ(readFile(m_home.documents() / "servers" / "old"), "documents");
  EXPECT_EQ(readFile(m_home.dataFolder() / "servers" / "kept"), "support");
  EXPECT_FALSE(fs::exists(m_home.dataFolder() / "servers" / "old"));
}

TEST_F(AppDelegateTest, AFileNamedLikeADataFolderIsNotMoved) {
  writeFile(m_home.documents() / "sshKeys", "a file");
  ASSERT_EQ(launch(), kZResultOK);
  EXPECT_EQ(readFile(m_home.documents() / "sshKeys"), "a file");
  EXPECT_FALSE(fs::is_regular_file(m_home.dataFolder() / "sshKeys"));
}

// Makes the folder refuse renames out of it and into it, even for root; off
// again when it goes. Whether that worked.
class ImmutableFolder {
 public:
  explicit ImmutableFolder(const fs::path& folder) : m_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
    m_set = m_fd >= 0 && setFlag(true);
  }
  ~ImmutableFolder() {
    if (m_set) setFlag(false);
    if (m_fd >= 0) close(m_fd);
  }
  bool isSet() const { return m_set; }

 private:
  bool setFlag(bool on) {
    int flags = 0;
    if (ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    return ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  int m_fd;
  bool m_set = false;
};

TEST_F(AppDelegateTest, AFailingRenameIsLoggedAndTheLaunchGoesOn) {
  writeFile(m_home.documents() / "screenshots" / "thumb", "x");
  fs::create_directories(m_home.dataFolder() / "servers");
  LogCapture log;
  int32_t result = kZResultFail;
  {
    ImmutableFolder locked(m_home.dataFolder());
    if (!locked.isSet()) GTEST_SKIP() << "the file system cannot make a folder immutable here";
    result = launch();
  }
  EXPECT_EQ(result, kZResultOK);
  EXPECT_NE(log.text().find("rename() error"), std::string::npos) << log.text();
  EXPECT_EQ(readFile(m_home.documents() / "screenshots" / "thumb"), "x") << "nothing lost";
  EXPECT_TRUE(m_delegate->serverList()->isStarted());
}

// --- The server list and the launch

TEST_F(AppDelegateTest, TheServerListStartsWithTheFoldersHistoryAndIdentity) {
  defaults()->setObjectForKey(arrayOf({"uid-a", "uid-b"}).get(), zString(kCYConnectHistoryDefaultsKey).get());
  defaults()->setObjectForKey(zString("legacy").get(), zString(kCYLegacyStoredServersKey).get());
  ASSERT_EQ(launch(), kZResultOK);
  const ZSmartPtr<CYServerList> list = m_delegate->serverList();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->isStarted());
  EXPECT_STREQ(list->className(), TestServerList::kClassName) << "made through the registry";
  EXPECT_EQ(texts(list->connectHistory().get()), (std::vector<std::string>{"uid-a", "uid-b"}));
  EXPECT_EQ(text(list->screenshotStorage()->rootFolder()), (m_home.dataFolder() / "screenshots").string());
  EXPECT_EQ(text(list->devicePropertiesStorage()->rootFolder()), (m_home.dataFolder() / "deviceProperties").string());
  EXPECT_EQ(TestServerList::s_session->server,
            (std::vector<std::string>{kZBundleIdentifier, kCYClientIdentifier, "7.1"}));
  EXPECT_FALSE(defaults()->objectForKey(zString(kCYLegacyStoredServersKey).get()));
  EXPECT_EQ(text(m_delegate->dataFolder().get()), m_home.dataFolder().string());
}

TEST_F(AppDelegateTest, AHistoryEntryThatIsNoTextIsLeftOut) {
  ZSmartPtr<ZMutableArray> stored = ZMutableArray::create();
  stored->addObject(zString("uid-a").get());
  stored->addObject(ZNumber::numberWithInt(5).get());
  defaults()->setObjectForKey(stored.get(), zString(kCYConnectHistoryDefaultsKey).get());
  ASSERT_EQ(launch(), kZResultOK);
  EXPECT_EQ(texts(m_delegate->serverList()->connectHistory().get()), std::vector<std::string>{"uid-a"});
}

TEST_F(AppDelegateTest, TheHardwareEventClassesAreFoundByTheirPlainNames) {
  ASSERT_EQ(launch(), kZResultOK);
  EXPECT_STREQ(m_delegate->keyboardEventClass(), "UIPhysicalKeyEvent");
  EXPECT_STREQ(m_delegate->scrollEventClass(), "UIScrollWheelEvent");
  EXPECT_FALSE(m_delegate->keyboardEventClassLegacy());
}

TEST_F(AppDelegateTest, NoThreadIsLeftRunningByTheLaunch) {
  const int before = threadCount();
  ASSERT_EQ(launch(), kZResultOK);
  m_driver.advance(1);
  EXPECT_LE(threadCount(), before);
}

TEST_F(AppDelegateTest, WithoutADataFolderTheCauseIsLoggedAndNothingStarts) {
  // The data folder's parent is a file: nothing can be made under it.
  writeFile(m_home.root() / "blocked", "file");
  setenv("XDG_DATA_HOME", (m_home.root() / "blocked").c_str(), 1);
  LogCapture log;
  EXPECT_EQ(launch(), CYAppDelegate::kResultNoDataFolder);
  EXPECT_NE(log.text().find("the data folder for com.calyra.Calyra cannot be made"), std::string::npos) << log.text();
  EXPECT_FALSE(m_delegate->serverList());
}

TEST_F(AppDelegateTest, WithoutARegisteredServerListTheCauseIsLogged) {
  m_delegate = makeDelegate(false);
  LogCapture log;
  EXPECT_EQ(m_delegate->startUp(UIApplication::sharedApplication()), CYAppDelegate::kResultNoServerList);
  EXPECT_NE(log.text().find("no server list is registered under \"CYServerList\""), std::string::npos) << log.text();
}

TEST_F(AppDelegateTest, AFailedLaunchEndsTheProcessWithStatus70) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(makeDelegate(false)->didFinishLaunching(UIApplication::sharedApplication(), nullptr),
              testing::ExitedWithCode(CYAppDelegate::kExitStartUpFailed), "");
  writeFile(m_home.root() / "blocked", "file");
  setenv("XDG_DATA_HOME", (m_home.root() / "blocked").c_str(), 1);
  EXPECT_EXIT(makeDelegate()->didFinishLaunching(UIApplication::sharedApplication(), nullptr),
              testing::ExitedWithCode(CYAppDelegate::kExitStartUpFailed), "");
}

// --- Quick actions

TEST_F(AppDelegateTest, QuickActionsComeFromTheFirstFourHistoryEntriesOnly) {
  ASSERT_EQ(launch(), kZResultOK);
  for (const char* uid : {"A", "B", "C", "D"}) store(uid, (std::string("computer ") + uid).c_str(), "10.0.0.1");
  // Cloud entries that resolve but match no computer of the list take their
  // places and give no action.
  const ZSmartPtr<CYServerList> list = m_delegate->serverList();
  for (const char* uid : {"D", "C", "B", "A", "M1 VELA", "M2 VELA"}) list->addToConnectHistory(zString(uid).get());
  ASSERT_EQ(texts(list->connectHistory().get()), (std::vector<std::string>{"M2 VELA", "M1 VELA", "A", "B", "C", "D"}));
  m_delegate->registerShortcutItems();
  const auto& items = UIApplication::sharedApplication()->shortcutItems();
  ASSERT_EQ(shortcutTitles(), (std::vector<std::string>{"computer A", "computer B"}));
  for (const auto& item : items) {
    EXPECT_EQ(text(item->type()), kCYShortcutItemType);
    EXPECT_EQ(text(item->localizedSubtitle()), "10.0.0.1");
    EXPECT_EQ(item->iconType(), kUIApplicationShortcutIconTypePlay);
  }
  EXPECT_EQ(
      text(zCastBorrowed<ZString>(items[0]->userInfo()->objectForKey(zString(kCYShortcutItemUIDKey).get()).get())),
      "A");
}

TEST_F(AppDelegateTest, AnEmptyHistoryRemovesEveryQuickAction) {
  ASSERT_EQ(launch(), kZResultOK);
  UIApplication::sharedApplication()->setShortcutItems(
      {UIApplicationShortcutItem::create(zString("cyserver").get(), zString("old").get(), nullptr, 1, nullptr)});
  m_delegate->registerShortcutItems();
  EXPECT_TRUE(UIApplication::sharedApplication()->shortcutItems().empty());
}

TEST_F(AppDelegateTest, AHistoryChangeIsStoredAndRebuildsTheActionsOnTheMainLoop) {
  ASSERT_EQ(launch(), kZResultOK);
  store("A", "computer A", "10.0.0.1");
  m_delegate->serverList()->addToConnectHistory(zString("A").get());
  EXPECT_TRUE(shortcutTitles().empty()) << "delivered later, not inside the server list's operation";
  m_driver.pump();
  EXPECT_EQ(shortcutTitles(), std::vector<std::string>{"computer A"});
  const ZSmartPtr<ZArray> stored = zCast<ZArray>(defaults()->objectForKey(zString(kCYConnectHistoryDefaultsKey).get()));
  EXPECT_EQ(texts(stored.get()), std::vector<std::string>{"A"});
}

// --- Push

class GrantingPush final : public UIRemoteNotificationService {
 public:
  void registerUserNotificationTypes(UIApplication* application, UIUserNotificationType types) override {
    asked = types;
    uiRunAfterDelay(
        0, [application, types] { application->delegate()->didRegisterUserNotificationSettings(application, types); });
  }
  void registerForRemoteNotifications(UIApplication* application) override {
    uiRunAfterDelay(0, [application] {
      const uint8_t token[] = {0xAB, 0x01, 0xFF, 0x10};
      application->delegate()->didRegisterForRemoteNotifications(application, ZData::createWithBytes(token, 4).get());
    });
  }
  UIUserNotificationType asked = 0;
};

TEST_F(AppDelegateTest, WithoutAPushServiceTheSessionGetsNoToken) {
  UIApplication::sharedApplication()->setApplicationIconBadgeNumber(3);
  ASSERT_EQ(launch(), kZResultOK);
  EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 0);
  EXPECT_EQ(TestServerList::s_session->tokens, (std::vector<RecordingSession::Token>{{"(null)", 0}}));
  EXPECT_EQ(m_delegate->pushTypes(), 0u);
}

TEST_F(AppDelegateTest, AGrantedRegistrationHandsTheTokenAsLowerCaseHex) {
  const ZSmartPtr<GrantingPush> push(new GrantingPush());
  UIApplication::sharedApplication()->setRemoteNotificationService(push.get());
  ASSERT_EQ(launch(), kZResultOK);
  m_driver.pump();
  EXPECT_EQ(push->asked, 7u);
  EXPECT_EQ(TestServerList::s_session->tokens, (std::vector<RecordingSession::Token>{{"ab01ff10", 7}}));
}

TEST_F(AppDelegateTest, OnlyTheNewestPendingNotificationIsShown) {
  ASSERT_EQ(launch(), kZResultOK);
  EXPECT_FALSE(m_delegate->popNotification());
  for (const char* message : {"older", "newer"}) {
    m_delegate->didReceiveRemoteNotification(
        UIApplication::sharedApplication(),
        ZMutableDictionary::createWithObjectForKey(zString(message).get(), zString("message").get()).get());
  }
  const ZSmartPtr<ZDictionary> shown = m_delegate->popNotification();
  ASSERT_TRUE(shown);
  EXPECT_EQ(text(zCastBorrowed<ZString>(shown->objectForKey(zString("message").get()).get())), "newer");
  EXPECT_FALSE(m_delegate->popNotification()) << "the older one is gone";
}

TEST_F(AppDelegateTest, DarkModeFollowsTheMainWindowOnSystemsWithScenes) {
  m_delegate = makeDelegate();
  EXPECT_FALSE(m_delegate->isDarkMode()) << "no main window";
  m_delegate->setMainWindow(m_driver.window());
  EXPECT_FALSE(m_delegate->isDarkMode());
  UIHostSettings host = UIHostSettings::current();
  host.interfaceStyle = kUIUserInterfaceStyleDark;
  UIHostSettings::setCurrent(host);
  EXPECT_TRUE(m_delegate->isDarkMode());
  host.systemVersion = "12.4";
  UIHostSettings::setCurrent(host);
  EXPECT_FALSE(m_delegate->isDarkMode());
}

// --- Cloud removal

TEST_F(AppDelegateTest, RemovingTheAccountFromACloudComputerIsConfirmedFirst) {
  ASSERT_EQ(launch(), kZResultOK);
  const ZSmartPtr<UIViewController> root = UIViewController::create();
  m_driver.show(root.get());
  // The list screens find the confirmation through the application's delegate.
  auto* confirmation = zCastBorrowed<MCYDeleteCloudAlert>(m_delegate.get());
  ASSERT_TRUE(confirmation);
  confirmation->deleteCloudAlert(zString("M1").get(), root.get());
  ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.alert().has_value(); }));
  const UIDriver::Alert alert = *m_driver.alert();
  EXPECT_EQ(alert.title, "Please Confirm");
  EXPECT_EQ(alert.message,
            "Your Calyra Cloud account will be removed from Trusted Users list on this machine. You will not be able "
            "to connect remotely without the Access Code.");
  EXPECT_EQ(alert.actions, (std::vector<std::string>{"Confirm Deletion", "Cancel"}));
  EXPECT_EQ(alert.styles, (std::vector<UIAlertActionStyle>{kUIAlertActionStyleDestructive, kUIAlertActionStyleCancel}));
  // Without a cloud computer list there is nothing to ask; the alert only
  // closes.
  ASSERT_TRUE(m_driver.tapAlertAction("Confirm Deletion"));
  EXPECT_TRUE(m_driver.runUntil([&] { return m_driver.alertsPresented() == 0; }));
}

// --- Master password

class PasscodeProbe final : public CYPasscodeProbe {
 public:
  int32_t readItem(const ZString*, const ZString*, bool allowUserInterface, const ZString*) override {
    if (!allowUserInterface) return kCYKeychainStatusInteractionNotAllowed;
    ++prompts;
    return authenticates ? kCYKeychainStatusSuccess : kCYKeychainStatusItemNotFound;
  }
  bool addItem(const ZString*, const ZString*, const char*, uint64_t) override { return true; }
  void removeItem(const ZString*, const ZString*) override {}
  bool authenticates = true;
  int prompts = 0;
};

class MasterPasswordTest : public AppDelegateTest {
 protected:
  void SetUp() override {
    AppDelegateTest::SetUp();
    m_probe = ZSmartPtr<PasscodeProbe>(new PasscodeProbe());
    m_store = ZAppSettingsXDG::create(defaults(), ZClassFactory::create().get());
    m_settings =
        CYAppSettings::create(m_store.get(), defaults(), test_doubles::FakeKeychain::create().get(), m_probe.get());
    m_settings->setPasscodeLock(true);
    m_settings->setMasterPasswordSeconds(0);
    m_delegate = makeDelegate(true, m_settings.get());
    UINotificationCenter::defaultCenter()->addObserver(m_delegate.get(), zString(kCYNotificationMasterPasswordOK).get(),
                                                       nullptr, [this](CYAppDelegate*, ZNotification*) { ++m_oks; });
  }
  void TearDown() override {
    m_settings->setPasscodeLock(false);
    AppDelegateTest::TearDown();
  }

  ZSmartPtr<PasscodeProbe> m_probe;
  ZSmartPtr<ZAppSettingsXDG> m_store;
  ZSmartPtr<CYAppSettings> m_settings;
  int m_oks = 0;
};

TEST_F(MasterPasswordTest, TheFirstCheckIsDueAndASuccessPostsTheNotification) {
  EXPECT_TRUE(m_delegate->timeToAskMasterPassword());
  m_delegate->askMasterPassword();
  m_driver.pump();
  EXPECT_EQ(m_probe->prompts, 1);
  EXPECT_EQ(m_oks, 1);
  EXPECT_FALSE(m_delegate->timeToAskMasterPassword()) << "just checked";
}

TEST_F(MasterPasswordTest, TheFirstCheckIsDueHoweverShortlyTheClockHasRun) {
  m_settings->setMasterPasswordSeconds(1000000000);
  EXPECT_TRUE(m_delegate->timeToAskMasterPassword());
}

TEST_F(MasterPasswordTest, WithZeroSecondsTheCheckIsDueOnceAWholeSecondHasPassed) {
  m_delegate->askMasterPassword();
  m_driver.pump();
  m_driver.advance(0.99);
  EXPECT_FALSE(m_delegate->timeToAskMasterPassword());
  m_driver.advance(0.02);
  EXPECT_TRUE(m_delegate->timeToAskMasterPassword());
}

TEST_F(MasterPasswordTest, AFailedCheckChangesNothing) {
  m_probe->authenticates = false;
  m_delegate->askMasterPassword();
  m_driver.pump();
  EXPECT_EQ(m_probe->prompts, 1);
  EXPECT_EQ(m_oks, 0);
  EXPECT_TRUE(m_delegate->timeToAskMasterPassword());
}

TEST_F(MasterPasswordTest, WithoutThePasscodeLockNothingIsAsked) {
  m_settings->setPasscodeLock(false);
  m_delegate->askMasterPassword();
  m_driver.pump();
  EXPECT_EQ(m_probe->prompts, 0);
}

TEST_F(MasterPasswordTest, DelayedAsksWithinTheDelayGiveOneAskAfterTheLast) {
  for (int i = 0; i < 3; ++i) {
    m_delegate->askMasterPasswordDelayed();
    m_driver.advance(0.1);
  }
  EXPECT_EQ(m_probe->prompts, 0);
  m_driver.advance(0.15);
  EXPECT_EQ(m_probe->prompts, 0) << "0.3 s after the last ask, not the first";
  m_driver.advance(0.1);
  EXPECT_EQ(m_probe->prompts, 1);
  m_driver.advance(1);
  EXPECT_EQ(m_probe->prompts, 1);
}

// --- Scenes

TEST_F(AppDelegateTest, AnExternalDisplayGetsNoSceneAndEveryOtherRoleTheApplicationScene) {
  m_delegate = makeDelegate();
  UIApplication* application = UIApplication::sharedApplication();
  EXPECT_FALSE(m_delegate->configurationForConnectingSceneSession(
      application, UISceneSession::create(zString(kUIWindowSceneSessionRoleExternalDisplay).get()).get(), nullptr));
  const ZSmartPtr<UISceneConfiguration> configuration = m_delegate->configurationForConnectingSceneSession(
      application, UISceneSession::create(zString(kUIWindowSceneSessionRoleApplication).get()).get(), nullptr);
  ASSERT_TRUE(configuration);
  EXPECT_EQ(text(configuration->name()), "bla");
  EXPECT_EQ(text(configuration->role()), kUIWindowSceneSessionRoleApplication);
  EXPECT_EQ(text(configuration->sceneClassName()), "UIWindowScene");
  EXPECT_EQ(text(configuration->delegateClassName()), "CYScene13");
}

// --- Systems before scenes: the delegate makes the one scene and forwards.

class LegacyScene final : public UIObject, public MCYAppScene {
 public:
  static constexpr char kClassName[] = "LegacyScene";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<LegacyScene, UIObject, MCYAppScene>(this, name); }

  void initWithWindow(UIWindow* window) override { calls.push_back(window ? "window" : "no window"); }
  void sceneOpenURLs(ZArray* urls) override { calls.push_back("open " + std::to_string(urls->count())); }
  void sceneWillResignActive() override { calls.push_back("resign"); }
  void sceneDidEnterBackground() override { calls.push_back("background"); }
  void sceneWillEnterForeground() override { calls.push_back("foreground"); }
  void sceneDidBecomeActive() override { calls.push_back("active"); }
  void performActionForShortcutItem(UIApplicationShortcutItem*, std::function<void(bool)> done) override {
    calls.push_back("shortcut");
    done(true);
  }
  bool sceneContinueUserActivity(NSUserActivity*) override { return true; }
  void checkShowNotification() override { calls.push_back("notification"); }

  static inline std::vector<std::string> calls;
};

ZObject* createLegacyScene() { return new LegacyScene(); }

TEST_F(AppDelegateTest, BeforeScenesTheDelegateMakesTheSceneAndForwardsToIt) {
  UIHostSettings old = UIHostSettings::current();
  old.systemVersion = "12.4";
  UIHostSettings::setCurrent(old);
  LegacyScene::calls.clear();
  ZSmartPtr<ZClassFactory> registry = testRegistry();
  registry->registerClass(kCYSceneClassName, &createLegacyScene);
  m_delegate = CYAppDelegate::create(CYAppBundle{kZBundleIdentifier, "7.1"}, registry.get());
  UIApplication* application = UIApplication::sharedApplication();
  ASSERT_EQ(m_delegate->startUp(application), kZResultOK);
  EXPECT_TRUE(m_delegate->openURL(application, ZURL::createWithString(zString("vnc://host").get()).get(), nullptr));
  m_delegate->willResignActive(application);
  m_delegate->didEnterBackground(application);
  m_delegate->willEnterForeground(application);
  m_delegate->didBecomeActive(application);
  m_delegate->didReceiveRemoteNotification(application, ZMutableDictionary::create().get());
  EXPECT_EQ(LegacyScene::calls, (std::vector<std::string>{"window", "open 1", "resign", "background", "foreground",
                                                          "active", "notification"}));
  m_delegate = nullptr;
}

TEST_F(AppDelegateTest, WithScenesTheLifeCycleIsTheScenesOwnAndAURLStillAnswersYes) {
  ASSERT_EQ(launch(), kZResultOK);
  EXPECT_FALSE(m_delegate->scene());
  EXPECT_TRUE(m_delegate->openURL(UIApplication::sharedApplication(),
                                  ZURL::createWithString(zString("vnc://host").get()).get(), nullptr));
  EXPECT_FALSE(m_delegate->continueUserActivity(UIApplication::sharedApplication(), nullptr));
}

}  // namespace
}  // namespace launch_test
