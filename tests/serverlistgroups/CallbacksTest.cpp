// The server list's listener lists in both directions: each list it
// publishes fires on its events with the server list first and its extra
// argument, and each list of its parts that it binds to reaches the
// handler that acts on it. The cloud keychain's changes are handled later,
// on the main loop, never inside the keychain's own call.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/connection/CYGSConnection.h"
#include "app/discovery/CYNetScannerStored.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYCommonCredential.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RDGServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudFileStorage.h"
#include "network/ZSocketAddress.h"
#include "platform/Foundation/ZMainLoop.h"
#include "security/ZKeychain.h"
#include "tests/serverlist/AppHarness.h"
#include "tests/serverlist/ServerListTestSupport.h"
#include "tests/serverlistgroups/ScriptedSession.h"
#include "tests/support/FakeScanners.h"

namespace serverlist_test {
namespace {

using test_doubles::FakeCloudScanner;
using test_doubles::FakeStoredScanner;
using test_doubles::ScanScript;

// What each published list delivered, as "list:extra" lines, sender checked.
class ListSpy {
 public:
  explicit ListSpy(CYServerList* list) : m_list(list) {
    auto sender = [this](CYServerList* from) {
      if (from != m_list) m_lines.push_back("wrong sender");
    };
    auto uidOf = [](CYNetScanner* scanner) { return text(scanner ? scanner->uid().get() : nullptr); };
    list->m_listChanged.addSelector(this, [=, this](CYServerList* from) { sender(from), add("listChanged"); });
    list->m_scannerChanged.addSelector(
        this, [=, this](CYServerList* from, CYNetScanner* s) { sender(from), add("scannerChanged:" + uidOf(s)); });
    list->m_scannerResultsChanged.addSelector(this, [=, this](CYServerList* from, CYNetScanner* s) {
      sender(from), add("scannerResultsChanged:" + uidOf(s));
    });
    list->m_scannerStateChanged.addSelector(
        this, [=, this](CYServerList* from, CYNetScanner* s) { sender(from), add("scannerStateChanged:" + uidOf(s)); });
    list->m_addressAliasesChanged.addSelector(this, [=, this](CYServerList* from, ZDictionary* aliases) {
      sender(from), add("addressAliasesChanged:" + std::to_string(aliases ? aliases->count() : 0));
    });
    list->m_connectHistoryChanged.addSelector(this, [=, this](CYServerList* from, ZArray* history) {
      sender(from),
          add("connectHistoryChanged:" + text(history ? history->objectAtIndexAs<ZString>(0).get() : nullptr));
    });
    list->m_sshServersChanged.addSelector(this,
                                          [=, this](CYServerList* from) { sender(from), add("sshServersChanged"); });
    list->m_rdGatewaysChanged.addSelector(this,
                                          [=, this](CYServerList* from) { sender(from), add("rdGatewaysChanged"); });
    list->m_commonCredentialsChanged.addSelector(
        this, [=, this](CYServerList* from) { sender(from), add("commonCredentialsChanged"); });
    list->m_storageError.addSelector(this, [=, this](CYServerList* from, int32_t code, ZString* message) {
      sender(from), add("storageError:" + std::to_string(code) + ":" + text(message));
    });
    list->m_cloudListChanged.addSelector(this, [=, this](CYServerList* from, bool loaded) {
      sender(from), add(std::string("cloudListChanged:") + (loaded ? "1" : "0"));
    });
  }
  ~ListSpy() {
    m_list->m_listChanged.removeTarget(this);
    m_list->m_scannerChanged.removeTarget(this);
    m_list->m_scannerResultsChanged.removeTarget(this);
    m_list->m_scannerStateChanged.removeTarget(this);
    m_list->m_addressAliasesChanged.removeTarget(this);
    m_list->m_connectHistoryChanged.removeTarget(this);
    m_list->m_sshServersChanged.removeTarget(this);
    m_list->m_rdGatewaysChanged.removeTarget(this);
    m_list->m_commonCredentialsChanged.removeTarget(this);
    m_list->m_storageError.removeTarget(this);
    m_list->m_cloudListChanged.removeTarget(this);
  }
  ListSpy(const ListSpy&) = delete;
  ListSpy& operator=(const ListSpy&) = delete;

  // What arrived since the last call.
  std::vector<std::string> take() { return std::exchange(m_lines, {}); }
  size_t count(const std::string& line) const {
    return static_cast<size_t>(std::count(m_lines.begin(), m_lines.end(), line));
  }

