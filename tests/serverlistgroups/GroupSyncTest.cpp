// The server list's groups against the account's: which side's groups win by
// their time stamp, when the local ones go up, and the group list screens'
// edits (one groups file, rewritten members, uploads only where the account
// grants group edits). The groups file is read back with the independent
// property-list reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/connection/CYGSConnection.h"
#include "app/discovery/CYNetScannerStored.h"
#include "app/serverlist/CYServerList.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZAppSettings.h"
#include "http/ZJSON.h"
#include "tests/serverlist/AppHarness.h"
#include "tests/serverlist/ServerListTestSupport.h"
#include "tests/serverlistgroups/ScriptedSession.h"
#include "tests/support/FakeScanners.h"
#include "tests/support/PlistCheck.h"

namespace serverlist_test {
namespace {

using test_doubles::FakeCloudScanner;
using test_doubles::FakeStoredScanner;

ZSmartPtr<ZDictionary> cloudGroup(const std::string& uid, const std::string& name) {
  return ZDictionary::createWithObjectsAndKeys(str(uid), str("uid"), str(name), str("name"));
}

ZSmartPtr<ZArray> cloudGroups(const std::vector<std::pair<std::string, std::string>>& groups) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const auto& [uid, name] : groups) array->addObject(cloudGroup(uid, name));
  return array;
}

ZSmartPtr<ZArray> uidArray(const std::vector<std::string>& uids) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const std::string& uid : uids) array->addObject(str(uid));
  return array;
}

ZSmartPtr<CYNetScanner> groupScanner(CYServerList* list, const std::string& uid, const std::string& name) {
  return CYNetScannerStored::create(list, str(uid).get(), str(name).get());
}

class GroupSync : public testing::Test {
 protected:
  void SetUp() override {
    ScriptedSession::resetDoubles();
    m_list = m_app.start();
    ASSERT_TRUE(m_list);
    ASSERT_TRUE(m_list->cloudScanner());
    m_list->m_listChanged.addSelector(this, [this](CYServerList*) { ++m_listChanges; });
    m_list->m_scannerChanged.addSelector(this, [this](CYServerList*, CYNetScanner* scanner) {
      m_changedScanners.push_back(text(scanner->uid().get()));
    });
    settings()->removeObjectForKey(str(CYServerList::kLastCloudGroupsTSKey).get());
  }

  void TearDown() override {
    if (m_list) m_list->m_listChanged.removeTarget(this);
    if (m_list) m_list->m_scannerChanged.removeTarget(this);
  }

  static ZSmartPtr<ZAppSettings> settings() { return ZAppSettings::shared(); }
  static FakeCloudScanner* cloud() { return FakeCloudScanner::created().back().get(); }

  // The uids of the groups in the list's order, "All Computers" first.
  std::vector<std::string> groupOrder() const {
    std::vector<std::string> uids;
    ZSmartPtr<ZMutableArray> groups = m_list->groups();
    for (uint64_t index = 0; index < groups->count(); ++index) {
      uids.push_back(text(groups->objectAtIndexAs<CYNetScanner>(index)->uid().get()));
    }
    return uids;
  }

  // The groups file as the independent reader sees it: uid=name per entry.
  std::vector<std::string> groupsFile() const {
    std::vector<std::string> entries;
    ZSmartPtr<ZArray> array = zCast<ZArray>(plist_check::dumpObject(m_app.deviceProperties() + "/categories.plist"));
    for (uint64_t index = 0; array && index < array->count(); ++index) {
      ZSmartPtr<ZDictionary> entry = array->objectAtIndexAs<ZDictionary>(index);
      entries.push_back(text(entry->objectForKeyAs<ZString>(str("kNetScannerStoredCategoryUID").get()).get()) + "=" +
                        text(entry->objectForKeyAs<ZString>(str("kNetScannerStoredCategoryName").get()).get()) + ":" +
                        text(entry->objectForKeyAs<ZString>(str("kNetScannerType").get()).get()));
    }
    return entries;
  }

