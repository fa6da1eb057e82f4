// The VNC session with an Apple Screen Sharing server, played by the scripted
// server: the start-up after ServerInit, a whole session in encrypted
// frames, the display configuration and the display chosen, server-side
// scaling, screen locking, the encodings and depth of each quality level,
// and the UltraVNC scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/connection/CYAppleDrag.h"
#include "app/connection/CYClipboard.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBDecoderCursor.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "tests/fakerfb/FakeMVSEncoder.h"
#include "tests/fakerfb/FakeRFBApple.h"
#include "tests/fakerfb/FakeRFBMessages.h"
#include "tests/mvs/MVSTestSupport.h"
#include "tests/vnc/HeapPeak.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace {

using fakerfb::AppleDisplay;
using fakerfb::AppleServerOptions;
using fakerfb::Bytes;
using fakerfb::FakeAppleServer;
using fakerfb::operator+;

// What the session fired besides the recorder's events.
class Listener final : public ZObject {
 public:
  static constexpr char kClassName[] = "AppleListener";
  ZClassName className() const override { return kClassName; }

  void bind(RFBConnection* connection) {
    connection->settingsChanged().addMethod(this, &Listener::plain, std::string("settingsChanged"));
    connection->didChangeDisplayConfig().addMethod(this, &Listener::size);
    connection->screenLockStateChanged().addMethod(this, &Listener::lock);
    connection->displaySleepStateChanged().addMethod(this, &Listener::flag, std::string("displaySleepStateChanged"));
    connection->cursorStateChanged().addMethod(this, &Listener::connectionFlag, std::string("cursorStateChanged"));
    connection->remoteSessionClosed().addMethod(this, &Listener::apple, std::string("remoteSessionClosed"));
    connection->userNameAndIcon().addMethod(this, &Listener::user);
    connection->dragDataReceived().addMethod(this, &Listener::drag);
  }
  std::vector<std::string> events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  size_t count(const std::string& event) {
    size_t n = 0;
    for (const std::string& e : events()) n += e == event;
    return n;
  }

 private:
  void add(const std::string& event) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(event);
  }
  void plain(std::string name, CYRemoteConnection*) { add(name); }
  void size(CYRemoteConnection*, ZIntSize size) {
    add("didChangeDisplayConfig(" + std::to_string(size.width) + "x" + std::to_string(size.height) + ")");
  }
  void lock(MCYScreenLocking*, bool locked) { add("screenLockStateChanged(" + std::to_string(locked) + ")"); }
  void flag(std::string name, MCYAppleRFBFeatures*, bool value) { add(name + "(" + std::to_string(value) + ")"); }
  void connectionFlag(std::string name, CYRemoteConnection*, bool value) {
    add(name + "(" + std::to_string(value) + ")");
  }
  void apple(std::string name, MCYAppleRFBFeatures*) { add(name); }
  void user(MCYAppleRFBFeatures*, ZString* name, ZBitmap* icon) {
    add("userNameAndIcon(" + std::string(name ? name->utf8String() : "") + "," + std::to_string(icon != nullptr) + ")");
  }

  void drag(MCYAppleRFBFeatures*, CYAppleDrag* drag) {
    ZSmartPtr<ZString> text = drag->content()->text();
    add("dragDataReceived(" + std::string(text ? text->utf8String() : "") + ")");
  }

  std::mutex m_mutex;
  std::vector<std::string> m_events;
};

ZSmartPtr<RFBSettings> appleSettings() {
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings("apple");
  settings->setSecurityType(30);
  settings->setAppleCredentials(zString("user").get(), zString("pass").get());
  return settings;
}

class AppleSessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    m_session.reset();
    if (m_server) {
      const std::vector<std::string> failures = m_server->join();
      EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    }
  }
  // Starts the server and a session to it; with `running` waits for the
  // first complete picture. `prepare` runs before the session starts.
  void open(AppleServerOptions options = {}, RFBSettings* settings = nullptr, uint32_t flags = 0x1,
            const std::function<void(RFBConnection*)>& prepare = {}) {
    m_server = std::make_unique<FakeAppleServer>(options);
    ZSmartPtr<RFBSettings> record = settings ? ZSmartPtr<RFBSettings>(settings) : appleSettings();
    m_session = std::make_unique<vnc_test::Session>(m_server->port(), record.get(), flags);
    m_listener->bind(m_session->connection.get());
    if (prepare) prepare(m_session->connection.get());
    m_session->start();
    ASSERT_TRUE(m_session->recorder->waitFor("didValidateFramebuffer"))
        << ::testing::PrintToString(m_session->recorder->events());
  }
  RFBConnection* session() { return m_session->connection.get(); }

  ZSmartPtr<Listener> m_listener{new Listener()};
  std::unique_ptr<FakeAppleServer> m_server;
  std::unique_ptr<vnc_test::Session> m_session;
};

// The messages of the type that arrive within the time.
std::vector<FakeAppleServer::Received> settle(FakeAppleServer& server, uint8_t type, double seconds = 0.4) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return server.ofType(type);
}

TEST_F(AppleSessionTest, StartUpAnnouncesTheClientCapabilitiesAndTheDisplayMode) {
  AppleServerOptions options;
  options.capabilities = {10, 11, 12, 33};
  open(options, nullptr, 0x1 | 0x2 | (1u << 6));
  const std::vector<FakeAppleServer::Received> messages = m_server->received();
  ASSERT_GE(messages.size(), 3u);
  // Capabilities 0, 1, 2, 3 and 20, 31 with the clipboard allowed and 32
  // with flags bit 1, each at bit 7 - n % 8 of byte n / 8 of the set.
  Bytes expected = {33, 0, 0, 62, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 10,
                    0,  0, 0, 9, 0, 0, 0, 2};
  Bytes set(32, 0);
  for (int n : {0, 1, 2, 3, 20, 31, 32}) set[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
  expected.insert(expected.end(), set.begin(), set.end());
  EXPECT_EQ(messages[0].message.bytes, expected);
  // The second display mode with flags bit 6.
  EXPECT_EQ(messages[1].message.bytes, (Bytes{10, 0, 0, 2}));
  EXPECT_EQ(messages[2].message.type, 2);
}

TEST_F(AppleSessionTest, WithoutCapabilityThirtyThreeNothingIsAnnounced) {
  open();
  const std::vector<FakeAppleServer::Received> messages = m_server->received();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].message.type, 2);
  EXPECT_TRUE(m_server->ofType(33).empty());
  EXPECT_TRUE(m_server->ofType(10).empty());
}

