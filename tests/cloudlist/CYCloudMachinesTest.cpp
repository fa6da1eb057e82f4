// The machine records of the cloud list as discovered-computer records:
// the conversion table, field by field, and what a hostile record becomes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/discovery/cloud/CYCloudMachines.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZStringUTF8.h"
#include "tests/cloudlist/CloudListTestSupport.h"

using namespace cloud_list_test;
namespace machines = cy_cloud_machines;

namespace {

std::string utf8(const ZString* value) { return value ? zUTF8(value) : "(null)"; }

// "type:port" of every connection, in the record's order.
std::vector<std::string> connections(const CYServerInfo* info) {
  std::vector<std::string> found;
  ZSmartPtr<ZMutableArray> list = info->connections();
  for (uint64_t index = 0; index < list->count(); ++index) {
    auto* connection = zCastBorrowed<CYServerInfoConnection>(list->objectAtIndexNoRetain(index));
    found.push_back(utf8(connection->type().get()) + ":" + std::to_string(connection->port()));
  }
  return found;
}

ZSmartPtr<ZMutableDictionary> service(const char* name, ZSmartPtr<ZObject> port = nullptr) {
  ZSmartPtr<ZMutableDictionary> entry = dict({{"name", text(name)}});
  if (port) entry->setObjectForKey(port.get(), zString("port").get());
  return entry;
}

ZSmartPtr<CYServerInfo> withServices(ZSmartPtr<ZMutableArray> services) {
  ZSmartPtr<ZMutableDictionary> record = dict({{"machineuid", text("M1")}, {"services", services}});
  return machines::serverInfoFromMachine(record.get());
}

class CloudMachineTest : public testing::Test {
 protected:
  CYRecordDomains::ScopedOverride m_domains{kCloudSuffix, nullptr};
};

TEST_F(CloudMachineTest, EveryFieldOfTheTableIsRead) {
  ZSmartPtr<ZMutableDictionary> info = dict({{"notes", text("rack 4")}});
  ZSmartPtr<ZMutableDictionary> record = dict({{"name", text("Build box")},
                                               {"machineuid", text("A1b2-C3.d_4")},
                                               {"is_online", ZNumber::numberWithBool(true)},
                                               {"groups", array({text("G1"), text("G2")})},
                                               {"session_count", number(3)},
                                               {"os", text("Microsoft Windows 11")},
                                               {"os_name", text("Windows")},
                                               {"os_version", text("11")},
                                               {"os_edition", text("Pro")},
                                               {"info", info}});
  ZSmartPtr<CYServerInfo> made = machines::serverInfoFromMachine(record.get());
  ASSERT_TRUE(made);
  EXPECT_EQ(utf8(made->name().get()), "Build box");
  EXPECT_EQ(utf8(made->host().get()), std::string("A1b2-C3.d_4") + kCloudSuffix);
  EXPECT_EQ(utf8(made->cloudComputerID().get()), "A1b2-C3.d_4");
  EXPECT_TRUE(made->isOnline());
  ASSERT_TRUE(made->groups());
  EXPECT_EQ(made->groups()->count(), 2u);
  EXPECT_EQ(made->sessionCount(), 3);
  EXPECT_EQ(utf8(made->osKind().get()), "windows");
  EXPECT_EQ(utf8(made->osName().get()), "Windows");
  EXPECT_EQ(utf8(made->osVersion().get()), "11");
  EXPECT_EQ(utf8(made->osEdition().get()), "Pro");
  EXPECT_TRUE(made->info() && made->info()->isEqual(info.get()));
}

TEST_F(CloudMachineTest, MissingKeysLeaveTheInitialValues) {
  ZSmartPtr<CYServerInfo> made = machines::serverInfoFromMachine(dict({{"machineuid", text("M1")}}).get());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name(), nullptr);
  EXPECT_FALSE(made->isOnline());
  EXPECT_EQ(made->groups(), nullptr);
  EXPECT_EQ(made->sessionCount(), -1);
  EXPECT_EQ(made->osKind(), nullptr);
  EXPECT_EQ(made->info(), nullptr);
  EXPECT_TRUE(connections(made.get()).empty());
}

TEST_F(CloudMachineTest, AnEmptyOrTextlessGroupArrayKeepsTheNullArray) {
  for (ZSmartPtr<ZMutableArray> groups : {array({}), array({number(4), dict({})})}) {
    ZSmartPtr<ZMutableDictionary> record = dict({{"machineuid", text("M1")}, {"groups", groups}});
    EXPECT_EQ(machines::serverInfoFromMachine(record.get())->groups(), nullptr);
  }
  ZSmartPtr<ZMutableDictionary> mixed = dict({{"machineuid", text("M1")}, {"groups", array({number(4), text("G")})}});
  ZSmartPtr<ZArray> kept = machines::serverInfoFromMachine(mixed.get())->groups();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->count(), 1u);
}

struct OSCase {
  const char* os;
  const char* kind;
};

