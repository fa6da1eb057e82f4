// The cloud service's launcher as GoogleTest programs use it: start, the test
// CA that a TLS client verifies the listeners with (OpenSSL directly, not the
// client code), the browser's part of a login, the control API, the request
// log, and the stop by PID.

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <fstream>
#include <string>

#include "tests/support/CloudSim.h"
#include "tests/support/PeerProcess.h"

namespace {

using cloud_test::CloudSim;
using cloud_test::CloudSimOptions;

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

  const cloud_test::CloudSimTLSReply main = sim.httpsExchange(sim.httpsPort(), kRegister);
  ASSERT_TRUE(main.handshake);
  EXPECT_EQ(main.reply.rfind("HTTP/1.1 200", 0), 0u) << main.reply;
  EXPECT_NE(main.reply.find("\r\n\r\nbplist00"), std::string::npos);

  const cloud_test::CloudSimTLSReply wrongHost = sim.httpsExchange(sim.wrongHostPort(), kRegister);
  EXPECT_FALSE(wrongHost.handshake);
  EXPECT_EQ(wrongHost.verifyResult, X509_V_ERR_IP_ADDRESS_MISMATCH);
  const cloud_test::CloudSimTLSReply selfSigned = sim.httpsExchange(sim.selfSignedPort(), kRegister);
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
  EXPECT_EQ(sim.httpsExchange(sim.httpsPort(), kRegister).reply.rfind("HTTP/1.1 500", 0), 0u);
  EXPECT_EQ(sim.httpsExchange(sim.httpsPort(), kRegister).reply.rfind("HTTP/1.1 200", 0), 0u);

  int httpStatus = 0;
  EXPECT_TRUE(sim.control("no_such_action", nlohmann::json::object(), &httpStatus).is_null());
  EXPECT_EQ(httpStatus, 404);
  EXPECT_FALSE(sim.addFault({{"name", "register"}, {"no_such_mode", true}}));
}

TEST(CloudSimTest, TheAuthorizePageRedirectsWithTheAccountsTokensAndTheState) {
  CloudSim sim;
  ASSERT_TRUE(sim.ready());
  ASSERT_FALSE(sim.addAccount("a@example.com", "secret").empty());
  const std::string location = sim.authorizeRedirect(
      "client_id=com.example&machineuid=m1&redirect_uri=calyra%3A%2F%2Fgsauth%2F&response_type=token&state=n0nce");
  EXPECT_EQ(location.rfind("calyra://gsauth/#status=0&access_token=at-", 0), 0u) << location;
  EXPECT_NE(location.find("&refresh_token=rt-"), std::string::npos);
  EXPECT_EQ(location.substr(location.size() - 12), "&state=n0nce");
  // Another redirect address is refused, so nothing redirects there.
  EXPECT_EQ(sim.authorizeRedirect("client_id=c&redirect_uri=https%3A%2F%2Fevil.example%2F&response_type=token"), "");
  const nlohmann::json grants = sim.accountState("a@example.com")["grants"];
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0]["machineuid"], "m1");
}

TEST(CloudSimTest, AnEmptyBasePathServesFromTheRoot) {
  CloudSim sim(CloudSimOptions{.basePath = ""});
  ASSERT_TRUE(sim.ready());
  EXPECT_EQ(sim.baseURL(), "https://127.0.0.1:" + std::to_string(sim.httpsPort()));
  const std::string request =
      "POST /register HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(sim.httpsExchange(sim.httpsPort(), request).reply.rfind("HTTP/1.1 200", 0), 0u);
}

TEST(CloudSimTest, StopEndsTheProcessAndItsListeners) {
  CloudSim sim;
  ASSERT_TRUE(sim.ready());
  const int64_t control = sim.controlPort();
  const std::string folder = sim.caPath().substr(0, sim.caPath().rfind('/'));
  sim.stop();
  EXPECT_EQ(sim.pid(), -1);
  EXPECT_FALSE(sim.ready());
  EXPECT_EQ(connectToLoopback(control), -1);
  EXPECT_FALSE(std::ifstream(folder + "/ca.pem").good());
}

}  // namespace