TEST_F(AppleSessionTest, AWholeSessionRunsInEncryptedFrames) {
  ZSmartPtr<RFBSettings> settings = appleSettings();
  settings->setObjectForKey(zString("apple.encryptionMode.allData").get(), zString("apple.encryptionMode").get());
  AppleServerOptions options;
  options.capabilities = {11, 12, 33};
  open(options, settings.get());
  // Input after set-up travels framed too.
  ASSERT_EQ(session()->sendKeyEvent('a', true, 0, 0), 0);
  ASSERT_FALSE(m_server->waitFor(16).empty());

  const std::vector<FakeAppleServer::Received> messages = m_server->received();
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(messages[0].message.type, 33);
  EXPECT_EQ(messages[1].message.bytes, (Bytes{18, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1}));
  // The acknowledgement of the key is the client's last plain message;
  // everything after it, update requests and input, travels in frames.
  size_t acknowledgement = 0;
  for (size_t i = 0; i < messages.size() && !acknowledgement; ++i)
    if (messages[i].message.bytes == Bytes{18, 0, 0, 2, 0, 1, 0, 0}) acknowledgement = i;
  ASSERT_GT(acknowledgement, 1u);
  for (size_t i = 0; i < messages.size(); ++i)
    EXPECT_EQ(messages[i].framed, i > acknowledgement) << "message " << i << " of type " << int(messages[i].message.type);
  EXPECT_GT(messages.size(), acknowledgement + 2);
  EXPECT_TRUE(m_server->ofType(3).back().framed);
  // Everything the server said after the key, the display configuration and
  // the picture included, went in frames and reached the session.
  const std::vector<FakeAppleServer::Sent> sent = m_server->sent();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_FALSE(sent[0].framed);
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_TRUE(sent[i].framed);
}

AppleDisplay display(uint32_t id, int16_t left, int16_t width, int16_t height) {
  AppleDisplay d;
  d.id = id;
  d.left = left;
  d.right = static_cast<int16_t>(left + width);
  d.bottom = height;
  d.scaledLeft = left;
  d.scaledRight = static_cast<int16_t>(left + width);
  d.scaledBottom = height;
  return d;
}

TEST_F(AppleSessionTest, ADisplayConfigurationStoresTheListAndAsksBackForTheChosenDisplay) {
  open();
  const size_t before = m_listener->count("settingsChanged");
  // The server shows display 5 of two; the user never chose one, so the
  // session asks for all displays.
  const Bytes twoDisplays =
      fakerfb::appleDisplayConfiguration(1280, 400, 1280, 400, 5, 0, {display(5, 0, 640, 400), display(6, 640, 640, 400)});
  m_server->setPictureSize(640, 400);
  m_server->send(twoDisplays);
  const std::vector<FakeAppleServer::Received> select = m_server->waitFor(13);
  ASSERT_EQ(select.size(), 1u);
  EXPECT_EQ(select[0].message.bytes, (Bytes{13, 1, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return m_listener->count("settingsChanged") > before; }, 5));
  ZSmartPtr<ZArray> list = m_session->sessionSettings()->displayList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count(), 3u);
  const ZDictionary* second = zCastBorrowed<ZDictionary>(list->objectAtIndexNoRetain(2));
  ASSERT_TRUE(second);
  EXPECT_EQ(zCastBorrowed<ZNumber>(second->objectForKey(zString("displayId").get()).get())->intValue(), 6);
  EXPECT_TRUE(vnc_test::waitUntil([&] { return m_listener->count("didChangeDisplayConfig(640x400)") == 1; }, 5))
      << ::testing::PrintToString(m_listener->events());

  // The user picks display 6: the session asks for it.
  ZSmartPtr<RFBSettings> changed = zCast<RFBSettings>(session()->currentSettings());
  changed->setActiveDisplayID(6);
  ASSERT_EQ(session()->applySettings(changed.get()), 0);
  ASSERT_EQ(m_server->waitFor(13, 2).size(), 2u);
  EXPECT_EQ(m_server->ofType(13)[1].message.bytes, (Bytes{13, 0, 0, 0, 0, 0, 0, 6}));

  // The same configuration again changes nothing and fires nothing.
  const std::vector<std::string> events = m_listener->events();
  const size_t selects = m_server->ofType(13).size();
  Bytes shown6 =
      fakerfb::appleDisplayConfiguration(1280, 400, 1280, 400, 6, 0, {display(5, 0, 640, 400), display(6, 640, 640, 400)});
  m_server->send(shown6);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<std::string> afterFirst = m_listener->events();
  m_server->send(shown6);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(m_listener->events(), afterFirst);
  EXPECT_EQ(m_server->ofType(13).size(), selects);
  EXPECT_EQ(m_session->sessionSettings()->activeDisplayID(), 6u);
}

// A display the user chose that the server no longer has is not asked for:
// the one the server shows becomes the chosen one.
TEST_F(AppleSessionTest, AChosenDisplayThatIsGoneGivesWayToTheShownOne) {
  open();
  ZSmartPtr<RFBSettings> changed = zCast<RFBSettings>(session()->currentSettings());
  changed->setActiveDisplayID(9);
  ASSERT_EQ(session()->applySettings(changed.get()), 0);
  ASSERT_EQ(m_server->waitFor(13).size(), 1u);
  EXPECT_EQ(m_server->ofType(13)[0].message.bytes, (Bytes{13, 0, 0, 0, 0, 0, 0, 9}));
  m_server->send(
      fakerfb::appleDisplayConfiguration(1280, 400, 1280, 400, 5, 0, {display(5, 0, 640, 400), display(6, 640, 640, 400)}));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return m_session->sessionSettings()->activeDisplayID() == 5; }, 5));
  EXPECT_EQ(settle(*m_server, 13).size(), 1u);
}

TEST_F(AppleSessionTest, AServerScaleStopsUpdateRequestsUntilTheNewSize) {
  ZSmartPtr<RFBSettings> settings = appleSettings();
  settings->setAppleServerScalingEnabled(true);
  open({}, settings.get());
  ASSERT_EQ(session()->setRemoteScale(0.5), 0);
  const std::vector<FakeAppleServer::Received> scales = m_server->waitFor(8);
  ASSERT_EQ(scales.size(), 1u);
  EXPECT_EQ(fakerfb::appleScale(scales[0].message.bytes), 0.5);
  // No request goes out while the server has not told its new size.
  const size_t requests = m_server->ofType(3).size();
  EXPECT_EQ(settle(*m_server, 3, 0.6).size(), requests);

  m_server->setPictureSize(320, 200);
  m_server->send(fakerfb::appleDisplayConfiguration(640, 400, 320, 200, 0xFFFFFFFF, 0, {}));
  const std::vector<FakeAppleServer::Received> after = m_server->waitFor(3, requests + 1);
  ASSERT_GT(after.size(), requests);
  // The first request after the new size is for its whole picture.
  EXPECT_EQ(after[requests].message.bytes, (Bytes{3, 0, 0, 0, 0, 0, 1, 64, 0, 200}));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return session()->frameBuffer()->bitmapSize().width == 320; }, 5));

  // Close to the whole size is the whole size.
  ASSERT_EQ(session()->setRemoteScale(0.96), 0);
  ASSERT_EQ(m_server->waitFor(8, 2).size(), 2u);
  EXPECT_EQ(fakerfb::appleScale(m_server->ofType(8)[1].message.bytes), 1.0);
}

