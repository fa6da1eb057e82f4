// The cloud login the server list keeps for the account session across
// restarts, and the cloud keychain's switch and password.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/connection/CYGSConnection.h"
#include "app/serverlist/CYServerList.h"
#include "app/serverlist/MCYGSSession.h"
#include "cloudkeychain/ZKeychainCloud.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZAppSettings.h"
#include "http/ZCloudAccountSession.h"
#include "security/ZKeychain.h"
#include "tests/serverlist/AppHarness.h"
#include "tests/serverlist/ServerListTestSupport.h"
#include "tests/support/FakeScanners.h"
#include "tests/support/NullGSSession.h"
#include "tests/support/PlistCheck.h"

using namespace serverlist_test;
using test_doubles::FakeCloudScanner;

namespace {

constexpr char kAccess[] = "access-TOKEN-7a6b5c4d3e";
constexpr char kRefresh[] = "refresh-TOKEN-9z8y7x6w5v";
constexpr char kEmail[] = "alice@example.test";
constexpr char kPasswordMD5[] = "5f4dcc3b5aa765d61d8327deb882cf99";
constexpr char kSyncPassword[] = "sync-Password-1234";
constexpr char kNewSyncPassword[] = "sync-Password-5678";

// The shared cloud session as the server list sees it: scripted account
// values and a record of what it was told, in order.
class FakeAccountSession final : public CYGSConnection, public NullGSSession {
 public:
  static constexpr char kClassName[] = "FakeAccountSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<FakeAccountSession, CYGSConnection, MCYGSSession>(this, name);
  }

  static FakeAccountSession* shared() { return zCastBorrowed<FakeAccountSession>(CYGSConnection::create().get()); }

  void reset() {
    calls.clear();
    access = refresh = email = md5 = nullptr;
    login = 0;
  }

  // What the connector uses.
  ZSmartPtr<ZString> sessionID() override { return nullptr; }
  ZSmartPtr<ZString> machineUID() override { return nullptr; }
  ZSmartPtr<CYGSMessage> createMessage(ZString*, ZDictionary*, uint32_t) override { return nullptr; }

  // What requests use.
  ZSmartPtr<ZURL> messageBaseURL() override { return url; }

  // What the server list uses.
  int32_t setServer(const ZURL* base, const ZString* clientID, const ZString* product, const ZString* version,
                    int32_t mode, const ZDictionary* extra) override {
    url.reset(const_cast<ZURL*>(base));
    ZSmartPtr<ZString> kh = extra ? zCast<ZString>(extra->objectForKey(zString("kh").get())) : nullptr;
    calls.push_back("setServer " + text(base ? base->absoluteString().get() : nullptr) + " " + text(clientID) + " " +
                    text(product) + " " + text(version) + " " + std::to_string(mode) + " " + text(kh.get()));
    return 0;
  }
  void setLoginCredentials(const ZString* name, const ZString* hash) override {
    calls.push_back("setLoginCredentials " + text(name) + " " + text(hash));
  }
  void loginWithTokens(const ZString* accessToken, const ZString* refreshToken) override {
    calls.push_back("loginWithTokens " + text(accessToken) + " " + text(refreshToken));
  }
  void start() override { calls.push_back("start"); }
  void stop() override { calls.push_back("stop"); }
  int32_t loginState() override { return login; }
  ZSmartPtr<ZString> accessToken() override { return access; }
  ZSmartPtr<ZString> refreshToken() override { return refresh; }
  ZSmartPtr<ZString> userEmail() override { return email; }
  ZSmartPtr<ZString> passwordMD5() override { return md5; }

  std::vector<std::string> calls;
  ZSmartPtr<ZURL> url;
  ZSmartPtr<ZString> access;
  ZSmartPtr<ZString> refresh;
  ZSmartPtr<ZString> email;
  ZSmartPtr<ZString> md5;
  int32_t login = 0;
};

ZClassRegistration<FakeAccountSession> s_session(CYGSConnection::kClassName, 0);

