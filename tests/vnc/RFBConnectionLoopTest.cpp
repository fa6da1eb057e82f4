// The session's message loop against a real Xvnc: what an idle session costs,
// counted in the loop's wake-ups; work other threads hand over wakes it; and
// its waits let the mutex go.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/vnc/RFBClipboard.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/XvncPeer.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace {

using vnc_test::Session;

// Ten seconds of an idle session, counted from just after one of its
// wake-ups, so a window that runs a little long cannot take in one more.
uint64_t idleWakeUps(RFBConnection* connection) {
  const uint64_t before = connection->loopWakeUps();
  EXPECT_TRUE(vnc_test::waitUntil([&] { return connection->loopWakeUps() != before; }, 5));
  const uint64_t start = connection->loopWakeUps();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  return connection->loopWakeUps() - start;
}

// A session with Xvnc that has shown its first picture.
class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_xvnc.start(vnc_test::xvncScreen(320, 240)));
    m_session = std::make_unique<Session>(m_xvnc.port());
    m_session->start();
    ASSERT_TRUE(m_session->recorder->waitFor("didValidateFramebuffer"))
        << ::testing::PrintToString(m_session->recorder->events());
  }
  RFBConnection* connection() { return m_session->connection.get(); }

  XvncPeer m_xvnc;
  std::unique_ptr<Session> m_session;
};

// Once the server has been quiet for a second, an unanswered request is
// repeated once a second and nothing else wakes the loop.
TEST_F(LoopTest, AnIdleSessionWakesAtMostOnceASecond) {
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const uint64_t wakeUps = idleWakeUps(connection());
  RecordProperty("idleWakeUpsIn10s", static_cast<int>(wakeUps));
  EXPECT_LE(wakeUps, 10u);
  EXPECT_GE(wakeUps, 5u) << "the unanswered request is still repeated";
}

class SentCounter final : public ZObject {
 public:
  static constexpr char kClassName[] = "SentCounter";
  ZClassName className() const override { return kClassName; }
  void count(MCYClipboardOperations*, ZResultValue) { ++sent; }
  std::atomic<int> sent{0};
};

// Each hand-over wakes the idle loop (a wait ends early, counted), and the
// loop then does the work: new settings taken, the clipboard sent, paused.
TEST_F(LoopTest, WorkHandedOverWakesTheIdleLoop) {
  ZSmartPtr<SentCounter> counter(new SentCounter());
  connection()->didSendClipboard().addMethod(counter.get(), &SentCounter::count);
  struct HandOver {
    const char* name;
    std::function<void()> give;
    std::function<bool()> done;
  };
  const HandOver cases[] = {
      {"settings",
       [&] {
         ZSmartPtr<RFBServerSettings> changed = zCast<RFBServerSettings>(connection()->settings()->copy());
         changed->setObjectForKey(zString("renamed").get(), zString("name").get());
         connection()->applySettings(changed.get());
       },
       [&] {
         ZSmartPtr<ZString> name = zCast<ZString>(connection()->settings()->objectForKey(zString("name").get()));
         return name && zUTF8(name.get()) == "renamed";
       }},
      {"clipboard",
       [&] {
         ZSmartPtr<CYClipboard> clipboard = connection()->remoteClipboard();
         clipboard->setText(zString("handed over").get());
         connection()->setClipboard(clipboard.get());
       },
       [&] { return counter->sent > 0; }},
      {"pause", [&] { connection()->pause(); }, [&] { return connection()->connectionInfo() == nullptr; }},
  };
  for (const HandOver& handOver : cases) {
    SCOPED_TRACE(handOver.name);
    // Into the middle of a wait, past what the last case made the server
    // answer.
    const uint64_t wakeUps = connection()->loopWakeUps();
    ASSERT_TRUE(vnc_test::waitUntil([&] { return connection()->loopWakeUps() != wakeUps; }, 5))
        << ::testing::PrintToString(m_session->recorder->events());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t woken = connection()->wokenWakeUps();
    handOver.give();
    EXPECT_TRUE(vnc_test::waitUntil(handOver.done, 10));
    // A wait that the hand-over did not end would be counted as timed out.
    EXPECT_TRUE(vnc_test::waitUntil([&] { return connection()->wokenWakeUps() > woken; }, 10));
  }
}

// The session thread holds the connection mutex except inside unlocked():
// while the loop waits for the idle server, another thread gets the mutex.
class ProbedConnection final : public RFBConnection {
 public:
  bool mutexIsFree() {
    if (!m_mutex.tryLock()) return false;
    m_mutex.unlock();
    return true;
  }
};

TEST_F(LoopTest, TheLoopsWaitLetsTheMutexGo) {
  ZSmartPtr<ProbedConnection> probed(new ProbedConnection());
  probed->setup(
      CYRemoteConnectionInitArgs::create(m_session->settings.get(), nullptr, nullptr, nullptr, nullptr, 0x1, nullptr)
          .get());
  probed->setRenderer(m_session->renderer.get());
  m_session.reset();
  ZSmartPtr<vnc_test::Recorder> recorder(new vnc_test::Recorder());
  recorder->bind(probed.get());
  probed->start();
  ASSERT_TRUE(recorder->waitFor("didValidateFramebuffer"));
  int free = 0;
  for (int probe = 0; probe < 100 && free == 0; ++probe) {
    free += probed->mutexIsFree();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(free, 0);
  probed->stop();
  EXPECT_TRUE(vnc_test::waitUntil([&] { return probed->retainCount() == 1; }));
}

// What only the session thread may do is refused elsewhere in debug builds:
// the engine's handlers that resize the frame buffer it paints, read its
// input or wait for an answer. Without the checks the calls chosen do nothing.
TEST(RFBConnectionThreads, SessionThreadStepsFailOnAnyOtherThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ZSmartPtr<RFBConnection> connection(new RFBConnection());
  EXPECT_DEBUG_DEATH(connection->desktopSizeDidChange(nullptr, 64, 48, 64, 48), "off the session thread");
  EXPECT_DEBUG_DEATH(connection->framebufferDidUpdate(nullptr, ZIntRect{0, 0, 64, 48}, false),
                     "off the session thread");
}

}  // namespace
