#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "foundation/ZRunLoop.h"
#include "network/ZIOLoop.h"
#include "network/ZSocketStream.h"
#include "security/ZSSLStream.h"
#include "tests/network/IOLoopTestSupport.h"
#include "tests/network/SocketTestSupport.h"
#include "tests/tls/OpenSSLPeer.h"
#include "tests/tls/TestCertificates.h"
#include "tests/tls/TrustedTestCA.h"

namespace {

using tls_test::connectClient;
using tls_test::OpenSSLServer;
using tls_test::TestCertificates;
using tls_test::TLSClient;

constexpr int32_t kNotYet = 1;

const TestCertificates& certificates() {
  const TestCertificates& set = TestCertificates::shared();
  EXPECT_TRUE(set.valid());
  return set;
}

// A loop on a thread of its own; every call on the connection is made there.
class OnLoop {
 public:
  OnLoop() : m_loop(createIOLoop()), m_thread(m_loop.get()) {}

  ZIOLoop* loop() const { return m_loop.get(); }
  template <class Call>
  void run(Call call) {
    static int target;
    ZRunLoop::perform(ZSelectorMethod<void()>::createPlatform(&target, call).get(), m_loop.get());
  }

 private:
  ZSmartPtr<ZIOLoop> m_loop;
  LoopThread m_thread;
};

// Starts the asynchronous handshake on the loop; the result lands in `result`.
void handshakeOnLoop(OnLoop& loop, TLSClient& client, std::atomic<int32_t>& result) {
  static int target;
  ZSmartPtr<ZSSLHandshakeCompletion> completion =
      ZSSLHandshakeCompletion::createPlatform(&target, [&result](int32_t code) { result = code; });
  loop.run([&client, &loop, completion] { EXPECT_EQ(client.tls->handshakeAsync(loop.loop(), completion.get()), 0); });
}

// Writes asynchronously from the loop; the result lands in `result`.
void writeOnLoop(OnLoop& loop, TLSClient& client, const std::string& bytes, std::atomic<int32_t>& result) {
  static int target;
  ZSmartPtr<ZOutputStreamAsyncCompletion> completion =
      ZOutputStreamAsyncCompletion::createPlatform(&target, [&result, &client](ZOutputStream* stream, int32_t code) {
        EXPECT_EQ(stream, static_cast<ZOutputStream*>(client.output.get()));
        result = code;
      });
  loop.run([&client, &loop, bytes, completion] {
    auto* async = zCastBorrowed<MOutputStreamAsyncWrite>(client.output.get());
    ASSERT_TRUE(async);
    EXPECT_EQ(async->writeAsync(loop.loop(), bytes.data(), bytes.size(), completion.get()), 0);
  });
}

struct AsyncCase {
  const char* what;
  const tls_test::CertificateFiles TestCertificates::*certificate;
  uint32_t options;
  int32_t result;
};

const AsyncCase kAsyncCases[] = {
    {"trusted", &TestCertificates::localhost, 0, 0},
    {"self-signed", &TestCertificates::selfSigned, 0, -12003},
    {"self-signed, not verified", &TestCertificates::selfSigned, 0x010, 0},
    {"wrong name", &TestCertificates::wrongName, 0, -12004},
};

TEST(ZOpenSSLStreamOnLoop, HandshakeResults) {
  for (const AsyncCase& c : kAsyncCases) {
    OpenSSLServer server;
    ASSERT_TRUE(server.startWith((certificates().*c.certificate).certificate, (certificates().*c.certificate).key));
    server.drainOutput();
    const tls_test::TrustTestCA trust;
    TLSClient client = connectClient(server.port(), "localhost", c.options);
    ASSERT_TRUE(client.input);
    OnLoop loop;
    std::atomic<int32_t> result{kNotYet};
    handshakeOnLoop(loop, client, result);
    ASSERT_TRUE(eventually([&] { return result.load() != kNotYet; }, 30)) << c.what;
    EXPECT_EQ(result.load(), c.result) << c.what;
    // The outcome stands for the blocking calls too.
    EXPECT_EQ(client.tls->handshake(), c.result) << c.what;
    if (c.result != 0) continue;
    // Blocking writes may follow at once: nothing overtakes the handshake.
    ASSERT_EQ(client.output->write("after\n", 6), 0) << c.what;
    EXPECT_EQ(server.output(6), "after\n") << c.what;
  }
}

TEST(ZOpenSSLStreamOnLoop, WriteBeforeTheHandshakeSendsAfterIt) {
  OpenSSLServer server;
  ASSERT_TRUE(server.startWith(certificates().localhost.certificate, certificates().localhost.key));
  server.drainOutput();
  const tls_test::TrustTestCA trust;
  TLSClient client = connectClient(server.port(), "localhost", 0);
  OnLoop loop;
  std::atomic<int32_t> first{kNotYet};
  writeOnLoop(loop, client, "first line\n", first);
  ASSERT_TRUE(eventually([&] { return first.load() != kNotYet; }, 30));
  EXPECT_EQ(first.load(), 0);
  EXPECT_EQ(server.output(11), "first line\n");
  // Once the handshake is done, the write goes straight out.
  std::atomic<int32_t> second{kNotYet};
  const std::string large(1 << 20, 'L');
  writeOnLoop(loop, client, large, second);
  ASSERT_TRUE(eventually([&] { return second.load() != kNotYet; }, 60));
  EXPECT_EQ(second.load(), 0);
  EXPECT_TRUE(server.output(11 + large.size()) == "first line\n" + large);
}

TEST(ZOpenSSLStreamOnLoop, HandshakeFailureReachesThePendingWrite) {
  OpenSSLServer server;
  ASSERT_TRUE(server.startWith(certificates().selfSigned.certificate, certificates().selfSigned.key));
  server.drainOutput();
  TLSClient client = connectClient(server.port(), "localhost", 0);
  OnLoop loop;
  std::atomic<int32_t> result{kNotYet};
  writeOnLoop(loop, client, "password\n", result);
  ASSERT_TRUE(eventually([&] { return result.load() != kNotYet; }, 30));
  EXPECT_EQ(result.load(), -12003);
  // And to every later one.
  std::atomic<int32_t> later{kNotYet};
  writeOnLoop(loop, client, "again\n", later);
  ASSERT_TRUE(eventually([&] { return later.load() != kNotYet; }, 30));
  EXPECT_EQ(later.load(), -12003);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(server.output(0, 0), "");
}

// A peer that accepts the connection but never speaks TLS, and a client
// whose asynchronous handshake waits for it.
class ZOpenSSLStreamSilentPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    ZSmartPtr<ZSocketEndpoint> endpoint;
    ZSmartPtr<ZServerSocket> listener = listenOnLoopback(kZSocketFamilyIPv4, &endpoint);
    ASSERT_TRUE(listener);
    client = connectClient(endpoint->port(), "localhost", 0);
    ASSERT_EQ(listener->acceptWithTimeout(10, &accepted), 0);
    handshakeOnLoop(loop, client, result);
    ASSERT_TRUE(eventually([&] { return loop.loop()->sourceCount() > 0; }, 10));
  }

  TLSClient client;
  ZSmartPtr<ZSocket> accepted;
  std::atomic<int32_t> result{kNotYet};
  // Last, so its thread has ended before anything it reaches goes.
  OnLoop loop;
};

TEST_F(ZOpenSSLStreamSilentPeer, CancelledHandshake) {
  // Cancelled: the completion is never called and the loop lets go.
  std::atomic<bool> cancelled{false};
  loop.run([&] {
    client.tls->cancelAsync();
    cancelled = true;
  });
  ASSERT_TRUE(eventually([&] { return cancelled.load(); }, 10));
  EXPECT_TRUE(eventually([&] { return loop.loop()->sourceCount() == 0; }, 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(result.load(), kNotYet);
}

TEST_F(ZOpenSSLStreamSilentPeer, PeerHangsUp) {
  accepted->cancel();
  ASSERT_TRUE(eventually([&] { return result.load() != kNotYet; }, 30));
  EXPECT_EQ(result.load(), -12000);
}

}  // namespace
