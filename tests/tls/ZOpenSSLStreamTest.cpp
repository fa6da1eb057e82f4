#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLStream.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "network/ZSocketStream.h"
#include "security/ZSSLCertificate.h"
#include "security/ZSSLStream.h"
#include "tests/network/SocketTestSupport.h"
#include "tests/tls/OpenSSLPeer.h"
#include "tests/tls/TLSTestSupport.h"
#include "tests/tls/TestCertificates.h"
#include "tests/tls/TrustedTestCA.h"

namespace {

using tls_test::CertificateFiles;
using tls_test::connectClient;
using tls_test::OpenSSLServer;
using tls_test::TestCertificates;
using tls_test::TLSClient;

const TestCertificates& certificates() {
  const TestCertificates& set = TestCertificates::shared();
  EXPECT_TRUE(set.valid());
  return set;
}

// Servers without a certificate, for the anonymous key exchanges.
const std::vector<std::string> kAnonymousDH = {"-nocert", "-tls1_2", "-cipher", "ADH:@SECLEVEL=0"};
const std::vector<std::string> kAnonymousECDH = {"-nocert", "-tls1_2", "-cipher", "AECDH:@SECLEVEL=0"};

// Sends a line each way over an established connection.
void expectExchange(OpenSSLServer& server, TLSClient& client, const std::string& what) {
  const std::string up = "to the server: " + what + "\n";
  ASSERT_EQ(client.output->write(up.data(), up.size()), 0) << what;
  EXPECT_EQ(server.output(up.size()), up) << what;
  const std::string down = "to the client\n";
  ASSERT_TRUE(server.send(down));
  std::string received(down.size(), '\0');
  uint64_t total = 0;
  EXPECT_EQ(client.input->readFully(received.data(), received.size(), &total), 0) << what;
  EXPECT_EQ(received, down) << what;
}

struct HandshakeCase {
  const char* what;
  const CertificateFiles TestCertificates::*certificate;  // null: the arguments say
  std::vector<std::string> arguments;
  const char* hostName;
  uint32_t options;
  bool trustTestCA;
  int32_t result;
};

const HandshakeCase kHandshakeCases[] = {
    {"TLS 1.3, trusted CA", &TestCertificates::localhost, {"-tls1_3"}, "localhost", 0, true, 0},
    {"TLS 1.2 only server", &TestCertificates::localhost, {"-tls1_2"}, "localhost", 0, true, 0},
    {"host names compare without case", &TestCertificates::localhost, {}, "LOCALHOST", 0, true, 0},
    {"address certificate for an address", &TestCertificates::addressesOnly, {}, "127.0.0.1", 0, true, 0},
    {"wildcard for one label", &TestCertificates::wildcard, {}, "host.example.test", 0, true, 0},
    {"wildcard never for two labels", &TestCertificates::wildcard, {}, "a.host.example.test", 0, true, -12004},
    {"wildcard not for a longer name",
     &TestCertificates::wildcard,
     {},
     "host.example.test.attacker.test",
     0,
     true,
     -12004},
    {"wildcard never over a top-level label", &TestCertificates::topLevelWildcard, {}, "example.test", 0, true, -12004},
    {"a name with more labels", &TestCertificates::www, {}, "www.example.test.attacker.test", 0, true, -12004},
    {"a common name that does not match", &TestCertificates::commonNameOnly, {}, "other.test", 0, true, -12002},
    {"alternative names over the common name", &TestCertificates::altNames, {}, "localhost", 0, true, -12004},
    {"an alternative name", &TestCertificates::altNames, {}, "b", 0, true, 0},
    {"CA not trusted", &TestCertificates::localhost, {}, "localhost", 0, false, -12001},
    {"self-signed", &TestCertificates::selfSigned, {}, "localhost", 0, true, -12003},
    {"wrong name", &TestCertificates::wrongName, {}, "localhost", 0, true, -12004},
    {"expired", &TestCertificates::expired, {}, "localhost", 0, true, -12005},
    {"expired, CA not trusted", &TestCertificates::expired, {}, "localhost", 0, false, -12001},
    {"no host name checks the chain only", &TestCertificates::localhost, {}, nullptr, 0, true, 0},
    {"no verification accepts self-signed", &TestCertificates::selfSigned, {}, "localhost", 0x010, false, 0},
    {"no verification accepts a wrong name", &TestCertificates::wrongName, {}, "localhost", 0x010, false, 0},
    {"RDP's options", &TestCertificates::selfSigned, {}, "localhost", 0x11E, false, 0},
    {"unexplained option bits verify", &TestCertificates::selfSigned, {}, "localhost", 0x1C4, false, -12003},
    {"all ciphers still verify", &TestCertificates::selfSigned, {}, "localhost", 0x020, false, -12003},
    {"anonymous DH with the option", nullptr, kAnonymousDH, "unknown", 0x001, false, 0},
    {"anonymous ECDH with the option", nullptr, kAnonymousECDH, "unknown", 0x001, false, 0},
    {"anonymous DH with all ciphers", nullptr, kAnonymousDH, "unknown", 0x021, false, 0},
    {"VNC's anonymous options", nullptr, kAnonymousDH, "unknown", 0x0D1, false, 0},
    {"anonymous DH without the option", nullptr, kAnonymousDH, "unknown", 0, false, -12000},
    {"anonymous ECDH without the option", nullptr, kAnonymousECDH, "unknown", 0, false, -12000},
    {"a certificate server with only anonymous ciphers offered",
     &TestCertificates::localhost,
     {"-tls1_2"},
     "localhost",
     0x001,
     true,
     -12000},
};

TEST(ZOpenSSLStream, HandshakeResults) {
  for (const HandshakeCase& c : kHandshakeCases) {
    OpenSSLServer server;
    const bool started = c.certificate ? server.startWith((certificates().*c.certificate).certificate,
                                                          (certificates().*c.certificate).key, c.arguments)
                                       : server.start(c.arguments);
    ASSERT_TRUE(started) << c.what << "\n" << server.errors();
    server.drainOutput();
    std::optional<tls_test::TrustTestCA> trust;
    if (c.trustTestCA) trust.emplace();
    TLSClient client = connectClient(server.port(), c.hostName, c.options);
    ASSERT_TRUE(client.input) << c.what;
    EXPECT_EQ(client.tls->handshake(), c.result) << c.what << "\n" << server.errors();
    if (c.result == 0) expectExchange(server, client, c.what);
  }
}

TEST(ZOpenSSLStream, IsTheRegisteredImplementation) {
  const ZSmartPtr<ZSSLStream> tls = ZSSLStream::createImplementation();
  ASSERT_TRUE(tls);
  EXPECT_TRUE(zCastBorrowed<ZOpenSSLStream>(static_cast<MObject*>(tls.get())));
  EXPECT_FALSE(tls->inputStream());
  EXPECT_FALSE(tls->peerCertificate());
  EXPECT_EQ(tls->handshake(), -1);
}

// A server with the localhost certificate of the test CA, which the system
// trust trusts meanwhile, and a client for "localhost" connected to it.
class ZOpenSSLStreamTrusted : public ::testing::Test {
 protected:
  // Starts the server with these further arguments and connects; the
  // server's output is collected unless told otherwise.
  void connect(const std::vector<std::string>& arguments = {}, bool drain = true) {
    ASSERT_TRUE(server.startWith(certificates().localhost.certificate, certificates().localhost.key, arguments))
        << server.errors();
    if (drain) server.drainOutput();
    client = connectClient(server.port(), "localhost", 0);
    ASSERT_TRUE(client.input);
  }