// The cloud account's storage once it is synchronised, over a local folder:
// the cloud keychain sets itself up only in an up-to-date store, so that it
// never replaces a key file that has not arrived yet.
class SyncedStorage final : public ZCloudFileStorage {
 public:
  static constexpr char kClassName[] = "SyncedStorage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<SyncedStorage, ZCloudFileStorage>(this, name); }

  explicit SyncedStorage(const std::string& folder) : m_inner(ZCloudFileStorage::create(kKindLocal)) {
    m_inner->setRootFolder(str(folder).get());
  }

  bool setKind(int32_t) override { return true; }
  int32_t kind() override { return kKindCloudService; }
  bool isAvailable() override { return true; }
  void setSyncEnabled(bool, ZString*) override {}
  bool isSyncEnabled() override { return true; }
  void setIgnoredNames(ZArray* names) override { m_inner->setIgnoredNames(names); }
  int32_t setRootFolder(const ZString* path) override { return m_inner->setRootFolder(path); }
  int32_t writeData(const ZData* bytes, const ZString* name) override { return m_inner->writeData(bytes, name); }
  ZSmartPtr<ZData> readData(const ZString* name) override { return m_inner->readData(name); }
  ZSmartPtr<ZArray> contentsOfFolder(const ZString* name) override { return m_inner->contentsOfFolder(name); }
  int32_t removeItem(const ZString* name) override { return m_inner->removeItem(name); }
  int32_t syncStatus() override { return kSyncStatusUpToDate; }

 private:
  ZSmartPtr<ZCloudFileStorage> m_inner;
};

class ServerListCloudLogin : public testing::Test {
 protected:
  void SetUp() override {
    FakeCloudScanner::install();
    FakeCloudScanner::reset();
    session()->reset();
    if (AppHarness::phase().empty()) clearItems();
    m_list = m_app.start();
    ASSERT_EQ(m_list->cloudSession(), static_cast<MCYGSSession*>(session()));
    // These cases hold over the local storage; the cloud account's is
    // another folder's tests.
    m_list->setCloudStorageType(ZCloudFileStorage::kKindLocal);
    // The keychain files go where the item files are.
    m_synced.reset(new SyncedStorage(m_app.servers()));
    m_list->cloudKeychain()->attachStorage(m_synced.get(), str("/").get());
  }
  void TearDown() override {
    if (m_list) m_list->cloudKeychain()->attachStorage(m_list->storage().get(), str("/").get());
  }

  static FakeAccountSession* session() { return FakeAccountSession::shared(); }
  static void clearItems() {
    ZKeychain::shared()->removePasswordForAccount(str(CYServerList::kCloudLoginItem).get());
    ZKeychain::shared()->removeItemsForService(str(CYServerList::kCloudKeychainPasswordService).get());
  }
  std::string storedLogin() {
    ZSmartPtr<ZData> data = ZKeychain::shared()->passwordForAccount(str(CYServerList::kCloudLoginItem).get());
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
  }
  // The top keys of "gsauth", read by the independent reader.
  std::vector<std::string> storedLoginKeys() {
    const std::string path = m_app.root() + "/gsauth.plist";
    putFile(path, storedLogin());
    return plist_check::keyList(path);
  }
  void putLogin(const std::string& bytes) {
    ZKeychain::shared()->setPasswordForAccount(data(bytes).get(), str(CYServerList::kCloudLoginItem).get());
  }
  // No planted secret in a file of the data or config root, nor in a log
  // line.
  void expectNoSecretsOnDisk(const std::vector<std::string>& secrets) { EXPECT_EQ(m_app.secretsFound(secrets), ""); }

  AppHarness m_app;
  CYServerList* m_list = nullptr;
  ZSmartPtr<SyncedStorage> m_synced;
};

TEST_F(ServerListCloudLogin, StartConfiguresTheSessionAndStartsItWithoutCredentials) {
  EXPECT_EQ(session()->calls,
            (std::vector<std::string>{"stop",
                                      "setServer https://cloud.calyra.invalid/api/ com.calyra.Calyra zo-diz 1 0 (null)",
                                      "setLoginCredentials (null) (null)", "start"}));
  EXPECT_FALSE(m_list->hasCloudLogin());
}