TEST_F(AppleSessionTest, ALockAskedForBeforeTheSessionRunsGoesAtTheFirstReport) {
  // The server reports an unlocked screen with its first configuration.
  open({}, nullptr, 0x1, [](RFBConnection* connection) {
    EXPECT_EQ(connection->setScreenLocked(true, zString("back soon").get()), 0);
  });
  const std::vector<FakeAppleServer::Received> locks = m_server->waitFor(12);
  ASSERT_EQ(locks.size(), 1u);
  const std::string text = "back soon";
  Bytes expected = {12, 0, 0, 0, 0, static_cast<uint8_t>(text.size())};
  expected.insert(expected.end(), text.begin(), text.end());
  EXPECT_EQ(locks[0].message.bytes, expected);
  EXPECT_FALSE(session()->isLockStateKnown());
  EXPECT_TRUE(session()->supportsScreenLocking());
  EXPECT_EQ(m_listener->count("screenLockStateChanged(0)"), 0u);

  // The server's report of the new state confirms it.
  m_server->send(fakerfb::appleDisplayConfiguration(640, 400, 640, 400, 0xFFFFFFFF, 1, {}));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return session()->isLockStateKnown(); }, 5));
  EXPECT_TRUE(session()->isScreenLocked());
  EXPECT_EQ(m_listener->count("screenLockStateChanged(1)"), 1u);

  // Unlocking from a running session goes at once.
  ASSERT_EQ(session()->setScreenLocked(false, nullptr), 0);
  ASSERT_EQ(m_server->waitFor(12, 2).size(), 2u);
  EXPECT_EQ(m_server->ofType(12)[1].message.bytes, (Bytes{12, 0, 0, 1, 0, 0}));
}

TEST_F(AppleSessionTest, AReportThatMatchesTheWantedLockIsItsConfirmation) {
  AppleServerOptions options;
  options.lockedAtStart = true;
  open(options, nullptr, 0x1,
       [](RFBConnection* connection) { EXPECT_EQ(connection->setScreenLocked(true, nullptr), 0); });
  ASSERT_TRUE(vnc_test::waitUntil([&] { return session()->isLockStateKnown(); }, 5));
  EXPECT_TRUE(session()->isScreenLocked());
  EXPECT_TRUE(settle(*m_server, 12).empty());
}

// Locking, then unlocking again before the session runs, leaves an
// unlocked screen alone.
TEST_F(AppleSessionTest, TheLastLockRequestBeforeTheSessionRunsCounts) {
  open({}, nullptr, 0x1, [](RFBConnection* connection) {
    EXPECT_EQ(connection->setScreenLocked(true, nullptr), 0);
    EXPECT_EQ(connection->setScreenLocked(false, nullptr), 0);
  });
  ASSERT_TRUE(vnc_test::waitUntil([&] { return session()->isLockStateKnown(); }, 5));
  EXPECT_FALSE(session()->isScreenLocked());
  EXPECT_TRUE(settle(*m_server, 12).empty());
}

TEST_F(AppleSessionTest, AServerWithoutLockingRefusesTheLock) {
  AppleServerOptions options;
  options.capabilities = {11};
  open(options);
  EXPECT_FALSE(session()->supportsScreenLocking());
  EXPECT_EQ(session()->setScreenLocked(true, nullptr), -1);
  EXPECT_TRUE(settle(*m_server, 12).empty());
}

TEST_F(AppleSessionTest, TheServerPointerIsShownOnTheRemoteScreensScale) {
  open();
  // Before any reconnect the origin is a position like any other.
  m_server->send(fakerfb::updateHead(1) + fakerfb::rectHead(0, 0, 0, 0, 1100));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return session()->cursorPosition() == ZIntPoint{0, 0}; }, 5));
  // A frame buffer at half the screen's size: its positions count double.
  m_server->setPictureSize(320, 200);
  m_server->send(fakerfb::appleDisplayConfiguration(640, 400, 320, 200, 0xFFFFFFFF, 0, {}));
  m_server->send(fakerfb::updateHead(1) + fakerfb::rectHead(50, 60, 0, 0, 1100));
  EXPECT_TRUE(vnc_test::waitUntil([&] { return session()->cursorPosition() == ZIntPoint{100, 120}; }, 5))
      << session()->cursorPosition().x << "," << session()->cursorPosition().y;
}

std::vector<FakeAppleServer::Received> onConnection(const std::vector<FakeAppleServer::Received>& messages,
                                                    int connection) {
  std::vector<FakeAppleServer::Received> found;
  for (const FakeAppleServer::Received& message : messages)
    if (message.connection == connection) found.push_back(message);
  return found;
}

// After a lost link the new one is asked for the scale and the lock state
// the user had, and the server's first pointer report at the origin does not
// move the user's pointer.
TEST_F(AppleSessionTest, AReconnectRestoresTheScaleAndTheLockAndKeepsThePointer) {
  AppleServerOptions options;
  options.connections = 2;
  ZSmartPtr<RFBSettings> settings = appleSettings();
  settings->setAppleServerScalingEnabled(true);
  open(options, settings.get(), 0x1 | RFBConnection::kFlagAutoReconnect);
  ASSERT_EQ(session()->setRemoteScale(0.5), 0);
  ASSERT_EQ(m_server->waitFor(8).size(), 1u);
  m_server->setPictureSize(320, 200);
  m_server->send(fakerfb::appleDisplayConfiguration(640, 400, 320, 200, 0xFFFFFFFF, 0, {}));
  ASSERT_EQ(session()->setScreenLocked(true, zString("away").get()), 0);
  ASSERT_EQ(m_server->waitFor(12).size(), 1u);
  m_server->send(fakerfb::appleDisplayConfiguration(640, 400, 320, 200, 0xFFFFFFFF, 1, {}));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return session()->isLockStateKnown(); }, 5));
  m_server->send(fakerfb::updateHead(1) + fakerfb::rectHead(30, 40, 0, 0, 1100));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return session()->cursorPosition() == ZIntPoint{60, 80}; }, 5));

  m_server->dropLink();
  // The new server starts unscaled and unlocked.
  ASSERT_TRUE(vnc_test::waitUntil([&] { return onConnection(m_server->ofType(8), 1).size() == 1; }, 15))
      << ::testing::PrintToString(m_session->recorder->events());
  EXPECT_EQ(fakerfb::appleScale(onConnection(m_server->ofType(8), 1)[0].message.bytes), 0.5);
  ASSERT_TRUE(vnc_test::waitUntil([&] { return onConnection(m_server->ofType(12), 1).size() == 1; }, 5));
  EXPECT_EQ(onConnection(m_server->ofType(12), 1)[0].message.bytes, (Bytes{12, 0, 0, 0, 0, 4, 'a', 'w', 'a', 'y'}));
  m_server->setPictureSize(320, 200);
  m_server->send(fakerfb::appleDisplayConfiguration(640, 400, 320, 200, 0xFFFFFFFF, 1, {}));
  ASSERT_TRUE(m_session->recorder->waitFor("didReconnect", 10)) << ::testing::PrintToString(m_session->recorder->events());

  // The state report after it shows that the origin has been read.
  m_server->send(fakerfb::updateHead(1) + fakerfb::rectHead(0, 0, 0, 0, 1100));
  m_server->send(fakerfb::appleState(5));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return m_listener->count("displaySleepStateChanged(1)") == 1; }, 5));
  EXPECT_EQ(session()->cursorPosition(), (ZIntPoint{60, 80}));
  // Once the user moved the pointer the origin is a position again.
  ASSERT_EQ(session()->sendPointerEvent(0, 10, 10, false), 0);
  m_server->send(fakerfb::updateHead(1) + fakerfb::rectHead(0, 0, 0, 0, 1100));
  EXPECT_TRUE(vnc_test::waitUntil([&] { return session()->cursorPosition() == ZIntPoint{0, 0}; }, 5));
}

