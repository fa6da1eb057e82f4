// The SOCKS steps on their own, for what a loopback proxy cannot show: a
// target with several addresses, of which the proxy refuses the first.
#include <gtest/gtest.h>

#include <string>

#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddress.h"
#include "network/ZSocksHandshake.h"

namespace {

std::string outputOf(const ZSocksHandshake& handshake) {
  return std::string(handshake.output().begin(), handshake.output().end());
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out.push_back(static_cast<char>(value));
  return out;
}

int32_t receive(ZSocksHandshake& handshake, const std::string& reply) {
  return handshake.receive(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
}

ZSmartPtr<ZMutableArray> addresses(std::initializer_list<const char*> texts) {
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (const char* address : texts) list->addObject(ZSocketAddress::createWithString(zString(address).get()).get());
  return list;
}

// IPv6 addresses are skipped; a refusal moves on to the next IPv4 address on
// the same connection, and a grant ends there.
TEST(SocksHandshake, Version4TriesEachIPv4AddressInTurn) {
  ZSocksHandshake handshake;
  ASSERT_EQ(
      handshake.startVersion4(5900, addresses({"::1", "192.0.2.1", "2001:db8::1", "192.0.2.2", "192.0.2.3"}).get(), -1),
      ZSocksHandshake::kResultMore);
  EXPECT_EQ(outputOf(handshake), bytes({4, 1, 0x17, 0x0c, 192, 0, 2, 1, 0}));
  EXPECT_EQ(handshake.bytesWanted(), 8u);

  ASSERT_EQ(receive(handshake, bytes({0, 91, 0, 0, 0, 0, 0, 0})), ZSocksHandshake::kResultMore);
  EXPECT_EQ(outputOf(handshake), bytes({4, 1, 0x17, 0x0c, 192, 0, 2, 2, 0}));

  EXPECT_EQ(receive(handshake, bytes({0, 90, 0, 0, 0, 0, 0, 0})), 0);
  EXPECT_EQ(handshake.bytesWanted(), 0u);
  EXPECT_TRUE(handshake.output().empty());
}

// When every address is refused the caller's code comes back.
TEST(SocksHandshake, Version4EveryAddressRefused) {
  for (int32_t noAddress : {-1, -700}) {
    ZSocksHandshake handshake;
    ASSERT_EQ(handshake.startVersion4(80, addresses({"192.0.2.1", "192.0.2.2"}).get(), noAddress),
              ZSocksHandshake::kResultMore);
    ASSERT_EQ(receive(handshake, bytes({0, 91, 0, 0, 0, 0, 0, 0})), ZSocksHandshake::kResultMore);
    EXPECT_EQ(receive(handshake, bytes({0, 92, 0, 0, 0, 0, 0, 0})), noAddress);

    ZSocksHandshake none;
    EXPECT_EQ(none.startVersion4(80, addresses({"::1"}).get(), noAddress), noAddress);
    EXPECT_TRUE(none.output().empty());
  }
}

// A reply of the wrong length, or anything after the end, is refused.
TEST(SocksHandshake, ReplyOfTheWrongLength) {
  ZSocksHandshake handshake;
  ASSERT_EQ(handshake.startVersion5(nullptr, nullptr, zString("vnc.example").get(), 5900),
            ZSocksHandshake::kResultMore);
  EXPECT_EQ(receive(handshake, bytes({5})), -700);
  EXPECT_EQ(receive(handshake, bytes({5, 0})), -700) << "the handshake has ended";
}

}  // namespace