  // What the uploads sent, each as uid=name entries.
  std::vector<std::vector<std::string>> uploads() const {
    std::vector<std::vector<std::string>> sent;
    for (const auto& call : cloud()->callsNamed("updateUserGroups")) {
      std::vector<std::string> groups;
      ZSmartPtr<ZArray> array = zCast<ZArray>(call.arguments.at(0));
      for (uint64_t index = 0; array && index < array->count(); ++index) {
        ZSmartPtr<ZDictionary> entry = array->objectAtIndexAs<ZDictionary>(index);
        groups.push_back(text(entry->objectForKeyAs<ZString>(str("uid").get()).get()) + "=" +
                         text(entry->objectForKeyAs<ZString>(str("name").get()).get()));
      }
      sent.push_back(groups);
    }
    return sent;
  }

  void addGroups(const std::vector<std::pair<std::string, std::string>>& groups) {
    ZSmartPtr<ZMutableArray> scanners = ZMutableArray::create();
    for (const auto& [uid, name] : groups) scanners->addObject(groupScanner(m_list, uid, name));
    m_list->applyGroupScanners(scanners.get());
  }

  void storeTimeStamp(int64_t stamp) {
    settings()->setObjectForKey(ZNumber::numberWithLongLong(stamp).get(),
                                str(CYServerList::kLastCloudGroupsTSKey).get());
  }
  int64_t storedTimeStamp() {
    ZSmartPtr<ZNumber> stamp =
        ZAppSettings::numberForKey(settings().get(), str(CYServerList::kLastCloudGroupsTSKey).get());
    return stamp ? stamp->longLongValue() : -1;
  }

  AppHarness m_app;
  CYServerList* m_list = nullptr;
  int m_listChanges = 0;
  std::vector<std::string> m_changedScanners;
};

TEST_F(GroupSync, NewerCloudGroupsReplaceTheLocalOnesInTheirOrder) {
  addGroups({{"g1", "Office"}, {"g2", "Home"}});
  storeTimeStamp(100);
  m_listChanges = 0;
  const size_t uploadsBefore = uploads().size();
  cloud()->fireGroups(cloudGroups({{"c3", "Lab"}, {"g2", "Home renamed"}, {"c1", "Rack"}}).get(), 101);
  EXPECT_EQ(groupOrder(), (std::vector<std::string>{"__allServers__", "c3", "g2", "c1"}));
  EXPECT_EQ(groupsFile(),
            (std::vector<std::string>{"c3=Lab:kNetScannerTypeStored", "g2=Home renamed:kNetScannerTypeStored",
                                      "c1=Rack:kNetScannerTypeStored"}));
  EXPECT_EQ(storedTimeStamp(), 101);
  EXPECT_EQ(m_listChanges, 1);
  // Taking the account's groups sends nothing back.
  EXPECT_EQ(uploads().size(), uploadsBefore);
}

TEST_F(GroupSync, GroupsThatCouldNotBeWrittenAreTakenOverWithTheNextReport) {
  // A file where the groups file's folder goes: the write fails, even for
  // root.
  const std::string folder = m_app.deviceProperties();
  std::filesystem::remove_all(folder);
  putFile(folder, "not a folder");
  cloud()->fireGroups(cloudGroups({{"c1", "Rack"}}).get(), 9);
  EXPECT_EQ(storedTimeStamp(), -1);
  EXPECT_EQ(groupOrder(), (std::vector<std::string>{"__allServers__"}));
  std::filesystem::remove(folder);
  std::filesystem::create_directory(folder);
  cloud()->fireGroups(cloudGroups({{"c1", "Rack"}}).get(), 9);
  EXPECT_EQ(groupOrder(), (std::vector<std::string>{"__allServers__", "c1"}));
  EXPECT_EQ(storedTimeStamp(), 9);
}

