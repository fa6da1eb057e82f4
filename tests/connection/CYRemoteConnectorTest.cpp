// The remote connector against real peers on loopback: Xvnc directly and
// through tinyproxy, microsocks and dante set as the process's proxy; the
// failures a user sees; a stop honoured at every point; and where each kind
// of record connects to.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "app/connection/CYRemoteConnection.h"
#include "app/connection/CYRemoteConnector.h"
#include "foundation/ZData.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZProxySettings.h"
#include "network/ZProxySettingsCustom.h"
#include "platform/Security/ZKeychainLinux.h"
#include "platform/SystemConfiguration/ZProxySettingsEnvironment.h"
#include "tests/connection/ConnectionTestSupport.h"
#include "tests/foundation/MainThreadTestSupport.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/http/ProxyTestSupport.h"
#include "tests/proxy/ProxyClientTestSupport.h"
#include "tests/support/XvncPeer.h"

namespace {

using namespace connection_test;
using Clock = std::chrono::steady_clock;

constexpr char kVersion[] = "RFB 003.008\n";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

ZSmartPtr<CYRemoteConnector> connectorTo(const char* host, int64_t port, SSHServerSettings* ssh = nullptr,
                                         const char* type = RFBServerSettings::kConnectionTypeVNC) {
  ZSmartPtr<RFBServerSettings> settings = settingsFor(type, host, port);
  return CYRemoteConnector::create(settings.get(), ssh, nullptr, 0);
}

ZSmartPtr<SSHServerSettings> sshServer(const char* host, std::optional<int32_t> port) {
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(nullptr);
  if (host) server->setHost(zString(host).get());
  if (port) server->setPort(ZNumber::numberWithInt(*port).get());
  return server;
}

ZSmartPtr<ZProxyInfo> proxyInfo(const char* type, int64_t port, const char* user = nullptr,
                                const char* password = nullptr) {
  return ZProxyInfo::create(zString(type).get(), zString("127.0.0.1").get(), port, zString(user).get(),
                            zString(password).get());
}

// The process's proxy settings for the test, and none afterwards.
class ProcessProxy {
 public:
  ProcessProxy() = default;
  ~ProcessProxy() {
    ZProxySettings::setCurrent(nullptr);
    unsetenv("all_proxy");
  }
  ProcessProxy(const ProcessProxy&) = delete;
  ProcessProxy& operator=(const ProcessProxy&) = delete;

  // A list of one: used for every scheme.
  void use(ZProxyInfo* proxy) {
    ZSmartPtr<ZProxySettingsCustom> settings = ZProxySettingsCustom::create();
    settings->addProxy(proxy);
    ZProxySettings::setCurrent(settings.get());
  }
  // The system's settings from the environment, with the SOCKS password in
  // a keychain of the test's own.
  bool useEnvironmentSocks(int64_t port, const char* user, const std::string& password) {
    if (!m_folder.valid()) return false;
    m_keychain = ZKeychainLinux::createWithLocations(zString(m_folder.path("Keychain")).get(),
                                                     zString(m_folder.path("Keychain.key")).get());
    if (!m_keychain) return false;
    ZSmartPtr<ZMutableDictionary> query = ZProxySettingsEnvironment::socksPasswordQuery(
        zString("127.0.0.1").get(), port, zString(user).get());
    ZSmartPtr<ZMutableDictionary> item = zMutableCopyAs<ZMutableDictionary>(query.get());
    item->setObjectForKey(ZData::createWithBytes(password.data(), password.size()).get(), kZKeychainData);
    if (m_keychain->setItem(query.get(), item.get()) != 0) return false;
    const std::string url = "socks5://" + std::string(user) + "@127.0.0.1:" + std::to_string(port);
    setenv("all_proxy", url.c_str(), 1);
    ZProxySettings::setCurrent(ZProxySettingsEnvironment::createWithKeychain(m_keychain.get()).get());
    return true;
  }

 private:
  file_test::TemporaryFolder m_folder;
  ZSmartPtr<ZKeychainLinux> m_keychain;
};

class ConnectorWithXvnc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (XvncPeer::program().empty()) return;
    s_xvnc = new XvncPeer();
    if (!s_xvnc->start()) {
      delete s_xvnc;
      s_xvnc = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete s_xvnc;
    s_xvnc = nullptr;
  }
  void SetUp() override {
    if (!s_xvnc) GTEST_SKIP() << "Xvnc (tigervnc-standalone-server) is not installed or did not start";
  }

  static int64_t port() { return s_xvnc->port(); }

