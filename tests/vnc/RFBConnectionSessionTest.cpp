// The running VNC session: the first picture against the X server's own
// pixels, the reconnect schedule on a replaceable clock, pause and resume.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "app/screen/RFBFramebuffer.h"
#include "tests/fakerfb/FakeRFBMessages.h"
#include "tests/fakerfb/FakeRFBSession.h"
#include "tests/support/XvncPeer.h"
#include "tests/vnc/RFBConnectionTestSupport.h"
#include "tests/vnc/XScreenPixels.h"

namespace {

using fakerfb::FakeRFBServer;
using fakerfb::Peer;
using vnc_test::frameBufferPixels;
using vnc_test::Session;

constexpr uint32_t kReconnect = 0x1 | RFBConnection::kFlagAutoReconnect;

TEST(RFBConnectionSession, FirstPictureEqualsTheXServersPixels) {
  XvncPeer xvnc;
  ASSERT_TRUE(xvnc.start(vnc_test::xvncScreen(1024, 768))) << xvnc.output();
  const std::vector<uint32_t> expected = vnc_test::paintAndReadRoot(xvnc.displayName(), 1024, 768);
  ASSERT_EQ(expected.size(), 1024u * 768u);
  Session session(xvnc.port());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("didValidateFramebuffer"))
      << ::testing::PrintToString(session.recorder->events());
  EXPECT_EQ(session.recorder->events(), (std::vector<std::string>{"authResult(0)", "didValidateFramebuffer"}));
  ZSmartPtr<RFBFramebuffer> frameBuffer = session.connection->frameBuffer();
  ASSERT_TRUE(frameBuffer);
  EXPECT_TRUE(frameBuffer->isFullFrameReceived());
  // Read once the session no longer draws.
  session.connection->stop();
  ASSERT_TRUE(session.waitUntilThreadEnded());
  EXPECT_TRUE(frameBufferPixels(frameBuffer.get()) == expected);
}

// Advances the clock in steps until the event has been recorded n times.
bool advanceUntil(ZManualClock* clock, vnc_test::Recorder* recorder, const std::string& event, size_t n,
                  double step = 0.5, double limit = 600) {
  for (double passed = 0; passed < limit; passed += step) {
    if (recorder->count(event) >= n) return true;
    clock->advance(step);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return recorder->count(event) >= n;
}

// True when the event does not come within the real time given.
bool staysAway(vnc_test::Recorder* recorder, const std::string& event, size_t n, int milliseconds = 300) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return recorder->count(event) < n;
}

TEST(RFBConnectionSession, XvncKilledAndRestartedIsReconnectedOnTheSchedule) {
  XvncPeer xvnc;
  XvncOptions options = vnc_test::xvncScreen(800, 600);
  ASSERT_TRUE(xvnc.start(options)) << xvnc.output();
  ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  Session session(xvnc.port(), nullptr, kReconnect);
  session.connection->setClock(clock.get());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("didValidateFramebuffer"));
  ZSmartPtr<RFBFramebuffer> frameBuffer = session.connection->frameBuffer();
  ZSmartPtr<CYPLayer> layer = session.connection->frameBufferLayer();
  options.port = xvnc.port();

  // The first lost link of the session waits 2 s, the next one 1 s.
  for (const double delay : {2.0, 1.0}) {
    const size_t round = delay == 2.0 ? 1 : 2;
    xvnc.stop();
    ASSERT_TRUE(session.recorder->waitFor("willReconnect", 20, round));
    ASSERT_EQ(session.recorder->count("willReconnect()"), round);
    ASSERT_TRUE(xvnc.start(options)) << xvnc.output();
    clock->advance(delay - 0.1);
    EXPECT_TRUE(staysAway(session.recorder.get(), "didReconnect", round)) << delay;
    clock->advance(0.2);
    ASSERT_TRUE(advanceUntil(clock.get(), session.recorder.get(), "didReconnect", round, 0.0));
    EXPECT_EQ(session.connection->frameBuffer().get(), frameBuffer.get());
    EXPECT_EQ(session.connection->frameBufferLayer().get(), layer.get());
    EXPECT_TRUE(frameBuffer->isFullFrameReceived());
  }
  EXPECT_EQ(session.recorder->count("didValidateFramebuffer"), 1u);
  EXPECT_EQ(session.recorder->count("error"), 0u);
  EXPECT_EQ(session.renderer->layers().size(), 1u);
}