  const tls_test::TrustTestCA m_trust;
  OpenSSLServer server;
  TLSClient client;
};

TEST_F(ZOpenSSLStreamTrusted, FirstReadPerformsTheHandshake) {
  connect();
  ASSERT_TRUE(server.send("first\n"));
  char received[6];
  uint64_t total = 0;
  EXPECT_EQ(client.input->readFully(received, sizeof received, &total), 0);
  EXPECT_EQ(std::string(received, sizeof received), "first\n");
  EXPECT_EQ(client.tls->handshake(), 0);
}

TEST(ZOpenSSLStream, FailedVerificationIsFinal) {
  OpenSSLServer server;
  ASSERT_TRUE(server.startWith(certificates().selfSigned.certificate, certificates().selfSigned.key));
  server.drainOutput();
  TLSClient client = connectClient(server.port(), "localhost", 0);
  ASSERT_TRUE(client.input);
  ASSERT_TRUE(server.send("secret\n"));
  char buffer[16];
  uint64_t count = 99;
  EXPECT_EQ(client.input->read(buffer, sizeof buffer, &count), -12003);
  EXPECT_EQ(client.input->read(buffer, sizeof buffer, &count), -12003);
  EXPECT_EQ(client.input->waitForDataWithTimeout(1), -12003);
  EXPECT_EQ(client.output->write("password\n", 9), -12003);
  EXPECT_EQ(client.tls->handshake(), -12003);
  // Nothing went to the server.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(server.output(0, 0), "");
  // The certificate is still there for a caller to show.
  EXPECT_TRUE(client.tls->peerCertificate());
}

TEST_F(ZOpenSSLStreamTrusted, WaitEndsWhenAReadHasSomething) {
  connect();
  ASSERT_EQ(client.tls->handshake(), 0);
  // The server's session tickets are no data.
  EXPECT_EQ(client.input->waitForDataWithTimeout(0), -102);
  EXPECT_EQ(client.input->waitForDataWithTimeout(0.2), -102);
  ASSERT_TRUE(server.send("ready\n"));
  EXPECT_EQ(client.input->waitForDataWithTimeout(-1), 0);
  char buffer[16];
  uint64_t count = 0;
  EXPECT_EQ(client.input->read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "ready\n");
  EXPECT_EQ(client.input->waitForDataWithTimeout(0), -102);
}

TEST_F(ZOpenSSLStreamTrusted, PeerCertificate) {
  connect();
  ASSERT_EQ(client.tls->handshake(), 0);
  const ZSmartPtr<ZSSLCertificate> peer = client.tls->peerCertificate();
  ASSERT_TRUE(peer);
  const ZSmartPtr<ZSSLCertificate> expected = tls_test::loadCertificate(certificates().localhost.certificate);
  EXPECT_EQ(file_test::textOf(peer->subjectCommonName().get()), "localhost");
  EXPECT_EQ(file_test::textOf(peer->issuerCommonName().get()), "Calyra Test CA");
  EXPECT_EQ(file_test::textOf(peer->subjectText().get()), "C = DE, O = Calyra Tests, CN = localhost");
  EXPECT_EQ(file_test::textOf(peer->fingerprintText().get()), file_test::textOf(expected->fingerprintText().get()));
  EXPECT_TRUE(peer->derData()->isEqual(expected->derData().get()));
}

TEST(ZOpenSSLStream, NoPeerCertificateFromAnAnonymousServer) {
  OpenSSLServer server;
  ASSERT_TRUE(server.start(kAnonymousDH));
  TLSClient client = connectClient(server.port(), "unknown", 0x001);
  ASSERT_EQ(client.tls->handshake(), 0);
  EXPECT_FALSE(client.tls->peerCertificate());
}

TEST_F(ZOpenSSLStreamTrusted, ProperCloseIsTheEndOfTheStream) {
  connect({"-www"});
  const std::string request = "GET / HTTP/1.0\r\n\r\n";
  ASSERT_EQ(client.output->write(request.data(), request.size()), 0);
  const ZSmartPtr<ZMutableData> page = client.input->readToEnd();
  ASSERT_TRUE(page);
  const std::string text(reinterpret_cast<const char*>(page->bytes()), page->length());
  EXPECT_EQ(text.rfind("HTTP/1.0 200 ok", 0), 0u) << text.substr(0, 64);
  char byte;
  uint64_t count = 99;
  EXPECT_EQ(client.input->read(&byte, 1, &count), -103);
  EXPECT_EQ(count, 0u);
}

TEST_F(ZOpenSSLStreamTrusted, CloseWithoutCloseNotifyIsAReset) {
  connect();
  ASSERT_EQ(client.tls->handshake(), 0);
  ASSERT_TRUE(server.send("partial"));
  char buffer[7];
  uint64_t total = 0;
  ASSERT_EQ(client.input->readFully(buffer, sizeof buffer, &total), 0);
  server.kill();
  EXPECT_EQ(client.input->readFully(buffer, sizeof buffer, &total), -106);
}

TEST_F(ZOpenSSLStreamTrusted, CancelEndsABlockedRead) {
  connect();
  ASSERT_EQ(client.tls->handshake(), 0);
  std::atomic<int32_t> result{1};
  std::thread reader([&] {
    char buffer[4];
    uint64_t total = 0;
    result = client.input->readFully(buffer, sizeof buffer, &total);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(result.load(), 1);
  client.input->cancel();
  reader.join();
  EXPECT_EQ(result.load(), -3);
  // Both directions are gone.
  EXPECT_EQ(client.output->write("x", 1), -1);
}

TEST_F(ZOpenSSLStreamTrusted, CancelEndsABlockedWrite) {
  // The server's output is never drained: it stops reading once its pipe is
  // full, and the client's writes stall.
  connect({}, false);
  ASSERT_EQ(client.tls->handshake(), 0);
  std::atomic<int64_t> written{0};
  std::atomic<int32_t> result{1};
  std::thread writer([&] {
    const std::string block(65536, 'w');
    for (;;) {
      const int32_t code = client.output->write(block.data(), block.size());
      if (code != 0) {
        result = code;
        return;
      }
      written += static_cast<int64_t>(block.size());
    }
  });
  // Stalled: nothing more moved for a while.
  int64_t last = -1;
  for (int i = 0; i < 600 && written.load() != last; ++i) {
    last = written.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(result.load(), 1);
  client.output->cancel();
  writer.join();
  EXPECT_EQ(result.load(), -3);
}

TEST_F(ZOpenSSLStreamTrusted, SixteenMebibytesBothWaysAtOnce) {
  connect();
  ASSERT_EQ(client.tls->handshake(), 0);
  constexpr size_t kSize = 16 * 1024 * 1024;
  std::string up(kSize, '\0');
  std::string down(kSize, '\0');
  for (size_t i = 0; i < kSize; ++i) {
    up[i] = static_cast<char>((i * 7 + i / 65536) & 0xFF);
    down[i] = static_cast<char>((i * 13 + 5 + i / 4099) & 0xFF);
  }
  // A small receive buffer and one long write: the server soon stalls
  // sending to the client and stops reading meanwhile, so the client's write
  // stalls too, and only a reader that is not held up by it keeps both going.
  auto* info = zCastBorrowed<MStreamSocketInfo>(client.plainInput.get());
  ASSERT_TRUE(info);
  info->socket()->setReceiveBufferSize(131072);
  std::thread feeder([&] { server.send(down); });
  std::atomic<int32_t> writeResult{1};
  std::thread writer([&] { writeResult = client.output->write(up.data(), kSize); });
  std::string received(kSize, '\0');
  uint64_t total = 0;
  client.input->setTimeout(120);
  EXPECT_EQ(client.input->readFully(received.data(), kSize, &total), 0);
  writer.join();
  feeder.join();
  EXPECT_EQ(writeResult.load(), 0);
  EXPECT_TRUE(received == down);
  const std::string arrived = server.output(kSize, 120);
  EXPECT_EQ(arrived.size(), kSize);
  EXPECT_TRUE(arrived == up);
}

}  // namespace

namespace {

TEST(ZOpenSSLStream, ServerRoleAgainstOpenSSLClient) {
  const TestCertificates& set = certificates();
  ZSmartPtr<ZSocketEndpoint> endpoint;
  ZSmartPtr<ZServerSocket> listener = listenOnLoopback(kZSocketFamilyIPv4, &endpoint);
  ASSERT_TRUE(listener);
  tls_test::OpenSSLProcess client;
  ASSERT_TRUE(client.spawn({"s_client", "-connect", "127.0.0.1:" + std::to_string(endpoint->port()), "-quiet",
                            "-CAfile", set.ca.certificate, "-verify_return_error", "-verify_hostname", "localhost"}));
  client.drainOutput();
  ZSmartPtr<ZSocket> accepted;
  ASSERT_EQ(listener->acceptWithTimeout(20, &accepted), 0);
  const ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(accepted.get());
  const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(accepted.get());
  const ZSmartPtr<ZSSLStream> tls = ZSSLStream::createImplementation();
  const ZSmartPtr<ZData> chain =
      tls_test::dataOf(file_test::readFile(set.localhost.certificate) + file_test::readFile(set.ca.certificate));
  const ZSmartPtr<ZData> key = tls_test::dataOf(file_test::readFile(set.localhost.key));
  EXPECT_EQ(tls->startServer(input.get(), output.get(), chain.get(), tls_test::dataOf("no key").get()), -1);
  EXPECT_FALSE(tls->inputStream());
  ASSERT_EQ(tls->startServer(input.get(), output.get(), chain.get(), key.get()), 0);
  ASSERT_EQ(tls->handshake(), 0) << client.errors();
  // The client sent no certificate.
  EXPECT_FALSE(tls->peerCertificate());
  const ZSmartPtr<ZSSLOutputStream> tlsOutput = tls->outputStream();
  ASSERT_EQ(tlsOutput->write("from the server\n", 16), 0);
  EXPECT_EQ(client.output(16), "from the server\n");
  ASSERT_TRUE(client.send("from the client\n"));
  char received[16];
  uint64_t total = 0;
  EXPECT_EQ(tls->inputStream()->readFully(received, sizeof received, &total), 0);
  EXPECT_EQ(std::string(received, sizeof received), "from the client\n");
}

}  // namespace