// Server message 20's states and the user's name reach the screens; a
// display going to sleep only without flags bit 9.
struct StateCase {
  uint32_t flags;
  std::vector<uint16_t> states;
  std::vector<std::string> events;
};
class AppleStateTest : public AppleSessionTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(AppleStateTest, StatesFireTheirEvents) {
  open({}, nullptr, GetParam().flags);
  for (uint16_t state : GetParam().states) m_server->send(fakerfb::appleState(state));
  // The name comes last, so its event tells that every state was read.
  const std::string name = "Ann";
  fakerfb::Writer user;
  user.raw(fakerfb::updateHead(1).data(), 4);
  const Bytes head = fakerfb::rectHead(0, 0, 0, 0, 1102);
  user.raw(head.data(), head.size()).u16(name.size()).text(name);
  m_server->send(user.bytes);
  ASSERT_TRUE(vnc_test::waitUntil([&] { return m_listener->count("userNameAndIcon(Ann,0)") == 1; }, 5));
  std::vector<std::string> events;
  for (const std::string& event : m_listener->events())
    if (event.rfind("settingsChanged", 0) != 0 && event.rfind("didChange", 0) != 0 &&
        event.rfind("screenLock", 0) != 0)
      events.push_back(event);
  std::vector<std::string> expected = GetParam().events;
  expected.push_back("userNameAndIcon(Ann,0)");
  EXPECT_EQ(events, expected);
}

INSTANTIATE_TEST_SUITE_P(
    States, AppleStateTest,
    ::testing::Values(StateCase{0x1, {5, 6, 4, 11, 12, 9},
                                {"displaySleepStateChanged(1)", "displaySleepStateChanged(0)", "cursorStateChanged(0)",
                                 "cursorStateChanged(1)"}},
                      StateCase{0x1 | CYRemoteConnection::kFlagBit9, {5, 6, 11}, {"cursorStateChanged(0)"}}));

// The user at the Mac ends the session: the screens hear it, and when the
// server then closes the link the session ends as closed by the remote user.
TEST_F(AppleSessionTest, TheRemoteUserClosingTheSessionEndsIt) {
  open();
  m_server->send(fakerfb::appleState(1));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return m_listener->count("remoteSessionClosed") == 1; }, 5));
  m_server->dropLink();
  EXPECT_TRUE(m_session->recorder->waitFor("error(-2006)", 5)) << ::testing::PrintToString(m_session->recorder->events());
}

// Settings changed while the session runs: the depth of the new quality
// level, the display type and the unasked updates go to the server.
TEST_F(AppleSessionTest, ChangedSettingsReachTheRunningSession) {
  ZSmartPtr<RFBSettings> settings = appleSettings();
  settings->setAppleQualityLevel(zString("apple.qualityLevelMedium").get());
  open({}, settings.get());
  ASSERT_EQ(m_server->ofType(0).size(), 1u);
  EXPECT_EQ(m_server->ofType(0)[0].message.bytes[4], 16);
  const size_t encodings = m_server->ofType(2).size();
  const size_t changes = m_listener->count("settingsChanged");
  // The server sends changes unasked once the first picture is complete,
  // and stops when the settings no longer ask for it.
  ASSERT_EQ(m_server->waitFor(9).size(), 1u);
  ZSmartPtr<RFBSettings> noAutoUpdate = zCast<RFBSettings>(session()->currentSettings());
  noAutoUpdate->setAppleAutoUpdateFramebuffer(false);
  ASSERT_EQ(session()->applySettings(noAutoUpdate.get()), 0);
  const std::vector<FakeAppleServer::Received> unasked = m_server->waitFor(9, 2);
  ASSERT_EQ(unasked.size(), 2u);
  EXPECT_EQ(unasked[0].message.bytes, (Bytes{9, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 128, 1, 144}));
  EXPECT_EQ(unasked[1].message.bytes, (Bytes{9, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 2, 128, 1, 144}));
  EXPECT_EQ(m_server->ofType(2).size(), encodings);

  ZSmartPtr<RFBSettings> changed = zCast<RFBSettings>(session()->currentSettings());
  changed->setAppleQualityLevel(zString("apple.qualityLevelHighest").get());
  changed->setAppleDisplayType(zString("apple.virtualDisplay").get());
  ASSERT_EQ(session()->applySettings(changed.get()), 0);
  const std::vector<FakeAppleServer::Received> formats = m_server->waitFor(0, 2);
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[1].message.bytes[4], 32);
  ASSERT_EQ(m_server->waitFor(20).size(), 1u);
  EXPECT_EQ(m_server->ofType(20)[0].message.bytes, (Bytes{20, 0, 0, 4, 0, 0, 0, 0}));
  EXPECT_TRUE(vnc_test::waitUntil([&] { return m_listener->count("settingsChanged") > changes + 1; }, 5));
  EXPECT_EQ(m_session->sessionSettings()->appleQualityLevel()->utf8String(), std::string("apple.qualityLevelHighest"));
  // The list of encodings goes again only when the new level's differs.
  ZSmartPtr<RFBSettings> medium = appleSettings();
  medium->setAppleQualityLevel(zString("apple.qualityLevelMedium").get());
  const bool differs =
      !RFBConnection::encodingsForSettings(medium.get(), true)->isEqual(
          RFBConnection::encodingsForSettings(m_session->sessionSettings(), true).get());
  EXPECT_EQ(m_server->ofType(2).size(), encodings + (differs ? 1 : 0));
  // With the unasked updates off, the session asks for each picture itself.
  const size_t requests = m_server->ofType(3).size();
  EXPECT_GE(m_server->waitFor(3, requests + 2).size(), requests + 2);
  EXPECT_EQ(m_server->ofType(9).size(), 2u);
}

