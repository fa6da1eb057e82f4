// Operations on stored computers, groups and lookups.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/discovery/CYNetScanner.h"
#include "app/discovery/CYNetScannerStored.h"
#include "app/serverlist/CYServerList.h"
#include "security/ZKeychain.h"
#include "tests/serverlist/AppHarness.h"
#include "tests/serverlist/ServerListTestSupport.h"
#include "tests/support/FolderWatch.h"

namespace serverlist_test {
namespace {

// Which groups were refreshed, in firing order.
struct Refreshes {
  explicit Refreshes(CYServerList* list) : m_list(list) {
    list->m_scannerChanged.addSelector(
        this, [this](CYServerList*, CYNetScanner* scanner) { uids.push_back(text(scanner->uid().get())); });
  }
  ~Refreshes() { m_list->m_scannerChanged.removeTarget(this); }
  std::vector<std::string> uids;
  CYServerList* m_list;
};

void writeGroups(const AppHarness& app, const std::vector<std::pair<std::string, std::string>>& groups,
                 const std::string& name = "categories.plist", const std::string& folder = "deviceProperties") {
  ZSmartPtr<ZMutableArray> entries = ZMutableArray::create();
  for (const auto& [uid, title] : groups) {
    entries->addObject(ZDictionary::createWithObjectsAndKeys(
        str(uid == "bonjour" ? CYNetScanner::kTypeBonjour : CYNetScanner::kTypeStored), str(CYNetScanner::kTypeKey),
        str(uid), str(CYNetScanner::kStoredCategoryUIDKey), str(title), str(CYNetScanner::kStoredCategoryNameKey)));
  }
  putFile(app.folder(folder) + "/" + name, plistBytes(entries.get()));
}

std::vector<std::string> groupUIDs(CYServerList* list) {
  std::vector<std::string> uids;
  ZSmartPtr<ZMutableArray> groups = list->groups();
  for (uint64_t index = 0; index < groups->count(); ++index) {
    uids.push_back(text(groups->objectAtIndexAs<CYNetScanner>(index)->uid().get()));
  }
  return uids;
}

TEST(ServerListGroups, TheGroupsFileRoundTripsInOrderWithoutAllComputers) {
  AppHarness app;
  writeGroups(app, {{"G2", "Second"}, {"G1", "First"}, {"G3", "Third"}});
  CYServerList* list = app.start();
  EXPECT_EQ(groupUIDs(list), (std::vector<std::string>{"__allServers__", "G2", "G1", "G3"}));
  ASSERT_EQ(unlink((app.deviceProperties() + "/categories.plist").c_str()), 0);
  ASSERT_EQ(list->saveGroups(), 0);
  list->loadGroups();
  EXPECT_EQ(groupUIDs(list), (std::vector<std::string>{"__allServers__", "G2", "G1", "G3"}));
  ZSmartPtr<ZArray> names = list->groupNamesForUIDs(
      ZArray::createWithObjects(str("__allServers__"), str("G1"), str("missing"), str("G3")).get());
  ASSERT_EQ(names->count(), 2u);
  EXPECT_EQ(text(names->objectAtIndexAs<ZString>(0).get()), "First");
  EXPECT_EQ(text(names->objectAtIndexAs<ZString>(1).get()), "Third");
  EXPECT_EQ(fileBytes(app.deviceProperties() + "/categories.plist").find("__allServers__"), std::string::npos);
  EXPECT_EQ(list->groupsForCloud()->count(), 3u);
  EXPECT_EQ(list->groupUIDs()->count(), 3u);
}

TEST(ServerListGroups, AMissingLocalFileFallsBackToTheSharedOneAndOtherTypesMakeNoGroup) {
  AppHarness app;
  writeGroups(app, {{"S1", "Shared"}, {"bonjour", "Bonjour"}, {"S2", "Other"}}, "__categories__.plist", "servers");
  CYServerList* list = app.start();
  EXPECT_EQ(groupUIDs(list), (std::vector<std::string>{"__allServers__", "S1", "S2"}));
  writeGroups(app, {{"L1", "Local"}});
  list->loadGroups();
  EXPECT_EQ(groupUIDs(list), (std::vector<std::string>{"__allServers__", "L1"}));
  // The shared file does not win over a local one.
  list->storageFileChanged(str("__categories__.plist").get());
  EXPECT_EQ(groupUIDs(list), (std::vector<std::string>{"__allServers__", "L1"}));
}

TEST(ServerListOperations, AnUnchangedSaveWritesNothingAndAChangedOneWritesOnce) {
  AppHarness app;
  writeGroups(app, {{"G1", "One"}});
  CYServerList* list = app.start();
  ZSmartPtr<RFBServerSettings> record = vnc(list, "A1");
  record->setCategories(ZArray::createWithObject(str("G1").get()).get());
  list->saveServerSettings(record.get());
  test_doubles::FolderWatch watch(app.dataRoot());
  ASSERT_TRUE(watch.isWatching());
  Refreshes refreshes(list);
  list->saveServerSettings(zCast<RFBServerSettings>(record->copy()).get());
  for (const test_doubles::FolderWatch::Event& event : watch.takeEvents()) {
    EXPECT_NE(event.kind, test_doubles::FolderWatch::Kind::kWrite) << test_doubles::FolderWatch::describe(event);
  }
  EXPECT_EQ(refreshes.uids, (std::vector<std::string>{"__allServers__", "__unifiedScanner__"}));
  ZSmartPtr<RFBServerSettings> changed = zCast<RFBServerSettings>(record->copy());
  changed->setNotes(str("one key").get());
  refreshes.uids.clear();
  list->saveServerSettings(changed.get());
  int syncedWrites = 0;
  for (const test_doubles::FolderWatch::Event& event : watch.takeEvents()) {
    if (event.kind == test_doubles::FolderWatch::Kind::kMoveTo && event.path == "servers/A1.cyserver") ++syncedWrites;
    if (event.kind == test_doubles::FolderWatch::Kind::kCreate && event.path == "servers/A1.cyserver") ++syncedWrites;
  }
  EXPECT_EQ(syncedWrites, 1);
  EXPECT_EQ(refreshes.uids, (std::vector<std::string>{"__allServers__", "G1", "__unifiedScanner__"}));
  EXPECT_EQ(list->serverWithUID(str("A1").get()).get(), static_cast<CYCommonSettings*>(changed.get()));
}

TEST(ServerListOperations, AComputerThatIsNotToBeSavedStaysOutOfTheListAndTheFiles) {
  AppHarness app;
  CYServerList* list = app.start();
  ZSmartPtr<RFBServerSettings> record = vnc(list, "N1");
  setFlag(record.get(), "settings.doNotSaveSettings", true);
  list->saveServerSettings(record.get());
  EXPECT_EQ(list->serverCount(), 0u);
  EXPECT_FALSE(fileExists(app.servers() + "/N1.cyserver"));
}

TEST(ServerListOperations, DeletingRemovesSecretThumbnailsKeyDeviceHalfAndFileInOrder) {
  AppHarness app;
  CYServerList* list = app.start();
  list->saveServerSettings(vncWithPassword(list, "D1", "delete-me-pw").get());
  list->saveThumbnail(data("png").get(), list->serverWithUID(str("D1").get()).get());
  putFile(app.screenshots() + "/screen_D1.png", "png");
  putFile(app.sshKeys() + "/D1", "key");
  ASSERT_TRUE(ZKeychain::shared()->itemForService(str("D1").get()));
  test_doubles::FolderWatch watch(app.dataRoot());
  list->deleteServer(str("D1").get());
  std::vector<std::string> removed;
  for (const test_doubles::FolderWatch::Event& event : watch.takeEvents()) {
    const bool keychain =
        event.path.rfind("Keychain/", 0) == 0 && event.kind == test_doubles::FolderWatch::Kind::kMoveTo;
    if (event.kind == test_doubles::FolderWatch::Kind::kDelete || keychain) {
      const std::string entry = keychain ? "keychain" : event.path;
      if (removed.empty() || removed.back() != entry) removed.push_back(entry);
    }
  }
  EXPECT_EQ(removed, (std::vector<std::string>{"keychain", "screenshots/thumb_D1.png", "screenshots/screen_D1.png",
                                               "sshKeys/D1", "deviceProperties/D1.cyserver", "servers/D1.cyserver"}));
  EXPECT_FALSE(ZKeychain::shared()->itemForService(str("D1").get()));
  EXPECT_EQ(list->serverCount(), 0u);
}

TEST(ServerListOperations, SavingWritesTheSecretThenTheDeviceHalfThenTheSyncedFile) {
  AppHarness app;
  CYServerList* list = app.start();
  test_doubles::FolderWatch watch(app.dataRoot());
  list->saveServerSettings(vncWithPassword(list, "S1", "save-order-pw").get());
  std::vector<std::string> written;
  for (const test_doubles::FolderWatch::Event& event : watch.takeEvents()) {
    if (event.kind != test_doubles::FolderWatch::Kind::kMoveTo &&
        event.kind != test_doubles::FolderWatch::Kind::kCreate) {
      continue;
    }
    std::string entry = event.path.rfind("Keychain", 0) == 0 ? "keychain" : event.path;
    if (entry.find(".cyserver") != std::string::npos) entry = entry.substr(0, entry.find(".cyserver") + 9);
    if (entry.find("S1") == std::string::npos && entry != "keychain") continue;
    if (written.empty() || written.back() != entry) written.push_back(entry);
  }
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.front(), "keychain");
  EXPECT_EQ(written.back(), "servers/S1.cyserver");
  EXPECT_NE(std::find(written.begin(), written.end(), "deviceProperties/S1.cyserver"), written.end());
}

TEST(ServerListOperations, UniqueNamesCountUpPastEveryTakenName) {
  AppHarness app;
  CYServerList* list = app.start();
  list->saveServerSettings(vnc(list, "O1", "office").get());
  list->saveServerSettings(vnc(list, "O2", "Office 1").get());
  EXPECT_EQ(text(list->uniqueServerName(str("Office").get(), nullptr).get()), "Office 2");
  EXPECT_EQ(text(list->uniqueServerName(str("Office").get(), str("O1").get()).get()), "Office");
  EXPECT_EQ(text(list->uniqueServerName(str("Lab").get(), nullptr).get()), "Lab");
  // Folding does not depend on the locale: "I" is always "i".
  list->saveServerSettings(vnc(list, "O3", "INFO").get());
  EXPECT_TRUE(list->serverWithName(str("info").get()));
}

TEST(ServerListOperations, TheHistoryKeepsTenNewestFirstAndPrunesWithoutForgetting) {
  AppHarness app;
  CYServerList* list = app.start();
  for (int index = 0; index < 11; ++index) list->saveServerSettings(vnc(list, "C" + std::to_string(index)).get());
  list->addToConnectHistory(str("C0").get());
  list->addToConnectHistory(str("C0").get());
  EXPECT_EQ(list->connectHistory()->count(), 1u);
  list->addToConnectHistory(str("unknown").get());
  EXPECT_EQ(list->connectHistory()->count(), 1u);
  for (int index = 1; index < 11; ++index) list->addToConnectHistory(str("C" + std::to_string(index)).get());
  ASSERT_EQ(list->connectHistory()->count(), 10u);
  EXPECT_EQ(text(list->connectHistory()->objectAtIndexAs<ZString>(0).get()), "C10");
  EXPECT_EQ(text(list->connectHistory()->objectAtIndexAs<ZString>(9).get()), "C1");
  std::vector<uint64_t> reported;
  list->m_connectHistoryChanged.addSelector(
      &reported, [&reported](CYServerList*, ZArray* entries) { reported.push_back(entries->count()); });
  list->deleteServer(str("C5").get());
  EXPECT_EQ(reported, std::vector<uint64_t>{9});
  EXPECT_EQ(list->connectHistory()->count(), 10u);
  bool dropped = false;
  EXPECT_EQ(list->connectHistoryEntries(&dropped)->count(), 9u);
  EXPECT_TRUE(dropped);
  list->m_connectHistoryChanged.removeTarget(&reported);
}

TEST(ServerListOperations, QueriesAnswerAsTheirPartSays) {
  AppHarness app;
  writeGroups(app, {{"G1", "One"}});
  CYServerList* list = app.start();
  list->saveServerSettings(vnc(list, "Q1").get());
  ZSmartPtr<ZMutableArray> all = list->serversInGroup(str(CYServerList::kAllServersUID).get());
  EXPECT_EQ(all.get(), list->servers().get());
  EXPECT_EQ(list->serversInGroup(str("G1").get())->count(), 0u);
  EXPECT_FALSE(list->groupHasServers(str("G1").get()));
  EXPECT_TRUE(list->groupHasServers(str(CYServerList::kAllServersUID).get()));
  list->setServerGroup(ZArray::createWithObject(str("G1").get()).get(), str("Q1").get(), true);
  EXPECT_EQ(list->serversInGroup(str("G1").get())->count(), 1u);
  EXPECT_TRUE(list->groupHasServers(str("G1").get()));
  EXPECT_FALSE(list->scannersOfKind(2));
  EXPECT_EQ(list->scannersOfKind(CYServerList::kScannersGroups)->count(), 2u);
  EXPECT_EQ(list->scannersOfKind(CYServerList::kScannersLocal)->count(), 1u);
  EXPECT_EQ(list->indexOfServerWithUID(str("missing").get()), ZArray::kNotFound);
  all->removeAllObjects();
  EXPECT_EQ(list->serverCount(), 0u);
  EXPECT_FALSE(list->serverWithUID(str("Q1").get()));
  // notes.txt is nobody's file.
  putFile(app.servers() + "/notes.txt", "x");
  list->loadFileNamed(str("notes.txt").get());
  EXPECT_EQ(list->serverCount(), 0u);
}

TEST(ServerListOperations, EveryListedInterfaceIsFoundByItsName) {
  AppHarness app;
  CYServerList* list = app.start();
  ZSmartPtr<ZMutableArray> interfaces = list->networkInterfaces();
  ASSERT_TRUE(interfaces);
  for (uint64_t index = 0; index < interfaces->count(); ++index) {
    ZSmartPtr<ZString> name = interfaces->objectAtIndexAs<ZDictionary>(index)->stringForKey(str("name").get());
    ZSmartPtr<ZDictionary> found = list->interfaceWithName(name.get());
    ASSERT_TRUE(found) << text(name.get());
    EXPECT_TRUE(found->stringForKey(str("name").get())->isEqual(name.get()));
  }
  EXPECT_FALSE(list->interfaceWithName(str("no-such-interface0").get()));
}

TEST(ServerListOperations, ASharedItemLookupIsACopy) {
  AppHarness app;
  CYServerList* list = app.start();
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(list->cloudKeychain().get());
  server->setHost(str("one.example").get());
  list->storeSSHServer(server.get(), false);
  ZSmartPtr<SSHServerSettings> copy = list->sshServerWithUID(server->uid().get());
  ASSERT_TRUE(copy);
  copy->setHost(str("two.example").get());
  EXPECT_EQ(text(list->sshServerWithUID(server->uid().get())->host().get()), "one.example");
}

TEST(ServerListOperations, ForgettingCredentialsRewritesTheComputerWithoutThem) {
  AppHarness app;
  CYServerList* list = app.start();
  list->saveServerSettings(vncWithPassword(list, "F1", "forget-me-pw").get());
  list->forgetServerCredentials(str("F1").get());
  ZSmartPtr<RFBServerSettings> record = zCast<RFBServerSettings>(list->serverWithUID(str("F1").get()));
  EXPECT_FALSE(record->stringForKey(str("vncPassword").get()));
  EXPECT_FALSE(ZKeychain::shared()->itemForService(str("F1").get()));
}

}  // namespace
}  // namespace serverlist_test