// A session nobody shows has no layer, yet keeps its frame buffer whole.
TEST(RFBConnectionSession, WithoutARendererTheFrameBufferStillTakesThePicture) {
  XvncPeer xvnc;
  ASSERT_TRUE(xvnc.start(vnc_test::xvncScreen(800, 600))) << xvnc.output();
  Session session(xvnc.port());
  session.connection->setRenderer(nullptr);
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("didValidateFramebuffer"));
  ZSmartPtr<RFBFramebuffer> frameBuffer = session.connection->frameBuffer();
  ASSERT_TRUE(frameBuffer);
  EXPECT_EQ(frameBuffer->bitmapSize(), (ZIntSize{800, 600}));
  EXPECT_TRUE(frameBuffer->isFullFrameReceived());
  EXPECT_FALSE(session.connection->frameBufferLayer());
  EXPECT_TRUE(session.renderer->layers().empty());
}

// A server whose first connection sends one picture and closes, and whose
// later connections close at once.
struct OnePictureServer {
  explicit OnePictureServer(int connections)
      : server(
            [this](Peer& peer) {
              if (accepted++ == 0) fakerfb::servePlainSession(peer, 64, 48, nullptr, true);
            },
            connections) {}
  std::atomic<int> accepted{0};
  FakeRFBServer server;
};

TEST(RFBConnectionSession, TwentyOneFailedAttemptsEndWithError) {
  OnePictureServer fake(22);
  ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  Session session(fake.server.port(), nullptr, kReconnect);
  session.connection->setClock(clock.get());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("willReconnect"));
  ASSERT_TRUE(advanceUntil(clock.get(), session.recorder.get(), "error", 1, 4.0, 2000));
  EXPECT_TRUE(session.waitUntilThreadEnded());
  EXPECT_EQ(fake.accepted.load(), 22);
  const std::vector<std::string> events = session.recorder->events();
  EXPECT_EQ(events.front(), "authResult(0)");
  EXPECT_EQ(session.recorder->count("willReconnect"), 1u);
  EXPECT_EQ(session.recorder->count("error"), 1u);
  EXPECT_EQ(session.recorder->count("didReconnect"), 0u);
}

TEST(RFBConnectionSession, WithoutAutomaticReconnectALostLinkIsOneError) {
  OnePictureServer fake(1);
  Session session(fake.server.port(), nullptr, 0x1);
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("error"));
  EXPECT_TRUE(session.waitUntilThreadEnded());
  // The code is the transport's: end of stream or reset, as the close found
  // the client's requests.
  const std::vector<std::string> events = session.recorder->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], "didValidateFramebuffer");
  EXPECT_EQ(events[2].rfind("error(-1", 0), 0u) << events[2];
  EXPECT_EQ(fake.accepted.load(), 1);
}

TEST(RFBConnectionSession, ALinkLostBeforeTheFirstPictureIsNeverRetried) {
  std::atomic<int> accepted{0};
  FakeRFBServer server(
      [&](Peer& peer) {
        ++accepted;
        fakerfb::greetPlain(peer, 64, 48);
      },
      1);
  Session session(server.port(), nullptr, kReconnect);
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("error"));
  EXPECT_TRUE(session.waitUntilThreadEnded());
  const std::vector<std::string> events = session.recorder->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].rfind("error(-1", 0), 0u) << events[1];
  EXPECT_EQ(accepted.load(), 1);
}

