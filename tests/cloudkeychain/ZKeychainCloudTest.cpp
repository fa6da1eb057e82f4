// The cloud keychain between two devices that share one remote folder, each
// with a device keychain of its own in a temporary folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "cloudkeychain/ZKeychainCloud.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "tests/cloudkeychain/CloudKeychainTestSupport.h"

namespace cloudkeychain_test {
namespace {

using keychain_test::item;
using keychain_test::query;
using keychain_test::secret;
using keychain_test::textOf;

const Entries kComputer = {{"service", "Calyra host-1"}, {"account", "alice"}, {"label", "Calyra: host-1"}};
const Entries kTunnel = {{"service", "Calyra SSH Tunnel: 7"}, {"account", "bob"}, {"label", "tunnel"}};

class ZKeychainCloudTest : public TwoDevices {};

TEST_F(ZKeychainCloudTest, CreatingUploadsTheComputersItemsAndTheOtherDeviceUnlocks) {
  addDeviceItem(m_a, kComputer, "s3cret");
  addDeviceItem(m_a, kTunnel, "tunnel-pass");
  attachBoth();
  EXPECT_EQ(m_a.cloud->state(), kZKeychainCloudStateNotSetUp);

  ASSERT_EQ(m_a.cloud->setPassword(zString("sync pass").get(), 1), 0);
  EXPECT_EQ(m_a.cloud->state(), kZKeychainCloudStateActive);
  EXPECT_EQ(m_a.states.back(), kZKeychainCloudStateActive);
  ASSERT_EQ(m_remote->count("info.keychain"), 1u);
  // Only the computer's item carries a "Calyra" label.
  ASSERT_EQ(itemFileNames().size(), 1u);
  EXPECT_EQ(m_a.cloud->itemCount(), 1);

  // The other device learnt of the new info file while it had no password.
  EXPECT_EQ(m_b.cloud->state(), kZKeychainCloudStatePasswordNeeded);
  ASSERT_EQ(m_b.cloud->setPassword(zString("sync pass").get(), 0), 0);
  EXPECT_EQ(m_b.cloud->state(), kZKeychainCloudStateActive);
  EXPECT_EQ(m_b.cloud->itemCount(), 1);
  ASSERT_FALSE(m_b.itemEvents.empty());
  EXPECT_EQ(m_b.itemEvents.back(), 1u);
  ZSmartPtr<ZData> data;
  ASSERT_EQ(m_b.cloud->copyItemData(query(kComputer).get(), &data), 0);
  EXPECT_EQ(textOf(data), "s3cret");

  // From now on writes on one device reach the other's device keychain.
  const Entries laptop = {{"service", "Calyra laptop"}, {"account", "carol"}, {"label", "Calyra: laptop"}};
  ASSERT_EQ(m_a.cloud->setItem(query(laptop).get(), item(laptop, "pw-laptop").get()), 0);
  ZSmartPtr<ZData> mirrored;
  ASSERT_EQ(m_b.device->copyItemData(query(laptop).get(), &mirrored), 0);
  EXPECT_EQ(textOf(mirrored), "pw-laptop");
  EXPECT_EQ(m_b.cloud->itemCount(), 2);

  // A change replaces the file: the other device sees a removal and an
  // addition and keeps the new secret.
  ASSERT_EQ(m_a.cloud->setItem(query(laptop).get(), item(laptop, "pw-laptop-2").get()), 0);
  ASSERT_EQ(m_b.device->copyItemData(query(laptop).get(), &mirrored), 0);
  EXPECT_EQ(textOf(mirrored), "pw-laptop-2");
  EXPECT_EQ(itemFileNames().size(), 2u);

  // A deletion on one device removes the file and the other device's copy.
  ASSERT_EQ(m_b.cloud->deleteItems(query(laptop).get()), 0);
  EXPECT_NE(m_a.device->copyItemData(query(laptop).get(), &mirrored), 0);
  EXPECT_EQ(m_a.cloud->itemCount(), 1);
  EXPECT_EQ(itemFileNames().size(), 1u);
}

TEST_F(ZKeychainCloudTest, TheSecondDeviceUploadsItsOwnComputers) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  const Entries other = {{"service", "Calyra other"}, {"account", "dave"}, {"label", "Calyra: other"}};
  addDeviceItem(m_b, other, "from-b");
  ASSERT_EQ(m_b.cloud->setPassword(zString("pw").get(), 0), 0);
  EXPECT_EQ(m_a.cloud->itemCount(), 1);
  ZSmartPtr<ZData> data;
  ASSERT_EQ(m_a.device->copyItemData(query(other).get(), &data), 0);
  EXPECT_EQ(textOf(data), "from-b");
}

TEST_F(ZKeychainCloudTest, ChangingThePasswordLeavesTheOtherDeviceWithAWrongOne) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("old").get(), 1), 0);
  ASSERT_EQ(m_b.cloud->setPassword(zString("old").get(), 0), 0);

  ASSERT_EQ(m_a.cloud->changePassword(zString("new").get()), 0);
  EXPECT_EQ(m_a.cloud->state(), kZKeychainCloudStateActive);
  EXPECT_TRUE(m_a.cloud->checkPassword(zString("new").get()));
  EXPECT_FALSE(m_a.cloud->checkPassword(zString("old").get()));
  EXPECT_EQ(m_b.cloud->state(), kZKeychainCloudStateWrongPassword);
  EXPECT_EQ(m_b.cloud->itemCount(), -1);

  ASSERT_EQ(m_b.cloud->setPassword(zString("new").get(), 0), 0);
  EXPECT_EQ(m_b.cloud->state(), kZKeychainCloudStateActive);
}