  // The server's version line is the first thing the streams carry.
  static void expectGreeting(CYRemoteConnector* connector) {
    ZSmartPtr<ZInputStream> input = connector->inputStream();
    ASSERT_TRUE(input && connector->outputStream());
    input->setTimeout(10);
    EXPECT_EQ(proxy_client_test::readExactly(input.get(), 12), kVersion);
  }

  static inline XvncPeer* s_xvnc = nullptr;
};

TEST_F(ConnectorWithXvnc, ConnectsDirectlyAndCountsTheBytes) {
  ZSmartPtr<RFBServerSettings> settings = settingsFor(RFBServerSettings::kConnectionTypeVNC, "127.0.0.1", port());
  ZSmartPtr<CYRemoteConnector> connector = CYRemoteConnector::create(settings.get(), nullptr, nullptr, 0);
  ASSERT_EQ(connector->connect(false), 0);
  expectGreeting(connector.get());
  ZSmartPtr<ZSocket> socket = CYRemoteConnection::findSocketInputStream(connector->inputStream().get());
  ASSERT_TRUE(socket);
  EXPECT_GE(socket->totalBytesRead(), 12u);
  ZSmartPtr<ZOutputStream> output = connector->outputStream();
  ASSERT_EQ(output->write(kVersion, 12), 0);
  EXPECT_GE(socket->totalBytesWritten(), 12u);
  EXPECT_EQ(connector->cloudTransportInfo(), nullptr);
  EXPECT_EQ(settings->macAddress(), nullptr) << "a loopback peer has no hardware address";
}

TEST_F(ConnectorWithXvnc, ConnectDirectSkipsTheProxy) {
  ProcessProxy proxy;
  proxy.use(proxyInfo("https", closedPort(kZSocketFamilyIPv4)).get());
  ZSmartPtr<CYRemoteConnector> connector = connectorTo("127.0.0.1", port());
  ASSERT_EQ(connector->connectDirect(nullptr), 0);
  expectGreeting(connector.get());
}

struct ProxyCase {
  const char* name;
};

class ConnectorThroughProxy : public ConnectorWithXvnc, public ::testing::WithParamInterface<ProxyCase> {};

// Each kind of proxy, set as the process's proxy, carries the session.
TEST_P(ConnectorThroughProxy, ReachesXvnc) {
  const std::string kind = GetParam().name;
  ProcessProxy process;
  std::unique_ptr<proxy_test::LoopbackDaemon> daemon;
  if (kind == "TinyproxyConnect") {
    if (proxy_test::Tinyproxy::program().empty()) GTEST_SKIP() << "tinyproxy is not installed";
    daemon = std::make_unique<proxy_test::Tinyproxy>("calyra", "secret12");
    ASSERT_TRUE(daemon->start()) << daemon->output();
    process.use(proxyInfo("https", daemon->port(), "calyra", "secret12").get());
  } else if (kind == "MicrosocksSocks5FromTheEnvironment") {
    if (proxy_test::Microsocks::program().empty()) GTEST_SKIP() << "microsocks is not installed";
    daemon = std::make_unique<proxy_test::Microsocks>("calyra", "secret12");
    ASSERT_TRUE(daemon->start()) << daemon->output();
    ASSERT_TRUE(process.useEnvironmentSocks(daemon->port(), "calyra", "secret12"));
  } else {
    if (proxy_test::Dante::program().empty()) GTEST_SKIP() << "danted is not installed";
    daemon = std::make_unique<proxy_test::Dante>();
    ASSERT_TRUE(daemon->start()) << daemon->output();
    process.use(proxyInfo("socks4", daemon->port()).get());
  }
  ZSmartPtr<CYRemoteConnector> connector = connectorTo("127.0.0.1", port());
  ASSERT_EQ(connector->connect(false), 0) << daemon->output();
  expectGreeting(connector.get());
}

