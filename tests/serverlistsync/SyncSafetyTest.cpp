// One device over the cloud account's storage when things go wrong or
// change: killed during an upload it sends the change after a restart from
// its state file, and that pending change wins over another device's
// version; the first pass over a paged listing uploads the device's own
// files only after the last page; switching the storage kind keeps every
// computer and follows the cloud keychain; refused storage requests reach
// the screens once per failure streak.

#include <algorithm>
#include <map>

#include "app/settings/CYCommonCredential.h"
#include "app/settings/SSHServerSettings.h"
#include "tests/serverlistsync/SyncFixture.h"

namespace serverlist_sync_test {
namespace {

constexpr char kStateFile[] = ".cloudFileStorageDropboxState.plist";

class SyncSafety : public SyncFixture {
 protected:
  std::vector<std::string> routes() const { return m_sim->requestRoutes(); }
  size_t countRoute(const std::string& route) const {
    const auto all = routes();
    return static_cast<size_t>(std::count(all.begin(), all.end(), route));
  }
  // The storage request sent last: a long poll once the store has nothing
  // left to do.
  std::string lastStorageRoute() const {
    std::string last;
    for (const std::string& route : routes()) {
      if (route.rfind("storage/", 0) == 0) last = route;
    }
    return last;
  }
  static std::string nameOf(CYServerList* list, const std::string& uid) {
    ZSmartPtr<CYCommonSettings> record = list->serverWithUID(str(uid).get());
    return record ? text(record->stringForKey(str("name").get()).get()) : "(none)";
  }
  static size_t recordsWithUID(CYServerList* list, const std::string& uid) {
    size_t count = 0;
    for (const std::string& each : serverUIDs(list)) count += each == uid;
    return count;
  }
};

TEST_F(SyncSafety, AChangeCutOffByAKillGoesUpAfterTheRestartAndWinsOverTheCloudsVersion) {
  // The first life: saves a computer while the service holds the upload,
  // and is killed before any answer.
  if (AppHarness::phase() == "first-life") {
    CYServerList* list = m_app.start(m_url);
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitForSync(list));
    mark("synced");
    ASSERT_TRUE(waitForMark("fault-set"));
    ZSmartPtr<RFBServerSettings> record = vnc(list, "S1", "Kept here");
    list->saveServerSettings(record.get());
    mark("saved");
    // Killed here.
    waitForMark("never", 120);
    return;
  }
  logIn();
  const pid_t first = spawnDevice("first-life", false);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(waitForMark("synced", 120, first));
  // The held upload answers nothing: after the delay the service closes it.
  ASSERT_TRUE(m_sim->addFault({{"name", "storage/upload"}, {"count", 1}, {"delay", 20}, {"close", true}}));
  mark("fault-set");
  ASSERT_TRUE(waitForMark("saved", 60, first));
  ASSERT_TRUE(waitUntil([&] { return countRoute("storage/upload") == 1; }));
  const std::string pending = fileBytes(m_app.servers() + "/" + kStateFile);
  ASSERT_NE(pending.find("S1.cyserver"), std::string::npos);
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  std::erase(m_children, first);
  EXPECT_FALSE(cloudHas("S1.cyserver"));

  // Meanwhile another device stored its own version of the computer.
  const std::string local = fileBytes(m_app.servers() + "/S1.cyserver");
  std::string remote = local;
  const size_t at = remote.find("Kept here");
  ASSERT_NE(at, std::string::npos);
  remote.replace(at, 9, "Elsewhere");
  ASSERT_TRUE(putInCloud("S1.cyserver", remote));

  CYServerList* list = m_app.start(m_url);
  ASSERT_TRUE(list);
  ASSERT_TRUE(waitUntil([&] { return cloudBytes("S1.cyserver") == local; }));
  ASSERT_TRUE(waitForSync(list));
  EXPECT_EQ(nameOf(list, "S1"), "Kept here");
  EXPECT_EQ(recordsWithUID(list, "S1"), 1u);
  EXPECT_EQ(fileBytes(m_app.servers() + "/S1.cyserver"), local);
  const auto names = namesIn(m_app.servers());
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& name) { return name.find("S1") != std::string::npos; }),
            1);
  EXPECT_EQ(fileBytes(m_app.servers() + "/" + kStateFile).find("S1.cyserver"), std::string::npos);
}

