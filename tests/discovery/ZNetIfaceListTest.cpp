// The interface list: records built from a getifaddrs chain as the table
// gives them, the live list against the kernel's own list of interfaces, and
// the Wi-Fi answer the connection flow picks its profile by.

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/discovery/ZNetIfaceList.h"
#include "app/discovery/ZNetIfaceListPosix.h"
#include "foundation/ZData.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddress.h"
#include "tests/discoverylab/InterfaceRecordText.h"

namespace {

// A hand-made getifaddrs chain; the entries live as long as the chain.
class Chain {
 public:
  void ipv4(const char* name, const char* address, const char* netmask, unsigned flags,
            const char* broadcast = nullptr) {
    ifaddrs& entry = append(name, flags);
    entry.ifa_addr = inet(address);
    entry.ifa_netmask = inet(netmask);
    if (broadcast) entry.ifa_broadaddr = inet(broadcast);
  }
  void link(const char* name, unsigned flags, std::vector<uint8_t> hardware) {
    ifaddrs& entry = append(name, flags);
    sockaddr_ll& address = m_links.emplace_back();
    address.sll_family = AF_PACKET;
    address.sll_halen = static_cast<unsigned char>(hardware.size());
    std::copy(hardware.begin(), hardware.end(), address.sll_addr);
    entry.ifa_addr = reinterpret_cast<sockaddr*>(&address);
  }
  const ifaddrs* head() const { return m_entries.empty() ? nullptr : &m_entries.front(); }

 private:
  ifaddrs& append(const char* name, unsigned flags) {
    ifaddrs& entry = m_entries.emplace_back();
    if (m_entries.size() > 1) m_entries[m_entries.size() - 2].ifa_next = &entry;
    entry.ifa_name = const_cast<char*>(name);
    entry.ifa_flags = flags;
    return entry;
  }
  sockaddr* inet(const char* text) {
    sockaddr_in& address = m_inets.emplace_back();
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return reinterpret_cast<sockaddr*>(&address);
  }

  std::deque<ifaddrs> m_entries;
  std::deque<sockaddr_in> m_inets;
  std::deque<sockaddr_ll> m_links;
};

using interface_test::namesOf;
using interface_test::text;

constexpr unsigned kUp = IFF_UP | IFF_BROADCAST;

TEST(ZNetIfaceListPosix, RecordsFollowTheTable) {
  Chain chain;
  chain.link("lo", IFF_UP | IFF_LOOPBACK, {0, 0, 0, 0, 0, 0});
  chain.link("eth0", kUp, {2, 0, 0, 0, 0, 7});
  chain.link("wlan0", kUp, {2, 0, 0, 0, 0, 8});
  chain.ipv4("lo", "127.0.0.1", "255.0.0.0", IFF_UP | IFF_LOOPBACK);
  chain.ipv4("eth0", "192.168.1.23", "255.255.255.0", kUp, "192.168.1.255");
  chain.ipv4("eth0", "10.1.2.3", "255.255.0.0", kUp, "10.1.255.255");
  chain.ipv4("tun0", "10.8.0.2", "255.255.255.255", IFF_UP);

  ZSmartPtr<ZMutableArray> all = ZNetIfaceListPosix::recordsFromList(chain.head(), true);
  EXPECT_EQ(namesOf(all.get()), (std::vector<std::string>{"lo", "eth0", "wlan0", "tun0"}));
  ZSmartPtr<ZDictionary> eth0 = all->objectAtIndexAs<ZDictionary>(1);
  // With two IPv4 addresses the one listed last wins.
  EXPECT_EQ(text(eth0.get(), "address"), "10.1.2.3");
  EXPECT_EQ(text(eth0.get(), "netmask"), "255.255.0.0");
  EXPECT_EQ(text(eth0.get(), "bcast"), "10.1.255.255");
  EXPECT_EQ(text(eth0.get(), "ether"), "6 bytes");
  EXPECT_EQ(text(eth0.get(), "up"), "1");
  EXPECT_EQ(text(eth0.get(), "loopback"), "-");
  EXPECT_EQ(text(eth0.get(), "friendlyName"), "eth0");
  EXPECT_EQ(text(all->objectAtIndexAs<ZDictionary>(0).get(), "loopback"), "1");
  // Up but without an IPv4 address: listed only with the inactive ones.
  ZSmartPtr<ZDictionary> wlan0 = all->objectAtIndexAs<ZDictionary>(2);
  EXPECT_EQ(text(wlan0.get(), "address"), "-");
  EXPECT_EQ(text(wlan0.get(), "ether"), "6 bytes");
  // Without the broadcast flag there is no broadcast address.
  EXPECT_EQ(text(all->objectAtIndexAs<ZDictionary>(3).get(), "bcast"), "-");

  ZSmartPtr<ZMutableArray> active = ZNetIfaceListPosix::recordsFromList(chain.head(), false);
  EXPECT_EQ(namesOf(active.get()), (std::vector<std::string>{"eth0", "tun0"}));
  // Order indexes count the records the filter removed.
  EXPECT_EQ(text(active->objectAtIndexAs<ZDictionary>(0).get(), "orderIndex"), "1");
  EXPECT_EQ(text(active->objectAtIndexAs<ZDictionary>(1).get(), "orderIndex"), "3");
}

TEST(ZNetIfaceListPosix, ListsWhatTheKernelLists) {
  ZSmartPtr<ZNetIfaceList> list = ZNetIfaceList::create();
  ASSERT_TRUE(list);
  EXPECT_STREQ(list->className(), ZNetIfaceListPosix::kClassName);
  ZSmartPtr<ZMutableArray> all = list->interfaces(true);
  ASSERT_TRUE(all);
  std::set<std::string> listed;
  for (const std::string& name : namesOf(all.get())) listed.insert(name);
  std::set<std::string> kernel;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
    kernel.insert(entry.path().filename().string());
  }
  EXPECT_EQ(listed, kernel);
  // Loopback is up with 127.0.0.1, and never active.
  for (uint64_t index = 0; index < all->count(); ++index) {
    ZSmartPtr<ZDictionary> record = all->objectAtIndexAs<ZDictionary>(index);
    if (text(record.get(), "name") != "lo") continue;
    EXPECT_EQ(text(record.get(), "loopback"), "1");
    EXPECT_EQ(text(record.get(), "address"), "127.0.0.1");
  }
  for (const std::string& name : namesOf(list->interfaces(false).get())) EXPECT_NE(name, "lo");
}