TEST_F(ZKeychainCloudTest, AFailedInfoWriteKeepsThePreviousPassword) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("old").get(), 1), 0);
  const std::string before = (*m_remote)["info.keychain"];
  m_a.storage->m_failWrites = true;
  EXPECT_NE(m_a.cloud->changePassword(zString("new").get()), 0);
  EXPECT_TRUE(m_a.cloud->checkPassword(zString("old").get()));
  EXPECT_EQ((*m_remote)["info.keychain"], before);
  EXPECT_EQ(m_a.cloud->state(), kZKeychainCloudStateActive);
}

TEST_F(ZKeychainCloudTest, AWrongPasswordWithAndWithoutCreate) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("right").get(), 1), 0);
  const struct {
    uint32_t create;
    int32_t state;
    bool hasPassword;
  } cases[] = {
      {1, kZKeychainCloudStatePasswordNeeded, false},
      {0, kZKeychainCloudStateWrongPassword, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.create);
    EXPECT_EQ(m_b.cloud->setPassword(zString("wrong").get(), c.create), kZKeychainCloudWrongPassword);
    EXPECT_EQ(m_b.cloud->state(), c.state);
    EXPECT_EQ(m_b.cloud->hasPassword(), c.hasPassword);
    EXPECT_EQ(m_b.cloud->itemCount(), -1);
    EXPECT_FALSE(m_b.cloud->checkPassword(zString("right").get()));
  }
}

TEST_F(ZKeychainCloudTest, WithoutAPasswordNothingIsHeld) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  for (const char* password : {"pw", "", "other"}) EXPECT_FALSE(m_b.cloud->checkPassword(zString(password).get()));
  EXPECT_EQ(m_a.cloud->setPassword(nullptr, 0), 0);
  EXPECT_FALSE(m_a.cloud->hasPassword());
  EXPECT_EQ(m_a.cloud->state(), kZKeychainCloudStatePasswordNeeded);
  EXPECT_EQ(m_a.cloud->itemCount(), -1);
  EXPECT_EQ(m_a.cloud->setPassword(zString("").get(), 1), 0);
  EXPECT_EQ(ZKeychainCloud::deriveMasterKey(zString("").get()), nullptr);
  EXPECT_EQ(ZKeychainCloud::deriveMasterKey(nullptr), nullptr);
}