// Auto-update ends with the server's display answer to a new list of
// encodings, so a change that sends the list and switches auto-update off
// has nothing left to stop.
TEST_F(AppleSessionTest, AutoUpdateEndsWithTheDisplayAnswerToNewEncodings) {
  ZSmartPtr<RFBSettings> settings = appleSettings();
  settings->setAppleQualityLevel(zString("apple.qualityLevelMedium").get());
  open({}, settings.get());
  ASSERT_EQ(m_server->waitFor(9).size(), 1u);
  const size_t encodings = m_server->ofType(2).size();
  ZSmartPtr<RFBSettings> changed = zCast<RFBSettings>(session()->currentSettings());
  changed->setAppleQualityLevel(zString("apple.qualityLevelHighest").get());
  changed->setAppleAutoUpdateFramebuffer(false);
  ASSERT_EQ(session()->applySettings(changed.get()), 0);
  ASSERT_EQ(m_server->waitFor(2, encodings + 1).size(), encodings + 1);
  ASSERT_EQ(m_server->waitFor(0, 2).size(), 2u);
  const size_t requests = m_server->ofType(3).size();
  EXPECT_GE(m_server->waitFor(3, requests + 2).size(), requests + 2);
  EXPECT_EQ(m_server->ofType(9).size(), 1u);
}

// A display configuration of the shape that broken server-side scaling
// gives (wider than 5000, exactly four taller) leaves the frame buffer as it
// was.
TEST_F(AppleSessionTest, ABrokenScaledConfigurationIsRefused) {
  open();
  m_server->send(fakerfb::appleDisplayConfiguration(6000, 6004, 600, 600, 0xFFFFFFFF, 0, {}));
  // A good one after it shows that the first has been read.
  m_server->setPictureSize(320, 200);
  m_server->send(fakerfb::appleDisplayConfiguration(640, 400, 320, 200, 0xFFFFFFFF, 0, {}));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return session()->frameBuffer()->bitmapSize().width == 320; }, 5));
  const std::vector<std::string> events = m_listener->events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "didChangeDisplayConfig(6000x6004)"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "didChangeDisplayConfig(640x400)"), 1);
  EXPECT_NE(m_session->renderer->desktopRect().width, 6000);
}

// The display messages resize the frame buffer through the same caps as
// ServerInit and DesktopSize: a side of 16,384 passes, one more ends the
// session with -2007 before anything is allocated for it, for the frame
// buffer's size (1105's scaled size, 1101's rectangle) and the desktop's.
struct DisplayCapCase {
  const char* name;
  bool configuration;  // 1105, else 1101
  uint16_t width, height;
  uint16_t frameWidth, frameHeight;
  bool taken;
};

class AppleDisplayCaps : public AppleSessionTest, public ::testing::WithParamInterface<DisplayCapCase> {};

// Whether the server has sent a raw picture for every request for the whole
// picture it has read, once no request came for a while.
bool wholePicturesAnswered(FakeAppleServer& server) {
  const size_t requests = server.ofType(3).size();
  if (settle(server, 3, 0.2).size() != requests) return false;
  size_t asked = 0, answered = 0;
  for (const FakeAppleServer::Received& request : server.ofType(3)) asked += request.message.bytes[1] == 0;
  for (const FakeAppleServer::Sent& sent : server.sent()) {
    const Bytes& b = sent.bytes;
    answered += b.size() > 16 && b[0] == 0 && b[12] == 0 && b[13] == 0 && b[14] == 0 && b[15] == 0;
  }
  return answered >= asked;
}

TEST_P(AppleDisplayCaps, ResizeOnlyWithinTheCaps) {
  const DisplayCapCase& c = GetParam();
  open();
  if (HasFatalFailure()) return;
  if (c.taken) {
    // The server answers a request for the whole picture at its picture
    // size: every request of the old size is answered first.
    ASSERT_TRUE(vnc_test::waitUntil([&] { return wholePicturesAnswered(*m_server); }, 10));
    m_server->setPictureSize(c.frameWidth, c.frameHeight);
  }
  const vnc_test::HeapPeak heap;
  m_server->send(
      c.configuration
          ? fakerfb::appleDisplayConfiguration(c.width, c.height, c.frameWidth, c.frameHeight, 0xFFFFFFFF, 0, {})
          : fakerfb::appleDisplayInformation(c.frameWidth, c.frameHeight, c.width, c.height, 0, {}));
  if (c.taken) {
    EXPECT_TRUE(vnc_test::waitUntil(
        [&] {
          return session()->frameBuffer()->bitmapSize() == ZIntSize{c.frameWidth, c.frameHeight};
        },
        10));
  } else {
    EXPECT_TRUE(m_session->recorder->waitFor("error"));
    EXPECT_EQ(m_session->recorder->events().back(), "error(-2007)");
    EXPECT_EQ(session()->frameBuffer()->bitmapSize(), (ZIntSize{640, 400}));
    EXPECT_EQ(m_session->renderer->desktopRect().width, 640);
  }
  RecordProperty("peakHeapMB", std::to_string(heap.megabytes()));
  if (vnc_test::HeapPeak::available()) {
    const int64_t frameBytes = int64_t{c.taken ? c.frameWidth : 0} * (c.taken ? c.frameHeight : 0) * 4;
    EXPECT_LT(heap.bytes() - frameBytes, 100 << 20) << heap.megabytes() << " MB";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppleDisplayCaps,
    ::testing::Values(DisplayCapCase{"ConfigurationWidestFrame", true, 640, 400, 16384, 4, true},
                      DisplayCapCase{"ConfigurationHighestFrame", true, 640, 400, 4, 16384, true},
                      DisplayCapCase{"ConfigurationFrameOneWider", true, 640, 400, 16385, 4, false},
                      DisplayCapCase{"ConfigurationFrameOneHigher", true, 640, 400, 4, 16385, false},
                      DisplayCapCase{"ConfigurationDesktopOneWider", true, 16385, 400, 640, 400, false},
                      DisplayCapCase{"ConfigurationHuge", true, 20000, 20000, 20000, 20000, false},
                      DisplayCapCase{"InformationWidestFrame", false, 640, 400, 16384, 4, true},
                      DisplayCapCase{"InformationFrameOneHigher", false, 640, 400, 4, 16385, false},
                      DisplayCapCase{"InformationDesktopOneHigher", false, 640, 16385, 640, 400, false},
                      DisplayCapCase{"InformationHuge", false, 20000, 20000, 20000, 20000, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A rich cursor comes in frame-buffer pixels: on a frame buffer twice the
// screen's size it is shown at half its size, its hot spot too. An Apple
// cursor is taken as it is.
TEST_F(AppleSessionTest, ARichCursorIsShownAtTheScreensScale) {
  open();
  m_server->setPictureSize(640, 400);
  m_server->send(fakerfb::appleDisplayConfiguration(320, 200, 640, 400, 0xFFFFFFFF, 0, {}));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return m_session->renderer->desktopRect().width == 320; }, 5));
  ZSmartPtr<ZBitmapGeneric> cursor = ZBitmapGeneric::create(kZBitmapFormatBGRA32);
  ASSERT_EQ(cursor->resize(8, 6), 0);
  for (int64_t y = 0; y < 6; ++y)
    for (int64_t x = 0; x < 8; ++x) reinterpret_cast<uint32_t*>(cursor->rowPointer(y))[x] = 0xFF000000u | (y << 8) | x;
  session()->cursorShapeDidChange(nullptr, cursor.get(), 4, 5, true);
  ZSmartPtr<ZBitmap> shown = session()->cursorBitmap();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->size(), (ZIntSize{4, 3}));
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(shown->rowPointer(2))[3], 0xFF000406u);
  EXPECT_EQ(session()->cursorHotspot(), (ZIntPoint{2, 2}));

  session()->cursorShapeDidChange(nullptr, cursor.get(), 4, 5, false);
  shown = session()->cursorBitmap();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->size(), (ZIntSize{8, 6}));
  EXPECT_NE(shown.get(), static_cast<ZBitmap*>(cursor.get()));
  EXPECT_EQ(session()->cursorHotspot(), (ZIntPoint{4, 5}));
}