TEST_F(ServerListCloudLogin, TokensAreStoredInTheTokenFormAndReachTheSessionAfterARestart) {
  if (AppHarness::phase() == "restarted") {
    EXPECT_EQ(session()->calls,
              (std::vector<std::string>{
                  "stop", "setServer https://cloud.calyra.invalid/api/ com.calyra.Calyra zo-diz 1 0 (null)",
                  std::string("loginWithTokens ") + kAccess + " " + kRefresh, "start"}));
    return;
  }
  session()->access = str(kAccess);
  session()->refresh = str(kRefresh);
  session()->email = str(kEmail);
  session()->md5 = str(kPasswordMD5);
  m_list->saveCloudLogin();
  EXPECT_EQ(storedLoginKeys(), (std::vector<std::string>{"gsAccessToken", "gsRefreshToken"}));
  EXPECT_TRUE(m_list->hasCloudLogin());
  ZSmartPtr<ZString> access;
  ZSmartPtr<ZString> refresh;
  m_list->readCloudTokens(&access, &refresh);
  EXPECT_EQ(text(access.get()), kAccess);
  EXPECT_EQ(text(refresh.get()), kRefresh);
  m_app.stop();
  m_list = nullptr;
  EXPECT_TRUE(m_app.restart("restarted"));
  expectNoSecretsOnDisk({kAccess, kRefresh, kPasswordMD5});
}

TEST_F(ServerListCloudLogin, ALoginWithoutAHashIsStoredWithoutOne) {
  session()->email = str(kEmail);
  m_list->saveCloudLogin();
  EXPECT_EQ(storedLoginKeys(), std::vector<std::string>{"gsLogin"});
  EXPECT_FALSE(m_list->hasCloudLogin());

  session()->md5 = str(kPasswordMD5);
  m_list->saveCloudLogin();
  EXPECT_EQ(storedLoginKeys(), (std::vector<std::string>{"gsLogin", "gsPasswordMD5"}));
  session()->calls.clear();
  m_list->restartCloudSession();
  EXPECT_EQ(session()->calls[2], std::string("setLoginCredentials ") + kEmail + " " + kPasswordMD5);
  expectNoSecretsOnDisk({kPasswordMD5});
}

TEST_F(ServerListCloudLogin, ASessionWithNeitherTokensNorLoginWritesNothing) {
  m_list->saveCloudLogin();
  EXPECT_EQ(storedLogin(), "");
}

TEST_F(ServerListCloudLogin, RotatedTokensAreStoredWhenTheSessionReportsThem) {
  session()->access = str(kAccess);
  session()->m_credentialsChangedListeners.fire(session());
  ZSmartPtr<ZString> access;
  ZSmartPtr<ZString> refresh;
  m_list->readCloudTokens(&access, &refresh);
  EXPECT_EQ(text(access.get()), kAccess);
  EXPECT_FALSE(refresh);
  // Once the list has gone, a report reaches nothing.
  m_app.stop();
  m_list = nullptr;
  session()->access = str("another-access-token");
  session()->m_credentialsChangedListeners.fire(session());
  EXPECT_EQ(session()->m_credentialsChangedListeners.count(), 0u);
}

TEST_F(ServerListCloudLogin, TheExtraValueGoesToTheSessionAsKh) {
  m_app.stop();
  m_list = nullptr;
  ZSmartPtr<CYServerList> list = zCast<CYServerList>(ZClassFactory::shared()->createInstance(0, "CYServerList", 0));
  list->init(str(m_app.servers()).get(), nullptr, nullptr, nullptr, nullptr, nullptr, str("b.id").get(),
             str("zo-diz").get(), str("7").get(), str("extra-7").get());
  session()->calls.clear();
  list->restartCloudSession();
  EXPECT_EQ(session()->calls[1], "setServer https://cloud.calyra.invalid/api/ b.id zo-diz 7 0 extra-7");
}

