// The subnet scanner's candidate ranges: the worked cases, the wrap near
// 255.255.255.255, and random (address, prefix) pairs against a reference
// that works bit by bit.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/discovery/ZNetScannerServer.h"
#include "app/discovery/ZNetScannerSubnetRange.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr uint32_t kMax = 2000;

uint32_t parse(const char* text) { return ntohl(inet_addr(text)); }

std::string textOf(uint64_t address) {
  in_addr raw{htonl(static_cast<uint32_t>(address))};
  return inet_ntoa(raw);
}

std::string addressOf(ZArray* candidates, uint64_t index) {
  ZSmartPtr<ZNetScannerServer> record = candidates->objectAtIndexAs<ZNetScannerServer>(index);
  return zUTF8(record->firstAddress()->stringValue().get());
}

TEST(ZNetScannerSubnetRange, TheSpecsCases) {
  struct Case {
    const char* name;
    ZNetScannerSubnetRange range;
    uint64_t count;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {"Slash24", ZNetScannerSubnetRange::forNetmask(parse("10.0.0.77"), 24).limitedTo(kMax), 254, "10.0.0.1",
       "10.0.0.254"},
      {"Slash24Of192", ZNetScannerSubnetRange::forNetmask(parse("192.168.1.23"), 24).limitedTo(kMax), 254,
       "192.168.1.1", "192.168.1.254"},
      {"Slash16IsCut", ZNetScannerSubnetRange::forNetmask(parse("172.16.5.5"), 16).limitedTo(kMax), 2001, "172.16.0.1",
       "172.16.7.209"},
      {"Slash30", ZNetScannerSubnetRange::forNetmask(parse("10.0.0.5"), 30).limitedTo(kMax), 2, "10.0.0.5", "10.0.0.6"},
      {"Single", ZNetScannerSubnetRange::between(parse("10.0.0.9"), parse("10.0.0.9"), kMax), 1, "10.0.0.9",
       "10.0.0.9"},
      // 255.255.248.47 + 2000 is 255.255.255.255 exactly: 32-bit arithmetic
      // would never end the walk.
      {"UpToTheTop", ZNetScannerSubnetRange::between(parse("255.255.248.47"), parse("255.255.255.255"), kMax), 2001,
       "255.255.248.47", "255.255.255.255"},
      // Past the top, a 32-bit first + 2000 wraps below first and empties the
      // range.
      {"NearTheTop", ZNetScannerSubnetRange::between(parse("255.255.255.200"), parse("255.255.255.255"), kMax), 56,
       "255.255.255.200", "255.255.255.255"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.range.count(), c.count) << c.name;
    ZSmartPtr<ZArray> candidates = zBuildSubnetCandidates(c.range, {});
    ASSERT_EQ(candidates->count(), c.count) << c.name;
    EXPECT_EQ(addressOf(candidates.get(), 0), c.first) << c.name;
    EXPECT_EQ(addressOf(candidates.get(), c.count - 1), c.last) << c.name;
  }
}

TEST(ZNetScannerSubnetRange, EmptyRanges) {
  EXPECT_TRUE(ZNetScannerSubnetRange::between(parse("192.168.0.10"), parse("192.168.0.5"), kMax).isEmpty());
  for (int32_t prefix : {0, 31, 32})
    EXPECT_TRUE(ZNetScannerSubnetRange::forNetmask(parse("192.168.1.22"), prefix).isEmpty()) << prefix;
  EXPECT_EQ(zBuildSubnetCandidates(ZNetScannerSubnetRange::forNetmask(parse("192.168.1.22"), 32), {})->count(), 0u);
}

TEST(ZNetScannerSubnetRange, CandidatesCarryTheServicesAskedFor) {
  ZNetScannerSubnetServices services;
  services.rfb = true;
  services.rfbPort = 5901;
  services.rdp = true;
  ZSmartPtr<ZArray> candidates =
      zBuildSubnetCandidates(ZNetScannerSubnetRange::between(parse("10.0.0.1"), parse("10.0.0.2"), kMax), services);
  ASSERT_EQ(candidates->count(), 2u);
  ZSmartPtr<ZArray> list = candidates->objectAtIndexAs<ZNetScannerServer>(1)->services();
  ASSERT_EQ(list->count(), 2u);
  ZSmartPtr<ZNetScannerService> vnc = list->objectAtIndexAs<ZNetScannerService>(0);
  EXPECT_EQ(vnc->type(), ZNetScannerService::kTypeVNC);
  EXPECT_EQ(vnc->port(), 5901);
  EXPECT_FALSE(vnc->isValid());
  EXPECT_EQ(list->objectAtIndexAs<ZNetScannerService>(1)->port(), 3389);
}

// The reference: the network bits kept one by one, the host part neither all
// zeros nor all ones, at most kMax + 1 addresses.
struct Reference {
  uint64_t count = 0;
  uint64_t first = 0;
  uint64_t last = 0;
};

Reference reference(uint32_t address, int prefix) {
  Reference result;
  if (prefix <= 0 || prefix >= 31) return result;
  uint64_t network = 0;
  for (int bit = 31; bit >= 32 - prefix; --bit) network |= uint64_t{(address >> bit) & 1u} << bit;
  const uint64_t hosts = (uint64_t{1} << (32 - prefix)) - 2;
  result.count = std::min<uint64_t>(hosts, kMax + 1);
  result.first = network + 1;
  result.last = result.first + result.count - 1;
  return result;
}

TEST(ZNetScannerSubnetRange, RandomNetmasksMatchTheReference) {
  std::mt19937 random(20261228);
  for (int round = 0; round < 20000; ++round) {
    const uint32_t address = static_cast<uint32_t>(random());
    const int prefix = static_cast<int>(random() % 33);
    const Reference expected = reference(address, prefix);
    const ZNetScannerSubnetRange range = ZNetScannerSubnetRange::forNetmask(address, prefix).limitedTo(kMax);
    ASSERT_EQ(range.count(), expected.count) << textOf(address) << "/" << prefix;
    if (expected.count == 0) continue;
    ASSERT_EQ(range.first, expected.first) << textOf(address) << "/" << prefix;
    ASSERT_EQ(range.last, expected.last) << textOf(address) << "/" << prefix;
  }
}

TEST(ZNetScannerSubnetRange, RandomRangesEndAndKeepTheirCut) {
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    // Half the firsts near the top, where 32-bit sums wrap.
    const uint32_t first =
        round % 2 ? 0xFFFFFFFFu - static_cast<uint32_t>(random() % 4000) : static_cast<uint32_t>(random());
    const uint32_t last = round % 3 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
    const ZNetScannerSubnetRange range = ZNetScannerSubnetRange::between(first, last, kMax);
    const uint64_t expected = last < first ? 0 : std::min<uint64_t>(uint64_t{last} - first + 1, kMax + 1);
    ASSERT_EQ(range.count(), expected) << textOf(first) << " - " << textOf(last);
    if (expected) {
      ASSERT_EQ(range.first, first);
    }
  }
}

}  // namespace
