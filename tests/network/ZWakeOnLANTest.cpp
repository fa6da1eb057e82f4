// Wake-on-LAN: the magic packet, its datagrams arriving at a listener of
// either family, refused addresses, and the broadcast that only leaves the
// machine inside a network namespace made by the test. Cellular wake does
// nothing here.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ZData.h"
#include "network/ZSocket.h"
#include "network/ZSocketAddress.h"
#include "network/ZSocketEndpoint.h"
#include "network/ZWakeOnLAN.h"
#include "tests/network/NamespaceTestSupport.h"
#include "tests/network/SocketTestSupport.h"

namespace {

const uint8_t kHardwareAddress[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

ZSmartPtr<ZData> hardwareAddress() { return ZData::createWithBytes(kHardwareAddress, sizeof kHardwareAddress); }

std::vector<uint8_t> bytesOf(const ZData* data) {
  return data ? std::vector<uint8_t>(data->bytes(), data->bytes() + data->length()) : std::vector<uint8_t>();
}

std::vector<uint8_t> expectedPacket(const std::vector<uint8_t>& address) {
  std::vector<uint8_t> packet(6, 0xFF);
  for (int copy = 0; copy < 16; ++copy) packet.insert(packet.end(), address.begin(), address.end());
  return packet;
}

TEST(ZWakeOnLAN, TheMagicPacketOfASixByteAddress) {
  ZSmartPtr<ZMutableData> packet = ZWakeOnLAN::create()->magicPacket(hardwareAddress().get());
  ASSERT_TRUE(packet);
  ASSERT_EQ(packet->length(), 102u);
  const std::vector<uint8_t> bytes = bytesOf(packet.get());
  for (int index = 0; index < 6; ++index) EXPECT_EQ(bytes[index], 0xFF) << index;
  for (int copy = 0; copy < 16; ++copy)
    EXPECT_EQ(std::memcmp(bytes.data() + 6 + copy * 6, kHardwareAddress, 6), 0) << "copy " << copy;
}

TEST(ZWakeOnLAN, OtherAddressLengthsAreRepeatedTheSameWay) {
  for (const size_t length : {size_t{1}, size_t{8}, size_t{20}, size_t{ZWakeOnLAN::kMaximumAddressLength}}) {
    std::vector<uint8_t> address(length);
    for (size_t index = 0; index < length; ++index) address[index] = static_cast<uint8_t>(index * 7 + 1);
    ZSmartPtr<ZMutableData> packet =
        ZWakeOnLAN::create()->magicPacket(ZData::createWithBytes(address.data(), address.size()).get());
    EXPECT_EQ(bytesOf(packet.get()), expectedPacket(address)) << length;
  }
}

// A UDP socket on a free loopback port of the family.
ZSmartPtr<ZSocket> listener(int32_t family, ZSmartPtr<ZSocketEndpoint>* endpoint) {
  ZSmartPtr<ZSocket> socket = loopbackEndpoint(family, 0)->createBoundUDPSocket();
  if (socket) *endpoint = socket->localEndpoint();
  return socket;
}

// The datagrams waiting at the socket, until none comes for a while.
std::vector<std::vector<uint8_t>> received(ZSocket* socket, double quiet) {
  std::vector<std::vector<uint8_t>> datagrams;
  while (socket->waitReadable(datagrams.empty() ? 10 : quiet) == 0) {
    std::vector<uint8_t> buffer(2048);
    uint64_t length = 0;
    if (socket->receive(buffer.data(), buffer.size(), &length, nullptr) != 0) break;
    buffer.resize(length);
    datagrams.push_back(std::move(buffer));
  }
  return datagrams;
}

class ZWakeOnLANFamily : public EachFamily {};

// The IPv6 case would fail with a socket that is always IPv4: the socket
// follows the target's family.
TEST_P(ZWakeOnLANFamily, TenPacketsArriveAtTheTarget) {
  ZSmartPtr<ZSocketEndpoint> endpoint;
  ZSmartPtr<ZSocket> socket = listener(GetParam(), &endpoint);
  ASSERT_TRUE(socket) << "no loopback of this family";
  EXPECT_EQ(ZWakeOnLAN::create()->wake(hardwareAddress().get(), endpoint->address(), endpoint->port()), 0);
  const std::vector<std::vector<uint8_t>> datagrams = received(socket.get(), 0.5);
  ASSERT_EQ(datagrams.size(), static_cast<size_t>(ZWakeOnLAN::kSendCount));
  const std::vector<uint8_t> expected =
      expectedPacket(std::vector<uint8_t>(kHardwareAddress, kHardwareAddress + sizeof kHardwareAddress));
  for (const std::vector<uint8_t>& datagram : datagrams) EXPECT_EQ(datagram, expected);
}

INSTANTIATE_TEST_SUITE_P(Families, ZWakeOnLANFamily, ::testing::Values(kZSocketFamilyIPv4, kZSocketFamilyIPv6),
                         familyTestName);

TEST(ZWakeOnLAN, MalformedAddressesAreRefusedAndNothingIsSent) {
  ZSmartPtr<ZSocketEndpoint> endpoint;
  ZSmartPtr<ZSocket> socket = listener(kZSocketFamilyIPv4, &endpoint);
  ASSERT_TRUE(socket);
  const std::vector<uint8_t> tooLong(ZWakeOnLAN::kMaximumAddressLength + 1, 0xAB);
  struct {
    const char* name;
    ZSmartPtr<ZData> address;
  } const cases[] = {
      {"null", nullptr},
      {"empty", ZData::createWithBytes(nullptr, 0)},
      {"longer than one datagram holds", ZData::createWithBytes(tooLong.data(), tooLong.size())},
  };
  ZSmartPtr<ZWakeOnLAN> wake = ZWakeOnLAN::create();
  for (const auto& test : cases) {
    EXPECT_FALSE(wake->magicPacket(test.address.get())) << test.name;
    EXPECT_EQ(wake->wake(test.address.get(), endpoint->address(), endpoint->port()), -5) << test.name;
  }
  EXPECT_EQ(socket->waitReadable(0.3), -102) << "nothing was sent";
}

// --- The broadcast, inside a namespace ----------------------------------------

bool notify(int descriptor) { return write(descriptor, "x", 1) == 1; }
bool waitFor(int descriptor) {
  char byte;
  return read(descriptor, &byte, 1) == 1;
}

// The far side of the veth pair: a namespace of its own with v1 and a
// listener on port 9. Exits with the number of magic packets it heard.
int farSide(int readyPipe, int goPipe, int listeningPipe) {
  if (unshare(CLONE_NEWNET) != 0) return 100;
  if (!notify(readyPipe) || !waitFor(goPipe)) return 101;
  if (std::system("{ ip link set lo up && ip addr add 10.9.0.2/24 dev v1 && ip link set v1 up; } "
                  ">/dev/null 2>&1") != 0)
    return 102;
  if (!namespace_test::waitUntilLinkIsUp("v1")) return 106;
  ZSmartPtr<ZSocket> socket = ZSocketEndpoint::createIPv4(0, ZWakeOnLAN::kPort)->createBoundUDPSocket();
  if (!socket) return 103;
  if (!notify(listeningPipe)) return 104;
  const std::vector<std::vector<uint8_t>> datagrams = received(socket.get(), 1.0);
  const std::vector<uint8_t> expected =
      expectedPacket(std::vector<uint8_t>(kHardwareAddress, kHardwareAddress + sizeof kHardwareAddress));
  int count = 0;
  for (const std::vector<uint8_t>& datagram : datagrams) count += datagram == expected ? 1 : 0;
  return count == static_cast<int>(datagrams.size()) ? count : 105;
}

// In a user and network namespace of its own: a veth pair whose far end is in
// another namespace with a listener, and a default route through the near
// end, so 255.255.255.255 leaves through it and nowhere else.
int broadcastInsideANamespace() {
  if (const int entered = namespace_test::enterPrivateNetwork(); entered != 0) return entered;
  int ready[2], go[2], listening[2];
  if (pipe(ready) != 0 || pipe(go) != 0 || pipe(listening) != 0) return 110;
  const pid_t far = fork();
  if (far < 0) return 111;
  if (far == 0) _exit(farSide(ready[1], go[0], listening[1]));
  // Only the far side writes these: its end ends every wait here.
  close(ready[1]);
  close(listening[1]);
  if (!waitFor(ready[0])) return 112;
  const std::string setup = "{ ip link set lo up && ip link add v0 type veth peer name v1 netns " +
                            std::to_string(far) +
                            " && ip addr add 10.9.0.1/24 dev v0 && ip link set v0 up && "
                            "ip route add default dev v0; } >/dev/null 2>&1";
  if (std::system(setup.c_str()) != 0) {
    kill(far, SIGKILL);
    waitpid(far, nullptr, 0);
    return namespace_test::kNoVeth;
  }
  if (!notify(go[1]) || !waitFor(listening[0])) return 113;
  if (!namespace_test::waitUntilLinkIsUp("v0")) return 117;
  const int32_t result = ZWakeOnLAN::create()->wake(hardwareAddress().get(), nullptr);
  int status = 0;
  if (waitpid(far, &status, 0) != far || !WIFEXITED(status)) return 114;
  if (result != 0) return 115;
  return WEXITSTATUS(status) == ZWakeOnLAN::kSendCount ? 0 : 116;
}

TEST(ZWakeOnLAN, WithoutATargetTheBroadcastReachesTheFarSideOfTheLink) {
  namespace_test::runInChild(broadcastInsideANamespace);
}

TEST(ZWakeCellular, OnLinuxWakingDoesNothing) {
  ZSmartPtr<ZWakeCellular> wake = ZWakeCellular::create();
  ASSERT_TRUE(wake);
  EXPECT_STREQ(wake->className(), "ZWakeCellularLinux");
  EXPECT_TRUE(zCast<ZWakeCellular>(wake));
  wake->wake();
  wake->wake();
}

}  // namespace
