#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "IOLoopTestSupport.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZIORelay.h"
#include "network/ZSocketStream.h"
#include "tests/network/SocketTestSupport.h"

namespace {

// A local connection (the c side) and a connection to the other end (the a
// side), both on loopback, with a relay between the two inner ends. The test
// thread runs the loop and plays both outer ends.
class ZIORelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectedPair c = connectedPair(kZSocketFamilyIPv4);
    ConnectedPair a = connectedPair(kZSocketFamilyIPv4);
    ASSERT_TRUE(c.client && c.server && a.client && a.server);
    m_local = c.client;
    m_remote = a.server;
    m_relay = ZIORelay::create(m_loop.get(), ZSocketInputStream::create(c.server.get()).get(),
                               ZSocketOutputStream::create(c.server.get()).get(),
                               ZSocketInputStream::create(a.client.get()).get(),
                               ZSocketOutputStream::create(a.client.get()).get(), "CYConnectorGSTunnel");
    ASSERT_TRUE(m_relay);
    m_relay->finishedListeners().addSelector(nullptr, [this](ZIORelay* relay, int32_t result) {
      EXPECT_EQ(relay, m_relay.get());
      m_finished.push_back(result);
    });
  }

  // Runs the loop and collects what reaches the outer ends until the
  // condition holds or five seconds have passed.
  template <class Predicate>
  bool pumpUntil(Predicate done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      m_loop->run(0.005);
      collect(m_local.get(), &m_atLocal);
      collect(m_remote.get(), &m_atRemote);
    }
    return true;
  }
  static void collect(ZSocket* socket, std::string* into) {
    char buffer[8192];
    uint64_t count = 0;
    while (socket->receive(buffer, sizeof buffer, &count, nullptr) == 0) into->append(buffer, count);
  }
  static std::string burst(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t index = 0; index < size; ++index) bytes[index] = static_cast<char>(index * 31 + seed + index / 251);
    return bytes;
  }
  // Writes from a thread of its own: the loop thread must keep turning.
  static std::thread writer(ZSocket* socket, std::string bytes) {
    ZSmartPtr<ZSocketOutputStream> stream = ZSocketOutputStream::create(socket);
    return std::thread([stream, bytes] { EXPECT_EQ(stream->write(bytes.data(), bytes.size()), 0); });
  }

  ZSmartPtr<ZIOLoop> m_loop = createIOLoop();
  ZSmartPtr<ZSocket> m_local;
  ZSmartPtr<ZSocket> m_remote;
  ZSmartPtr<ZIORelay> m_relay;
  std::vector<int32_t> m_finished;
  std::string m_atLocal;
  std::string m_atRemote;
};

TEST_F(ZIORelayTest, ABurstCrossesInOrderBothWays) {
  m_relay->start();
  const std::string up = burst(100'000, 1);
  const std::string down = burst(100'000, 2);
  std::thread upWriter = writer(m_local.get(), up);
  std::thread downWriter = writer(m_remote.get(), down);
  EXPECT_TRUE(pumpUntil([&] { return m_atRemote.size() >= up.size() && m_atLocal.size() >= down.size(); }));
  upWriter.join();
  downWriter.join();
  EXPECT_TRUE(m_atRemote == up);
  EXPECT_TRUE(m_atLocal == down);
  EXPECT_TRUE(m_finished.empty());
}

// The local side closes its sending half: that direction reports its end
// once, and the other keeps delivering what the other end sends.
TEST_F(ZIORelayTest, AHalfCloseEndsOneDirectionOnly) {
  m_relay->start();
  const std::string last = "last words before the half-close";
  ASSERT_EQ(ZSocketOutputStream::create(m_local.get())->write(last.data(), last.size()), 0);
  ASSERT_EQ(shutdown(m_local->nativeDescriptor(), SHUT_WR), 0);
  EXPECT_TRUE(pumpUntil([&] { return !m_finished.empty() && m_atRemote.size() >= last.size(); }));
  EXPECT_EQ(m_finished, std::vector<int32_t>{-103});
  EXPECT_EQ(m_atRemote, last);

  const std::string reply = burst(50'000, 3);
  std::thread replyWriter = writer(m_remote.get(), reply);
  EXPECT_TRUE(pumpUntil([&] { return m_atLocal.size() >= reply.size(); }));
  replyWriter.join();
  EXPECT_TRUE(m_atLocal == reply);
  EXPECT_EQ(m_finished, std::vector<int32_t>{-103});

  // Then the other end goes too.
  m_remote->cancel();
  EXPECT_TRUE(pumpUntil([&] { return m_finished.size() == 2; }));
  EXPECT_EQ(m_finished, (std::vector<int32_t>{-103, -103}));
}

TEST_F(ZIORelayTest, DescriptionsShowEachDirection) {
  EXPECT_EQ(zUTF8(m_relay->description().get()),
            "a2c: RS: isRead 0 write pending 0\nc2a: RS: isRead 0 write pending 0\n");
  m_relay->start();
  EXPECT_EQ(zUTF8(m_relay->description().get()),
            "a2c: RS: isRead 1 write pending 0\nc2a: RS: isRead 1 write pending 0\n");
}

TEST_F(ZIORelayTest, LettingTheRelayGoStopsBothDirections) {
  m_relay->start();
  m_loop->run(0.01);
  m_relay = nullptr;
  EXPECT_EQ(m_loop->sourceCount(), 0);
  const std::string ignored = "nobody relays this";
  ASSERT_EQ(ZSocketOutputStream::create(m_local.get())->write(ignored.data(), ignored.size()), 0);
  m_loop->run(0.05);
  collect(m_remote.get(), &m_atRemote);
  EXPECT_EQ(m_atRemote, "");
  EXPECT_TRUE(m_finished.empty());
}

TEST(ZIORelayCreateTest, EveryStreamIsNeeded) {
  ZSmartPtr<ZIOLoop> loop = createIOLoop();
  ConnectedPair pair = connectedPair(kZSocketFamilyIPv4);
  ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(pair.client.get());
  ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(pair.client.get());
  EXPECT_TRUE(ZIORelay::create(loop.get(), input.get(), output.get(), input.get(), output.get(), "both"));
  EXPECT_FALSE(ZIORelay::create(nullptr, input.get(), output.get(), input.get(), output.get(), "no loop"));
  EXPECT_FALSE(ZIORelay::create(loop.get(), nullptr, output.get(), input.get(), output.get(), "no input"));
  EXPECT_FALSE(ZIORelay::create(loop.get(), input.get(), output.get(), input.get(), nullptr, "no output"));
}

}  // namespace