// During a reconnect nobody is asked: a type that needs a prompt ends the
// session as a connection error.
TEST(RFBConnectionSession, APromptNeededWhileReconnectingEndsWith1502) {
  std::atomic<int> accepted{0};
  FakeRFBServer server(
      [&](Peer& peer) {
        if (accepted++ == 0) {
          fakerfb::servePlainSession(peer, 64, 48, nullptr, true);
          return;
        }
        peer.write(fakerfb::Writer().text("RFB 003.008\n").bytes);
        fakerfb::readVersion(peer);
        peer.write(fakerfb::Writer().u8(1).u8(2).bytes);
        fakerfb::readUntilClosed(peer);
      },
      2);
  ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  Session session(server.port(), nullptr, kReconnect);
  session.connection->setClock(clock.get());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("willReconnect"));
  ASSERT_TRUE(advanceUntil(clock.get(), session.recorder.get(), "error", 1));
  EXPECT_EQ(session.recorder->events(),
            (std::vector<std::string>{"authResult(0)", "didValidateFramebuffer", "willReconnect()", "error(-1502)"}));
}

TEST(RFBConnectionSession, PauseStopsRequestsAndResumeAsksForTheWholePicture) {
  fakerfb::SessionLog log;
  FakeRFBServer server([&](Peer& peer) { fakerfb::servePlainSession(peer, 64, 48, &log, false); });
  Session session(server.port());
  EXPECT_EQ(session.connection->resume(), -1);
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("didValidateFramebuffer"));
  // Unanswered incremental requests are repeated.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_GE(log.requests().size(), 3u);
  session.connection->pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const size_t paused = log.requests().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(log.requests().size(), paused);
  EXPECT_EQ(session.connection->resume(), 0);
  ASSERT_TRUE(vnc_test::waitUntil([&] { return log.requests().size() > paused; }));
  EXPECT_FALSE(log.requests()[paused].incremental);
  EXPECT_EQ(session.connection->resume(), -1);
}

}  // namespace

namespace {

// The server's new desktop size resizes the frame buffer (same object, same
// layer) and asks for the whole new picture; a size outside the caps ends
// the session with -2007.
TEST(RFBConnectionSession, DesktopSizeResizesOrIsRefused) {
  struct Case {
    uint16_t width, height;
    const char* last;
  };
  for (const Case& c :
       {Case{80, 60, "didValidateFramebuffer"}, Case{0, 60, "error(-2007)"}, Case{65535, 65535, "error(-2007)"}}) {
    fakerfb::SessionLog log;
    FakeRFBServer server([&](Peer& peer) {
      fakerfb::servePlainSession(peer, 64, 48, &log, false,
                                 [&](Peer& p) { p.write(fakerfb::desktopSize(c.width, c.height)); });
    });
    Session session(server.port());
    session.start();
    ASSERT_TRUE(session.recorder->waitFor("didValidateFramebuffer"));
    ZSmartPtr<RFBFramebuffer> frameBuffer = session.connection->frameBuffer();
    if (c.width == 80) {
      // The renderer hears of the new size just after the frame buffer takes it.
      ASSERT_TRUE(vnc_test::waitUntil([&] {
        return frameBuffer->bitmapSize() == ZIntSize{80, 60} && session.renderer->desktopRect() == ZIntRect{0, 0, 80, 60};
      }));
      EXPECT_EQ(session.renderer->desktopRect(), (ZIntRect{0, 0, 80, 60}));
      ASSERT_TRUE(vnc_test::waitUntil([&] {
        const std::vector<fakerfb::UpdateRequest> requests = log.requests();
        return requests.size() >= 2 && !requests.back().incremental;
      }));
      EXPECT_EQ(session.connection->frameBuffer().get(), frameBuffer.get());
    } else {
      ASSERT_TRUE(session.recorder->waitFor("error"));
      EXPECT_EQ(frameBuffer->bitmapSize(), (ZIntSize{64, 48}));
    }
    EXPECT_EQ(session.recorder->events().back(), c.last) << c.width;
    session.connection->stop();
    EXPECT_TRUE(session.waitUntilThreadEnded());
    server.join();
  }
}

// A tall x11vnc frame buffer shows only its top part, at the standard height
// for its width.
TEST(RFBConnectionSession, TallX11vncFrameBufferShowsItsStandardHeight) {
  FakeRFBServer server([&](Peer& peer) { fakerfb::servePlainSession(peer, 320, 700, nullptr, false); });
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings("x11vnc");
  Session session(server.port(), settings.get());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("authResult"));
  ASSERT_TRUE(session.waitUntilRunning());
  EXPECT_EQ(session.renderer->desktopRect(), (ZIntRect{0, 0, 320, 240}));
  EXPECT_EQ(session.connection->frameBuffer()->bitmapSize(), (ZIntSize{320, 700}));
}

}  // namespace

