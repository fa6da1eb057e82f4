// The scanner doubles stand where the server list makes its scanners, play
// scans in the real order, keep the real stored-group behaviour, and record
// the cloud list's calls as they were made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/discovery/CYNetScanner.h"
#include "app/discovery/CYNetScannerInet.h"
#include "app/discovery/MCYNetScannerOwner.h"
#include "app/settings/CYServerInfo.h"
#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/FakeScanners.h"

namespace {

using test_doubles::FakeCloudScanner;
using test_doubles::FakeLocalScanner;
using test_doubles::FakeStoredScanner;

class EmptyOwner : public ZObject, public MCYNetScannerOwner {
 public:
  static constexpr char kClassName[] = "EmptyOwner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<EmptyOwner, ZObject, MCYNetScannerOwner>(this, name); }
  ZSmartPtr<ZMutableArray> serversInGroup(const ZString*) override { return ZMutableArray::create(); }
  bool groupHasServers(const ZString*) override { return false; }
  ZKeychain* scannerKeychain() override { return nullptr; }
};

ZSmartPtr<ZArray> found(std::vector<const char*> hosts) {
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (const char* host : hosts) list->addObject(zNew<CYServerInfo>(zString(host).get(), zString(host).get()));
  return list;
}

// What a listener of a scanner heard, one line per event.
struct Heard {
  std::vector<std::string> events;

  void listen(CYNetScanner* scanner) {
    scanner->m_scanStartedCallback.addSelector(this, [this](CYNetScanner*) { events.push_back("started"); });
    scanner->m_serversUpdatedCallback.addSelector(
        this, [this](CYNetScanner*, ZArray* list) { events.push_back("results " + std::to_string(list->count())); });
    scanner->m_scanFinishedCallback.addSelector(this, [this](CYNetScanner*) { events.push_back("finished"); });
  }
};

class FakeScannersTest : public testing::Test {
 protected:
  void SetUp() override {
    FakeLocalScanner::install();
    FakeStoredScanner::install();
    FakeCloudScanner::install();
  }
  void TearDown() override {
    FakeLocalScanner::reset();
    FakeStoredScanner::reset();
    FakeCloudScanner::reset();
  }

