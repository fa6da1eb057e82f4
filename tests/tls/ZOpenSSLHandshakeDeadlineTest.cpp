// The blocking handshake ends by one deadline, the transport's time-out from
// its start, however the peer paces its bytes; a wait for data bounds the
// handshake it runs by its own time-out and leaves the rest for later.

#include <gtest/gtest.h>

#include <string>

#include "foundation/ZClock.h"
#include "security/ZSSLStream.h"
#include "tests/network/DrippingPeerTestSupport.h"
#include "tests/tls/OpenSSLPeer.h"
#include "tests/tls/TestCertificates.h"
#include "tests/tls/TrustedTestCA.h"

namespace {

using namespace dripping_peer;
using namespace std::chrono_literals;
using tls_test::connectClient;

constexpr double kTransportTimeout = 0.5;

// A handshake record header that announces 100 bytes, then the bytes: a
// server that sends it a byte at a time takes seconds over it.
const std::string kSlowRecord = std::string("\x16\x03\x03\x00\x64", 5) + std::string(100, '\0');

struct DeadlineCase {
  const char* name;
  Drip drip;
};

void PrintTo(const DeadlineCase& c, std::ostream* out) { *out << c.name; }

class HandshakeDeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(HandshakeDeadlineTest, EndsByTheTransportTimeOut) {
  DrippingPeer server(GetParam().drip);
  tls_test::TLSClient client = connectClient(server.port(), "localhost", 0);
  ASSERT_TRUE(client.input);
  client.plainInput->setTimeout(kTransportTimeout);
  const double start = ZClock::monotonic()->now();
  EXPECT_EQ(client.tls->handshake(), -12000);
  const double elapsed = secondsSince(start);
  EXPECT_GE(elapsed, kTransportTimeout - 0.05);
  EXPECT_LT(elapsed, kTransportTimeout + kDeadlineSlack);
}

INSTANTIATE_TEST_SUITE_P(Peers, HandshakeDeadlineTest,
                         ::testing::Values(DeadlineCase{"silent", Drip{}},
                                           DeadlineCase{"dripping", Drip{kSlowRecord, 40ms}}),
                         [](const ::testing::TestParamInfo<DeadlineCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(HandshakeDeadline, WaitForDataKeepsItsOwnTimeOut) {
  DrippingPeer server(Drip{});
  tls_test::TLSClient client = connectClient(server.port(), "localhost", 0);
  ASSERT_TRUE(client.input);
  client.plainInput->setTimeout(30);
  const double start = ZClock::monotonic()->now();
  EXPECT_EQ(client.input->waitForDataWithTimeout(0.3), -102);
  EXPECT_LT(secondsSince(start), 0.3 + kDeadlineSlack);
  EXPECT_EQ(client.input->waitForDataWithTimeout(0), -102);
}

TEST(HandshakeDeadline, HandshakeGoesOnAcrossShortWaits) {
  const tls_test::TrustTestCA trust;
  const tls_test::TestCertificates& set = tls_test::TestCertificates::shared();
  ASSERT_TRUE(set.valid());
  tls_test::OpenSSLServer server;
  ASSERT_TRUE(server.startWith(set.localhost.certificate, set.localhost.key)) << server.errors();
  server.drainOutput();
  tls_test::TLSClient client = connectClient(server.port(), "localhost", 0);
  ASSERT_TRUE(client.input);
  ASSERT_TRUE(server.send("ready\n"));
  // Each wait may end in the middle of the handshake; the next goes on.
  int32_t waited = -102;
  const double start = ZClock::monotonic()->now();
  while (waited == -102 && secondsSince(start) < 30) waited = client.input->waitForDataWithTimeout(0.005);
  ASSERT_EQ(waited, 0);
  EXPECT_EQ(client.tls->handshake(), 0);
  char buffer[16];
  uint64_t count = 0;
  ASSERT_EQ(client.input->read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "ready\n");
}

}  // namespace
