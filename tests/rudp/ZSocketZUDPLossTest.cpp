// Bulk transfers over paths that lose, duplicate and reorder datagrams: the
// stream must arrive whole and in order, and every message that arrives must
// be intact (messages are not retransmitted, so some may be lost).

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "rudp/ZSocketZUDP.h"
#include "tests/network/NamespaceTestSupport.h"
#include "tests/rudp/RUDPRelaySupport.h"
#include "tests/rudp/RUDPTestSupport.h"
#include "tests/rudp/RUDPTransferSupport.h"

using namespace rudp_test;

namespace {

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