bool samePixels(ZBitmap* a, ZBitmap* b) {
  if (!a || !b || a->size() != b->size()) return false;
  const size_t rowBytes = static_cast<size_t>(a->size().width) * 4;
  for (int64_t y = 0; y < a->size().height; ++y)
    if (std::memcmp(a->rowPointer(y), b->rowPointer(y), rowBytes) != 0) return false;
  return true;
}

// On a frame buffer smaller than the screen a rich cursor would be shown
// larger than drawn: the standard arrow, the first built-in cursor, is shown
// instead, as it is before the server sends any. An Apple cursor is still
// taken as it is.
TEST_F(AppleSessionTest, ARichCursorBelowTheScreensSizeGivesTheBuiltInArrow) {
  ZSmartPtr<RFBDecoderAppleCursor> builtIn(new RFBDecoderAppleCursor(kZBitmapFormatRGBA32));
  ZIntPoint arrowHotspot;
  ZSmartPtr<ZBitmap> arrow = builtIn->predefinedCursorBitmap(0, &arrowHotspot);
  ASSERT_TRUE(arrow);
  open();
  EXPECT_TRUE(samePixels(session()->cursorBitmap().get(), arrow.get()));
  m_server->setPictureSize(320, 200);
  m_server->send(fakerfb::appleDisplayConfiguration(640, 400, 320, 200, 0xFFFFFFFF, 0, {}));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return session()->frameBuffer()->bitmapSize().width == 320; }, 5));
  ZSmartPtr<ZBitmapGeneric> cursor = ZBitmapGeneric::create(kZBitmapFormatBGRA32);
  ASSERT_EQ(cursor->resize(8, 6), 0);
  for (int64_t y = 0; y < 6; ++y)
    for (int64_t x = 0; x < 8; ++x) reinterpret_cast<uint32_t*>(cursor->rowPointer(y))[x] = 0xFF000000u | (y << 8) | x;

  session()->cursorShapeDidChange(nullptr, cursor.get(), 4, 5, true);
  EXPECT_TRUE(samePixels(session()->cursorBitmap().get(), arrow.get()));
  EXPECT_EQ(session()->cursorHotspot(), arrowHotspot);

  session()->cursorShapeDidChange(nullptr, cursor.get(), 4, 5, false);
  EXPECT_TRUE(samePixels(session()->cursorBitmap().get(), cursor.get()));
  EXPECT_EQ(session()->cursorHotspot(), (ZIntPoint{4, 5}));
}

// --- Dragging

Bytes be32(uint32_t v) {
  return Bytes{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
               static_cast<uint8_t>(v)};
}

// Message 32 as the server sends it: the drag number, the plain and the
// deflated length, then the deflated bytes.
Bytes dragDataMessage(uint32_t number, const Bytes& plain) {
  const Bytes deflated = fakerfb::zlibStream(plain, true);
  Bytes message = {32, 0, 0, 0};
  for (uint32_t v : {number, static_cast<uint32_t>(plain.size()), static_cast<uint32_t>(deflated.size())})
    message = message + be32(v);
  return message + deflated;
}

Bytes dropDestinationMessage(const std::string& folder) {
  Bytes message = {30, 0, 0, 0, 0, 0, 0, 0};
  message = message + be32(static_cast<uint32_t>(folder.size()));
  message.insert(message.end(), folder.begin(), folder.end());
  return message;
}

Bytes pasteboardWithText(const char* text) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setText(zString(text).get());
  ZSmartPtr<ZData> data = clipboard->appleData();
  return Bytes(data->bytes(), data->bytes() + data->length());
}

AppleServerOptions draggingServer() {
  AppleServerOptions options;
  options.capabilities = {11, 12, 14, 32, 34};
  return options;
}
// Dragging allowed (bit 1) and file copy allowed (bit 2).
constexpr uint32_t kDragFlags = 0x1 | 0x2 | 0x4;

// A drag the user begins goes out under a new number; its end is the same
// number with no data. The server's data for that number reaches the drag.
TEST_F(AppleSessionTest, ADragStartsAndEndsUnderItsNumberAndTakesTheServersData) {
  open(draggingServer(), nullptr, kDragFlags);
  ASSERT_EQ(session()->dragStart(), 0);
  const std::vector<FakeAppleServer::Received> starts = m_server->waitFor(14);
  ASSERT_EQ(starts.size(), 1u);
  const uint32_t number = static_cast<uint32_t>(session()->dragObject()->identifier());
  EXPECT_NE(number, 0u);
  EXPECT_EQ(starts[0].message.bytes, (Bytes{14, 0, 0, 0} + be32(number)));

  m_server->send(dragDataMessage(number, pasteboardWithText("from the server")));
  EXPECT_TRUE(vnc_test::waitUntil(
      [&] { return m_listener->count("dragDataReceived(from the server)") == 1; }, 5));

  ASSERT_EQ(session()->dragEnd(), 0);
  const std::vector<FakeAppleServer::Received> ends = m_server->waitFor(32);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].message.bytes, (Bytes{32, 0, 0, 0} + be32(number) + be32(0) + be32(0)));
}

// Without dragging allowed nothing goes out.
TEST_F(AppleSessionTest, NoDragMessagesWithoutDragging) {
  open(draggingServer(), nullptr, 0x1 | 0x4);
  EXPECT_EQ(session()->dragStart(), 0);
  EXPECT_EQ(session()->dragEnd(), 0);
  EXPECT_TRUE(settle(*m_server, 14).empty());
  EXPECT_TRUE(m_server->ofType(32).empty());
}

// A hostile server names local files in drag data under another number
// than the user's drag, and in a drop destination asks for them: the data
// is not taken and nothing is read or sent.
TEST_F(AppleSessionTest, AServersDragDataAndDropDestinationSendNoLocalFile) {
  open(draggingServer(), nullptr, kDragFlags);
  ASSERT_EQ(session()->dragStart(), 0);
  ASSERT_EQ(m_server->waitFor(14).size(), 1u);
  const uint32_t other = static_cast<uint32_t>(session()->dragObject()->identifier()) + 1;
  ZSmartPtr<CYClipboard> files = CYClipboard::create();
  files->setText(zString("file:///etc/passwd").get());
  ZSmartPtr<ZData> named = files->appleData();
  m_server->send(dragDataMessage(other, Bytes(named->bytes(), named->bytes() + named->length())));
  m_server->send(dropDestinationMessage("/Users/them/Desktop"));
  // A configuration after them shows they have been read.
  m_server->setPictureSize(320, 200);
  m_server->send(fakerfb::appleDisplayConfiguration(320, 200, 320, 200, 0xFFFFFFFF, 0, {}));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return session()->frameBuffer()->bitmapSize().width == 320; }, 5));
  EXPECT_EQ(m_listener->count("dragDataReceived(file:///etc/passwd)"), 0u);
  EXPECT_FALSE(session()->dragObject()->content()->text());
  EXPECT_FALSE(session()->hasActiveFileTransfer());
  EXPECT_TRUE(settle(*m_server, 34).empty());
}