 private:
  void add(const std::string& line) { m_lines.push_back(line); }

  CYServerList* m_list;
  std::vector<std::string> m_lines;
};

class Callbacks : public testing::Test {
 protected:
  void SetUp() override {
    ScriptedSession::resetDoubles();
    ZKeychain::shared()->removePasswordForAccount(str(CYServerList::kCloudLoginItem).get());
    m_list = m_app.start();
    ASSERT_TRUE(m_list);
    m_spy = std::make_unique<ListSpy>(m_list);
  }
  void TearDown() override { m_spy.reset(); }

  // A stored computer in the group, written to its file.
  ZSmartPtr<RFBServerSettings> storedIn(const std::string& uid, const std::string& group,
                                        const std::string& name = "Mac") {
    ZSmartPtr<RFBServerSettings> record = vnc(m_list, uid, name);
    record->setCategories(ZArray::createWithObject(str(group).get()).get());
    m_list->saveServerSettings(record.get());
    return record;
  }
  void addGroup(const std::string& uid) {
    m_list->applyGroupScanners(
        ZArray::createWithObject(CYNetScannerStored::create(m_list, str(uid).get(), str(uid).get()).get()).get());
  }
  ZCloudFileStorage* storage() const { return m_list->storage().get(); }

  AppHarness m_app;
  CYServerList* m_list = nullptr;
  std::unique_ptr<ListSpy> m_spy;
};

// --- The published lists

struct PublishedRow {
  const char* label;
  std::function<void(CYServerList*, AppHarness&)> event;
  std::vector<std::string> expected;
};

class Published : public Callbacks, public testing::WithParamInterface<PublishedRow> {};

TEST_P(Published, FiresWithTheListAndItsArgument) {
  m_spy->take();
  GetParam().event(m_list, m_app);
  const std::vector<std::string> lines = m_spy->take();
  for (const std::string& expected : GetParam().expected) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "wrong sender"), lines.end());
}

ZSmartPtr<ZArray> oneAliasedComputer() {
  ZSmartPtr<CYServerInfo> info(new CYServerInfo(str("Mac").get(), str("mac.local").get()));
  info->setAddress(ZSocketAddress::createWithString(str("192.0.2.7").get()).get());
  return ZArray::createWithObject(info.get());
}

INSTANTIATE_TEST_SUITE_P(
    EveryList, Published,
    testing::Values(
        PublishedRow{"ListChangedByLoadingWithNotification",
                     [](CYServerList* list, AppHarness&) { list->loadStoredItems(true); },
                     {"listChanged"}},
        PublishedRow{"ListChangedByGroupEditing",
                     [](CYServerList* list, AppHarness&) { list->applyGroupScanners(nullptr); },
                     {"listChanged"}},
        PublishedRow{"ScannerChangedByAReplacedGroup",
                     [](CYServerList* list, AppHarness&) {
                       list->applyGroupScanners(
                           ZArray::createWithObject(
                               CYNetScannerStored::create(list, str("g1").get(), str("One").get()).get())
                               .get());
                       list->updateGroup(CYNetScannerStored::create(list, str("g1").get(), str("Uno").get()).get());
                     },
                     {"scannerChanged:g1"}},
        PublishedRow{"ScannerResultsAndStateByAScan",
                     [](CYServerList* list, AppHarness&) {
                       list->applyGroupScanners(
                           ZArray::createWithObject(
                               CYNetScannerStored::create(list, str("g1").get(), str("One").get()).get())
                               .get());
                       ScanScript::playScan(list->groups()->objectAtIndexAs<CYNetScanner>(1).get(), {ZArray::create()});
                     },
                     {"scannerResultsChanged:g1", "scannerChanged:g1", "scannerStateChanged:g1"}},
        PublishedRow{"AddressAliasesByDiscovery",
                     [](CYServerList* list, AppHarness&) { list->updateAddressAliases(oneAliasedComputer().get()); },
                     {"addressAliasesChanged:1"}},
        PublishedRow{"ConnectHistoryByAConnection",
                     [](CYServerList* list, AppHarness&) {
                       list->saveServerSettings(vnc(list, "H1").get());
                       list->addToConnectHistory(str("H1").get());
                     },
                     {"connectHistoryChanged:H1"}},
        PublishedRow{"SSHServersByAStore",
                     [](CYServerList* list, AppHarness&) {
                       ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(list->cloudKeychain().get());
                       server->setUid(str("SSH-1").get());
                       list->saveSSHServer(server.get());
                     },
                     {"sshServersChanged"}},
        PublishedRow{"RDGatewaysByAStore",
                     [](CYServerList* list, AppHarness&) {
                       ZSmartPtr<RDGServerSettings> gateway = RDGServerSettings::create(list->cloudKeychain().get());
                       gateway->setUid(str("RDG-1").get());
                       list->saveRDGateway(gateway.get());
                     },
                     {"rdGatewaysChanged"}},
        PublishedRow{"CommonCredentialsByAStore",
                     [](CYServerList* list, AppHarness&) {
                       ZSmartPtr<CYCommonCredential> credential =
                           CYCommonCredential::create(list->cloudKeychain().get());
                       setText(credential.get(), "uid", "CRED-1");
                       list->saveCommonCredential(credential.get());
                     },
                     {"commonCredentialsChanged"}},
        PublishedRow{"StorageErrorForwardedUnchanged",
                     [](CYServerList* list, AppHarness&) {
                       list->storage()->m_syncErrorListeners.fire(list->storage().get(), -7, str("It broke").get());
                     },
                     {"storageError:-7:It broke"}},
        PublishedRow{"CloudListByTheComputerList",
                     [](CYServerList*, AppHarness&) {
                       FakeCloudScanner::created().back()->fireServers(true, ZArray::create().get());
                     },
                     {"cloudListChanged:1"}}),
    [](const testing::TestParamInfo<PublishedRow>& info) { return std::string(info.param.label); });