// Info files that cannot be used: what reading answers, the state they give,
// and that creating a keychain over them leaves them alone.
TEST_F(ZKeychainCloudTest, AnUnusableInfoFileIsNeverReplaced) {
  const struct {
    const char* name;
    ZSmartPtr<ZDictionary> info;
    int32_t read;
    int32_t state;
  } cases[] = {
      {"newer version", infoDictionary(2, "aes256", true), -1, kZKeychainCloudStateNewerVersion},
      {"other key type", infoDictionary(1, "aes128", true), -1, kZKeychainCloudStateNotSetUp},
      {"no secret", infoDictionary(1, "aes256", false), 0, kZKeychainCloudStateNotSetUp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_remote->clear();
    const std::string bytes = plistBytes(c.info.get());
    (*m_remote)["info.keychain"] = bytes;
    attachBoth();
    EXPECT_EQ(m_a.cloud->state(), c.state);
    EXPECT_EQ(m_a.cloud->readInfoFile(zString("info.keychain").get()), c.read);
    m_a.storage->m_writes = 0;
    EXPECT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), -1);
    EXPECT_EQ(m_a.storage->m_writes, 0);
    EXPECT_EQ((*m_remote)["info.keychain"], bytes);
    EXPECT_EQ(m_a.cloud->state(), c.state);
    EXPECT_FALSE(m_a.cloud->hasPassword());
  }
}

TEST_F(ZKeychainCloudTest, ANewerInfoFileArrivingKeepsTheOldSecretInUse) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  ASSERT_EQ(m_b.cloud->setPassword(zString("pw").get(), 0), 0);
  m_b.states.clear();
  writeRemote(m_a, "info.keychain", plistBytes(infoDictionary(2, "aes256", true).get()));
  // State 7 is announced, then the old secret still opens.
  ASSERT_GE(m_b.states.size(), 2u);
  EXPECT_EQ(m_b.states[0], kZKeychainCloudStateNewerVersion);
  EXPECT_EQ(m_b.cloud->state(), kZKeychainCloudStateActive);
}

TEST_F(ZKeychainCloudTest, AnInfoFileWithoutVersionIsVersionOne) {
  ZSmartPtr<ZMutableDictionary> info = infoDictionary(1, "aes256", true);
  info->removeObjectForKey(zString("version").get());
  (*m_remote)["info.keychain"] = plistBytes(info.get());
  attachBoth();
  EXPECT_EQ(m_a.cloud->readInfoFile(zString("info.keychain").get()), 0);
  EXPECT_EQ(m_a.cloud->state(), kZKeychainCloudStatePasswordNeeded);
}

TEST_F(ZKeychainCloudTest, AFailedInfoWriteOnCreateLeavesNoKeychain) {
  attachBoth();
  m_a.storage->m_failWrites = true;
  EXPECT_LT(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  EXPECT_EQ(m_a.cloud->state(), kZKeychainCloudStateNotSetUp);
  EXPECT_EQ(m_a.cloud->itemCount(), -1);
  EXPECT_TRUE(m_remote->empty());
}

TEST_F(ZKeychainCloudTest, ARemoteDeleteWhileLockedLeavesTheDeviceItem) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  ASSERT_EQ(m_b.cloud->setPassword(zString("pw").get(), 0), 0);
  ASSERT_EQ(m_a.cloud->setItem(query(kComputer).get(), item(kComputer, "kept").get()), 0);
  ASSERT_EQ(m_b.cloud->setPassword(nullptr, 0), 0);
  EXPECT_EQ(m_b.cloud->itemCount(), -1);

  ASSERT_EQ(m_a.cloud->deleteItems(query(kComputer).get()), 0);
  EXPECT_TRUE(itemFileNames().empty());
  ZSmartPtr<ZData> data;
  ASSERT_EQ(m_b.device->copyItemData(query(kComputer).get(), &data), 0);
  EXPECT_EQ(textOf(data), "kept");
}

TEST_F(ZKeychainCloudTest, WhileLockedEverythingGoesToTheDeviceAlone) {
  addDeviceItem(m_a, kComputer, "device-only");
  attachBoth();
  EXPECT_EQ(m_a.cloud->itemCount(), -1);
  ZSmartPtr<ZMutableArray> items;
  ASSERT_EQ(m_a.cloud->copyItems(query({}).get(), &items), 0);
  EXPECT_EQ(items->count(), 1u);
  ASSERT_EQ(m_a.cloud->setItem(query(kTunnel).get(), item(kTunnel, "x").get()), 0);
  EXPECT_TRUE(m_remote->empty());
  ZSmartPtr<ZData> data;
  ASSERT_EQ(m_a.cloud->copyItemData(query(kTunnel).get(), &data), 0);
  EXPECT_EQ(textOf(data), "x");
}