class CloudMachineOSTest : public CloudMachineTest, public testing::WithParamInterface<OSCase> {};

TEST_P(CloudMachineOSTest, TheOSKindIsTheFirstCaseSensitiveSubstring) {
  ZSmartPtr<CYServerInfo> made =
      machines::serverInfoFromMachine(dict({{"machineuid", text("M1")}, {"os", text(GetParam().os)}}).get());
  EXPECT_EQ(utf8(made->osKind().get()), GetParam().kind ? GetParam().kind : "(null)");
}

INSTANTIATE_TEST_SUITE_P(Table, CloudMachineOSTest,
                         testing::Values(OSCase{"Microsoft Windows Server 2022", "windows"},
                                         OSCase{"Windows on Mac OS X", "windows"},
                                         OSCase{"Mac OS X 10.15 with Linux", "macOS"},
                                         OSCase{"Ubuntu Linux 22.04", "linux"}, OSCase{"ubuntu linux", nullptr},
                                         OSCase{"WINDOWS", nullptr}, OSCase{"FreeBSD", nullptr}));

TEST_F(CloudMachineTest, ServicesGiveOneConnectionPerEntryAndOneVELAConnection) {
  ZSmartPtr<CYServerInfo> made = withServices(
      array({service("vnc", number(5900)), service("vnc", number(5901)), service("rdp", number(3389)),
             service("ssh", number(22)), service("cyp"), service("cyp_ft", number(7)), service("telnet", number(23))}));
  std::vector<std::string> found = connections(made.get());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"connectionTypeCYP:0", "connectionTypeRDP:3389", "connectionTypeSSH:22",
                                             "connectionTypeVNC:5900", "connectionTypeVNC:5901"}));
  EXPECT_TRUE(made->hasCYP());
  EXPECT_TRUE(made->hasCYPFileTransfer());
}

TEST_F(CloudMachineTest, FileTransferAloneGivesTheVELAConnectionWithoutTheRemoteControlFlag) {
  ZSmartPtr<CYServerInfo> made = withServices(array({service("cyp_ft")}));
  EXPECT_EQ(connections(made.get()), (std::vector<std::string>{"connectionTypeCYP:0"}));
  EXPECT_FALSE(made->hasCYP());
  EXPECT_TRUE(made->hasCYPFileTransfer());
}

TEST_F(CloudMachineTest, AServiceWithoutANameOrAUsablePortIsSkipped) {
  ZSmartPtr<ZMutableArray> services =
      array({dict({{"port", number(5900)}}), service("vnc"), service("vnc", text("5900")), service("rdp", number(0)),
             service("ssh", number(65536)), service("vnc", number(-5900)),
             service("vnc", ZNumber::numberWithBool(true)), service("rdp", ZNumber::numberWithDouble(1e300)), number(5),
             service("VNC", number(5900)), service("ssh", number(65535))});
  EXPECT_EQ(connections(withServices(services).get()), (std::vector<std::string>{"connectionTypeSSH:65535"}));
}

TEST_F(CloudMachineTest, OnlyTheFirstServicesOfAnOverlongListAreRead) {
  ZSmartPtr<ZMutableArray> services = ZMutableArray::create();
  for (int index = 0; index < 10000; ++index) services->addObject(service("vnc", number(1000 + index)).get());
  EXPECT_EQ(withServices(services)->connections()->count(), machines::kMaxServices);
}

TEST_F(CloudMachineTest, RecordsWithoutAMachineIDOrOfTheWrongKindAreLeftOut) {
  ZSmartPtr<ZMutableArray> list =
      array({machine("A", "first"), dict({{"name", text("no uid")}}), dict({{"machineuid", text("")}}),
             dict({{"machineuid", number(7)}}), text("not a record"), machine("B", "second")});
  ZSmartPtr<ZMutableArray> made = machines::serverInfosFromMachines(list.get());
  ASSERT_EQ(made->count(), 2u);
  EXPECT_EQ(utf8(zCastBorrowed<CYServerInfo>(made->objectAtIndexNoRetain(0))->name().get()), "first");
  EXPECT_EQ(utf8(zCastBorrowed<CYServerInfo>(made->objectAtIndexNoRetain(1))->name().get()), "second");
  EXPECT_EQ(machines::serverInfosFromMachines(nullptr)->count(), 0u);
}

TEST_F(CloudMachineTest, AMachineIDIsKeptAsSentForTheServerListsFileNameCheck) {
  ZSmartPtr<CYServerInfo> made = machines::serverInfoFromMachine(machine("../../x", "hostile").get());
  ASSERT_TRUE(made);
  EXPECT_EQ(utf8(made->cloudComputerID().get()), "../../x");
}

TEST_F(CloudMachineTest, GroupEntriesKeepOnlyDictionaries) {
  ZSmartPtr<ZArray> entries = machines::groupEntries(array({dict({{"uid", text("G")}}), text("G2"), number(1)}).get());
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->count(), 1u);
  EXPECT_EQ(machines::groupEntries(nullptr), nullptr);
}

}  // namespace
