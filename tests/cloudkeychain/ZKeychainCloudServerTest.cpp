// The cloud keychain over the real cloud file store, two devices synchronising
// through the loopback storage server in the cloud service's dialect. Every
// change travels as the store carries it: uploaded by one device, announced
// to the other's long-poll, downloaded and reported as a remote change.

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudFileStorageDropbox.h"
#include "http/ZDropboxLocalState.h"
#include "tests/cloudkeychain/CloudKeychainTestSupport.h"
#include "tests/cloudserver/StorageServerSupport.h"
#include "tests/cloudsync/CloudSyncTestSupport.h"

namespace cloudkeychain_test {
namespace {

using keychain_test::item;
using keychain_test::query;
using keychain_test::textOf;
using sync_test::SessionDouble;

ZClassRegistration<SessionDouble> s_session(ZCloudAccountSession::kClassName);

struct ServerDevice {
  ZSmartPtr<ZCloudFileStorageDropbox> store;
  ZSmartPtr<ZKeychainLinux> device;
  ZSmartPtr<ZKeychainCloud> cloud;
};

class ZKeychainCloudServerTest : public sync_test::CloudServerTest {
 protected:
  void TearDown() override {
    // The keychains hold their stores, which must go before the clock.
    m_devices.clear();
    CloudServerTest::TearDown();
  }

  // A device with its own store folder and device keychain, its cloud
  // keychain attached to the store's root, synchronising.
  ServerDevice& makeDevice(const std::string& name) {
    ServerDevice device;
    device.store = makeStore(ZCloudFileStorage::kKindCloudService, name);
    device.device = ZKeychainLinux::createWithLocations(zString(m_folder.path(name + "-Keychain")).get(),
                                                        zString(m_folder.path(name + "-Keychain.key")).get());
    device.cloud = ZKeychainCloud::create(device.device.get());
    EXPECT_TRUE(device.store && device.device && device.cloud);
    EXPECT_EQ(device.cloud->attachStorage(device.store.get(), zString("/").get()), 0);
    device.store->setSyncEnabled(true, nullptr);
    m_devices.push_back(device);
    return m_devices.back();
  }

  // The item files the server holds.
  std::vector<std::string> serverItemFiles() const {
    std::vector<std::string> found;
    for (const std::string& path : m_server.paths()) {
      if (path.size() > 12 && path.compare(path.size() - 12, 12, ".credentials") == 0) found.push_back(path);
    }
    return found;
  }

  // The item files in a device's store folder.
  static size_t localItemFiles(ServerDevice& device) {
    size_t count = 0;
    ZSmartPtr<ZArray> names = device.store->contentsOfFolder(zString(".").get());
    for (uint64_t index = 0; names && index < names->count(); ++index) {
      const std::string name = file_test::textOf(names->objectAtIndexAs<ZString>(index).get());
      if (name.size() > 12 && name.compare(name.size() - 12, 12, ".credentials") == 0) ++count;
    }
    return count;
  }

  static std::string deviceSecret(ServerDevice& device, const Entries& entries) {
    ZSmartPtr<ZData> data;
    return device.device->copyItemData(query(entries).get(), &data) == 0 ? textOf(data) : std::string("(none)");
  }