// A list the test writes, for the answers built on it.
class ScriptedList : public ZNetIfaceList {
 public:
  static constexpr char kClassName[] = "ScriptedList";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ScriptedList, ZNetIfaceList>(this, name); }

  ZSmartPtr<ZMutableArray> interfaces(bool includeInactive) override {
    return ZNetIfaceListPosix::recordsFromList(m_chain.head(), includeInactive);
  }
  Chain m_chain;
};

// An active Ethernet interface of this machine other than loopback, if any.
std::string localAreaInterface() {
  ZSmartPtr<ZMutableArray> active = ZNetIfaceList::create()->interfaces(false);
  for (const std::string& name : namesOf(active.get())) {
    std::ifstream type("/sys/class/net/" + name + "/type");
    int value = 0;
    if (type >> value && value == 1) return name;
  }
  return {};
}

TEST(ZNetIfaceList, WiFiIsAWirelessOrLocalAreaLinkAndCellularAModem) {
  struct Case {
    const char* name;
    const char* interface;
    unsigned flags;
    bool wifi;
    bool cellular;
    // The override names "en0" for Wi-Fi and "pdp_ip0" for cellular.
    bool usualNames;
  };
  const Case cases[] = {
      {"En0", "en0", kUp, true, false, true},
      {"En0Down", "en0", IFF_BROADCAST, false, false, true},
      {"CellularOnly", "pdp_ip0", IFF_UP, false, true, true},
      {"En0WithoutTheOverride", "en0", kUp, true, false, false},
      {"NamedWiFiOnlyByTheOverride", "wwan7", kUp, false, false, true},
      {"ModemByItsName", "wwan7", kUp, false, true, false},
      {"PointToPoint", "ppp0", IFF_UP, false, true, false},
  };
  for (const Case& c : cases) {
    ZNetIfaceList::setInterfaceNamesOverride(c.usualNames ? "en0" : "", c.usualNames ? "pdp_ip0" : "");
    ZSmartPtr<ScriptedList> list = zNew<ScriptedList>();
    list->m_chain.ipv4(c.interface, "192.168.7.2", "255.255.255.0", c.flags);
    EXPECT_EQ(list->isWiFiActive(), c.wifi) << c.name;
    EXPECT_EQ(list->isCellularActive(), c.cellular) << c.name;
  }
  ZNetIfaceList::setInterfaceNamesOverride("", "");
  const std::string lan = localAreaInterface();
  if (lan.empty()) GTEST_SKIP() << "this machine has no active Ethernet interface";
  ZSmartPtr<ScriptedList> list = zNew<ScriptedList>();
  list->m_chain.ipv4(lan.c_str(), "192.168.7.2", "255.255.255.0", kUp);
  EXPECT_TRUE(list->isWiFiActive()) << lan;
  EXPECT_TRUE(ZNetIfaceList::create()->isWiFiActive());
}

TEST(ZNetIfaceList, FriendlyNames) {
  ZNetIfaceList::setInterfaceNamesOverride("en0", "pdp_ip0");
  EXPECT_EQ(zUTF8(ZNetIfaceList::friendlyName(zString("en0").get()).get()), "Wi-Fi");
  EXPECT_EQ(zUTF8(ZNetIfaceList::friendlyName(zString("pdp_ip0").get()).get()), "3G");
  EXPECT_EQ(zUTF8(ZNetIfaceList::friendlyName(zString("en1").get()).get()), "en1");
  ZNetIfaceList::setInterfaceNamesOverride("", "");
  EXPECT_EQ(zUTF8(ZNetIfaceList::friendlyName(zString("wwan0").get()).get()), "3G");
  EXPECT_EQ(zUTF8(ZNetIfaceList::friendlyName(zString("en0").get()).get()), "Wi-Fi");
}

}  // namespace
