// stop at each step where the session thread blocks: the thread ends at
// once, fires nothing more and lets the server see the link go. These also
// run under the thread checker.

#include <gtest/gtest.h>

#include <atomic>

#include "tests/fakerfb/FakeRFBSession.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace {

using fakerfb::FakeRFBServer;
using fakerfb::Peer;
using fakerfb::Writer;
using vnc_test::Session;


struct StopCase {
  const char* name;
  // Runs the server up to the step, then waits for the client to go.
  std::function<void(Peer&, std::atomic<bool>& reached)> script;
  // The event that says the client is at the step (empty: the server says).
  const char* event;
  uint32_t flags;
  bool pauseFirst;
};

class RFBConnectionStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(RFBConnectionStop, EndsTheThreadQuietly) {
  const StopCase& c = GetParam();
  std::atomic<bool> reached{false};
  std::atomic<bool> closed{false};
  FakeRFBServer server([&](Peer& peer) {
    c.script(peer, reached);
    fakerfb::readUntilClosed(peer);
    closed = true;
  });
  ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  Session session(server.port(), nullptr, c.flags);
  session.connection->setClock(clock.get());
  session.recorder->continueAtOnce = std::string(c.name) != "ContinueWait";
  session.start();
  if (*c.event) {
    ASSERT_TRUE(session.recorder->waitFor(c.event)) << ::testing::PrintToString(session.recorder->events());
  } else {
    ASSERT_TRUE(vnc_test::waitUntil([&] { return reached.load(); }));
  }
  if (c.pauseFirst) {
    session.connection->pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Let the thread settle into its wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const size_t before = session.recorder->events().size();
  session.connection->stop();
  EXPECT_TRUE(session.waitUntilThreadEnded(5));
  EXPECT_EQ(session.recorder->events().size(), before) << ::testing::PrintToString(session.recorder->events());
  EXPECT_TRUE(session.renderer->layers().empty());
  server.join();
  EXPECT_TRUE(closed);
}

void version(Peer& peer) {
  peer.write(Writer().text("RFB 003.008\n").bytes);
  fakerfb::readVersion(peer);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RFBConnectionStop,
    ::testing::Values(
        StopCase{"Version", [](Peer&, std::atomic<bool>& reached) { reached = true; }, "", 0x1, false},
        StopCase{"SecurityTypes",
                 [](Peer& peer, std::atomic<bool>& reached) {
                   version(peer);
                   reached = true;
                 },
                 "", 0x1, false},
        StopCase{"PromptWait",
                 [](Peer& peer, std::atomic<bool>&) {
                   version(peer);
                   peer.write(Writer().u8(1).u8(2).bytes);
                 },
                 "requestSecurityType", 0x1, false},
        StopCase{"TLSHandshake",
                 [](Peer& peer, std::atomic<bool>& reached) {
                   version(peer);
                   peer.write(Writer().u8(1).u8(18).bytes);
                   if (peer.u8() == 18) reached = true;
                 },
                 "", 0x1, false},
        StopCase{"ContinueWait",
                 [](Peer& peer, std::atomic<bool>&) { fakerfb::servePlainSession(peer, 64, 48, nullptr, false); },
                 "authResult", 0x1, false},
        StopCase{"ReconnectBackOff",
                 [](Peer& peer, std::atomic<bool>&) {
                   fakerfb::servePlainSession(peer, 64, 48, nullptr, true);
                   peer.shutdownWrite();
                 },
                 "willReconnect", 0x1 | RFBConnection::kFlagAutoReconnect, false},
        StopCase{"PausedWait",
                 [](Peer& peer, std::atomic<bool>&) { fakerfb::servePlainSession(peer, 64, 48, nullptr, false); },
                 "didValidateFramebuffer", 0x1, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