TEST_F(ZKeychainCloudTest, ItemCountFollowsTheLockNotTheSyncStatus) {
  attachBoth();
  EXPECT_EQ(m_a.cloud->itemCount(), -1);
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  ASSERT_EQ(m_a.cloud->setItem(query(kTunnel).get(), item(kTunnel, "x").get()), 0);
  const struct {
    int32_t status;
    int32_t state;
    int64_t count;
  } cases[] = {
      {ZCloudFileStorage::kSyncStatusWorking, kZKeychainCloudStateSyncing, 1},
      {ZCloudFileStorage::kSyncStatusWaitingForAccount, kZKeychainCloudStateWaitingForAccount, 1},
      {ZCloudFileStorage::kSyncStatusUpToDate, kZKeychainCloudStateActive, 1},
      {ZCloudFileStorage::kSyncStatusOff, kZKeychainCloudStateOff, -1},
      {ZCloudFileStorage::kSyncStatusUpToDate, kZKeychainCloudStateActive, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    m_a.storage->setStatus(c.status);
    EXPECT_EQ(m_a.cloud->state(), c.state);
    EXPECT_EQ(m_a.cloud->itemCount(), c.count);
  }
}

TEST_F(ZKeychainCloudTest, SealedSizes) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  const struct {
    uint64_t plain;
    uint64_t sealed;
  } cases[] = {{0, 16}, {15, 16}, {16, 32}, {64, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    const std::string text(c.plain, 'k');
    ZSmartPtr<ZData> sealed;
    ASSERT_EQ(m_a.cloud->encryptValue(secret(text).get(), &sealed), 0);
    EXPECT_EQ(sealed->length(), c.sealed);
    ZSmartPtr<ZData> opened;
    ASSERT_EQ(m_a.cloud->decryptValue(sealed.get(), &opened), 0);
    EXPECT_EQ(textOf(opened), text);
  }
}

TEST_F(ZKeychainCloudTest, TwoWritesOfOneItemMakeTwoFreshNames) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  ZSmartPtr<ZMutableDictionary> one = ZKeychainCloud::filterItem(query(kTunnel).get());
  ZSmartPtr<ZString> first = m_a.cloud->writeItemFile(one.get());
  ZSmartPtr<ZString> second = m_a.cloud->writeItemFile(one.get());
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->isEqual(second.get()));
  const std::regex name("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.credentials");
  for (const std::string& written : {zUTF8(first.get()), zUTF8(second.get())})
    EXPECT_TRUE(std::regex_match(written, name)) << written;
}

TEST_F(ZKeychainCloudTest, ItemFilesCarryOnlyTheirAttributesAndASealedSecret) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  ZSmartPtr<ZMutableDictionary> attributes = item(kTunnel, "x");
  attributes->setObjectForKey(zString("a description").get(), zString("desc").get());
  ASSERT_EQ(m_a.cloud->setItem(query(kTunnel).get(), attributes.get()), 0);
  ASSERT_EQ(itemFileNames().size(), 1u);
  ZSmartPtr<ZDictionary> file = zCast<ZDictionary>(readRemotePlist(itemFileNames()[0]));
  ASSERT_TRUE(file);
  ZSmartPtr<ZArray> keys = file->allKeys();
  std::vector<std::string> names;
  for (uint64_t index = 0; index < keys->count(); ++index)
    names.push_back(zUTF8(keys->objectAtIndexAs<ZString>(index).get()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"account", "class", "data", "isEncrypted", "label", "service"}));
  EXPECT_EQ(file->objectForKeyAs<ZData>(zString("data").get())->length(), 16u);
  ZSmartPtr<ZMutableDictionary> filtered = ZKeychainCloud::filterItem(attributes.get());
  EXPECT_FALSE(filtered->objectForKey(zString("desc").get()));
  EXPECT_TRUE(filtered->objectForKey(zString("data").get()));
}

// A sealing failure answers before any cloud item is removed.
TEST_F(ZKeychainCloudTest, ASealingFailureRemovesNothing) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  ASSERT_EQ(m_a.cloud->setItem(query(kTunnel).get(), item(kTunnel, "first").get()), 0);
  const std::vector<std::string> before = itemFileNames();
  ZSmartPtr<ZMutableDictionary> unsealable = query(kTunnel);
  unsealable->setObjectForKey(zString("not a data").get(), zString("data").get());
  EXPECT_LT(m_a.cloud->setItem(query(kTunnel).get(), unsealable.get()), 0);
  EXPECT_EQ(itemFileNames(), before);
  ZSmartPtr<ZData> data;
  ASSERT_EQ(m_a.cloud->copyItemData(query(kTunnel).get(), &data), 0);
  EXPECT_EQ(textOf(data), "first");
}

