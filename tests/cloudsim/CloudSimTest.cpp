// The cloud service's launcher as GoogleTest programs use it: start, the test
// CA that a TLS client verifies the listeners with (OpenSSL directly, not the
// client code), the control API, the request log, and the stop by PID.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/CloudSim.h"

namespace {

using cloud_test::CloudSim;
using cloud_test::CloudSimOptions;

int connectLoopback(int64_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// One HTTPS request to 127.0.0.1 verified against the CA; the verification
// result and, when the handshake passed, the reply's first bytes.
struct TLSReply {
  long verifyResult = X509_V_OK;
  bool handshake = false;
  std::string reply;
};

TLSReply httpsRequest(int64_t port, const std::string& caPath, const std::string& request) {
  TLSReply result;
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(context, caPath.c_str(), nullptr);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL* ssl = SSL_new(context);
  SSL_set1_host(ssl, "127.0.0.1");
  const int fd = connectLoopback(port);
  SSL_set_fd(ssl, fd);
  result.handshake = fd >= 0 && SSL_connect(ssl) == 1;
  result.verifyResult = SSL_get_verify_result(ssl);
  if (result.handshake && SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0) {
    char buffer[4096];
    for (int got; (got = SSL_read(ssl, buffer, sizeof buffer)) > 0;) result.reply.append(buffer, got);
  }
  SSL_free(ssl);
  SSL_CTX_free(context);
  if (fd >= 0) close(fd);
  return result;
}

const std::string kRegister =
    "POST /api/register HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

TEST(CloudSimTest, StartsEveryListenerWithATestCAThatVerifiesOnlyTheMainOne) {
  CloudSim sim(CloudSimOptions{.plainHTTP = true, .wrongHost = true, .selfSigned = true});
  ASSERT_TRUE(sim.ready());
  EXPECT_EQ(sim.baseURL(), "https://127.0.0.1:" + std::to_string(sim.httpsPort()) + "/api/");
  EXPECT_EQ(sim.plainBaseURL(), "http://127.0.0.1:" + std::to_string(sim.plainPort()) + "/api/");
  std::ifstream ca(sim.caPath());
  std::string firstLine;
  std::getline(ca, firstLine);
  EXPECT_EQ(firstLine, "-----BEGIN CERTIFICATE-----");

  const TLSReply main = httpsRequest(sim.httpsPort(), sim.caPath(), kRegister);
  ASSERT_TRUE(main.handshake);
  EXPECT_EQ(main.reply.rfind("HTTP/1.1 200", 0), 0u) << main.reply;
  EXPECT_NE(main.reply.find("\r\n\r\nbplist00"), std::string::npos);

  const TLSReply wrongHost = httpsRequest(sim.wrongHostPort(), sim.caPath(), kRegister);
  EXPECT_FALSE(wrongHost.handshake);
  EXPECT_EQ(wrongHost.verifyResult, X509_V_ERR_IP_ADDRESS_MISMATCH);
  const TLSReply selfSigned = httpsRequest(sim.selfSignedPort(), sim.caPath(), kRegister);
  EXPECT_FALSE(selfSigned.handshake);
  EXPECT_EQ(selfSigned.verifyResult, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);

  // Only the request that reached the service is in its log.
  EXPECT_EQ(sim.requestRoutes(), std::vector<std::string>{"register"});
  EXPECT_EQ(sim.requestLog()[0]["raw_path"], "/api/register");
  EXPECT_TRUE(sim.violations().empty());
}

TEST(CloudSimTest, ControlsAccountsTokensComputersAndFaults) {
  CloudSim sim;
  ASSERT_TRUE(sim.ready());
  EXPECT_EQ(sim.addAccount("a@example.com", "secret", std::vector<std::string>{"edit_groups"}),
            "5ebe2294ecd0e0f08eab7690d2a6ee69");
  const auto tokens = sim.issueTokens("a@example.com");
  ASSERT_TRUE(tokens);
  EXPECT_FALSE(tokens->accessToken.empty());
  EXPECT_NE(tokens->accessToken, tokens->refreshToken);
  EXPECT_FALSE(sim.issueTokens("nobody@example.com"));

  const nlohmann::json machine = {{"name", "Desk"}, {"machineuid", "m1"}, {"is_online", true}};
  const nlohmann::json group = {{"uid", "g"}, {"name", "G"}};
  ASSERT_TRUE(sim.setMachines("a@example.com", nlohmann::json::array({machine}), nlohmann::json::array({group})));
  const nlohmann::json state = sim.accountState("a@example.com");
  EXPECT_EQ(state["machines"], nlohmann::json::array({machine}));
  EXPECT_EQ(state["lastGroupsUpdate"], 1);

  ASSERT_TRUE(sim.addFault({{"name", "register"}, {"http_status", 500}}));
  EXPECT_EQ(httpsRequest(sim.httpsPort(), sim.caPath(), kRegister).reply.rfind("HTTP/1.1 500", 0), 0u);
  EXPECT_EQ(httpsRequest(sim.httpsPort(), sim.caPath(), kRegister).reply.rfind("HTTP/1.1 200", 0), 0u);

  int httpStatus = 0;
  EXPECT_TRUE(sim.control("no_such_action", nlohmann::json::object(), &httpStatus).is_null());
  EXPECT_EQ(httpStatus, 404);
  EXPECT_FALSE(sim.addFault({{"name", "register"}, {"no_such_mode", true}}));
}

TEST(CloudSimTest, AnEmptyBasePathServesFromTheRoot) {
  CloudSim sim(CloudSimOptions{.basePath = ""});
  ASSERT_TRUE(sim.ready());
  EXPECT_EQ(sim.baseURL(), "https://127.0.0.1:" + std::to_string(sim.httpsPort()));
  const std::string request =
      "POST /register HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(httpsRequest(sim.httpsPort(), sim.caPath(), request).reply.rfind("HTTP/1.1 200", 0), 0u);
}

TEST(CloudSimTest, StopEndsTheProcessAndItsListeners) {
  CloudSim sim;
  ASSERT_TRUE(sim.ready());
  const int64_t control = sim.controlPort();
  const std::string folder = sim.caPath().substr(0, sim.caPath().rfind('/'));
  sim.stop();
  EXPECT_EQ(sim.pid(), -1);
  EXPECT_FALSE(sim.ready());
  EXPECT_EQ(connectLoopback(control), -1);
  EXPECT_FALSE(std::ifstream(folder + "/ca.pem").good());
}

}  // namespace