TEST_F(SyncSafety, TheFirstPassOverThreePagesUploadsTheDevicesOwnFileAfterTheLastPage) {
  ASSERT_TRUE(m_sim->configure({{"page_size", 1}}));
  // Three computers another device stored, and one only this device has,
  // made before it logged in.
  {
    CYServerList* other = m_app.start();
    for (const char* uid : {"R1", "R2", "R3"})
      other->saveServerSettings(vnc(other, uid, std::string("Remote ") + uid).get());
    // Made before the login: a file the storage has never recorded.
    other->saveServerSettings(vnc(other, "L1", "Local only").get());
    std::map<std::string, std::string> files;
    for (const char* uid : {"R1", "R2", "R3"}) files[uid] = fileBytes(m_app.servers() + "/" + uid + ".cyserver");
    m_app.stop();
    for (const auto& [uid, bytes] : files) {
      std::filesystem::remove(m_app.servers() + "/" + uid + ".cyserver");
      ASSERT_TRUE(putInCloud(uid + ".cyserver", bytes));
    }
  }
  logIn();
  CYServerList* list = m_app.start(m_url);
  ASSERT_TRUE(list);
  ASSERT_TRUE(waitForSync(list));
  ASSERT_TRUE(waitUntil([&] { return cloudHas("L1.cyserver"); }));
  for (const char* uid : {"R1", "R2", "R3", "L1"}) EXPECT_EQ(recordsWithUID(list, uid), 1u) << uid;
  EXPECT_EQ(nameOf(list, "R2"), "Remote R2");
  // list_folder, then two pages by continue, and only then the upload.
  const auto all = routes();
  std::vector<std::string> storage;
  for (const std::string& route : all) {
    if (route.rfind("storage/", 0) == 0 && route != "storage/download") storage.push_back(route);
  }
  ASSERT_GE(storage.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(storage.begin(), storage.begin() + 4),
            (std::vector<std::string>{"storage/list_folder", "storage/list_folder/continue",
                                      "storage/list_folder/continue", "storage/upload"}));
}

TEST_F(SyncSafety, SwitchingTheStorageKindKeepsEveryComputerAndFollowsTheCloudKeychain) {
  logIn();
  CYServerList* list = m_app.start(m_url);
  ASSERT_TRUE(list);
  ASSERT_TRUE(waitForSync(list));
  ASSERT_EQ(list->setCloudKeychainPassword(str(kSyncPassword).get(), false), 0);
  list->saveServerSettings(vncWithPassword(list, "S1", kVNCPassword).get());
  ASSERT_TRUE(waitUntil([&] { return cloudHas("S1.cyserver"); }));
  EXPECT_EQ(list->cloudKeychainState(), 1);

  // 3 -> 0: the computers stay, the cloud keychain is off, its password is
  // kept, and nothing more goes up.
  list->setCloudStorageType(ZCloudFileStorage::kKindLocal);
  EXPECT_EQ(serverUIDs(list), (std::vector<std::string>{"S1"}));
  EXPECT_EQ(passwordOf(list, "S1"), kVNCPassword);
  EXPECT_FALSE(list->cloudKeychain()->hasPassword());
  EXPECT_EQ(list->cloudKeychainState(), 0);
  EXPECT_EQ(text(list->cloudKeychainPassword().get()), kSyncPassword);
  list->saveServerSettings(vnc(list, "S2", "Made offline").get());
  ZMainLoop::main()->runFor(1);
  EXPECT_FALSE(cloudHas("S2.cyserver"));

  // 0 -> 3: the same computers, the cloud keychain on again with the stored
  // password, and what was made meanwhile goes up.
  list->setCloudStorageType(ZCloudFileStorage::kKindCloudService);
  EXPECT_EQ(serverUIDs(list), (std::vector<std::string>{"S1", "S2"}));
  EXPECT_TRUE(list->cloudKeychain()->hasPassword());
  EXPECT_EQ(list->cloudKeychainState(), 1);
  EXPECT_TRUE(waitUntil([&] { return cloudHas("S2.cyserver"); }));
  EXPECT_TRUE(waitForSync(list));
  EXPECT_EQ(passwordOf(list, "S1"), kVNCPassword);
  EXPECT_EQ(secretsInCloud({kVNCPassword, kSyncPassword}), "");
}

