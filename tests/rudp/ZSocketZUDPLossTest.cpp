// Bulk transfers over paths that lose, duplicate and reorder datagrams: the
// stream must arrive whole and in order, and every message that arrives must
// be intact (messages are not retransmitted, so some may be lost).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "network/ZSocketZUDP.h"
#include "tests/network/NamespaceTestSupport.h"
#include "tests/rudp/RUDPTestSupport.h"
#include "tests/rudp/RUDPTransferSupport.h"

using namespace rudp_test;

namespace {

// A UDP relay on loopback between one client and the server it was made for,
// dropping, duplicating and reordering datagrams at the given rates with a
// fixed seed.
class ImpairingRelay {
 public:
  ImpairingRelay(ZSocketEndpoint* server, double loss, double duplicate, double reorder)
      : m_socket(loopbackEndpoint(kZSocketFamilyIPv4, 0)->createBoundUDPSocket()),
        m_server(server),
        m_loss(loss),
        m_duplicate(duplicate),
        m_reorder(reorder),
        m_thread([this] { run(); }) {}

  ~ImpairingRelay() {
    m_stop = true;
    m_thread.join();
    m_socket->cancel();
  }

  ZSmartPtr<ZSocketEndpoint> endpoint() const { return m_socket->localEndpoint(); }

 private:
  struct Held {
    std::vector<uint8_t> bytes;
    ZSmartPtr<ZSocketEndpoint> to;
  };

  void forward(const uint8_t* bytes, uint64_t length, ZSocketEndpoint* to) {
    uint64_t sent = 0;
    m_socket->sendBytes(bytes, length, &sent, to);
  }

  void releaseHeld() {
    if (m_held.to) forward(m_held.bytes.data(), m_held.bytes.size(), m_held.to.get());
    m_held.to = nullptr;
  }

  void run() {
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> chance(0, 1);
    uint8_t datagram[kZUDPReceiveBufferSize];
    ZSmartPtr<ZSocketEndpoint> source;
    while (!m_stop) {
      if (m_socket->waitReadable(0.02) != 0) {
        releaseHeld();
        continue;
      }
      uint64_t length = 0;
      while (m_socket->receiveBytes(datagram, sizeof datagram, &length, &source) == 0) {
        ZSmartPtr<ZSocketEndpoint> to;
        if (source->isEqual(m_server.get())) {
          to = m_client;
        } else {
          m_client = zCast<ZSocketEndpoint>(source->copy());
          to = m_server;
        }
        if (!to || chance(random) < m_loss) continue;
        if (!m_held.to && chance(random) < m_reorder) {
          m_held.bytes.assign(datagram, datagram + length);
          m_held.to = to;
          continue;
        }
        forward(datagram, length, to.get());
        if (chance(random) < m_duplicate) forward(datagram, length, to.get());
        releaseHeld();
      }
    }
  }

  ZSmartPtr<ZSocket> m_socket;
  ZSmartPtr<ZSocketEndpoint> m_server;
  ZSmartPtr<ZSocketEndpoint> m_client;
  double m_loss;
  double m_duplicate;
  double m_reorder;
  Held m_held;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST(ZSocketZUDPLoss, KeepsFiftyMegabytesWholeThroughARelayThatLosesDuplicatesAndReorders) {
  std::unique_ptr<ImpairingRelay> relay;
  ConnectedUDPPair pair = connectedUDPPair([&](ZSocketEndpoint* server) {
    relay = std::make_unique<ImpairingRelay>(server, 0.05, 0.02, 0.1);
    return relay->endpoint();
  });
  ASSERT_TRUE(pair.client && pair.server) << "the connect also crosses the relay";
  const ZSmartPtr<ZData> key = sessionKeyData();
  for (ZSocketZUDP* socket : {pair.client.get(), pair.server.get()}) {
    ASSERT_EQ(socket->setSendKey(key.get()), 0);
    ASSERT_EQ(socket->setReceiveKey(key.get()), 0);
  }
  const TransferResult result = transfer(pair.client.get(), pair.server.get(), 50 * 1024 * 1024, 500, 500);
  EXPECT_TRUE(result.streamIntact) << result.failure;
  EXPECT_EQ(result.corruptMessages, 0u);
  EXPECT_GT(result.messages, 0u);
  pair.server->cancel();
  pair.listener->cancel();
}

// 50 MB with messages mixed in through the kernel's own impairment of the
// loopback, inside a network namespace made for the test.
int fiftyMegabytesUnderNetem() {
  if (const int entered = namespace_test::enterPrivateNetwork(); entered != 0) return entered;
  if (const int impaired = namespace_test::impairLoopback("delay 1ms loss 5% duplicate 2% reorder 10% 50%"))
    return impaired;
  ConnectedUDPPair pair = connectedUDPPair();
  if (!pair.client || !pair.server) {
    std::fprintf(stderr, "no connection through the impaired loopback\n");
    return 1;
  }
  constexpr uint64_t kTotal = 50ull * 1024 * 1024;
  const TransferResult result = transfer(pair.client.get(), pair.server.get(), kTotal, 500, 500);
  int failures = 0;
  if (!result.streamIntact || result.streamBytes != kTotal) {
    std::fprintf(stderr, "stream: %s after %llu bytes\n", result.failure.c_str(),
                 static_cast<unsigned long long>(result.streamBytes));
    ++failures;
  }
  if (result.corruptMessages != 0 || result.messages == 0) {
    std::fprintf(stderr, "messages: %llu intact, %llu corrupt or repeated\n",
                 static_cast<unsigned long long>(result.messages),
                 static_cast<unsigned long long>(result.corruptMessages));
    ++failures;
  }
  return failures;
}

TEST(ZSocketZUDPLoss, CarriesFiftyMegabytesWithMessagesUnderNetemLossReorderingAndDuplication) {
  namespace_test::runInChild(fiftyMegabytesUnderNetem, 600);
}

}  // namespace