// A cloud item whose secret is not sealed is never taken: not as a secret,
// not into the device keychain, not into the index.
TEST_F(ZKeychainCloudTest, ItemsThatClaimToBeInTheClearAreIgnored) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  ASSERT_EQ(m_b.cloud->setPassword(zString("pw").get(), 0), 0);
  const size_t eventsBefore = m_b.itemEvents.size();
  int planted = 0;
  for (const char* claim : {"absent", "false", "a string"}) {
    SCOPED_TRACE(claim);
    ZSmartPtr<ZMutableDictionary> clear = item(kComputer, "planted");
    if (std::string(claim) == "false") clear->setBoolForKey(false, zString("isEncrypted").get());
    if (std::string(claim) == "a string") clear->setObjectForKey(zString("true").get(), zString("isEncrypted").get());
    const std::string name = "00000000-0000-0000-0000-00000000000" + std::to_string(++planted) + ".credentials";
    writeRemote(m_a, name, plistBytes(clear.get()));
    EXPECT_EQ(m_b.cloud->readItemFile(zString(name).get()), nullptr);
    ZSmartPtr<ZData> data;
    EXPECT_NE(m_b.device->copyItemData(query(kComputer).get(), &data), 0);
    EXPECT_NE(m_b.cloud->copyItemData(query(kComputer).get(), &data), 0);
  }
  EXPECT_EQ(m_b.itemEvents.size(), eventsBefore);
  // Loading again skips them too.
  ASSERT_EQ(m_b.cloud->setPassword(zString("pw").get(), 0), 0);
  EXPECT_EQ(m_b.cloud->itemCount(), 0);
}

// A cloud item that names nothing but the class (values of the wrong kind
// name nothing) would, as a device query, match every item of the device
// keychain: when it arrives its secret would
// overwrite the first of them, when it goes all of them would be deleted.
TEST_F(ZKeychainCloudTest, ItemsThatNameNoItemNeverReachTheDevice) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  ASSERT_EQ(m_b.cloud->setPassword(zString("pw").get(), 0), 0);
  const size_t eventsBefore = m_b.itemEvents.size();
  ZSmartPtr<ZMutableDictionary> classOnly = query({});
  ZSmartPtr<ZMutableDictionary> withSecret = query({});
  std::string plain(16, 'x');
  plain[0] = 2 * 7;
  plain.replace(1, 7, "planted");
  withSecret->setObjectForKey(encryptECB(dataKeyOf("pw"), plain), zString("data").get());
  withSecret->setBoolForKey(true, zString("isEncrypted").get());
  ZSmartPtr<ZMutableDictionary> numberService = query({});
  numberService->setObjectForKey(ZNumber::numberWithInt(7), zString("service").get());
  const struct {
    const char* name;
    const ZMutableDictionary* file;
  } cases[] = {{"the class alone", classOnly.get()},
               {"the class and a sealed secret", withSecret.get()},
               {"a service that is not a string", numberService.get()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    addDeviceItem(m_b, kTunnel, "tunnel-pass");
    const std::string name = "99999999-0000-0000-0000-000000000000.credentials";
    const auto deviceSecret = [&] {
      ZSmartPtr<ZData> data;
      return m_b.device->copyItemData(query(kTunnel).get(), &data) == 0 ? textOf(data) : std::string("(none)");
    };
    writeRemote(m_a, name, plistBytes(c.file));
    EXPECT_EQ(m_b.cloud->readItemFile(zString(name).get()), nullptr);
    EXPECT_EQ(deviceSecret(), "tunnel-pass") << "after the addition";
    ASSERT_EQ(m_a.storage->removeItem(zString(name).get()), 0);
    EXPECT_EQ(deviceSecret(), "tunnel-pass") << "after the removal";
    EXPECT_EQ(m_b.cloud->itemCount(), 0);
  }
  EXPECT_EQ(m_b.itemEvents.size(), eventsBefore);
}

