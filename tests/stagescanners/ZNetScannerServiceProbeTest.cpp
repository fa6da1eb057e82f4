// The service probes against real servers (Xvnc, sshd) and the scripted
// probe peer, each step driven as the port scanner drives it.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/discovery/ZNetScannerService.h"
#include "app/discovery/ZNetScannerServiceAMT.h"
#include "foundation/ZStringUTF8.h"
#include "tests/ssh/SSHTestSupport.h"
#include "tests/stagescanners/StageScannerTestSupport.h"
#include "tests/support/XvncPeer.h"

namespace {

using stage_test::attach;
using stage_test::connectedSocket;
using stage_test::ProbePeer;
using stage_test::runProbe;

ZSmartPtr<ZNetScannerService> makeService(uint32_t type, int64_t port) {
  return ZNetScannerService::create(type, port, false, 0, 0);
}

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

  // A service of the type probing a connection to a peer running the script.
  ZSmartPtr<ZNetScannerService> probeAgainst(const std::string& script, uint32_t type) {
    if (!m_peer.start("tcp", script)) return nullptr;
    ZSmartPtr<ZNetScannerService> service = makeService(type, m_peer.port());
    if (!attach(service.get(), connectedSocket("127.0.0.1", m_peer.port()).get(), m_clock.get())) return nullptr;
    return service;
  }

  ProbePeer m_peer;
  const ZSmartPtr<ZManualClock> m_clock = ZManualClock::create();
};

TEST_F(ProbeTest, XvncAnnouncesVersion38) {
  XvncPeer xvnc;
  ASSERT_TRUE(xvnc.start()) << xvnc.output();
  ZSmartPtr<ZNetScannerService> service = makeService(ZNetScannerService::kTypeVNC, xvnc.port());
  ASSERT_TRUE(attach(service.get(), connectedSocket("127.0.0.1", xvnc.port()).get(), m_clock.get()));
  runProbe(service.get(), m_clock.get());
  EXPECT_TRUE(service->isValid());
  auto* rfb = zCastBorrowed<ZNetScannerServiceRFB>(service.get());
  ASSERT_NE(rfb, nullptr);
  EXPECT_EQ(rfb->majorVersion(), 3u);
  EXPECT_EQ(rfb->minorVersion(), 8u);
  EXPECT_EQ(service->banner(), "RFB 003.008\n");
}

TEST_F(ProbeTest, SshdIsValidAfterExactlyFourBytes) {
  ssh_test::SSHServer sshd;
  std::string why;
  if (!sshd.start(&why)) GTEST_SKIP() << why;
  ZSmartPtr<ZNetScannerService> service = makeService(ZNetScannerService::kTypeSSH, sshd.port());
  ASSERT_TRUE(attach(service.get(), connectedSocket("127.0.0.1", sshd.port()).get(), m_clock.get()));
  runProbe(service.get(), m_clock.get());
  EXPECT_TRUE(service->isValid());
  // Nothing past the four bytes the check needs is read.
  EXPECT_EQ(service->banner(), "SSH-");
}

// Debian's xrdp on a port of the namespace, from a copy of its own
// configuration; stopped by its process id.
class XrdpPeer {
 public:
  ~XrdpPeer() { stopChildProcess(&m_pid); }

  bool start(std::string* why) {
    const std::string program = findProgram("xrdp");
    std::ifstream shipped("/etc/xrdp/xrdp.ini");
    if (program.empty() || !shipped) {
      *why = "xrdp is not installed";
      return false;
    }
    m_port = closedPort(kZSocketFamilyIPv4);
    std::string config;
    for (std::string line; std::getline(shipped, line);) {
      if (line.rfind("port=", 0) == 0 && config.find("[Xorg]") == std::string::npos)
        line = "port=tcp://127.0.0.1:" + std::to_string(m_port);
      else if (line.rfind("LogFile=", 0) == 0)
        line = "LogFile=" + m_folder.path("xrdp.log");
      else if (line.rfind("EnableSyslog=", 0) == 0)
        line = "EnableSyslog=false";
      config += line + "\n";
    }
    file_test::writeFile(m_folder.path("xrdp.ini"), config);
    m_pid = spawnPeer({program, "-n", "-c", m_folder.path("xrdp.ini")}, m_folder.path("output"));
    if (m_pid > 0 && stage_test::waitFor([&] { return connectedSocket("127.0.0.1", m_port) != nullptr; })) return true;
    *why = "xrdp did not start: " + file_test::readFile(m_folder.path("output"));
    return false;
  }

  int64_t port() const { return m_port; }

 private:
  file_test::TemporaryFolder m_folder;
  pid_t m_pid = -1;
  int64_t m_port = 0;
};