TEST_F(Callbacks, DeletingASharedCredentialFiresOnce) {
  ZSmartPtr<CYCommonCredential> credential = CYCommonCredential::create(m_list->cloudKeychain().get());
  setText(credential.get(), "uid", "CRED-1");
  m_list->saveCommonCredential(credential.get());
  m_spy->take();
  EXPECT_EQ(m_list->deleteCommonCredential(str("CRED-1").get()), 0);
  EXPECT_EQ(m_spy->take(), (std::vector<std::string>{"commonCredentialsChanged"}));
}

// --- The subscribed lists

TEST_F(Callbacks, TheCloudKeychainsChangesAreHandledLaterOnTheMainLoop) {
  addGroup("g1");
  storedIn("S1", "g1");
  m_spy->take();
  ZSmartPtr<ZDictionary> item = ZDictionary::createWithObjectForKey(str("S1").get(), kZKeychainService);
  m_list->cloudKeychain()->m_itemsChangedListeners.fire(m_list->cloudKeychain().get(),
                                                        ZArray::createWithObject(item.get()).get());
  // Nothing inside the keychain's call.
  EXPECT_TRUE(m_spy->take().empty());
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return m_spy->count("scannerChanged:g1") > 0; }, 10));
  EXPECT_EQ(m_spy->count("scannerChanged:__allServers__"), 1u);
}

TEST_F(Callbacks, KeychainChangesForNoStoredComputerChangeNothing) {
  addGroup("g1");
  storedIn("S1", "g1");
  m_spy->take();
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  items->addObject(ZDictionary::createWithObjectForKey(str("nobody").get(), kZKeychainService));
  items->addObject(ZDictionary::createWithObjectForKey(str("M1 VNC").get(), kZKeychainService));
  items->addObject(ZDictionary::createWithObjectForKey(str("no service").get(), kZKeychainAccount));
  m_list->cloudKeychain()->m_itemsChangedListeners.fire(m_list->cloudKeychain().get(), items.get());
  ZMainLoop::main()->runFor(0.2);
  EXPECT_TRUE(m_spy->take().empty());
}

TEST_F(Callbacks, SecretsNeverLoadedStayUnloadedAfterAKeychainChange) {
  m_list->saveServerSettings(vncWithPassword(m_list, "S1", "pw-Never-read").get());
  // Read again from its file at the next start: the secrets wait for first
  // use.
  m_spy.reset();
  m_app.stop();
  m_list = m_app.start();
  m_spy = std::make_unique<ListSpy>(m_list);
  ZSmartPtr<RFBServerSettings> record = zCast<RFBServerSettings>(m_list->serverWithUID(str("S1").get()));
  ASSERT_TRUE(record);
  ASSERT_FALSE(record->secretsLoaded());
  ZSmartPtr<ZDictionary> item = ZDictionary::createWithObjectForKey(str("S1").get(), kZKeychainService);
  m_list->cloudKeychain()->m_itemsChangedListeners.fire(m_list->cloudKeychain().get(),
                                                        ZArray::createWithObject(item.get()).get());
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return m_spy->count("scannerChanged:__allServers__") > 0; }, 10));
  EXPECT_FALSE(record->secretsLoaded());
}

