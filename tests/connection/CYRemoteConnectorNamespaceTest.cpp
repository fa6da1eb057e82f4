// What the connector does on a real local link, inside a namespace pair of
// the test's own (NamespaceTestSupport.h): the Wake-on-LAN datagrams go out
// before the connection's first packet, and the peer's hardware address is
// remembered afterwards. And a name without addresses, with a name server
// that never answers.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "app/connection/CYRemoteConnector.h"
#include "foundation/ZData.h"
#include "tests/connection/ConnectionTestSupport.h"
#include "tests/network/NamespaceTestSupport.h"
#include "tests/network/TextTestSupport.h"

namespace {

using namespace connection_test;

constexpr int kRemotePort = 5900;
// The address remembered from an earlier connection: what the wake packet
// carries.
constexpr std::array<uint8_t, 6> kStoredMac = {0x02, 0x00, 0x0a, 0xc9, 0x09, 0x09};
constexpr std::array<uint8_t, 6> kRemoteMac = {0x02, 0x00, 0x0a, 0xc9, 0x00, 0x02};

std::string magicPacketFor(const std::array<uint8_t, 6>& mac) {
  std::string packet(6, '\xff');
  for (int copy = 0; copy < 16; ++copy) packet.append(reinterpret_cast<const char*>(mac.data()), mac.size());
  return packet;
}

int report(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return 1;
}

// The remote: captures every frame on its link while it serves one RFB
// greeting, and exits with 0 when ten wake datagrams for the stored address
// came before the connection's SYN.
int captureWakeThenServe(const std::function<bool()>& ready) {
  const int capture = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
  if (capture < 0) return report("no packet socket");
  sockaddr_ll link{};
  link.sll_family = AF_PACKET;
  link.sll_protocol = htons(ETH_P_ALL);
  link.sll_ifindex = static_cast<int>(if_nametoindex("v1"));
  if (bind(capture, reinterpret_cast<sockaddr*>(&link), sizeof link) != 0) return report("cannot bind to v1");
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kRemotePort);
  inet_pton(AF_INET, namespace_test::kPairRemoteAddress, &address.sin_addr);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0)
    return report("cannot listen");
  // Wake datagrams go to port 9; something must be bound there or the
  // kernel answers them with port-unreachable, which is harmless but noisy.
  const int wakeSink = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(9);
  bind(wakeSink, reinterpret_cast<sockaddr*>(&any), sizeof any);
  if (!ready()) return report("cannot signal");

  const std::string magic = magicPacketFor(kStoredMac);
  int wakesBeforeSyn = 0;
  bool synSeen = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!synSeen && std::chrono::steady_clock::now() < end) {
    pollfd wait{capture, POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    unsigned char frame[2048];
    const ssize_t received = recv(capture, frame, sizeof frame, 0);
    // The headers sit at odd offsets of the frame: each is copied out.
    ether_header ethernet;
    iphdr ip;
    if (received < static_cast<ssize_t>(sizeof ethernet + sizeof ip)) continue;
    const size_t length = static_cast<size_t>(received);
    std::memcpy(&ethernet, frame, sizeof ethernet);
    if (ntohs(ethernet.ether_type) != ETHERTYPE_IP) continue;
    std::memcpy(&ip, frame + sizeof ethernet, sizeof ip);
    const size_t offset = sizeof ethernet + ip.ihl * 4u;
    if (offset > length) continue;
    const unsigned char* payload = frame + offset;
    const size_t rest = length - offset;
    if (ip.protocol == IPPROTO_UDP && rest >= sizeof(udphdr)) {
      udphdr udp;
      std::memcpy(&udp, payload, sizeof udp);
      const std::string data(reinterpret_cast<const char*>(payload + sizeof udp), rest - sizeof udp);
      if (ntohs(udp.dest) == 9 && data.size() == 102 && data == magic) ++wakesBeforeSyn;
    } else if (ip.protocol == IPPROTO_TCP && rest >= sizeof(tcphdr)) {
      tcphdr tcp;
      std::memcpy(&tcp, payload, sizeof tcp);
      if (ntohs(tcp.dest) == kRemotePort && tcp.syn && !tcp.ack) synSeen = true;
    }
  }
  if (!synSeen) return report("the connection never arrived");
  const int accepted = accept(listener, nullptr, nullptr);
  if (accepted < 0 || write(accepted, "RFB 003.008\n", 12) != 12) return report("cannot greet");
  char ignored[16];
  read(accepted, ignored, sizeof ignored);  // until the client hangs up
  if (wakesBeforeSyn != 10) {
    std::fprintf(stderr, "%d wake datagrams before the SYN, not 10\n", wakesBeforeSyn);
    return 1;
  }
  return 0;
}

TEST(CYRemoteConnectorOnALink, WakesTheComputerFirstAndRemembersItsHardwareAddress) {
  namespace_test::runInChild([] {
    if (const int entered = namespace_test::enterPrivateNetwork(); entered != 0) return entered;
    namespace_test::NamespacePeer remote;
    if (const int started = remote.start(captureWakeThenServe); started != 0) return started;

    int failures = 0;
    ZSmartPtr<RFBServerSettings> settings =
        settingsFor(RFBServerSettings::kConnectionTypeVNC, namespace_test::kPairRemoteAddress, kRemotePort);
    settings->setMacAddress(ZData::createWithBytes(kStoredMac.data(), kStoredMac.size()).get());
    ZSmartPtr<CYRemoteConnector> connector = CYRemoteConnector::create(settings.get(), nullptr, nullptr, 0);
    const int32_t result = connector->connect(false);
    if (result != 0) {
      std::fprintf(stderr, "connect: %d\n", result);
      ++failures;
    } else {
      char greeting[12];
      uint64_t count = 0;
      connector->inputStream()->setTimeout(10);
      connector->inputStream()->readFully(greeting, sizeof greeting, &count);
      if (count != 12 || std::string(greeting, 12) != "RFB 003.008\n") failures += report("no greeting");
    }
    const std::string stored = colonHex(settings->macAddress().get());
    const ZSmartPtr<ZData> expected = ZData::createWithBytes(kRemoteMac.data(), kRemoteMac.size());
    if (stored != colonHex(expected.get())) {
      std::fprintf(stderr, "stored hardware address %s, not the peer's %s\n", stored.c_str(),
                   colonHex(expected.get()).c_str());
      ++failures;
    }
    connector->stop();
    connector = nullptr;
    if (const int remoteResult = remote.wait(); remoteResult != 0) {
      std::fprintf(stderr, "the remote: %d\n", remoteResult);
      ++failures;
    }
    return failures;
  });
}

TEST(CYRemoteConnectorOnALink, ANameWithoutAddressesFails) {
  namespace_test::runInChild([] {
    if (const int entered = namespace_test::enterNamespaceWithNames("", namespace_test::kNoNameServer); entered != 0)
      return entered;
    ZSmartPtr<CYRemoteConnector> connector =
        CYRemoteConnector::create(settingsFor(RFBServerSettings::kConnectionTypeVNC, "nowhere.test", 5900).get(),
                                  nullptr, nullptr, 0);
    const int32_t result = connector->connect(false);
    if (result != -1500) {
      std::fprintf(stderr, "connect: %d, not -1500\n", result);
      return 1;
    }
    return 0;
  });
}

}  // namespace