struct MalformedCase {
  const char* label;
  std::string bytes;
};

class ServerListCloudLoginMalformed : public ServerListCloudLogin, public testing::WithParamInterface<MalformedCase> {};

TEST_P(ServerListCloudLoginMalformed, ReadsAsNoLogin) {
  putLogin(GetParam().bytes);
  ZSmartPtr<ZString> first = str("x");
  ZSmartPtr<ZString> second = str("y");
  m_list->readCloudTokens(&first, &second);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  first = str("x");
  second = str("y");
  m_list->readCloudCredentials(&first, &second);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  EXPECT_FALSE(m_list->hasCloudLogin());
  session()->calls.clear();
  m_list->restartCloudSession();
  EXPECT_EQ(session()->calls[2], "setLoginCredentials (null) (null)");
}

std::string plistOf(ZObject* object) { return plistBytes(object); }

ZSmartPtr<ZDictionary> oneEntry(const char* key, ZObject* value) {
  return ZDictionary::createWithObjectForKey(value, str(key).get());
}

INSTANTIATE_TEST_SUITE_P(
    Items, ServerListCloudLoginMalformed,
    testing::Values(
        MalformedCase{"NotAPlist", "gsAccessToken=abc"},
        MalformedCase{"Truncated", plistOf(oneEntry("gsAccessToken", str(kAccess).get()).get()).substr(0, 20)},
        MalformedCase{"RootArray", plistOf(ZArray::createWithObject(str(kAccess).get()).get())},
        MalformedCase{"NoKnownKey", plistOf(oneEntry("token", str(kAccess).get()).get())},
        MalformedCase{"TokenNotText", plistOf(oneEntry("gsAccessToken", ZNumber::numberWithInt(7).get()).get())},
        MalformedCase{"EmptyToken", plistOf(oneEntry("gsAccessToken", str("").get()).get())}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.label); });

TEST_F(ServerListCloudLogin, SwitchingTheCloudKeychainOnCreatesItsFileAndStoresThePassword) {
  ASSERT_FALSE(fileExists(m_app.servers() + "/info.keychain"));
  EXPECT_EQ(m_list->setCloudKeychainPassword(str(kSyncPassword).get(), false), 0);
  EXPECT_TRUE(fileExists(m_app.servers() + "/info.keychain"));
  EXPECT_EQ(text(m_list->cloudKeychainPassword().get()), kSyncPassword);
  EXPECT_TRUE(m_list->cloudKeychain()->hasPassword());
  // Only the cloud account's storage reports the switch.
  EXPECT_EQ(m_list->cloudKeychainState(), 0);
  // The password lives in the device keychain, never in an item file beside
  // the synced ones.
  for (const std::string& name : namesIn(m_app.servers())) EXPECT_EQ(name.find(".credentials"), std::string::npos);
  expectNoSecretsOnDisk({kSyncPassword});
}

TEST_F(ServerListCloudLogin, APasswordChangeReencryptsTheKeyFile) {
  ASSERT_EQ(m_list->setCloudKeychainPassword(str(kSyncPassword).get(), false), 0);
  const std::string before = fileBytes(m_app.servers() + "/info.keychain");
  EXPECT_EQ(m_list->setCloudKeychainPassword(str(kNewSyncPassword).get(), true), 0);
  EXPECT_NE(fileBytes(m_app.servers() + "/info.keychain"), before);
  EXPECT_EQ(text(m_list->cloudKeychainPassword().get()), kNewSyncPassword);
  EXPECT_TRUE(m_list->cloudKeychain()->checkPassword(str(kNewSyncPassword).get()));
  EXPECT_FALSE(m_list->cloudKeychain()->checkPassword(str(kSyncPassword).get()));
  expectNoSecretsOnDisk({kSyncPassword, kNewSyncPassword});
}