namespace {

// An Apple greeting whose ServerInit asks for a session choice (a console
// user who is not asked).
void appleGreeting(Peer& peer) {
  fakerfb::Bytes init = fakerfb::serverInit(64, 48, fakerfb::appleNameField(4, {}, "mac"));
  const fakerfb::Bytes console = fakerfb::consoleBlock(3, "alice");
  init.insert(init.end(), console.begin(), console.end());
  fakerfb::appleStart(peer, init);
}

// The greeting, then the choice read is recorded and answered.
void appleSessionChoice(Peer& peer, uint8_t reply, std::vector<uint8_t>* choices, std::mutex* mutex) {
  appleGreeting(peer);
  const fakerfb::Bytes answer = peer.read(74);
  if (answer.size() != 74) return;
  {
    std::lock_guard lock(*mutex);
    choices->push_back(answer[8]);
  }
  peer.write(fakerfb::Writer().u16(3).u8(0).u8(0).u8(reply).bytes);
}

// A reconnect asks nobody: the first connection's choice is sent again, and
// a refusal then fails the attempt with -2053 (retried like any failure).
TEST(RFBConnectionSession, ReconnectReusesTheSessionChoiceAndARefusalIs2053) {
  std::mutex mutex;
  std::vector<uint8_t> choices;
  std::atomic<int> accepted{0};
  FakeRFBServer server(
      [&](Peer& peer) {
        if (accepted++ == 0) {
          appleSessionChoice(peer, 0, &choices, &mutex);
          fakerfb::serveMessages(peer, 64, 48, nullptr, true);
        } else {
          appleSessionChoice(peer, 1, &choices, &mutex);
          fakerfb::readUntilClosed(peer);
        }
      },
      22);
  ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  Session session(server.port(), nullptr, kReconnect);
  session.connection->setClock(clock.get());
  session.recorder->sessionAnswers = {true};
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("willReconnect"));
  ASSERT_TRUE(advanceUntil(clock.get(), session.recorder.get(), "error", 1, 4.0, 2000));
  EXPECT_TRUE(session.waitUntilThreadEnded());
  server.join();
  EXPECT_EQ(session.recorder->count("requestSessionSelect"), 1u);
  EXPECT_EQ(session.recorder->count("sessionSelectFailed"), 0u);
  EXPECT_EQ(session.recorder->events().back(), "error(-2053)");
  std::lock_guard lock(mutex);
  EXPECT_EQ(choices, std::vector<uint8_t>(22, 2));
}

// The console-user answer of the server is short: refused, nothing more is
// read from it.
TEST(RFBConnectionSession, ShortSessionSelectAnswerIsRefused) {
  FakeRFBServer server([&](Peer& peer) {
    appleGreeting(peer);
    peer.read(74);
    peer.write(fakerfb::Writer().u16(2).u8(0).u8(0).bytes);
    fakerfb::readUntilClosed(peer);
  });
  Session session(server.port(), nullptr, 0x1 | RFBConnection::kFlagSeparateSession);
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("error"));
  EXPECT_EQ(session.recorder->events(), std::vector<std::string>{"error(-1)"});
}

}  // namespace