TEST_F(GroupSync, CloudEntriesWithoutAUidAreLeftOut) {
  ZSmartPtr<ZMutableArray> reported = ZMutableArray::create();
  reported->addObject(cloudGroup("c1", "Rack"));
  reported->addObject(ZDictionary::createWithObjectsAndKeys(str("No uid"), str("name")));
  reported->addObject(ZDictionary::createWithObjectsAndKeys(ZNumber::numberWithInt(5), str("uid")));
  reported->addObject(str("not a dictionary"));
  cloud()->fireGroups(reported.get(), 7);
  EXPECT_EQ(groupOrder(), (std::vector<std::string>{"__allServers__", "c1"}));
}

// The account's groups when they are not newer than the ones taken over:
// which upload follows, by time stamps and rights.
struct CurrentCase {
  const char* label;
  int64_t stored;  // -1: none stored
  int64_t reported;
  bool sameGroups;  // the reported groups equal the local ones
  bool mayEdit;
  bool uploads;
  bool replaces;
};

class CurrentGroups : public GroupSync, public testing::WithParamInterface<CurrentCase> {};

TEST_P(CurrentGroups, FollowTheTable) {
  const CurrentCase& row = GetParam();
  addGroups({{"g1", "Office"}, {"g2", "Home"}});
  if (row.stored >= 0) storeTimeStamp(row.stored);
  ScriptedSession::shared()->mayEdit = row.mayEdit;
  const size_t before = uploads().size();
  ZSmartPtr<ZArray> reported =
      row.sameGroups ? cloudGroups({{"g1", "Office"}, {"g2", "Home"}}) : cloudGroups({{"c9", "Elsewhere"}});
  cloud()->fireGroups(reported.get(), row.reported);
  const bool uploaded = uploads().size() == before + 1;
  EXPECT_EQ(uploaded, row.uploads);
  if (uploaded) {
    EXPECT_EQ(uploads().back(), (std::vector<std::string>{"g1=Office", "g2=Home"}));
  }
  EXPECT_EQ(groupOrder().size() == 2, row.replaces);
}

INSTANTIATE_TEST_SUITE_P(ByStampAndRights, CurrentGroups,
                         testing::Values(CurrentCase{"EqualStampOtherGroups", 50, 50, false, true, true, false},
                                         CurrentCase{"EqualStampSameGroups", 50, 50, true, true, false, false},
                                         CurrentCase{"OlderStampOtherGroups", 50, 49, false, true, true, false},
                                         CurrentCase{"EqualStampNoRight", 50, 50, false, false, false, false},
                                         CurrentCase{"NoStampAlwaysUploads", -1, 0, true, true, true, false},
                                         CurrentCase{"NoStampNoRight", -1, 0, false, false, false, false},
                                         CurrentCase{"NewerStampTakesThem", 50, 51, false, true, false, true},
                                         CurrentCase{"NothingStoredTakesThem", -1, 3, false, false, false, true}),
                         [](const testing::TestParamInfo<CurrentCase>& info) { return std::string(info.param.label); });

TEST_F(GroupSync, AddingTwoGroupsNotifiesOnceAndWritesOnce) {
  const size_t before = uploads().size();
  addGroups({{"g1", "Office"}, {"g2", "Home"}});
  EXPECT_EQ(m_listChanges, 1);
  EXPECT_EQ(uploads().size(), before + 1);
  EXPECT_EQ(groupsFile(),
            (std::vector<std::string>{"g1=Office:kNetScannerTypeStored", "g2=Home:kNetScannerTypeStored"}));
}

// What the groups' scanners ask of the list through their owner's side: how
// many groups there are, where the LAN scans last saw hosts, and whether the
// account is logged in.
TEST_F(GroupSync, TheScannersLearnTheGroupCountTheHostTableAndTheLogin) {
  MCYNetScannerOwner* owner = m_list;
  EXPECT_EQ(owner->groupCount(), 1u) << "All Computers alone";
  addGroups({{"g1", "Office"}, {"g2", "Home"}});
  EXPECT_EQ(owner->groupCount(), 3u);
  EXPECT_EQ(owner->hostTable().get(), m_list->addressAliases().get());
  cloud()->setLoggedIn(false);
  EXPECT_FALSE(owner->isCloudLoggedIn());
  cloud()->setLoggedIn(true);
  EXPECT_TRUE(owner->isCloudLoggedIn());
}