  ZSmartPtr<EmptyOwner> m_owner = zNew<EmptyOwner>();
};

TEST_F(FakeScannersTest, StandWhereTheServerListMakesScanners) {
  ZSmartPtr<CYNetScanner> local =
      CYNetScanner::createWithType(zString(CYNetScanner::kTypeUnified).get(), m_owner.get());
  ZSmartPtr<FakeLocalScanner> fakeLocal = zCast<FakeLocalScanner>(local);
  ASSERT_TRUE(fakeLocal);
  EXPECT_EQ(zUTF8(local->uid().get()), CYNetScannerLocal::kUnifiedScannerUID);
  EXPECT_EQ(FakeLocalScanner::created().size(), 1u);

  ZSmartPtr<ZMutableDictionary> record = ZMutableDictionary::create();
  record->setObjectForKey(zString(CYNetScanner::kTypeStored).get(), zString(CYNetScanner::kTypeKey).get());
  record->setObjectForKey(zString("G1").get(), zString(CYNetScanner::kStoredCategoryUIDKey).get());
  record->setObjectForKey(zString("Office").get(), zString(CYNetScanner::kStoredCategoryNameKey).get());
  ZSmartPtr<CYNetScanner> group = CYNetScanner::createWithSettings(record.get(), m_owner.get());
  ASSERT_TRUE(zCast<FakeStoredScanner>(group));
  EXPECT_EQ(FakeStoredScanner::forGroup("G1"), zCast<FakeStoredScanner>(group));
  EXPECT_EQ(FakeStoredScanner::forGroup("G2"), nullptr);
  EXPECT_TRUE(ZObject::isEqualObjects(group->settingsDictionary().get(), record.get()));

  ZSmartPtr<CYNetScannerInet> cloud = CYNetScannerInet::create(m_owner.get());
  ZSmartPtr<FakeCloudScanner> fakeCloud = zCast<FakeCloudScanner>(cloud);
  ASSERT_TRUE(fakeCloud);
  EXPECT_EQ(fakeCloud->owner(), m_owner.get());
}

TEST_F(FakeScannersTest, PlayScriptedScansInOrderOnStart) {
  ZSmartPtr<CYNetScanner> made = CYNetScanner::createWithType(zString(CYNetScanner::kTypeUnified).get(), m_owner.get());
  ZSmartPtr<FakeLocalScanner> scanner = zCast<FakeLocalScanner>(made);
  ASSERT_TRUE(scanner);
  Heard heard;
  heard.listen(scanner.get());
  scanner->scriptNextScan({found({"10.0.0.1"}), found({"10.0.0.1", "10.0.0.2"})});
  scanner->startScanning();
  EXPECT_EQ(heard.events, (std::vector<std::string>{"started", "results 1", "results 2", "finished"}));
  // The script is played once; later starts are only counted.
  scanner->startScanning();
  scanner->stopScanning();
  EXPECT_EQ(heard.events.size(), 4u);
  EXPECT_EQ(scanner->starts(), 2);
  EXPECT_EQ(scanner->stops(), 1);
  // A stopped scanner has no listeners left and no owner.
  scanner->stop();
  EXPECT_TRUE(scanner->isDetached());
  test_doubles::ScanScript::playScan(scanner.get(), {found({})});
  EXPECT_EQ(heard.events.size(), 4u);
}

TEST_F(FakeScannersTest, AListenerMayLetTheScannerGoWhileItPlays) {
  ZSmartPtr<CYNetScannerStored> group =
      CYNetScannerStored::create(m_owner.get(), zString("G1").get(), zString("Office").get());
  ASSERT_TRUE(zCast<FakeStoredScanner>(group));
  FakeStoredScanner::reset();
  Heard heard;
  heard.listen(group.get());
  CYNetScanner* raw = group.get();
  raw->m_serversUpdatedCallback.addSelector(&group, [&group](CYNetScanner*, ZArray*) { group = nullptr; });
  test_doubles::ScanScript::playScan(raw, {found({"a"}), found({"b"})});
  EXPECT_EQ(heard.events, (std::vector<std::string>{"started", "results 1", "results 1", "finished"}));
  EXPECT_EQ(group, nullptr);
}

TEST_F(FakeScannersTest, CloudScannerRecordsCallsAsMade) {
  ZSmartPtr<FakeCloudScanner> cloud = zCast<FakeCloudScanner>(CYNetScannerInet::create(m_owner.get()));
  ASSERT_TRUE(cloud);
  ZSmartPtr<ZMutableArray> machines = ZMutableArray::createWithObject(zString("M1").get());
  EXPECT_EQ(cloud->removeMachine(machines.get()), 0);
  machines->addObject(zString("M2"));
  EXPECT_EQ(cloud->updateMachine(zString("M1").get(), nullptr, machines.get(), nullptr), 0);
  cloud->setEditResult(-601);
  EXPECT_EQ(cloud->updateUserGroups(ZArray::create().get()), -601);
  cloud->setLoggedIn(false);
  EXPECT_EQ(cloud->removeMachine(machines.get()), CYNetScannerInet::kResultRefused);

  const std::vector<FakeCloudScanner::Call> removals = cloud->callsNamed("removeMachine");
  ASSERT_EQ(removals.size(), 2u);
  // The first call's array as it was then, not as the caller changed it.
  EXPECT_EQ(zCast<ZArray>(removals[0].arguments[0])->count(), 1u);
  const std::vector<FakeCloudScanner::Call> updates = cloud->callsNamed("updateMachine");
  ASSERT_EQ(updates.size(), 1u);
  ASSERT_EQ(updates[0].arguments.size(), 4u);
  EXPECT_EQ(zUTF8(zCast<ZString>(updates[0].arguments[0]).get()), "M1");
  EXPECT_EQ(updates[0].arguments[1], nullptr);
  EXPECT_EQ(updates[0].arguments[3], nullptr);
}

TEST_F(FakeScannersTest, CloudScannerFiresItsListsAndLogsOut) {
  ZSmartPtr<FakeCloudScanner> cloud = zCast<FakeCloudScanner>(CYNetScannerInet::create(m_owner.get()));
  ASSERT_TRUE(cloud);
  std::vector<std::string> heard;
  cloud->m_groupsCallback.addSelector(&heard, [&heard](CYNetScannerInet*, ZArray* groups, int64_t stamp) {
    heard.push_back("groups " + std::to_string(groups->count()) + " " + std::to_string(stamp));
  });
  cloud->m_serversCallback.addSelector(&heard, [&heard](CYNetScannerInet*, bool loaded, ZArray* list) {
    heard.push_back(std::string(loaded ? "loaded " : "loading ") + std::to_string(list->count()));
  });
  cloud->start();
  cloud->fireServers(false, nullptr);
  cloud->fireGroups(ZArray::createWithObject(ZDictionary::create().get()).get(), 1700000000);
  cloud->fireServers(true, found({"M1", "M2"}).get());
  cloud->logout();
  EXPECT_EQ(heard, (std::vector<std::string>{"loading 0", "groups 1 1700000000", "loaded 2", "loading 0"}));
  EXPECT_EQ(cloud->calls().size(), 2u);
  EXPECT_EQ(cloud->calls()[0].name, "start");
  EXPECT_EQ(cloud->calls()[1].name, "logout");
}

}  // namespace
