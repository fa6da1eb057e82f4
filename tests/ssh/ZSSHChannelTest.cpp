#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "ssh/ZSSHChannel.h"
#include "ssh/ZSSHSession.h"
#include "tests/ssh/SSHTestSupport.h"

using namespace ssh_test;

namespace {

class SSHChannelTest : public SSHServerTest {
 protected:
  void SetUp() override { startServer(SSHServer::Options()); }

  void startServer(SSHServer::Options options) {
    SSHServerTest::startServer(options);
    if (IsSkipped()) return;
    m_session = loggedIn();
    ASSERT_TRUE(m_session);
  }

  ZSmartPtr<ZSSHSession> loggedIn() { return loggedInSession(*m_server, m_stores.path("known")); }

  // Opens a channel as the tunnel connector does: again every 10 ms while the
  // open would block. The first result is kept for the test to look at.
  int32_t open(int64_t port, ZSmartPtr<ZSSHChannel>* channel, int32_t* first = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int32_t result = m_session->openDirectTcpip(zString("127.0.0.1").get(), port, channel);
    if (first) *first = result;
    while (result == -101 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      result = m_session->openDirectTcpip(zString("127.0.0.1").get(), port, channel);
    }
    return result;
  }

  ZSmartPtr<ZSSHSession> m_session;
};

TEST_F(SSHChannelTest, SixtyFourMebibytesEachWayArriveIntact) {
  EchoServer echo;
  ZSmartPtr<ZSSHChannel> channel;
  ASSERT_EQ(open(echo.port(), &channel), 0);
  ZSmartPtr<ZSSHInputStream> input = ZSSHInputStream::create(channel.get());
  ZSmartPtr<ZSSHOutputStream> output = ZSSHOutputStream::create(channel.get());
  constexpr uint64_t kTotal = 64ull << 20;

  std::atomic<int32_t> written{1};
  std::thread writer([&] {
    std::vector<uint8_t> block(256 * 1024);
    for (uint64_t offset = 0; offset < kTotal; offset += block.size()) {
      for (uint64_t i = 0; i < block.size(); ++i) block[i] = patternByte(offset + i);
      if (const int32_t result = output->write(block.data(), block.size())) {
        written = result;
        return;
      }
    }
    written = 0;
  });

  std::vector<uint8_t> buffer(100000);
  uint64_t received = 0;
  uint64_t mismatches = 0;
  while (received < kTotal) {
    const int32_t waited = input->waitForDataWithTimeout(60);
    ASSERT_EQ(waited, 0) << "after " << received << " bytes";
    uint64_t count = 0;
    const int32_t read = input->read(buffer.data(), buffer.size(), &count);
    if (read == -102) continue;
    ASSERT_EQ(read, 0);
    for (uint64_t i = 0; i < count; ++i) mismatches += buffer[i] != patternByte(received + i);
    received += count;
  }
  writer.join();
  EXPECT_EQ(written, 0);
  EXPECT_EQ(received, kTotal);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(output->totalBytesWritten(), kTotal);
  EXPECT_EQ(input->totalBytesRead(), kTotal);
}

TEST_F(SSHChannelTest, ANonBlockingOpenWouldBlockUntilTheServerAnswers) {
  EchoServer echo;
  ZSmartPtr<ZSSHChannel> channel;
  int32_t first = 0;
  EXPECT_EQ(open(echo.port(), &channel, &first), 0);
  EXPECT_EQ(first, -101);
  EXPECT_TRUE(channel);
}

TEST_F(SSHChannelTest, AnOpenStillPendingIsNeverFinishedForAnotherTarget) {
  UnansweredTarget unanswered;
  EchoServer echo;
  ZSmartPtr<ZSSHChannel> channel;
  EXPECT_EQ(m_session->openDirectTcpip(zString("127.0.0.1").get(), unanswered.port(), &channel), -101);
  EXPECT_EQ(m_session->openDirectTcpip(zString("127.0.0.1").get(), echo.port(), &channel), -2105);
  EXPECT_FALSE(channel);
  EXPECT_EQ(m_session->openDirectTcpip(zString("127.0.0.1").get(), unanswered.port(), &channel), -101);
}

TEST_F(SSHChannelTest, AReadTakesPartOfWhatIsBufferedAndKeepsTheRest) {
  EchoServer echo;
  ZSmartPtr<ZSSHChannel> channel;
  ASSERT_EQ(open(echo.port(), &channel), 0);
  ZSmartPtr<ZSSHInputStream> input = ZSSHInputStream::create(channel.get());
  ZSmartPtr<ZSSHOutputStream> output = ZSSHOutputStream::create(channel.get());
  std::string sent;
  for (int i = 0; i < 100; ++i) sent.push_back(static_cast<char>('a' + i % 26));
  ASSERT_EQ(output->write(sent.data(), sent.size()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(input->waitForDataWithTimeout(30), 0);
  char buffer[1000];
  uint64_t count = 0;
  ASSERT_EQ(input->read(buffer, 10, &count), 0);
  ASSERT_EQ(count, 10u);
  std::string received(buffer, 10);
  while (received.size() < sent.size()) {
    ASSERT_EQ(input->waitForDataWithTimeout(30), 0);
    if (input->read(buffer, sizeof(buffer), &count) == 0) received.append(buffer, count);
  }
  EXPECT_EQ(received, sent);
}

TEST_F(SSHChannelTest, AWaitOnASilentChannelRunsOutAndACancelEndsIt) {
  EchoServer echo;
  ZSmartPtr<ZSSHChannel> channel;
  ASSERT_EQ(open(echo.port(), &channel), 0);
  ZSmartPtr<ZSSHInputStream> input = ZSSHInputStream::create(channel.get());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(input->waitForDataWithTimeout(0.05), -102);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
  uint64_t count = 7;
  char byte;
  EXPECT_EQ(input->read(&byte, 1, &count), -102);
  EXPECT_EQ(count, 0u);

  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    input->cancel();
  });
  EXPECT_EQ(input->waitForDataWithTimeout(60), -3);
  canceller.join();
}

TEST_F(SSHChannelTest, TheTargetClosingEndsTheInputStream) {
  // A server that takes each connection and closes it at once.
  RawListener listener;
  std::thread closer([&listener] {
    const int connection = accept(listener.descriptor(), nullptr, nullptr);
    if (connection >= 0) close(connection);
  });
  ZSmartPtr<ZSSHChannel> channel;
  ASSERT_EQ(open(listener.port(), &channel), 0);
  closer.join();
  ZSmartPtr<ZSSHInputStream> input = ZSSHInputStream::create(channel.get());
  EXPECT_EQ(input->waitForDataWithTimeout(30), -103);
  char byte;
  uint64_t count = 0;
  EXPECT_EQ(input->read(&byte, 1, &count), -103);
}

TEST_F(SSHChannelTest, ACancelledOutputStreamEndsTheConnection) {
  EchoServer echo;
  ZSmartPtr<ZSSHChannel> channel;
  ASSERT_EQ(open(echo.port(), &channel), 0);
  ZSmartPtr<ZSSHOutputStream> output = ZSSHOutputStream::create(channel.get());
  output->cancel();
  EXPECT_EQ(output->write("x", 1), -3);
  EXPECT_EQ(m_session->socket()->nativeDescriptor(), -1);
}

TEST_F(SSHChannelTest, AClosedTargetCannotBeReached) {
  ZSmartPtr<ZSSHChannel> channel;
  EXPECT_EQ(open(closedPort(kZSocketFamilyIPv4), &channel), -2112);
  EXPECT_FALSE(channel);
}

class SSHChannelNoForwardingTest : public SSHChannelTest {
 protected:
  void SetUp() override {
    SSHServer::Options options;
    options.forwarding = false;
    startServer(options);
  }
};

TEST_F(SSHChannelNoForwardingTest, AServerThatForbidsForwardingDeniesTheChannel) {
  EchoServer echo;
  ZSmartPtr<ZSSHChannel> channel;
  EXPECT_EQ(open(echo.port(), &channel), -2113);
  EXPECT_FALSE(channel);
  EXPECT_EQ(echo.accepted(), 0);
}

}  // namespace
