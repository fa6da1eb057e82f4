// The interface list and the ARP lookup inside a netlab host whose links the
// test makes: what the kernel lists there, and the neighbour entries it set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/discovery/ZARPQuery.h"
#include "app/discovery/ZNetIfaceList.h"
#include "foundation/ZData.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddress.h"
#include "tests/discoverylab/InterfaceRecordText.h"
#include "tests/support/NetLab.h"

namespace {

using interface_test::namesOf;
using interface_test::text;

class InterfacesLab : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_NETLAB();
    ASSERT_EQ(m_lab.error(), "");
    ASSERT_TRUE(m_lab.addIsolatedHost("device"));
    // In order of their indexes: en0 with two addresses, eth7 down,
    // pdp_ip0, up0 up without IPv4.
    for (const char* name : {"en0", "eth7", "pdp_ip0", "up0"}) ASSERT_TRUE(m_lab.addStubLink("device", name)) << name;
    ASSERT_TRUE(m_lab.ip("device", {"addr", "add", "10.201.9.1/24", "brd", "+", "dev", "en0"}));
    ASSERT_TRUE(m_lab.ip("device", {"addr", "add", "10.201.9.2/24", "brd", "+", "dev", "en0"}));
    ASSERT_TRUE(m_lab.ip("device", {"addr", "add", "10.201.7.1/24", "dev", "eth7"}));
    ASSERT_TRUE(m_lab.ip("device", {"addr", "add", "10.201.10.1/16", "dev", "pdp_ip0"}));
    for (const char* name : {"en0", "pdp_ip0", "up0"}) ASSERT_TRUE(m_lab.ip("device", {"link", "set", name, "up"}));
  }
  netlab::Lab m_lab{"ifaces", 9};
};

TEST_F(InterfacesLab, ListsWhatTheKernelHasWithTheSpecsNames) {
  EXPECT_EQ(
      m_lab.run("device",
                [] {
                  ZNetIfaceList::setInterfaceNamesOverride("en0", "pdp_ip0");
                  ZSmartPtr<ZNetIfaceList> list = ZNetIfaceList::create();
                  ZSmartPtr<ZMutableArray> all = list->interfaces(true);
                  EXPECT_EQ(namesOf(all.get()), (std::vector<std::string>{"lo", "en0", "eth7", "pdp_ip0", "up0"}));
                  ZSmartPtr<ZMutableDictionary> byName = list->allInterfacesByName();
                  auto record = [&](const char* name) {
                    return byName->objectForKeyAs<ZDictionary>(zString(name).get());
                  };
                  EXPECT_EQ(text(record("lo").get(), "loopback"), "1");
                  EXPECT_EQ(text(record("en0").get(), "address"), "10.201.9.2");
                  EXPECT_EQ(text(record("en0").get(), "netmask"), "255.255.255.0");
                  EXPECT_EQ(text(record("en0").get(), "bcast"), "10.201.9.255");
                  EXPECT_EQ(text(record("en0").get(), "ether"), "6 bytes");
                  EXPECT_EQ(text(record("en0").get(), "friendlyName"), "Wi-Fi");
                  EXPECT_EQ(text(record("pdp_ip0").get(), "friendlyName"), "3G");
                  EXPECT_EQ(text(record("eth7").get(), "friendlyName"), "eth7");
                  EXPECT_EQ(text(record("eth7").get(), "up"), "-");
                  EXPECT_EQ(text(record("up0").get(), "up"), "-") << "no IPv4 entry, so no flags";
                  EXPECT_EQ(text(record("up0").get(), "address"), "-");
                  EXPECT_EQ(text(record("up0").get(), "ether"), "6 bytes");

                  ZSmartPtr<ZMutableArray> active = list->interfaces(false);
                  EXPECT_EQ(namesOf(active.get()), (std::vector<std::string>{"en0", "pdp_ip0"}));
                  // The order indexes keep the gaps of the records left out.
                  EXPECT_EQ(text(active->objectAtIndexAs<ZDictionary>(0).get(), "orderIndex"), "1");
                  EXPECT_EQ(text(active->objectAtIndexAs<ZDictionary>(1).get(), "orderIndex"), "3");
                  EXPECT_TRUE(list->isWiFiActive());
                  EXPECT_TRUE(list->isCellularActive());
                  EXPECT_EQ(zUTF8(list->wifiInterfaceName().get()), "en0");
                  EXPECT_EQ(zUTF8(list->cellularInterfaceName().get()), "pdp_ip0");
                  EXPECT_EQ(zUTF8(list->defaultInterfaceName().get()), "en0") << "no default route here";
                  EXPECT_EQ(list->interfaceQuery(), -1);
                  ZSmartPtr<ZMutableArray> addresses = list->activeAddresses();
                  ASSERT_EQ(addresses->count(), 2u);
                  EXPECT_EQ(zUTF8(addresses->objectAtIndexAs<ZSocketAddress>(0)->stringValue().get()), "10.201.9.2");
                  EXPECT_EQ(zUTF8(addresses->objectAtIndexAs<ZSocketAddress>(1)->stringValue().get()), "10.201.10.1");
                }),
      0);
}

TEST_F(InterfacesLab, CellularOnlyWhenWiFiIsDown) {
  ASSERT_TRUE(m_lab.ip("device", {"link", "set", "en0", "down"}));
  EXPECT_EQ(m_lab.run("device",
                      [] {
                        ZNetIfaceList::setInterfaceNamesOverride("en0", "pdp_ip0");
                        ZSmartPtr<ZNetIfaceList> list = ZNetIfaceList::create();
                        EXPECT_FALSE(list->isWiFiActive());
                        EXPECT_TRUE(list->isCellularActive());
                        EXPECT_EQ(namesOf(list->interfaces(false).get()), (std::vector<std::string>{"pdp_ip0"}));
                      }),
            0);
}

TEST_F(InterfacesLab, TheARPTableGivesCompleteEntriesOnly) {
  ASSERT_TRUE(m_lab.ip(
      "device", {"neigh", "add", "10.201.9.5", "lladdr", "02:00:00:00:00:05", "dev", "en0", "nud", "permanent"}));
  ASSERT_TRUE(m_lab.ip("device", {"neigh", "add", "10.201.9.6", "dev", "en0", "nud", "incomplete"}));
  EXPECT_EQ(m_lab.run("device",
                      [] {
                        ZSmartPtr<ZARPQuery> query = ZARPQuery::create();
                        ASSERT_TRUE(query);
                        const ZSmartPtr<ZData> before = ZData::createWithBytes("old", 3);
                        ZSmartPtr<ZData> mac = before;
                        ASSERT_EQ(before->retainCount(), 2);
                        EXPECT_EQ(query->lookupMacAddress(
                                      ZSocketAddress::createWithString(zString("10.201.9.5").get()).get(), &mac),
                                  0);
                        ASSERT_EQ(mac->length(), 6u);
                        EXPECT_EQ(mac->bytes()[5], 5);
                        // What the out place held before is let go.
                        EXPECT_EQ(before->retainCount(), 1);
                        ZSmartPtr<ZData> untouched = before;
                        EXPECT_EQ(query->lookupMacAddress(
                                      ZSocketAddress::createWithString(zString("10.201.9.6").get()).get(), &untouched),
                                  -1);
                        EXPECT_EQ(untouched, before);
                        EXPECT_EQ(query->lookupMacAddress(
                                      ZSocketAddress::createWithString(zString("10.201.9.7").get()).get(), &untouched),
                                  -1);
                      }),
            0);
}

}  // namespace