TEST_F(ProbeTest, XrdpIsValidWithNoByteExchanged) {
  XrdpPeer xrdp;
  std::string why;
  if (!xrdp.start(&why)) GTEST_SKIP() << why;
  ZSmartPtr<ZNetScannerService> service = makeService(ZNetScannerService::kTypeRDP, xrdp.port());
  const ZSmartPtr<ZSocket> socket = connectedSocket("127.0.0.1", xrdp.port());
  ASSERT_TRUE(attach(service.get(), socket.get(), m_clock.get()));
  EXPECT_FALSE(service->process(5, m_clock.get()));
  EXPECT_EQ(service->probeState(), ZNetScannerService::kStateVerdict);
  EXPECT_TRUE(service->isValid());
  EXPECT_EQ(socket->totalBytesRead(), 0u);
  EXPECT_EQ(socket->totalBytesWritten(), 0u);
}

TEST_F(ProbeTest, RdpCountsAsFoundWithoutAnyByte) {
  ZSmartPtr<ZNetScannerService> service = probeAgainst("silent", ZNetScannerService::kTypeRDP);
  ASSERT_TRUE(service);
  EXPECT_FALSE(service->process(5, m_clock.get()));
  EXPECT_EQ(service->probeState(), ZNetScannerService::kStateVerdict);
  EXPECT_TRUE(service->isValid());
  EXPECT_EQ(service->banner(), "");
}

TEST_F(ProbeTest, BannerInThreePiecesIsValidOnlyAfterTheThird) {
  ZSmartPtr<ZNetScannerService> service = probeAgainst("pieces", ZNetScannerService::kTypeVNC);
  ASSERT_TRUE(service);
  for (size_t piece = 1; piece <= 3; ++piece) {
    ASSERT_TRUE(stage_test::waitFor([&] {
      service->process(5, m_clock.get());
      return service->banner().size() == piece * 4;
    })) << "piece "
        << piece;
    if (piece < 3) {
      EXPECT_EQ(service->probeState(), ZNetScannerService::kStateReading);
      EXPECT_FALSE(service->isValid());
      m_peer.next();
    }
  }
  EXPECT_EQ(service->probeState(), ZNetScannerService::kStateVerdict);
  EXPECT_TRUE(service->isValid());
}

TEST_F(ProbeTest, SilentServiceFailsOnceTheTimeoutHasPassedSinceTheConnect) {
  ZSmartPtr<ZNetScannerService> service = probeAgainst("silent", ZNetScannerService::kTypeVNC);
  ASSERT_TRUE(service);
  EXPECT_FALSE(service->process(5, m_clock.get()));
  m_clock->advance(5);
  EXPECT_FALSE(service->process(5, m_clock.get()));
  EXPECT_EQ(service->probeState(), ZNetScannerService::kStateReading);
  m_clock->advance(0.25);
  EXPECT_FALSE(service->process(5, m_clock.get()));
  EXPECT_EQ(service->probeState(), ZNetScannerService::kStateVerdict);
  EXPECT_FALSE(service->isValid());
}

TEST_F(ProbeTest, WrongBannersAreNotValid) {
  struct Case {
    const char* script;
    uint32_t type;
  };
  // An SSH banner on the VNC port; an RFB banner on the SSH port.
  for (const Case& each : {Case{"ssh", ZNetScannerService::kTypeVNC}, Case{"rfb", ZNetScannerService::kTypeSSH}}) {
    SCOPED_TRACE(each.script);
    ProbePeer peer;
    ASSERT_TRUE(peer.start("tcp", each.script));
    ZSmartPtr<ZNetScannerService> service = makeService(each.type, peer.port());
    ASSERT_TRUE(attach(service.get(), connectedSocket("127.0.0.1", peer.port()).get(), m_clock.get()));
    runProbe(service.get(), m_clock.get());
    EXPECT_EQ(service->probeState(), ZNetScannerService::kStateVerdict);
    EXPECT_FALSE(service->isValid());
  }
}

struct AMTCase {
  const char* script;
  bool valid;
  const char* version;
};

void PrintTo(const AMTCase& each, std::ostream* out) { *out << each.script; }

class AMTProbeTest : public ProbeTest, public ::testing::WithParamInterface<AMTCase> {};