TEST_F(GroupSync, ApplyingOnlyALocalScannerWritesNoGroupsFile) {
  ZSmartPtr<CYNetScanner> local = CYNetScanner::createWithType(str(CYNetScanner::kTypeUnified).get(), m_list);
  ASSERT_TRUE(local);
  m_list->applyGroupScanners(ZArray::createWithObject(local.get()).get());
  EXPECT_EQ(m_listChanges, 1);
  EXPECT_FALSE(fileExists(m_app.deviceProperties() + "/categories.plist"));
  EXPECT_TRUE(uploads().empty());
  m_list->applyGroupScanners(nullptr);
  EXPECT_EQ(m_listChanges, 2);
  EXPECT_EQ(groupOrder(), (std::vector<std::string>{"__allServers__"}));
}

TEST_F(GroupSync, EditsUploadOnlyWhereTheAccountGrantsGroupEdits) {
  ScriptedSession::shared()->mayEdit = false;
  addGroups({{"g1", "Office"}, {"g2", "Home"}, {"g3", "Lab"}});
  m_list->moveGroup(3, 1);
  m_list->deleteGroup(2);
  EXPECT_TRUE(uploads().empty());
  // The groups file is written all the same.
  EXPECT_EQ(groupsFile(), (std::vector<std::string>{"g3=Lab:kNetScannerTypeStored", "g2=Home:kNetScannerTypeStored"}));
}

TEST_F(GroupSync, MovingTheFourthGroupToTheSecondPlace) {
  addGroups({{"g1", "Office"}, {"g2", "Home"}, {"g3", "Lab"}});
  m_listChanges = 0;
  const size_t before = uploads().size();
  m_list->moveGroup(3, 1);
  EXPECT_EQ(groupOrder(), (std::vector<std::string>{"__allServers__", "g3", "g1", "g2"}));
  EXPECT_EQ(groupsFile(), (std::vector<std::string>{"g3=Lab:kNetScannerTypeStored", "g1=Office:kNetScannerTypeStored",
                                                    "g2=Home:kNetScannerTypeStored"}));
  EXPECT_EQ(m_listChanges, 1);
  ASSERT_EQ(uploads().size(), before + 1);
  EXPECT_EQ(uploads().back(), (std::vector<std::string>{"g3=Lab", "g1=Office", "g2=Home"}));
}

TEST_F(GroupSync, DeletingAGroupRewritesItsThreeMembers) {
  addGroups({{"g1", "Office"}, {"g2", "Home"}});
  for (const char* uid : {"M1", "M2", "M3"}) {
    ZSmartPtr<RFBServerSettings> record = vnc(m_list, uid);
    record->setCategories(uid == std::string("M3") ? ZArray::createWithObject(str("g1").get()).get()
                                                   : uidArray({"g1", "g2"}).get());
    m_list->saveServerSettings(record.get());
  }
  ZSmartPtr<RFBServerSettings> outsider = vnc(m_list, "M4");
  outsider->setCategories(ZArray::createWithObject(str("g2").get()).get());
  m_list->saveServerSettings(outsider.get());
  const std::string outsiderBefore = fileBytes(m_app.servers() + "/M4.cyserver");
  ZSmartPtr<FakeStoredScanner> deleted = FakeStoredScanner::forGroup("g1");
  m_listChanges = 0;
  m_changedScanners.clear();

  m_list->deleteGroup(1);
  EXPECT_EQ(groupOrder(), (std::vector<std::string>{"__allServers__", "g2"}));
  EXPECT_EQ(m_listChanges, 1);
  EXPECT_TRUE(deleted->isDetached());
  for (const char* uid : {"M1", "M2", "M3"}) {
    ZSmartPtr<ZDictionary> file =
        zCast<ZDictionary>(plist_check::dumpObject(m_app.servers() + "/" + uid + ".cyserver"));
    ASSERT_TRUE(file) << uid;
    ZSmartPtr<ZArray> groups = file->objectForKeyAs<ZArray>(str("categories").get());
    ASSERT_TRUE(groups) << uid;
    EXPECT_FALSE(groups->containsObject(str("g1").get())) << uid;
    EXPECT_EQ(groups->containsObject(str("g2").get()), uid != std::string("M3")) << uid;
  }
  EXPECT_EQ(fileBytes(m_app.servers() + "/M4.cyserver"), outsiderBefore);
  // "All Computers" and the members' remaining group are refreshed.
  EXPECT_NE(std::find(m_changedScanners.begin(), m_changedScanners.end(), "__allServers__"), m_changedScanners.end());
  EXPECT_NE(std::find(m_changedScanners.begin(), m_changedScanners.end(), "g2"), m_changedScanners.end());
  EXPECT_EQ(groupsFile(), (std::vector<std::string>{"g2=Home:kNetScannerTypeStored"}));
}