TEST_F(SyncSafety, NoSecretOfAnyRecordKindReachesTheServiceInTheClear) {
  const std::vector<std::string> secrets = {kSyncPassword,  "vnc-Pw-51aa", "rdp-Pw-62bb",
                                            "vela-Pw-73cc", "ssh-Pw-84dd", "cred-Pw-95ee"};
  logIn();
  CYServerList* list = m_app.start(m_url);
  ASSERT_TRUE(list);
  ASSERT_TRUE(waitForSync(list));
  ASSERT_EQ(list->setCloudKeychainPassword(str(kSyncPassword).get(), false), 0);
  list->saveServerSettings(vncWithPassword(list, "V1", secrets[1]).get());
  list->saveServerSettings(rdpWithPassword(list, "R1", secrets[2]).get());
  list->saveServerSettings(velaWithPassword(list, "C1", secrets[3]).get());
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(list->cloudKeychain().get());
  server->setUid(str("SSH-1").get());
  server->setHost(str("jump.example").get());
  server->setPassword(str(secrets[4]).get());
  list->saveSSHServer(server.get());
  ZSmartPtr<CYCommonCredential> credential = CYCommonCredential::create(list->cloudKeychain().get());
  setText(credential.get(), "uid", "CRED-1");
  setText(credential.get(), "name", "Office login");
  setText(credential.get(), "password", secrets[5]);
  list->saveCommonCredential(credential.get());
  ASSERT_TRUE(waitUntil([&] {
    return cloudHas("V1.cyserver") && cloudHas("R1.cyserver") && cloudHas("C1.cyserver") &&
           cloudHas("SSH-1.sshserver") && cloudHas("CRED-1.commoncred") &&
           lastStorageRoute() == "storage/list_folder/longpoll";
  }));
  // The secrets went up, sealed: one item file per secret.
  size_t sealed = 0;
  for (const auto& [path, bytes] : cloudFiles()) sealed += path.ends_with(".credentials");
  EXPECT_GE(sealed, 5u);
  EXPECT_EQ(secretsInCloud(secrets), "");
  EXPECT_EQ(m_app.secretsFound(secrets), "");
}

TEST_F(SyncSafety, WithoutALoginTheCloudKindWaitsForTheLogin) {
  CYServerList* list = m_app.start(m_url);
  ASSERT_TRUE(list);
  list->setCloudStorageType(ZCloudFileStorage::kKindCloudService);
  EXPECT_FALSE(list->storage()->isSyncEnabled());
  list->saveServerSettings(vnc(list, "S1").get());
  // The login, as the login screen leaves it, switches synchronisation on.
  const auto tokens = m_sim->issueTokens(kEmail);
  ASSERT_TRUE(tokens);
  sharedSession()->loginWithTokens(str(tokens->accessToken).get(), str(tokens->refreshToken).get());
  list->saveCloudLogin();
  EXPECT_TRUE(list->storage()->isSyncEnabled());
  EXPECT_TRUE(waitUntil([&] { return cloudHas("S1.cyserver"); }));
}

TEST_F(SyncSafety, RefusedStorageRequestsReachTheScreensOncePerStreak) {
  logIn();
  CYServerList* list = m_app.start(m_url);
  ASSERT_TRUE(list);
  ASSERT_TRUE(waitForSync(list));
  std::vector<std::pair<int32_t, std::string>> errors;
  list->m_storageError.addSelector(
      this, [&](CYServerList*, int32_t code, ZString* message) { errors.emplace_back(code, text(message)); });
  // Refused twice, then taken: one report for the streak.
  ASSERT_TRUE(m_sim->addFault({{"name", "storage/upload"}, {"count", 2}, {"status", -30100}}));
  list->saveServerSettings(vnc(list, "S1").get());
  ASSERT_TRUE(waitUntil([&] { return cloudHas("S1.cyserver"); }, 90));
  ASSERT_TRUE(waitUntil([&] { return lastStorageRoute() == "storage/list_folder/longpoll"; }));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, -30100);
  EXPECT_NE(errors[0].second.find("-30100"), std::string::npos);
  // A new streak after the store was up to date is told again.
  ASSERT_TRUE(m_sim->addFault({{"name", "storage/upload"}, {"count", 1}, {"status", -30100}}));
  list->saveServerSettings(vnc(list, "S2").get());
  ASSERT_TRUE(waitUntil([&] { return cloudHas("S2.cyserver"); }, 90));
  EXPECT_EQ(errors.size(), 2u);
  // Statuses the store deals with itself are no error for the user.
  ASSERT_TRUE(m_sim->addFault({{"name", "storage/upload"}, {"count", 1}, {"status", -30000}}));
  list->saveServerSettings(vnc(list, "S3").get());
  ZMainLoop::main()->runFor(1);
  EXPECT_EQ(errors.size(), 2u);
  list->m_storageError.removeTarget(this);
}

}  // namespace
}  // namespace serverlist_sync_test