// --- A picture in MVS

// Read under the layer's lock, as the decoder writes under it.
std::vector<uint32_t> colours(RFBConnection* connection, int64_t width, int64_t height) {
  ZSmartPtr<CYPLayer> layer = connection->frameBufferLayer();
  ZSmartPtr<RFBFramebuffer> frameBuffer = connection->frameBuffer();
  CYPLayerLock lock(layer.get());
  return mvs_test::frameColours(frameBuffer.get(), width, height);
}

// Ramps in red and green over two blue halves: smooth areas and one hard edge.
FakeMVSEncoder::Picture mvsTestPicture(uint16_t width, uint16_t height) {
  FakeMVSEncoder::Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.rgb.push_back(static_cast<uint32_t>((x * 4) << 16 | (y * 5) << 8 | (x < 32 ? 0x20 : 0xC0)));
  return picture;
}

// At the highest quality the server codes its screen in MVS, a coarse
// layer and then its refinement: the frame buffer ends as an independent
// decoder of the same bytes draws it.
TEST_F(AppleSessionTest, TheHighestLevelShowsTheServersMVSPicture) {
  constexpr uint16_t kWidth = 64, kHeight = 48;
  AppleServerOptions options;
  options.width = kWidth;
  options.height = kHeight;
  ZSmartPtr<RFBSettings> settings = appleSettings();
  settings->setAppleQualityLevel(zString("apple.qualityLevelHighest").get());
  open(options, settings.get());
  ASSERT_EQ(session()->frameBuffer()->bitmap()->bytesPerPixel(), 4);

  const FakeMVSEncoder::Picture picture = mvsTestPicture(kWidth, kHeight);
  FakeMVSEncoder encoder;
  const std::vector<uint8_t> base = encoder.basePayload(picture, {0, 0, kWidth, kHeight});
  const std::vector<uint8_t> refinement = encoder.refinementPayload();
  MVSReference reference(kWidth, kHeight);
  reference.setStrict(false);
  const std::vector<uint32_t> start = colours(session(), kWidth, kHeight);
  for (size_t i = 0; i < start.size(); ++i) reference.pixels[i] = start[i];
  ASSERT_EQ(reference.decode(0, 0, kWidth, kHeight, base), 0);
  ASSERT_EQ(reference.decode(0, 0, kWidth, kHeight, refinement), 0);
  std::vector<uint32_t> expected = reference.pixels;
  for (uint32_t& word : expected) word &= 0xFFFFFF;

  for (const std::vector<uint8_t>* payload : {&base, &refinement}) {
    const std::vector<uint8_t> framed = FakeMVSEncoder::framed(*payload);
    m_server->send(fakerfb::updateHead(1) + fakerfb::rectHead(0, 0, kWidth, kHeight, 1011) +
                   Bytes(framed.begin(), framed.end()));
  }
  EXPECT_TRUE(vnc_test::waitUntil(
      [&] { return colours(session(), kWidth, kHeight) == expected; }, 5));
}

// At the level High with 16-bit pixels preferred, the server is asked for
// 32-bit pixels while the local frame buffer stays 16-bit: the MVS picture
// lands in it as RGB565, each pixel the independent decoder's colour cut to
// five, six and five bits.
TEST_F(AppleSessionTest, TheHighLevelShowsTheMVSPictureInASixteenBitFrameBuffer) {
  constexpr uint16_t kWidth = 64, kHeight = 48;
  AppleServerOptions options;
  options.width = kWidth;
  options.height = kHeight;
  ZSmartPtr<RFBSettings> settings = appleSettings();
  settings->setAppleQualityLevel(zString("apple.qualityLevelHigh").get());
  // The test session asks for 32-bit pixels unless told otherwise here.
  open(options, settings.get(), 0x1, [](RFBConnection* connection) {
    zCastBorrowed<RFBSettings>(connection->settings().get())->setPreferredBpp(ZNumber::numberWithInt(16).get());
  });
  ASSERT_EQ(session()->frameBuffer()->bitmap()->bytesPerPixel(), 2);

  const FakeMVSEncoder::Picture picture = mvsTestPicture(kWidth, kHeight);
  FakeMVSEncoder encoder;
  const std::vector<uint8_t> base = encoder.basePayload(picture, {0, 0, kWidth, kHeight});
  MVSReference reference(kWidth, kHeight);
  reference.setStrict(false);
  ASSERT_EQ(reference.decode(0, 0, kWidth, kHeight, base), 0);
  std::vector<uint16_t> expected;
  for (uint32_t word : reference.pixels) {
    const uint32_t b = word & 0xFF, g = word >> 8 & 0xFF, r = word >> 16 & 0xFF;
    expected.push_back(static_cast<uint16_t>(b >> 3 | (g >> 2) << 5 | (r >> 3) << 11));
  }
  const std::vector<uint8_t> framed = FakeMVSEncoder::framed(base);
  m_server->send(fakerfb::updateHead(1) + fakerfb::rectHead(0, 0, kWidth, kHeight, 1011) +
                 Bytes(framed.begin(), framed.end()));
  auto shown = [&] {
    ZSmartPtr<CYPLayer> layer = session()->frameBufferLayer();
    ZSmartPtr<RFBFramebuffer> frameBuffer = session()->frameBuffer();
    CYPLayerLock lock(layer.get());
    std::vector<uint16_t> pixels;
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        uint16_t pixel = 0;
        std::memcpy(&pixel, frameBuffer->bitmap()->rowPointer(y) + x * 2, 2);
        pixels.push_back(pixel);
      }
    return pixels;
  };
  EXPECT_TRUE(vnc_test::waitUntil([&] { return shown() == expected; }, 5));
}

// --- The encodings and depth of each quality level

// The numbers of the list the engine can take, in order: nothing is
// announced without a decoder.
std::vector<int32_t> receivable(const std::vector<int32_t>& numbers) {
  std::vector<int32_t> kept;
  for (int32_t n : numbers)
    if (RFBClient::canReceiveEncoding(n)) kept.push_back(n);
  return kept;
}

struct QualityCase {
  const char* level;
  int32_t preferredBpp;
  bool localCloudLink;
  std::vector<int32_t> encodings;
  int32_t depth;
  int32_t framebufferBits;
};

class AppleQualityTest : public ::testing::TestWithParam<QualityCase> {};

