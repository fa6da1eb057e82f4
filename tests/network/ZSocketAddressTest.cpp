#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddress.h"
#include "network/ZSocketAddressPosix.h"

namespace {

ZSmartPtr<ZSocketAddress> address(const char* numeric) {
  return ZSocketAddress::createWithString(zString(numeric).get());
}

struct TextForm {
  const char* input;
  const char* printed;
};

class IPv6TextForms : public ::testing::TestWithParam<TextForm> {};

TEST_P(IPv6TextForms, PrintsGroupsWithTheFirstLongestZeroRunShortened) {
  const ZSmartPtr<ZSocketAddress> parsed = address(GetParam().input);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->family(), kZSocketFamilyIPv6);
  EXPECT_EQ(zUTF8(parsed->stringValue().get()), GetParam().printed);
  // The printed form reads back as the same address.
  EXPECT_TRUE(parsed->isEqual(address(GetParam().printed).get()));
}

INSTANTIATE_TEST_SUITE_P(Cases, IPv6TextForms,
                         ::testing::Values(TextForm{"2001:db8:0:1:0:0:1:1", "2001:0db8:0000:0001::0001:0001"},
                                           TextForm{"0:1:0:1:0:0:1:1", "0000:0001:0000:0001::0001:0001"},
                                           TextForm{"fe80:0:0:0:0:0:0:0", "fe80::"},
                                           TextForm{"1:2:3:4:5:6:7:8", "0001:0002:0003:0004:0005:0006:0007:0008"},
                                           TextForm{"::", "::"}, TextForm{"::1", "::0001"},
                                           TextForm{"0:0:1::", "0000:0000:0001::"},
                                           TextForm{"1:0:2:0:3:0:4:0", "0001::0002:0000:0003:0000:0004:0000"},
                                           TextForm{"1:2:3:4:5:6:7:0", "0001:0002:0003:0004:0005:0006:0007::"},
                                           TextForm{"::ffff:1.2.3.4", "::ffff:0102:0304"}));

TEST(ZSocketAddress, IPv4PrintsAsADottedQuadInNetworkOrder) {
  const ZSmartPtr<ZSocketAddress> parsed = address("192.168.1.20");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->family(), kZSocketFamilyIPv4);
  EXPECT_EQ(zUTF8(parsed->stringValue().get()), "192.168.1.20");
  EXPECT_EQ(parsed->ipv4AddressHostOrder(), 0xC0A80114u);
  EXPECT_EQ(parsed->ipv4Address(), htonl(0xC0A80114u));
  EXPECT_EQ(zUTF8(parsed->description().get()), "<sa: 192.168.1.20>");
}

TEST(ZSocketAddress, OnlyNumericTextMakesAnAddress) {
  for (const char* refused :
       {"", "localhost", "[::1]", "1.2.3", "1.2.3.4.5", "256.1.1.1", "::1::2", " 1.2.3.4", "fe80::1%lo"}) {
    EXPECT_FALSE(address(refused)) << refused;
  }
  EXPECT_FALSE(ZSocketAddress::createWithString(nullptr));
  uint32_t ipv4 = 0;
  uint8_t ipv6[16];
  EXPECT_EQ(ZSocketAddress::parseIPv4(zString("10.0.0.1").get(), &ipv4), 0);
  EXPECT_EQ(ipv4, htonl(0x0A000001u));
  EXPECT_EQ(ZSocketAddress::parseIPv4(zString("::1").get(), &ipv4), -1);
  EXPECT_EQ(ZSocketAddress::parseIPv4(nullptr, &ipv4), -1);
  EXPECT_EQ(ZSocketAddress::parseIPv6(zString("::1").get(), ipv6), 0);
  EXPECT_EQ(ipv6[15], 1);
  EXPECT_EQ(ZSocketAddress::parseIPv6(zString("10.0.0.1").get(), ipv6), -1);
}

TEST(ZSocketAddress, ANewAddressHasNoKindAndEqualsNothing) {
  const ZSmartPtr<ZSocketAddressPosix> none = ZSocketAddressPosix::create();
  EXPECT_EQ(none->family(), kZSocketFamilyNone);
  EXPECT_FALSE(none->stringValue());
  EXPECT_FALSE(none->isEqual(none.get()));
  EXPECT_FALSE(none->sockaddrData(80));
  EXPECT_FALSE(none->copy());
  uint8_t buffer[128];
  EXPECT_EQ(none->getSockaddr(80, buffer, sizeof buffer, nullptr), -1);
}

TEST(ZSocketAddress, RecordsRoundTripWithTheirPort) {
  for (const char* numeric : {"127.0.0.1", "::1", "2001:db8::7"}) {
    const ZSmartPtr<ZSocketAddress> original = address(numeric);
    const ZSmartPtr<ZData> record = original->sockaddrData(65536 + 8080);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->length(), original->family() == kZSocketFamilyIPv4 ? 16u : 28u);
    int32_t port = 0;
    const ZSmartPtr<ZSocketAddress> back = ZSocketAddress::createWithSockaddrData(record.get(), &port);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(original.get())) << numeric;
    EXPECT_EQ(port, 8080) << "the port is taken modulo 65536";
  }
}

