// The ARP lookup over the kernel's table: only a complete entry with a
// well-formed, non-zero address for exactly that peer counts.

#include <gtest/gtest.h>

#include <string>

#include "app/discovery/ZARPQuery.h"
#include "app/discovery/ZARPQueryLinux.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddress.h"
#include "tests/network/TextTestSupport.h"

namespace {

constexpr char kHeader[] = "IP address       HW type     Flags       HW address            Mask     Device\n";

std::string lookUp(const std::string& rows, const char* peer) {
  const ZSmartPtr<ZSocketAddress> address = ZSocketAddress::createWithString(zString(peer).get());
  ZSmartPtr<ZData> found;
  if (ZARPQueryLinux::lookupInTable(kHeader + rows, address.get(), &found) != 0) return "(none)";
  return colonHex(found.get());
}

TEST(ZARPQueryLinux, AnswersOnlyACompleteEntryForThePeer) {
  struct Case {
    const char* name;
    const char* rows;
    const char* peer;
    const char* expected;
  };
  const Case cases[] = {
      {"Complete", "10.0.0.2 0x1 0x2 02:00:00:00:00:02 * eth0\n", "10.0.0.2", "02:00:00:00:00:02"},
      {"UpperCaseHex", "10.0.0.2 0x1 0x2 02:AB:CD:EF:00:02 * eth0\n", "10.0.0.2", "02:ab:cd:ef:00:02"},
      {"OtherPeer", "10.0.0.2 0x1 0x2 02:00:00:00:00:02 * eth0\n", "10.0.0.3", "(none)"},
      {"PrefixOfAnotherAddress", "10.0.0.22 0x1 0x2 02:00:00:00:00:22 * eth0\n", "10.0.0.2", "(none)"},
      {"Incomplete", "10.0.0.2 0x1 0x0 00:00:00:00:00:00 * eth0\n", "10.0.0.2", "(none)"},
      {"PermanentWithoutReply", "10.0.0.2 0x1 0x4 02:00:00:00:00:02 * eth0\n", "10.0.0.2", "(none)"},
      {"ZeroAddress", "10.0.0.2 0x1 0x2 00:00:00:00:00:00 * eth0\n", "10.0.0.2", "(none)"},
      {"ShortAddress", "10.0.0.2 0x1 0x2 02:00:00:00:00 * eth0\n", "10.0.0.2", "(none)"},
      {"NotHex", "10.0.0.2 0x1 0x2 02:00:00:00:00:zz * eth0\n", "10.0.0.2", "(none)"},
      {"WrongSeparator", "10.0.0.2 0x1 0x2 02-00-00-00-00-02 * eth0\n", "10.0.0.2", "(none)"},
      {"TruncatedRow", "10.0.0.2 0x1\n", "10.0.0.2", "(none)"},
      {"LaterRowOfTheSamePeer",
       "10.0.0.2 0x1 0x0 00:00:00:00:00:00 * eth0\n10.0.0.2 0x1 0x2 02:00:00:00:00:07 * eth1\n", "10.0.0.2",
       "02:00:00:00:00:07"},
      {"IPv6PeerIsNeverFound", "10.0.0.2 0x1 0x2 02:00:00:00:00:02 * eth0\n", "fe80::1", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(lookUp(c.rows, c.peer), c.expected) << c.name;
}

TEST(ZARPQueryLinux, IsTheRegisteredLookup) {
  ZSmartPtr<ZARPQuery> query = ZARPQuery::create();
  ASSERT_TRUE(query);
  EXPECT_STREQ(query->className(), ZARPQueryLinux::kClassName);
  // Loopback never has an ARP entry.
  EXPECT_EQ(ZARPQuery::hardwareAddressOf(ZSocketAddress::createWithString(zString("127.0.0.1").get()).get()),
            nullptr);
}

}  // namespace