INSTANTIATE_TEST_SUITE_P(Proxies, ConnectorThroughProxy,
                         ::testing::Values(ProxyCase{"TinyproxyConnect"}, ProxyCase{"MicrosocksSocks5FromTheEnvironment"},
                                           ProxyCase{"DanteSocks4"}),
                         [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

// Through an SSH tunnel the socket goes to the SSH server, never through the
// proxy.
TEST_F(ConnectorWithXvnc, AnSSHTunnelBypassesTheProxy) {
  proxy_client_test::ScriptedProxy recorder({});
  ProcessProxy process;
  process.use(proxyInfo("socks", recorder.port()).get());
  const int before = TestSSHConnector::s_sessions;
  ZSmartPtr<SSHServerSettings> ssh = sshServer("127.0.0.1", static_cast<int32_t>(port()));
  ZSmartPtr<CYRemoteConnector> connector = connectorTo("computer.example", 5900, ssh.get());
  ASSERT_TRUE(connector->sshConnector());
  ASSERT_EQ(connector->connect(true), 0);
  EXPECT_EQ(TestSSHConnector::s_sessions, before + 1);
  expectGreeting(connector.get());
  EXPECT_EQ(recorder.received(), "") << "the proxy saw the connection";
}

TEST(CYRemoteConnector, ReportsWhyItCouldNotConnect) {
  struct Case {
    const char* name;
    bool badProxy;
    int32_t result;
  };
  for (const Case& c : {Case{"an unusable proxy", true, -700}, Case{"a refused port", false, -104}}) {
    ProcessProxy process;
    if (c.badProxy) process.use(proxyInfo("https", closedPort(kZSocketFamilyIPv4)).get());
    proxy_client_test::Target target;
    const int64_t port = c.badProxy ? target.port() : closedPort(kZSocketFamilyIPv4);
    ZSmartPtr<CYRemoteConnector> connector = connectorTo("127.0.0.1", port);
    EXPECT_EQ(connector->connect(false), c.result) << c.name;
    EXPECT_FALSE(target.accepted()) << c.name << ": nothing may go direct";
    EXPECT_EQ(connector->inputStream(), nullptr) << c.name;
  }
}

// --- Stopping

// A SOCKS proxy that accepts and never answers: stop ends the handshake.
TEST(CYRemoteConnectorStop, EndsAHandshakeWithASilentProxyAtOnce) {
  proxy_client_test::ScriptedProxy silent({proxy_client_test::ProxyStep{3, {}}});
  ProcessProxy process;
  process.use(proxyInfo("socks", silent.port()).get());
  ZSmartPtr<CYRemoteConnector> connector = connectorTo("127.0.0.1", 5900);
  std::atomic<int32_t> result{1};
  std::atomic<double> returned{0};
  const Clock::time_point start = Clock::now();
  std::thread session([&] {
    result = connector->connect(false);
    returned = secondsSince(start);
  });
  while (silent.received().size() < 3 && secondsSince(start) < 10) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(silent.received().size(), 3u) << "the greeting never reached the proxy";
  const double stopped = secondsSince(start);
  connector->stop();
  session.join();
  EXPECT_EQ(result.load(), -3);
  EXPECT_LT(returned.load() - stopped, 0.2);
}

// A stop that comes before the connect creates its socket connector still
// cancels it.
TEST(CYRemoteConnectorStop, ABeforehandStopCancelsTheConnect) {
  proxy_client_test::Target target;
  for (int repeat = 0; repeat < 2; ++repeat) {
    ZSmartPtr<CYRemoteConnector> connector = connectorTo("127.0.0.1", target.port());
    connector->stop();
    if (repeat == 1) connector->stop();  // a second stop changes nothing
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(connector->connect(false), -3);
    EXPECT_EQ(connector->connectDirect(nullptr), -3);
    EXPECT_LT(secondsSince(start), 0.2);
  }
  EXPECT_FALSE(target.accepted());
}

// A stop racing the connect at any point: the connect either finished first
// or answers -3, and never runs on.
TEST(CYRemoteConnectorStop, RacesWithTheConnectEndEitherWay) {
  ZSmartPtr<ZSocketEndpoint> endpoint;
  ZSmartPtr<ZServerSocket> listener = listenOnLoopback(kZSocketFamilyIPv4, &endpoint, 1024);
  ASSERT_TRUE(listener);
  std::mt19937 random(36);
  int cancelled = 0;
  for (int round = 0; round < 1000; ++round) {
    ZSmartPtr<CYRemoteConnector> connector = connectorTo("127.0.0.1", endpoint->port());
    std::atomic<int32_t> result{1};
    std::thread session([&] { result = connector->connect(false); });
    const auto pause = std::chrono::microseconds(random() % 400);
    std::this_thread::sleep_for(pause);
    const Clock::time_point stopped = Clock::now();
    connector->stop();
    session.join();
    ASSERT_TRUE(result == 0 || result == -3) << "round " << round << ": " << result;
    ASSERT_LT(secondsSince(stopped), 1.0) << "round " << round;
    if (result == -3) ++cancelled;
    ZSmartPtr<ZSocket> accepted;
    while (listener->acceptWithTimeout(0, &accepted) == 0) accepted->cancel();
  }
  RecordProperty("cancelled", cancelled);
}

class CloudConnectorTest : public ::testing::Test {
 protected:
  void TearDown() override { TestCloudConnector::s_answer = TestCloudConnector::Answer::kNever; }

  static ZSmartPtr<CYRemoteConnector> cloudConnector(uint32_t flags = 0) {
    ZSmartPtr<RFBServerSettings> settings = settingsFor(RFBServerSettings::kConnectionTypeVNC);
    settings->setAgentKind(zString(RFBServerSettings::kAgentCloud).get());
    return CYRemoteConnector::create(settings.get(), nullptr, nullptr, flags);
  }
};

TEST_F(CloudConnectorTest, StopEndsAWaitNobodyAnswers) {
  ZSmartPtr<CYRemoteConnector> connector = cloudConnector();
  ASSERT_TRUE(connector->cloudConnector());
  const int starts = TestCloudConnector::s_starts;
  std::atomic<int32_t> result{1};
  std::thread session([&] { result = connector->connectViaCloud(); });
  while (TestCloudConnector::s_starts == starts) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int stops = TestCloudConnector::s_stops;
  const Clock::time_point stopped = Clock::now();
  connector->stop();
  session.join();
  EXPECT_EQ(result.load(), -3);
  EXPECT_LT(secondsSince(stopped), 0.2);
  EXPECT_EQ(TestCloudConnector::s_stops, stops + 1) << "the cloud connector is stopped too";
  connector->stop();
  EXPECT_EQ(TestCloudConnector::s_stops, stops + 1) << "a second stop changes nothing";
}

TEST_F(CloudConnectorTest, DeliversTheCloudConnectorsFailureOnTheMainLoop) {
  TestCloudConnector::s_answer = TestCloudConnector::Answer::kFail;
  TestCloudConnector::s_failure = -10003;
  ZSmartPtr<CYRemoteConnector> connector = cloudConnector();
  std::atomic<int32_t> result{1};
  std::thread session([&] { result = connector->connectViaCloud(); });
  EXPECT_TRUE(runMainLoopUntil([&] { return result.load() != 1; }, 10));
  session.join();
  EXPECT_EQ(result.load(), -10003);
}

// A result that arrives after the stop does not count: the answer is -3.
TEST_F(CloudConnectorTest, AStopBeforeTheResultIsTakenWins) {
  TestCloudConnector::s_answer = TestCloudConnector::Answer::kReady;
  ZSmartPtr<CYRemoteConnector> connector = cloudConnector();
  const int starts = TestCloudConnector::s_starts;
  std::atomic<int32_t> result{1};
  std::thread session([&] { result = connector->connectViaCloud(); });
  while (TestCloudConnector::s_starts == starts) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  connector->stop();
  session.join();
  runMainLoopUntil([] { return false; }, 0.1);  // the posted result lands after the stop
  EXPECT_EQ(result.load(), -3);
}

TEST_F(CloudConnectorTest, TellsTheCloudConnectorWhichPathsItMayTake) {
  struct Case {
    uint32_t flags;
    bool direct, udp;
  };
  for (const Case& c : {Case{0, true, true}, Case{1u << 20, true, false}, Case{1u << 21, false, true}}) {
    TestCloudConnector::s_answer = TestCloudConnector::Answer::kFail;
    ZSmartPtr<CYRemoteConnector> connector = cloudConnector(c.flags);
    std::atomic<int32_t> result{1};
    std::thread session([&] { result = connector->connectViaCloud(); });
    EXPECT_TRUE(runMainLoopUntil([&] { return result.load() != 1; }, 10));
    session.join();
    auto* cloud = static_cast<TestCloudConnector*>(connector->cloudConnector().get());
    EXPECT_EQ(cloud->allowedDirect(), c.direct) << c.flags;
    EXPECT_EQ(cloud->allowedUDP(), c.udp) << c.flags;
  }
}

TEST(CYRemoteConnector, OnlyCloudComputersGetACloudConnector) {
  ZSmartPtr<CYRemoteConnector> connector = connectorTo("127.0.0.1", 5900);
  EXPECT_EQ(connector->cloudConnector(), nullptr);
  EXPECT_EQ(connector->sshConnector(), nullptr);
  EXPECT_EQ(connector->connectViaCloud(), -1);
}

// --- Where a record connects to

TEST(CYRemoteConnector, ResolvesTheTargetOfEachKindOfRecord) {
  struct Case {
    const char* name;
    const char* type;
    const char* address;
    int64_t port;  // 0: none stored
    bool gateway;
    bool ssh;
    const char* sshHost;
    std::optional<int32_t> sshPort;
    const char* expectedHost;  // null: no host
    int64_t expectedPort;
  };
  const Case cases[] = {
      {"VNC", RFBServerSettings::kConnectionTypeVNC, "host.example", 5901, false, false, nullptr, {}, "host.example",
       5901},
      {"VNCDefaultPort", RFBServerSettings::kConnectionTypeVNC, "host.example", 0, false, false, nullptr, {},
       "host.example", 5900},
      {"RDPDefaultPort", RFBServerSettings::kConnectionTypeRDP, "host.example", 0, false, false, nullptr, {},
       "host.example", 3389},
      {"VELADefaultPort", RFBServerSettings::kConnectionTypeCYP, "host.example", 0, false, false, nullptr, {},
       "host.example", 5850},
      {"RDPGateway", RFBServerSettings::kConnectionTypeRDP, "host.example", 0, true, false, nullptr, {},
       "gateway.example", 443},
      {"GatewayOnlyForRDP", RFBServerSettings::kConnectionTypeVNC, "host.example", 0, true, false, nullptr, {},
       "host.example", 5900},
      {"SSHWinsOverTheGateway", RFBServerSettings::kConnectionTypeRDP, "host.example", 0, true, true, "ssh.example",
       2222, "ssh.example", 2222},
      {"SSHDefaultPort", RFBServerSettings::kConnectionTypeVNC, "host.example", 0, false, true, "ssh.example", {},
       "ssh.example", 22},
      {"SSHBlankHostTakesTheAddress", RFBServerSettings::kConnectionTypeVNC, "host.example", 0, false, true, " \t ",
       {}, "host.example", 22},
      {"SSHNoHostTakesTheAddress", RFBServerSettings::kConnectionTypeVNC, "host.example", 0, false, true, nullptr,
       {}, "host.example", 22},
  };
  for (const Case& c : cases) {
    ZSmartPtr<RFBServerSettings> settings = settingsFor(c.type, c.address, c.port);
    if (c.gateway) {
      settings->setObjectForKey(ZNumber::numberWithBool(true).get(), zString("rdp.tsgEnabled").get());
      settings->setObjectForKey(zString("gateway.example").get(), zString("rdp.tsgHost").get());
      settings->setObjectForKey(ZNumber::numberWithInt(443).get(), zString("rdp.tsgPort").get());
    }
    ZSmartPtr<SSHServerSettings> ssh = c.ssh ? sshServer(c.sshHost, c.sshPort) : nullptr;
    ZSmartPtr<CYRemoteConnector> connector = CYRemoteConnector::create(settings.get(), ssh.get(), nullptr, 0);
    ZSmartPtr<ZString> host;
    int64_t port = 0;
    connector->resolveTarget(&host, &port);
    EXPECT_EQ(host ? zUTF8(host.get()) : "(none)", c.expectedHost) << c.name;
    EXPECT_EQ(port, c.expectedPort) << c.name;
  }
}

TEST(CYRemoteConnector, AHostAliasOfTheOptionsReplacesTheHost) {
  struct Case {
    const char* name;
    ZSmartPtr<ZObject> aliases;
    const char* expected;
  };
  const Case cases[] = {
      {"FirstOfTheArray", ZArray::createWithObjects(zString("alias.example"), zString("second.example")),
       "alias.example"},
      {"EmptyArrayChangesNothing", ZArray::create(), "host.example"},
      {"NotAnArrayChangesNothing", zString("alias.example"), "host.example"},
      {"ANonStringLeavesNoHost", ZArray::createWithObjects(ZNumber::numberWithInt(7)), nullptr},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZMutableDictionary> options = ZMutableDictionary::create();
    options->setObjectForKey(c.aliases.get(), zString("host.example").get());
    ZSmartPtr<RFBServerSettings> settings = settingsFor(RFBServerSettings::kConnectionTypeVNC, "host.example");
    ZSmartPtr<CYRemoteConnector> connector = CYRemoteConnector::create(settings.get(), nullptr, options.get(), 0);
    ZSmartPtr<ZString> host;
    int64_t port = 0;
    connector->resolveTarget(&host, &port);
    EXPECT_EQ(host ? zUTF8(host.get()) : std::string("(none)"), c.expected ? c.expected : "(none)") << c.name;
    if (!c.expected) {
      EXPECT_EQ(connector->connect(false), -1500) << c.name << ": no host, no connection";
    }
  }
}

}  // namespace