TEST(ZSocketAddress, AShortBufferIsAnOverflowAndWritesNothing) {
  uint8_t buffer[16];
  std::memset(buffer, 0xEE, sizeof buffer);
  uint64_t length = 99;
  EXPECT_EQ(address("10.1.2.3")->getSockaddr(80, buffer, 15, &length), -4);
  EXPECT_EQ(length, 99u);
  for (uint8_t byte : buffer) EXPECT_EQ(byte, 0xEE);
  EXPECT_EQ(address("::1")->getSockaddr(80, buffer, sizeof buffer, &length), -4);
}

TEST(ZSocketAddress, LocalRecords) {
  sockaddr_un record{};
  record.sun_family = AF_UNIX;
  std::strcpy(record.sun_path, "/run/calyra.sock");
  const ZSmartPtr<ZSocketAddress> local =
      ZSocketAddress::createWithSockaddr(reinterpret_cast<const sockaddr*>(&record), sizeof record, nullptr);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->family(), kZSocketFamilyLocal);
  EXPECT_EQ(zUTF8(local->stringValue().get()), "/run/calyra.sock");
  EXPECT_EQ(zUTF8(local->path().get()), "/run/calyra.sock");
  const ZSmartPtr<ZData> data = local->sockaddrData(0);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->length(), sizeof(sockaddr_un));
  EXPECT_STREQ(reinterpret_cast<const sockaddr_un*>(data->bytes())->sun_path, "/run/calyra.sock");
  // A record without path bytes gives the empty path.
  const ZSmartPtr<ZSocketAddress> unnamed =
      ZSocketAddress::createWithSockaddr(reinterpret_cast<const sockaddr*>(&record), 2, nullptr);
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->family(), kZSocketFamilyLocal);
  EXPECT_EQ(zUTF8(unnamed->path().get()), "");
}

TEST(ZSocketAddress, UnknownOrTruncatedRecordsAreRefused) {
  sockaddr_storage record{};
  record.ss_family = AF_APPLETALK;
  EXPECT_FALSE(ZSocketAddress::createWithSockaddr(reinterpret_cast<const sockaddr*>(&record), sizeof record, nullptr));
  EXPECT_FALSE(ZSocketAddress::createWithSockaddr(nullptr, 16, nullptr));
  record.ss_family = AF_INET6;
  EXPECT_FALSE(ZSocketAddress::createWithSockaddr(reinterpret_cast<const sockaddr*>(&record), 27, nullptr));
  record.ss_family = AF_INET;
  EXPECT_FALSE(ZSocketAddress::createWithSockaddr(reinterpret_cast<const sockaddr*>(&record), 0, nullptr));
  EXPECT_FALSE(ZSocketAddress::createWithSockaddrData(nullptr, nullptr));
}

struct Classification {
  const char* numeric;
  bool loopback;
  bool isPrivate;
  bool any;
};

class AddressClassification : public ::testing::TestWithParam<Classification> {};

TEST_P(AddressClassification, Classifies) {
  const ZSmartPtr<ZSocketAddress> parsed = address(GetParam().numeric);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->isLoopback(), GetParam().loopback);
  EXPECT_EQ(parsed->isPrivate(), GetParam().isPrivate);
  EXPECT_EQ(parsed->isAny(), GetParam().any);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressClassification,
    ::testing::Values(Classification{"127.0.0.1", true, false, false}, Classification{"127.0.0.2", false, false, false},
                      Classification{"::1", true, false, false}, Classification{"10.200.0.1", false, true, false},
                      Classification{"172.31.255.255", false, true, false},
                      Classification{"172.32.0.1", false, false, false},
                      Classification{"172.15.255.255", false, false, false},
                      Classification{"192.168.0.1", false, true, false},
                      Classification{"192.169.0.1", false, false, false}, Classification{"fd12::1", false, true, false},
                      Classification{"fc00::1", false, false, false}, Classification{"0.0.0.0", false, false, true},
                      Classification{"::", false, false, false}));

TEST(ZSocketAddress, OrdersByKindThenValue) {
  EXPECT_EQ(address("10.0.0.1")->compare(address("9.255.255.255").get()), 1);
  EXPECT_EQ(address("1.0.0.0")->compare(address("0.0.0.255").get()), 1) << "host order, not memory order";
  EXPECT_EQ(address("255.0.0.0")->compare(address("::").get()), -1);
  EXPECT_EQ(address("::2")->compare(address("::1").get()), 1);
  EXPECT_EQ(address("1::")->compare(address("::ffff").get()), 1);
  EXPECT_EQ(address("::1")->compare(address("::1").get()), 0);
}

TEST(ZSocketAddress, EqualAddressesHashEqually) {
  EXPECT_EQ(address("192.0.2.1")->hash(), address("192.0.2.1")->hash());
  EXPECT_EQ(address("2001:db8::1")->hash(), address("2001:db8::1")->hash());
  EXPECT_FALSE(address("192.0.2.1")->isEqual(address("::ffff:192.0.2.1").get()));
  const ZSmartPtr<ZSocketAddress> copied = zCopyAs<ZSocketAddress>(address("2001:db8::1").get());
  ASSERT_TRUE(copied);
  EXPECT_TRUE(copied->isEqual(address("2001:db8::1").get()));
  EXPECT_TRUE(zCast<ZSocketAddressPosix>(copied));
}

}  // namespace
