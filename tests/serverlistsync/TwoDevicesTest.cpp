// Two devices of one account over the cloud account's storage: what one
// saves reaches the other within one long poll, with its password through
// the cloud keychain when both hold the same sync password; what one
// deletes leaves the other with its keychain item and thumbnails; and the
// service never holds a password in any encoding.

#include "tests/serverlistsync/SyncFixture.h"

namespace serverlist_sync_test {
namespace {

// The service's test CA, for every test of this program.
ZClassRegistration<cloud_test::CloudSimTrust> s_trust(ZSSLSystemTrust::kClassName, 0);

constexpr char kThumbnail[] = "\x89PNG thumbnail of S1";

class TwoDevices : public SyncFixture {};

TEST_F(TwoDevices, ASavedComputerReachesTheOtherDeviceAndItsDeleteComesBack) {
  // Device B, in its own process with its own root, keychain and device
  // id: it waits for what A saves, deletes it and stays until A has seen
  // the deletion.
  if (AppHarness::phase() == "deviceB") {
    storeTokens(env(kAccessVariable), env(kRefreshVariable));
    CYServerList* list = m_app.start(m_url);
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitForSync(list));
    // The cloud keychain's key file came with the first pass: B opens it
    // with the same password instead of making one of its own.
    ASSERT_TRUE(fileExists(m_app.servers() + "/info.keychain"));
    ASSERT_EQ(list->setCloudKeychainPassword(str(kSyncPassword).get(), false), 0);
    EXPECT_EQ(list->cloudKeychain()->state(), kZKeychainCloudStateActive);
    mark("b-ready");
    // The service holds a long poll for two minutes when nothing changes,
    // so an arrival within 30 seconds is the long poll woken by A's upload.
    EXPECT_TRUE(waitUntil([&] { return passwordOf(list, "S1") == kVNCPassword; }, 30)) << passwordOf(list, "S1");
    ZSmartPtr<CYCommonSettings> arrived = list->serverWithUID(str("S1").get());
    ASSERT_TRUE(arrived);
    EXPECT_EQ(text(arrived->stringForKey(str("name").get()).get()), "Studio Mac");
    mark("b-got");
    list->deleteServer(str("S1").get());
    EXPECT_FALSE(list->serverWithUID(str("S1").get()));
    EXPECT_TRUE(waitForMark("a-done"));
    return;
  }
  ASSERT_TRUE(m_sim->configure({{"quiet_period", 120}}));
  logIn();
  CYServerList* list = m_app.start(m_url);
  ASSERT_TRUE(list);
  ASSERT_TRUE(waitForSync(list));
  ASSERT_EQ(list->setCloudKeychainPassword(str(kSyncPassword).get(), false), 0);
  ASSERT_TRUE(waitUntil([&] { return cloudHas("info.keychain"); }));

  const pid_t deviceB = spawnDevice("deviceB", true);
  ASSERT_GT(deviceB, 0);
  ASSERT_TRUE(waitForMark("b-ready", 120, deviceB));

  ZSmartPtr<RFBServerSettings> record = vncWithPassword(list, "S1", kVNCPassword);
  setText(record.get(), "name", "Studio Mac");
  list->saveServerSettings(record.get());
  list->saveThumbnail(data(kThumbnail).get(), record.get());
  ASSERT_TRUE(fileExists(m_app.screenshots() + "/thumb_S1.png"));
  ASSERT_TRUE(deviceKeychainHasItemFor("S1"));
  const bool got = waitForMark("b-got", 60, deviceB);
  ASSERT_TRUE(got);

  // B's delete: the computer, its password and its thumbnail go here too.
  EXPECT_TRUE(waitUntil([&] { return !list->serverWithUID(str("S1").get()); }));
  EXPECT_TRUE(waitUntil([&] { return !deviceKeychainHasItemFor("S1"); }));
  EXPECT_FALSE(fileExists(m_app.screenshots() + "/thumb_S1.png"));
  EXPECT_FALSE(fileExists(m_app.servers() + "/S1.cyserver"));
  EXPECT_TRUE(waitUntil([&] { return !cloudHas("S1.cyserver") && !cloudHasExtension(".credentials"); }));
  mark("a-done");
  EXPECT_TRUE(childPassed(deviceB, 60));

  EXPECT_EQ(secretsInCloud({kVNCPassword, kSyncPassword}), "");
  EXPECT_EQ(m_app.secretsFound({kVNCPassword, kSyncPassword}), "");
  EXPECT_TRUE(m_sim->violations().empty());
}

}  // namespace
}  // namespace serverlist_sync_test
