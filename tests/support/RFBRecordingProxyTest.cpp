// The recording proxy passes every byte both ways unchanged and reads the
// client's messages with their fields, however the bytes are split; a type
// it cannot read on from ends the reading, not the passing.

#include "tests/support/RFBRecordingProxy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace rfbproxy_test {
namespace {

// A listening socket on a free loopback port.
class Listener {
 public:
  Listener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(m_fd, 1);
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(m_fd); }
  uint16_t port() const { return m_port; }
  int accept() const { return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
};

int connectTo(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<uint8_t> readExactly(int fd, size_t count) {
  std::vector<uint8_t> bytes(count);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::recv(fd, bytes.data() + done, count - done, 0);
    if (n <= 0) break;
    done += size_t(n);
  }
  bytes.resize(done);
  return bytes;
}

void sendBytes(int fd, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class RecordingProxyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_proxy.start(m_listener.port()));
    m_client = connectTo(m_proxy.port());
    ASSERT_GE(m_client, 0);
    m_server = m_listener.accept();
    ASSERT_GE(m_server, 0);
    timeval timeout{10, 0};
    ::setsockopt(m_server, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  void TearDown() override {
    m_proxy.stop();
    if (m_client >= 0) ::close(m_client);
    if (m_server >= 0) ::close(m_server);
  }

  Listener m_listener;
  RecordingProxy m_proxy;
  int m_client = -1;
  int m_server = -1;
};

const std::vector<uint8_t> kVersion38 = {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'};

TEST_F(RecordingProxyTest, ReadsEachMessageWithItsFieldsAcrossSplitWrites) {
  const std::vector<uint8_t> stream = concat({
      kVersion38,
      {1},  // security None
      {1},  // ClientInit, shared
      {0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0},
      {2, 0, 0, 3, 0, 0, 0, 16, 0, 0, 0, 0, 0xFF, 0xFF, 0xFE, 0xCC},
      {3, 1, 0, 10, 0, 20, 3, 32, 2, 88},
      {4, 1, 0, 0, 0, 0, 0xFF, 0x0D},
      {5, 1, 1, 44, 0, 200},
      {6, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'},
      {251, 0, 4, 0, 3, 0, 1, 0, 0, 0, 0, 7, 0, 0, 0, 0, 4, 0, 3, 0, 0, 0, 0, 0},
  });
  // The server end hears the very bytes, one at a time from the client.
  for (const uint8_t byte : stream) sendBytes(m_client, {byte});
  EXPECT_EQ(readExactly(m_server, stream.size()), stream);
  ASSERT_TRUE(m_proxy.waitFor([](const auto& log) { return log.size() == 7; })) << m_proxy.messages().size();
  const std::vector<ClientMessage> log = m_proxy.messages();
  EXPECT_EQ(log[0].type, 0);
  EXPECT_EQ(log[0].fields, (std::vector<int64_t>{32, 24, 0, 1, 255, 255, 255, 16, 8, 0}));
  EXPECT_EQ(log[1].fields, (std::vector<int64_t>{16, 0, -308}));
  EXPECT_EQ(log[2].fields, (std::vector<int64_t>{1, 10, 20, 800, 600}));
  EXPECT_EQ(log[3].fields, (std::vector<int64_t>{1, 0xFF0D}));
  EXPECT_EQ(log[4].fields, (std::vector<int64_t>{1, 300, 200}));
  EXPECT_EQ(log[5].fields, (std::vector<int64_t>{3}));
  EXPECT_EQ(log[6].type, 251);
  EXPECT_EQ(log[6].fields, (std::vector<int64_t>{1024, 768, 1, 7, 0, 0, 1024, 768, 0}));
  EXPECT_EQ(m_proxy.messagesOfType(5).size(), 1u);

  // The server's bytes reach the client as they are.
  const std::vector<uint8_t> reply = {0, 0, 0, 1, 1, 2, 3};
  sendBytes(m_server, reply);
  EXPECT_EQ(readExactly(m_client, reply.size()), reply);
}

TEST_F(RecordingProxyTest, AnUnknownTypeEndsTheReadingButNotThePassing) {
  const std::vector<uint8_t> stream = concat(
      {kVersion38, {2}, std::vector<uint8_t>(16, 9), {0}, {5, 0, 0, 1, 0, 2}, {77, 1, 2, 3}, {5, 0, 0, 9, 0, 9}});
  sendBytes(m_client, stream);
  EXPECT_EQ(readExactly(m_server, stream.size()), stream);
  ASSERT_TRUE(m_proxy.waitFor([](const auto& log) { return log.size() == 2; }));
  const std::vector<ClientMessage> log = m_proxy.messages();
  EXPECT_EQ(log[0].fields, (std::vector<int64_t>{0, 1, 2})) << "the VNC authentication answer is skipped";
  EXPECT_EQ(log[1].type, ClientMessage::kUnknown);
  EXPECT_EQ(log[1].fields, (std::vector<int64_t>{77}));
  // Nothing after the unknown type is read as a message.
  const std::vector<uint8_t> more = {5, 0, 0, 3, 0, 3};
  sendBytes(m_client, more);
  EXPECT_EQ(readExactly(m_server, more.size()), more);
  EXPECT_EQ(m_proxy.messages().size(), 2u);
}

}  // namespace
}  // namespace rfbproxy_test
