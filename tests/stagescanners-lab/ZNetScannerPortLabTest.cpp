// The TCP port scanner in a netlab LAN: a host whose answers never come back
// (a blackhole route to the scanner in its namespace) and a capture of what
// reaches the hosts, so the attempts and their limit are seen on the wire
// and in the scanner's own namespace.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "app/discovery/ZNetScannerPort.h"
#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/stagescanners/SynSentSockets.h"
#include "tests/support/NetLab.h"

namespace {

#define NETLAB_OR_SKIP()                               \
  do {                                                 \
    std::string why;                                   \
    if (!netlab::available(&why)) GTEST_SKIP() << why; \
  } while (0)

constexpr int kFirstPort = 5900;
constexpr int kServices = 20;

bool waitFor(const std::function<bool()>& condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

ZSmartPtr<ZNetScannerServer> hostRecord(const std::string& address, int services, int64_t port) {
  ZSmartPtr<ZNetScannerServer> server = ZNetScannerServer::createWithString(zString(address).get());
  for (int each = 0; each < services; ++each)
    server->addService(
        ZNetScannerService::create(ZNetScannerService::kTypeVNC, port + (services > 1 ? each : 0), false, 0, 0).get());
  return server;
}

uint32_t ipv4(const std::string& text) {
  in_addr address{};
  inet_pton(AF_INET, text.c_str(), &address);
  return address.s_addr;
}

TEST(PortScannerLab, BlackholedHostGetsTwentyAttemptsTenAtATime) {
  NETLAB_OR_SKIP();
  netlab::Lab lab("port");
  ASSERT_EQ(lab.error(), "");
  ASSERT_TRUE(lab.addHost("scanner", 2));
  ASSERT_TRUE(lab.addHost("target", 3));
  // The target's answers (SYN-ACK or reset) to the scanner are dropped.
  ASSERT_TRUE(lab.ip("target", {"route", "add", "blackhole", lab.address("scanner") + "/32"}));
  ASSERT_EQ(lab.guardError(), "");
  netlab::Capture capture = lab.capture("target");
  ASSERT_TRUE(capture.isRunning());
  const std::string target = lab.address("target");
  EXPECT_EQ(
      lab.run("scanner",
              [&] {
                ZSmartPtr<ZNetScannerPort> scanner = ZNetScannerPort::create(false);
                ZSmartPtr<ZMutableArray> targets = ZMutableArray::create();
                targets->addObject(hostRecord(target, kServices, kFirstPort).get());
                scanner->setTargets(targets.get());
                std::atomic<bool> finished{false};
                scanner->m_scanFinishedCallback.addSelector(&finished, [&](ZNetScannerIPRange*) { finished = true; });
                const auto start = std::chrono::steady_clock::now();
                scanner->start();
                int most = 0;
                EXPECT_TRUE(waitFor(
                    [&] {
                      most = std::max(most, stage_test::synSentSockets([](const std::string&) { return true; }));
                      return finished.load();
                    },
                    60));
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                EXPECT_EQ(most, 10);
                EXPECT_GE(seconds, 10.0);
                EXPECT_LT(seconds, 30.0);
                scanner->stop();
                scanner->m_scanFinishedCallback.removeTarget(&finished);
              }),
      0);
  // Every service was tried, each from a connection of its own.
  std::set<uint16_t> ports;
  for (const netlab::Packet& packet : capture.finish()) {
    if (packet.protocol == IPPROTO_TCP && (packet.tcpFlags & 0x02) && packet.destination == ipv4(target))
      ports.insert(packet.destinationPort);
  }
  EXPECT_EQ(ports.size(), static_cast<size_t>(kServices));
}

TEST(PortScannerLab, OnlyRespondingSendsNoSynToASilentHost) {
  NETLAB_OR_SKIP();
  netlab::Lab lab("only");
  ASSERT_EQ(lab.error(), "");
  ASSERT_TRUE(lab.addHost("scanner", 2));
  ASSERT_TRUE(lab.addHost("vnc", 3));
  ASSERT_TRUE(lab.addHost("silent", 4, {.silent = true}));
  file_test::TemporaryFolder folder;
  const std::string ready = folder.path("ready");
  ASSERT_GT(lab.spawn("vnc", {CALYRA_PYTHON, CALYRA_PROBE_PEER, "tcp", "rfb", ready, folder.path("log")},
                      folder.path("output")),
            0);
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(ready); }, 20));
  int64_t port = 0;
  std::ifstream(ready) >> port;
  ASSERT_GT(port, 0);
  netlab::Capture capture = lab.capture("silent");
  ASSERT_TRUE(capture.isRunning());
  const std::string vnc = lab.address("vnc");
  const std::string silent = lab.address("silent");
  EXPECT_EQ(lab.run("scanner",
                    [&] {
                      ZSmartPtr<ZNetScannerServer> answered = hostRecord(vnc, 1, port);
                      answered->setPingReplied();
                      ZSmartPtr<ZMutableArray> targets = ZMutableArray::create();
                      targets->addObject(answered.get());
                      targets->addObject(hostRecord(silent, 1, port).get());
                      ZSmartPtr<ZNetScannerPort> scanner = ZNetScannerPort::create(true);
                      scanner->setTargets(targets.get());
                      std::atomic<int> found{0};
                      std::atomic<bool> finished{false};
                      scanner->m_serverFoundCallback.addSelector(
                          &found, [&](ZNetScannerIPRange*, ZNetScannerServer*) { ++found; });
                      scanner->m_scanFinishedCallback.addSelector(&finished,
                                                                  [&](ZNetScannerIPRange*) { finished = true; });
                      scanner->start();
                      EXPECT_TRUE(waitFor([&] { return found.load() == 1; }, 20));
                      EXPECT_FALSE(finished.load());
                      scanner->setDiscoveryDone();
                      EXPECT_TRUE(waitFor([&] { return finished.load(); }, 20));
                      scanner->stop();
                      scanner->m_serverFoundCallback.removeTarget(&found);
                      scanner->m_scanFinishedCallback.removeTarget(&finished);
                    }),
            0);
  for (const netlab::Packet& packet : capture.finish()) {
    EXPECT_FALSE(packet.protocol == IPPROTO_TCP && packet.destination == ipv4(silent)) << "a TCP packet reached it";
  }
}

}  // namespace