TEST_P(AMTProbeTest, JudgesTheAnswer) {
  ZSmartPtr<ZNetScannerService> service = probeAgainst(GetParam().script, ZNetScannerService::kTypeAMT);
  ASSERT_TRUE(service);
  // On the real clock with a long time-out: the verdict comes from the
  // answer or from the peer closing, never from the time-out.
  runProbe(service.get(), ZClock::monotonic(), 60);
  EXPECT_EQ(service->probeState(), ZNetScannerService::kStateVerdict);
  EXPECT_EQ(service->isValid(), GetParam().valid);
  auto* amt = zCastBorrowed<ZNetScannerServiceAMT>(service.get());
  ASSERT_NE(amt, nullptr);
  const ZSmartPtr<ZString> version = amt->version();
  if (GetParam().version) {
    EXPECT_EQ(zUTF8(version.get()), GetParam().version);
  } else {
    EXPECT_FALSE(version);
  }
  // The request: a plain GET of /wsman for the connected address and port.
  const std::vector<std::string> requests = m_peer.logged("request");
  ASSERT_EQ(requests.size(), 1u);
  const std::vector<uint8_t> bytes = stage_test::fromHex(requests[0]);
  const std::string request(bytes.begin(), bytes.end());
  EXPECT_EQ(request.rfind("GET /wsman HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("Host: 127.0.0.1:" + std::to_string(m_peer.port()) + "\r\n"), std::string::npos) << request;
}

INSTANTIATE_TEST_SUITE_P(Answers, AMTProbeTest,
                         ::testing::Values(AMTCase{"amt-401", true, "11.8.50"}, AMTCase{"amt-401-bare", true, nullptr},
                                           AMTCase{"amt-401-open", true, "11.8.50"}, AMTCase{"amt-200", false, nullptr},
                                           AMTCase{"amt-401-other", false, nullptr}),
                         [](const auto& info) {
                           std::string name = info.param.script;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// A peer that accepts the connection and never reads: every send would
// block.
class NeverReads : public ZSocket {
 public:
  int32_t bind(const ZSocketEndpoint*) override { return 0; }
  int32_t connect(const ZSocketEndpoint*) override { return kZResultInProgress; }
  int32_t receive(void*, uint64_t, uint64_t* length, ZSmartPtr<ZSocketEndpoint>*) override {
    *length = 0;
    return kZResultWouldBlock;
  }
  int32_t send(const void*, uint64_t, uint64_t* sent, const ZSocketEndpoint*) override {
    *sent = 0;
    ++m_sends;
    return kZResultInProgress;
  }
  int32_t waitForConnect(double) override { return 0; }
  int32_t waitReadable(double) override { return kZResultWouldBlock; }
  int32_t waitWritable(double) override { return kZResultInProgress; }
  int32_t waitReady(double, bool*, bool*) override { return kZResultInProgress; }
  ZSmartPtr<ZSocketEndpoint> localEndpoint() override { return nullptr; }
  ZSmartPtr<ZSocketEndpoint> remoteEndpoint() override {
    return ZSocketEndpoint::create(stage_test::address("10.201.0.7").get(), 16992);
  }
  void cancel() override {}
  int32_t nativeDescriptor() override { return -1; }

  int m_sends = 0;
};

TEST(AMTProbe, PeerThatNeverReadsFailsAfterTheTimeoutWithoutProgress) {
  const ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  ZSmartPtr<ZNetScannerService> service = makeService(ZNetScannerService::kTypeAMT, 16992);
  ZSmartPtr<NeverReads> socket(new NeverReads());
  ASSERT_TRUE(attach(service.get(), socket.get(), clock.get()));
  EXPECT_FALSE(service->process(5, clock.get()));
  EXPECT_EQ(service->probeState(), ZNetScannerService::kStateSending);
  clock->advance(5);
  EXPECT_FALSE(service->process(5, clock.get()));
  EXPECT_EQ(service->probeState(), ZNetScannerService::kStateSending);
  clock->advance(0.25);
  EXPECT_FALSE(service->process(5, clock.get()));
  EXPECT_EQ(service->probeState(), ZNetScannerService::kStateVerdict);
  EXPECT_FALSE(service->isValid());
  EXPECT_EQ(socket->m_sends, 3);
}

// A connection to an IPv6 peer that takes every byte sent.
class TakesEverything : public NeverReads {
 public:
  int32_t send(const void* bytes, uint64_t length, uint64_t* sent, const ZSocketEndpoint*) override {
    m_sent.append(static_cast<const char*>(bytes), length);
    *sent = length;
    return 0;
  }
  ZSmartPtr<ZSocketEndpoint> remoteEndpoint() override {
    return ZSocketEndpoint::create(stage_test::address("fd00::7").get(), 16992);
  }

  std::string m_sent;
};

TEST(AMTProbe, RequestToAnIPv6PeerBracketsItsAddress) {
  const ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  ZSmartPtr<ZNetScannerService> service = makeService(ZNetScannerService::kTypeAMT, 16992);
  ZSmartPtr<TakesEverything> socket(new TakesEverything());
  ASSERT_TRUE(attach(service.get(), socket.get(), clock.get()));
  EXPECT_TRUE(service->process(5, clock.get()));
  EXPECT_EQ(service->probeState(), ZNetScannerService::kStateReading);
  EXPECT_EQ(socket->m_sent.rfind("GET /wsman HTTP/1.1\r\n", 0), 0u) << socket->m_sent;
  const std::string host = zUTF8(stage_test::address("fd00::7")->stringValue().get());
  EXPECT_NE(socket->m_sent.find("Host: [" + host + "]:16992\r\n"), std::string::npos) << socket->m_sent;
}

TEST(ServiceProbe, PlainRecordNeverPasses) {
  const ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  // The agent's type has no banner to check: its first step ends the probe.
  ZSmartPtr<ZNetScannerService> service = makeService(ZNetScannerService::kTypeAgent, 1);
  ZSmartPtr<NeverReads> socket(new NeverReads());
  ASSERT_TRUE(attach(service.get(), socket.get(), clock.get()));
  EXPECT_TRUE(service->process(5, clock.get()));
  EXPECT_EQ(service->probeState(), ZNetScannerService::kStateVerdict);
  EXPECT_FALSE(service->isValid());
}

}  // namespace