TEST_P(AppleQualityTest, TheLevelGivesTheEncodingsAndDepths) {
  const QualityCase& c = GetParam();
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings("apple");
  settings->setAppleQualityLevel(zString(c.level).get());
  settings->setPreferredBpp(ZNumber::numberWithInt(c.preferredBpp).get());
  settings->setObjectForKey(ZNumber::trueNumber().get(), zString("wantsCursorPosition").get());
  // After the level's own: the Apple cursor, the Apple pointer position and
  // the rich cursor, then the clipboard.
  std::vector<int32_t> expected = c.encodings;
  if (settings->wantsCursorBitmap()) expected.push_back(1104);
  expected.push_back(1100);
  if (settings->wantsCursorBitmap()) expected.push_back(-239);
  expected.push_back(static_cast<int32_t>(0xC0A1E5CE));
  EXPECT_EQ(vnc_test::intsOf(RFBConnection::encodingsForSettings(settings.get(), true, c.localCloudLink).get()),
            receivable(expected));
  EXPECT_EQ(RFBConnection::requestedColorDepth(settings.get(), c.localCloudLink), c.depth);
  EXPECT_EQ(RFBConnection::framebufferBitsPerPixel(settings.get(), c.localCloudLink), c.framebufferBits);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, AppleQualityTest,
    ::testing::Values(QualityCase{"apple.qualityLevelBlackAndWhite", 32, false, {1000, 6}, 16, 16},
                      QualityCase{"apple.qualityLevelGrayscale", 32, false, {1001, 6}, 16, 16},
                      QualityCase{"apple.qualityLevelMedium", 32, false, {6, 16}, 16, 16},
                      QualityCase{"apple.qualityLevelHigh", 16, false, {1011, 1002, 6, 16}, 32, 16},
                      QualityCase{"apple.qualityLevelHigh", 32, false, {1011, 1002, 6, 16}, 32, 32},
                      // Over a cloud link to a private address High is Medium.
                      QualityCase{"apple.qualityLevelHigh", 32, true, {6, 16}, 16, 16},
                      QualityCase{"apple.qualityLevelHighest", 16, false, {6, 16, 1011}, 32, 32},
                      QualityCase{"apple.qualityLevelHighest", 16, true, {6, 16, 1011}, 32, 32},
                      // An unknown level asks for no picture encoding and
                      // passes the depth of the settings on.
                      QualityCase{"apple.qualityLevelOther", 32, false, {}, 32, 32}));

TEST(AppleEncodings, OtherServersTakeThePreferredListAndTheCursorOptions) {
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings("realvnc");
  ZSmartPtr<ZMutableArray> preferred = ZMutableArray::create();
  for (const char* name : {"Tight", "Hextile", "ZRLE"}) {
    ZSmartPtr<ZMutableArray> pair = ZMutableArray::create();
    pair->addObject(zString(name).get());
    pair->addObject(std::string(name) == "Hextile" ? ZNumber::falseNumber().get() : ZNumber::trueNumber().get());
    preferred->addObject(pair.get());
  }
  settings->setPreferredEncodings(preferred.get());
  settings->setObjectForKey(ZNumber::trueNumber().get(), zString("wantsCursorPosition").get());
  settings->setObjectForKey(ZNumber::trueNumber().get(), zString("wantsCursorBitmap").get());
  const std::vector<int32_t> all = {7, 16, -232, -224, -223, -239, static_cast<int32_t>(0xC0A1E5CE)};
  EXPECT_EQ(vnc_test::intsOf(RFBConnection::encodingsForSettings(settings.get(), true).get()), receivable(all));
  std::vector<int32_t> withoutClipboard(all.begin(), all.end() - 1);
  EXPECT_EQ(vnc_test::intsOf(RFBConnection::encodingsForSettings(settings.get(), false).get()),
            receivable(withoutClipboard));
}

// Ultra has a name in the settings, but nothing decodes it: chosen by name
// or by number it is never announced, and the encodings around it are.
TEST(AppleEncodings, UltraIsNeverAnnounced) {
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings("realvnc");
  ZSmartPtr<ZMutableArray> preferred = ZMutableArray::create();
  const auto choose = [&](ZObject* encoding) {
    ZSmartPtr<ZMutableArray> pair = ZMutableArray::create();
    pair->addObject(encoding);
    pair->addObject(ZNumber::trueNumber().get());
    preferred->addObject(pair.get());
  };
  choose(zString("Ultra").get());
  choose(zString("ZRLE").get());
  choose(ZNumber::numberWithInt(9).get());
  choose(zString("Hextile").get());
  settings->setPreferredEncodings(preferred.get());
  settings->setObjectForKey(ZNumber::falseNumber().get(), zString("wantsCursorPosition").get());
  settings->setObjectForKey(ZNumber::falseNumber().get(), zString("wantsCursorBitmap").get());
  EXPECT_EQ(vnc_test::intsOf(RFBConnection::encodingsForSettings(settings.get(), false).get()),
            (std::vector<int32_t>{16, 5, -224, -223}));
}

}  // namespace

// --- UltraVNC

// A plain server that logs the client's messages (UltraVNC's lengths) and
// answers a complete-picture request with a raw picture.
class UltraServer {
 public:
  UltraServer()
      : m_server([this](fakerfb::Peer& peer) {
          if (!fakerfb::plainStart(peer, 64, 48)) return;
          fakerfb::ClientMessage message;
          while (fakerfb::readClientMessage(peer, fakerfb::ServerKind::kUltra, &message)) {
            {
              std::lock_guard lock(m_mutex);
              m_received.push_back(message.bytes);
            }
            if (message.type == 3 && message.bytes[1] == 0) {
              Bytes update = fakerfb::updateHead(1) + fakerfb::rectHead(0, 0, 64, 48, 0);
              update.resize(update.size() + 64 * 48 * 4, 0);
              peer.write(update);
            }
          }
        }) {}
  int port() const { return m_server.port(); }
  std::vector<Bytes> ofType(uint8_t type) {
    std::lock_guard lock(m_mutex);
    std::vector<Bytes> found;
    for (const Bytes& bytes : m_received)
      if (bytes[0] == type) found.push_back(bytes);
    return found;
  }
  std::vector<std::string> join() { return m_server.join(); }

 private:
  std::mutex m_mutex;
  std::vector<Bytes> m_received;
  fakerfb::FakeRFBServer m_server;
};

TEST(UltraScale, AScalingChangeSendsFactorTwo) {
  UltraServer server;
  {
    vnc_test::Session session(server.port(), vnc_test::vncSettings("ultra").get());
    session.start();
    ASSERT_TRUE(session.recorder->waitFor("didValidateFramebuffer"))
        << ::testing::PrintToString(session.recorder->events());
    ZSmartPtr<RFBSettings> changed = zCast<RFBSettings>(session.connection->currentSettings());
    changed->setAppleServerScalingEnabled(!changed->appleServerScalingEnabled());
    ASSERT_EQ(session.connection->applySettings(changed.get()), 0);
    ASSERT_TRUE(vnc_test::waitUntil([&] { return !server.ofType(8).empty(); }, 5));
    EXPECT_EQ(server.ofType(8)[0], (Bytes{8, 2, 0, 0}));
  }
  EXPECT_TRUE(server.join().empty());
}