TEST_F(GroupSync, ReplacingAGroupByItselfOnlyNotifiesAndSaves) {
  addGroups({{"g1", "Office"}});
  ZSmartPtr<FakeStoredScanner> group = FakeStoredScanner::forGroup("g1");
  ASSERT_TRUE(group);
  group->setGroupName(str("Office 2").get());
  const size_t before = uploads().size();
  m_changedScanners.clear();
  m_list->updateGroup(group.get());
  EXPECT_FALSE(group->isDetached());
  EXPECT_EQ(m_changedScanners, (std::vector<std::string>{"g1"}));
  EXPECT_EQ(uploads().size(), before + 1);
  EXPECT_EQ(groupsFile(), (std::vector<std::string>{"g1=Office 2:kNetScannerTypeStored"}));
}

TEST_F(GroupSync, AnEditedCopyReplacesItsGroupAndTheOldOneStops) {
  addGroups({{"g1", "Office"}, {"g2", "Home"}});
  ZSmartPtr<FakeStoredScanner> old = FakeStoredScanner::forGroup("g2");
  ZSmartPtr<CYNetScanner> edited = groupScanner(m_list, "g2", "Home office");
  m_list->updateGroup(edited.get());
  EXPECT_TRUE(old->isDetached());
  EXPECT_EQ(m_list->groups()->objectAtIndexAs<CYNetScanner>(2).get(), edited.get());
  EXPECT_EQ(groupsFile(),
            (std::vector<std::string>{"g1=Office:kNetScannerTypeStored", "g2=Home office:kNetScannerTypeStored"}));
  // The new scanner's scans reach the list models.
  m_changedScanners.clear();
  test_doubles::ScanScript::playFinished(edited.get());
  EXPECT_EQ(m_changedScanners, (std::vector<std::string>{"g2"}));
}

TEST_F(GroupSync, AnEditedGroupNoLongerListedIsIgnored) {
  addGroups({{"g1", "Office"}});
  const std::vector<std::string> before = groupsFile();
  const size_t uploadsBefore = uploads().size();
  m_list->updateGroup(groupScanner(m_list, "gone", "Gone").get());
  EXPECT_EQ(groupOrder(), (std::vector<std::string>{"__allServers__", "g1"}));
  EXPECT_EQ(groupsFile(), before);
  EXPECT_EQ(uploads().size(), uploadsBefore);
}

TEST_F(GroupSync, AnEditedLocalScannerBecomesTheLocalScanner) {
  ZSmartPtr<CYNetScanner> local = CYNetScanner::createWithType(str(CYNetScanner::kTypeUnified).get(), m_list);
  m_list->updateGroup(local.get());
  EXPECT_EQ(m_list->localScanner().get(), local.get());
  EXPECT_FALSE(fileExists(m_app.deviceProperties() + "/categories.plist"));
}

}  // namespace
}  // namespace serverlist_test