TEST_F(ServerListCloudLogin, SwitchingOffDeletesThePasswordAndLocksTheCloudKeychain) {
  ASSERT_EQ(m_list->setCloudKeychainPassword(str(kSyncPassword).get(), false), 0);
  EXPECT_EQ(m_list->setCloudKeychainPassword(nullptr, false), 0);
  EXPECT_FALSE(m_list->cloudKeychainPassword());
  EXPECT_FALSE(m_list->cloudKeychain()->hasPassword());
  EXPECT_TRUE(fileExists(m_app.servers() + "/info.keychain"));
  // Nothing left to delete.
  EXPECT_LT(m_list->setCloudKeychainPassword(nullptr, false), 0);
}

TEST_F(ServerListCloudLogin, AFailedSwitchOnStoresNothing) {
  // An info file this version cannot use is never replaced.
  putFile(m_app.servers() + "/info.keychain", "not a key file");
  EXPECT_LT(m_list->setCloudKeychainPassword(str(kSyncPassword).get(), false), 0);
  EXPECT_FALSE(m_list->cloudKeychainPassword());
  EXPECT_EQ(fileBytes(m_app.servers() + "/info.keychain"), "not a key file");
  // A change of a keychain that was never switched on fails the same way.
  EXPECT_LT(m_list->setCloudKeychainPassword(str(kNewSyncPassword).get(), true), 0);
  EXPECT_FALSE(m_list->cloudKeychainPassword());
}

TEST_F(ServerListCloudLogin, AnEmptyPasswordIsRefusedAndChangesNothing) {
  ASSERT_EQ(m_list->setCloudKeychainPassword(str(kSyncPassword).get(), false), 0);
  EXPECT_EQ(m_list->setCloudKeychainPassword(str("").get(), false), kZResultInvalidArguments);
  EXPECT_EQ(text(m_list->cloudKeychainPassword().get()), kSyncPassword);
  EXPECT_TRUE(m_list->cloudKeychain()->hasPassword());
}

TEST_F(ServerListCloudLogin, LogoutForgetsTheLoginTheCloudComputersAndTheSyncPasswordButKeepsStoredComputers) {
  m_list->saveServerSettings(vnc(m_list, "S1").get());
  session()->access = str(kAccess);
  session()->refresh = str(kRefresh);
  m_list->saveCloudLogin();
  ASSERT_EQ(m_list->setCloudKeychainPassword(str(kSyncPassword).get(), false), 0);
  ZSmartPtr<ZAppSettings> settings = ZAppSettings::shared();
  settings->setObjectForKey(ZNumber::numberWithInt(42).get(), str(CYServerList::kLastCloudGroupsTSKey).get());
  settings->synchronize();

  m_list->forgetCloudLogin();
  EXPECT_EQ(storedLogin(), "");
  EXPECT_FALSE(m_list->hasCloudLogin());
  FakeCloudScanner* cloud = zCastBorrowed<FakeCloudScanner>(m_list->cloudScanner().get());
  ASSERT_NE(cloud, nullptr);
  EXPECT_EQ(cloud->callsNamed("logout").size(), 1u);
  EXPECT_FALSE(settings->objectForKey(str(CYServerList::kLastCloudGroupsTSKey).get()));
  EXPECT_FALSE(m_list->storage()->isSyncEnabled());
  EXPECT_FALSE(m_list->cloudKeychainPassword());
  EXPECT_FALSE(m_list->cloudKeychain()->hasPassword());
  EXPECT_TRUE(m_list->serverWithUID(str("S1").get()));
  // The next start is anonymous.
  session()->calls.clear();
  m_list->restartCloudSession();
  EXPECT_EQ(session()->calls[2], "setLoginCredentials (null) (null)");
  expectNoSecretsOnDisk({kAccess, kRefresh, kSyncPassword});
}

TEST_F(ServerListCloudLogin, SyncIsActiveOnlyWithTheCloudAccountsStorage) {
  session()->login = ZCloudAccountSession::kLoginStateLoggedIn;
  EXPECT_FALSE(m_list->isCloudSyncActive());
}

}  // namespace