  // A deque keeps the references makeDevice hands out.
  std::deque<ServerDevice> m_devices;
};

const Entries kComputer = {{"service", "Calyra host-1"}, {"account", "alice"}, {"label", "Calyra: host-1"}};
const Entries kLaptop = {{"service", "Calyra laptop"}, {"account", "carol"}, {"label", "Calyra: laptop"}};

TEST_F(ZKeychainCloudServerTest, TwoDevicesShareTheKeychainThroughTheServer) {
  ServerDevice& a = makeDevice("a");
  ASSERT_EQ(a.device->setItem(query(kComputer).get(), item(kComputer, "s3cret").get()), 0);
  ServerDevice& b = makeDevice("b");
  ASSERT_TRUE(waitFor([&] { return isIdle(a.store.get()) && isIdle(b.store.get()); }));
  EXPECT_EQ(a.cloud->state(), kZKeychainCloudStateNotSetUp);

  // A sets the keychain up and uploads its computer's item; B hears of it and
  // needs the password.
  ASSERT_EQ(a.cloud->setPassword(zString("sync pass").get(), 1), 0);
  EXPECT_EQ(a.cloud->state(), kZKeychainCloudStateActive);
  ASSERT_TRUE(waitFor([&] {
    return m_server.fileContents("/info.keychain") && serverItemFiles().size() == 1 && localItemFiles(b) == 1 &&
           b.cloud->state() == kZKeychainCloudStatePasswordNeeded;
  }));

  ASSERT_EQ(b.cloud->setPassword(zString("sync pass").get(), 0), 0);
  EXPECT_EQ(b.cloud->state(), kZKeychainCloudStateActive);
  EXPECT_EQ(b.cloud->itemCount(), 1);
  ZSmartPtr<ZData> data;
  ASSERT_EQ(b.cloud->copyItemData(query(kComputer).get(), &data), 0);
  EXPECT_EQ(textOf(data), "s3cret");

  // A write on A reaches B's device keychain.
  ASSERT_EQ(a.cloud->setItem(query(kLaptop).get(), item(kLaptop, "pw-laptop").get()), 0);
  ASSERT_TRUE(waitFor([&] { return deviceSecret(b, kLaptop) == "pw-laptop"; }));
  EXPECT_EQ(b.cloud->itemCount(), 2);

  // A new password on A leaves B with a wrong one until it is given too.
  ASSERT_EQ(a.cloud->changePassword(zString("new pass").get()), 0);
  ASSERT_TRUE(waitFor([&] { return b.cloud->state() == kZKeychainCloudStateWrongPassword; }));
  EXPECT_EQ(b.cloud->itemCount(), -1);
  ASSERT_EQ(b.cloud->setPassword(zString("new pass").get(), 0), 0);
  EXPECT_EQ(b.cloud->state(), kZKeychainCloudStateActive);

  // Deleted on A while B is locked: the file goes from the server and from
  // B's folder, the item stays in B's device keychain.
  ASSERT_EQ(b.cloud->setPassword(nullptr, 0), 0);
  EXPECT_EQ(b.cloud->itemCount(), -1);
  ASSERT_EQ(a.cloud->deleteItems(query(kLaptop).get()), 0);
  ASSERT_TRUE(
      waitFor([&] { return serverItemFiles().size() == 1 && localItemFiles(b) == 1 && isIdle(b.store.get()); }));
  EXPECT_EQ(deviceSecret(b, kLaptop), "pw-laptop");
  EXPECT_EQ(deviceSecret(a, kLaptop), "(none)");
}

TEST_F(ZKeychainCloudServerTest, AnInfoFileOfANewerVersionIsLeftAlone) {
  const std::string newer = plistBytes(infoDictionary(2, "aes256", true).get());
  ASSERT_TRUE(m_server.putFile("/info.keychain", newer));
  ServerDevice& a = makeDevice("a");
  ASSERT_TRUE(waitFor([&] { return a.cloud->state() == kZKeychainCloudStateNewerVersion && isIdle(a.store.get()); }));

  EXPECT_EQ(a.cloud->setPassword(zString("pw").get(), 1), -1);
  EXPECT_EQ(a.cloud->state(), kZKeychainCloudStateNewerVersion);
  ASSERT_TRUE(waitFor([&] { return isIdle(a.store.get()); }));
  EXPECT_EQ(m_server.fileContents("/info.keychain"), std::optional<std::string>(newer));
  EXPECT_TRUE(serverItemFiles().empty());
}

// Taking the keychain down on one device leaves the other, unlocked one with
// its items, the ones it brought and the ones it took from the cloud alike.
TEST_F(ZKeychainCloudServerTest, RemovingTheCloudFilesLeavesTheOtherDevicesItems) {
  ServerDevice& a = makeDevice("a");
  ServerDevice& b = makeDevice("b");
  ASSERT_EQ(b.device->setItem(query(kLaptop).get(), item(kLaptop, "pw-laptop").get()), 0);
  ASSERT_TRUE(waitFor([&] { return isIdle(a.store.get()) && isIdle(b.store.get()); }));
  ASSERT_EQ(a.cloud->setPassword(zString("sync pass").get(), 1), 0);
  ASSERT_TRUE(waitFor([&] { return b.cloud->state() == kZKeychainCloudStatePasswordNeeded; }));
  ASSERT_EQ(b.cloud->setPassword(zString("sync pass").get(), 0), 0);
  ASSERT_EQ(a.cloud->setItem(query(kComputer).get(), item(kComputer, "s3cret").get()), 0);
  ASSERT_TRUE(waitFor([&] {
    return deviceSecret(b, kComputer) == "s3cret" && serverItemFiles().size() == 2 && localItemFiles(a) == 2 &&
           isIdle(a.store.get()) && isIdle(b.store.get());
  }));

  EXPECT_EQ(a.cloud->removeCloudFiles(), 0);
  ASSERT_TRUE(waitFor([&] {
    return serverItemFiles().empty() && localItemFiles(b) == 0 && isIdle(a.store.get()) && isIdle(b.store.get());
  }));
  EXPECT_EQ(b.cloud->state(), kZKeychainCloudStateNotSetUp);
  EXPECT_EQ(deviceSecret(b, kLaptop), "pw-laptop");
  EXPECT_EQ(deviceSecret(b, kComputer), "s3cret");
}

// A device whose store has not yet heard what the server holds cannot tell
// an empty storage from one with a cloud keychain in it: setting one up then
// would replace the other devices' key.
TEST_F(ZKeychainCloudServerTest, NoKeychainIsSetUpBeforeTheStoreIsUpToDate) {
  const std::string existing = plistBytes(infoDictionary(1, "aes256", true).get());
  ASSERT_TRUE(m_server.putFile("/info.keychain", existing));
  ServerDevice& a = makeDevice("a");
  ASSERT_NE(a.store->syncStatus(), ZCloudFileStorage::kSyncStatusUpToDate);

  EXPECT_EQ(a.cloud->setPassword(zString("pw").get(), 1), -1);
  EXPECT_FALSE(a.cloud->hasPassword());
  ASSERT_TRUE(waitFor([&] { return isIdle(a.store.get()); }));
  EXPECT_EQ(m_server.fileContents("/info.keychain"), std::optional<std::string>(existing));
  EXPECT_EQ(a.cloud->state(), kZKeychainCloudStatePasswordNeeded);
}

}  // namespace
}  // namespace cloudkeychain_test