TEST_F(ZKeychainCloudTest, AnItemSecretWhosePrefixRunsPastTheEnd) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  ASSERT_EQ(m_b.cloud->setPassword(zString("pw").get(), 0), 0);
  // A block claiming 100 bytes where 15 follow, sealed under the data key by
  // "another device".
  std::string plain(16, 'x');
  plain[0] = static_cast<char>(0xC8);
  plain[1] = 0x01;
  ZSmartPtr<ZData> sealed = encryptECB(dataKeyOf("pw"), plain);
  ZSmartPtr<ZMutableDictionary> damaged = query(kComputer);
  damaged->setObjectForKey(sealed, zString("data").get());
  damaged->setBoolForKey(true, zString("isEncrypted").get());
  const std::string name = "11111111-2222-3333-4444-555555555555.credentials";
  writeRemote(m_a, name, plistBytes(damaged.get()));

  ZSmartPtr<ZMutableDictionary> read = m_b.cloud->readItemFile(zString(name).get());
  ASSERT_TRUE(read);
  ZSmartPtr<ZData> data;
  EXPECT_EQ(m_b.cloud->decryptValue(read->objectForKeyAs<ZData>(zString("data").get()).get(), &data),
            kZKeychainCloudInsufficientData);
  EXPECT_EQ(m_b.cloud->copyItemData(query(kComputer).get(), &data), kZKeychainCloudInsufficientData);
  // Nothing reached the device keychain.
  EXPECT_NE(m_b.device->copyItemData(query(kComputer).get(), &data), 0);
}

// Taking the cloud keychain down is no deletion of its items: every device,
// the unlocked ones that hear of it included, keeps its own copies.
TEST_F(ZKeychainCloudTest, RemovingTheInfoFileAndAllCloudFiles) {
  const Entries other = {{"service", "Calyra other"}, {"account", "dave"}, {"label", "Calyra: other"}};
  addDeviceItem(m_a, kComputer, "stays");
  addDeviceItem(m_b, other, "stays on b");
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  ASSERT_EQ(m_b.cloud->setPassword(zString("pw").get(), 0), 0);
  ASSERT_EQ(m_a.cloud->setItem(query(kTunnel).get(), item(kTunnel, "tunnel on both").get()), 0);
  ASSERT_EQ(itemFileNames().size(), 3u);
  (*m_remote)["unrelated.plist"] = "x";

  EXPECT_EQ(m_a.cloud->removeCloudFiles(), 0);
  EXPECT_EQ(m_remote->size(), 1u);
  EXPECT_EQ(m_remote->count("unrelated.plist"), 1u);
  EXPECT_EQ(m_a.cloud->state(), kZKeychainCloudStateNotSetUp);
  EXPECT_EQ(m_b.cloud->state(), kZKeychainCloudStateNotSetUp);
  EXPECT_EQ(m_b.cloud->itemCount(), -1);
  const struct {
    const Device& device;
    const Entries& entries;
    const char* secret;
  } kept[] = {{m_a, kComputer, "stays"}, {m_b, other, "stays on b"}, {m_b, kTunnel, "tunnel on both"}};
  for (const auto& k : kept) {
    ZSmartPtr<ZData> data;
    const int32_t read = k.device.device->copyItemData(query(k.entries).get(), &data);
    EXPECT_EQ(read == 0 ? textOf(data) : "(none)", k.secret);
  }
}

TEST_F(ZKeychainCloudTest, AFailedRemovalIsReported) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  m_a.storage->m_failRemovals = true;
  EXPECT_EQ(m_a.cloud->removeCloudFiles(), -1);
}

TEST_F(ZKeychainCloudTest, TheKeychainCastsToItsNamesAndLeavesTheStorage) {
  attachBoth();
  EXPECT_TRUE(zCastBorrowed<ZKeychain>(m_a.cloud.get()));
  EXPECT_TRUE(zCastBorrowed<MKeychainCloud>(m_a.cloud.get()));
  EXPECT_TRUE(zCastBorrowed<ZKeychainCloud>(m_a.cloud.get()));
  EXPECT_EQ(m_a.storage->m_fileAddedListeners.count(), 1u);
  m_a.cloud = nullptr;
  EXPECT_EQ(m_a.storage->m_fileAddedListeners.count(), 0u);
  EXPECT_EQ(m_a.storage->m_syncStateChangedListeners.count(), 0u);
  // A change after the keychain went reaches no one.
  writeRemote(m_b, "info.keychain", "x");
}

}  // namespace
}  // namespace cloudkeychain_test