TEST_F(Callbacks, RotatedCredentialsOfTheSessionAreStored) {
  ScriptedSession::shared()->access = str("access-Token-rot8");
  ASSERT_FALSE(m_list->hasCloudLogin());
  ScriptedSession::shared()->m_credentialsChangedListeners.fire(ScriptedSession::shared());
  EXPECT_TRUE(m_list->hasCloudLogin());
  m_list->deleteCloudLogin();
}

TEST_F(Callbacks, TheStoragesFileReportsLoadAndRemoveItems) {
  storedIn("A1", "g1", "Mac");
  const std::string bytes = fileBytes(m_app.servers() + "/A1.cyserver");
  ZCloudFileStorage* files = storage();
  // Removed by synchronisation: the computer goes, its file is not touched
  // again.
  std::filesystem::remove(m_app.servers() + "/A1.cyserver");
  files->m_fileRemovedListeners.fire(files, str("A1.cyserver").get());
  EXPECT_FALSE(m_list->serverWithUID(str("A1").get()));
  // Added: it is back.
  putFile(m_app.servers() + "/A1.cyserver", bytes);
  files->m_fileAddedListeners.fire(files, str("A1.cyserver").get());
  ASSERT_TRUE(m_list->serverWithUID(str("A1").get()));
  // Changed: the new contents.
  std::string renamed = bytes;
  renamed.replace(renamed.find("Mac"), 3, "Max");
  putFile(m_app.servers() + "/A1.cyserver", renamed);
  files->m_fileChangedListeners.fire(files, str("A1.cyserver").get());
  EXPECT_EQ(text(m_list->serverWithUID(str("A1").get())->stringForKey(str("name").get()).get()), "Max");
  // Removed while a copy names the same uid: the copy is loaded.
  putFile(m_app.servers() + "/copy A1.cyserver", bytes);
  std::filesystem::remove(m_app.servers() + "/A1.cyserver");
  files->m_fileRemovedListeners.fire(files, str("A1.cyserver").get());
  ZSmartPtr<CYCommonSettings> survivor = m_list->serverWithUID(str("A1").get());
  ASSERT_TRUE(survivor);
  EXPECT_EQ(text(survivor->stringForKey(str("name").get()).get()), "Mac");
}

TEST_F(Callbacks, ASharedGroupsFileCountsOnlyWithoutTheDevicesOwn) {
  ZCloudFileStorage* files = storage();
  // No groups file on the device: the shared one is read with everything.
  addGroup("g1");
  const std::string own = fileBytes(m_app.deviceProperties() + "/categories.plist");
  std::filesystem::remove(m_app.deviceProperties() + "/categories.plist");
  putFile(m_app.servers() + "/__categories__.plist", own);
  m_spy->take();
  files->m_fileAddedListeners.fire(files, str("__categories__.plist").get());
  EXPECT_EQ(m_spy->count("listChanged"), 1u);
  // With the device's own groups file, the shared one changes nothing.
  putFile(m_app.deviceProperties() + "/categories.plist", own);
  m_spy->take();
  files->m_fileChangedListeners.fire(files, str("__categories__.plist").get());
  EXPECT_TRUE(m_spy->take().empty());
}

TEST_F(Callbacks, ReplacedScannersReportThroughTheListAndTheOldOnesNoMore) {
  addGroup("g1");
  ZSmartPtr<FakeStoredScanner> old = FakeStoredScanner::forGroup("g1");
  ZSmartPtr<CYNetScanner> edited = CYNetScannerStored::create(m_list, str("g1").get(), str("G").get());
  m_list->updateGroup(edited.get());
  m_spy->take();
  ScanScript::playStarted(old.get());
  ScanScript::playFinished(old.get());
  EXPECT_TRUE(m_spy->take().empty());
  ScanScript::playStarted(edited.get());
  ScanScript::playFinished(edited.get());
  const std::vector<std::string> lines = m_spy->take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "scannerResultsChanged:g1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "scannerStateChanged:g1"), lines.end());
}

TEST_F(Callbacks, FiringTheAddressAliasesWithoutListenersCallsNobody) {
  m_spy.reset();
  EXPECT_EQ(m_list->m_addressAliasesChanged.count(), 0u);
  m_list->updateAddressAliases(oneAliasedComputer().get());
  EXPECT_EQ(m_list->addressAliases()->count(), 1u);
}

}  // namespace
}  // namespace serverlist_test
