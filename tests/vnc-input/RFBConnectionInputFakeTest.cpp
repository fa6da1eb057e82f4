// Input for the servers no Debian package plays, through the scripted
// server: Apple encrypted key and pointer events opened with the session key
// the fake's own Diffie-Hellman logon made, the Apple key and caps-lock
// rules, gestures, UltraVNC's shifted characters, the pause before a click's
// release as the server sees it, and plain events where no session cipher
// exists.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZClock.h"
#include "app/vnc/RFBClipboard.h"
#include "tests/fakerfb/FakeRFBApple.h"
#include "tests/fakerfb/FakeRFBClientMessages.h"
#include "tests/fakerfb/FakeRFBClipboard.h"
#include "tests/fakerfb/FakeRFBSession.h"
#include "tests/vnc-input/VNCInputTestSupport.h"

namespace {

using namespace vnc_input_test;
using fakerfb::AppleInputEvent;
using fakerfb::Bytes;
using fakerfb::ClientMessage;
using fakerfb::FakeRFBServer;
using fakerfb::Peer;
using fakerfb::ServerKind;
using fakerfb::Writer;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// What the fake server received after set-up, with the arrival times.
class MessageLog {
 public:
  struct Received {
    ClientMessage message;
    Clock::time_point at;
  };
  void add(ClientMessage message) {
    const Clock::time_point at = Clock::now();
    {
      std::lock_guard lock(m_mutex);
      m_received.push_back({std::move(message), at});
    }
    m_changed.notify_all();
  }
  // Waits until n messages of the type have arrived: those messages.
  std::vector<Received> waitFor(uint8_t type, size_t n, double seconds = 5) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return ofTypeLocked(type).size() >= n; });
    return ofTypeLocked(type);
  }
  // The messages of the type that arrived within the time.
  std::vector<Received> settle(uint8_t type, double seconds = 0.3) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::lock_guard lock(m_mutex);
    return ofTypeLocked(type);
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_received.clear();
  }

 private:
  std::vector<Received> ofTypeLocked(uint8_t type) const {
    std::vector<Received> found;
    for (const Received& received : m_received) {
      if (received.message.type == type) found.push_back(received);
    }
    return found;
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Received> m_received;
};

// A modern Apple server answers the client's encodings with its display
// configuration, which the session waits for.
void answerEncodings(Peer& peer, ServerKind kind, const ClientMessage& message) {
  if (kind == ServerKind::kApple && message.type == 2)
    peer.write(fakerfb::appleDisplayConfiguration(kWidth, kHeight, kWidth, kHeight, 0xFFFFFFFF, 0, {}));
}

// Reads client messages until the link ends.
void logMessages(Peer& peer, ServerKind kind, MessageLog* log) {
  ClientMessage message;
  while (fakerfb::readClientMessage(peer, kind, &message)) {
    log->add(message);
    answerEncodings(peer, kind, message);
  }
}

// An Apple server's set-up with the one security type and the capabilities.
void appleHandshake(Peer& peer, uint8_t type, const std::vector<int>& capabilities, fakerfb::AppleLogon* logon) {
  peer.write(Writer().text("RFB 003.889\n").bytes);
  fakerfb::readVersion(peer);
  peer.write(Writer().u8(1).u8(type).bytes);
  if (peer.u8() != type) peer.fail("another security type chosen");
  if (!fakerfb::appleAuthenticate(peer, logon)) peer.fail("Apple logon did not complete");
  peer.write(Writer().u32(0).bytes);
  peer.u8();  // ClientInit
  peer.write(fakerfb::serverInit(kWidth, kHeight, fakerfb::appleNameField(0, capabilities, "Mac")));
}

FakeRFBServer::Script appleServer(uint8_t type, std::vector<int> capabilities, fakerfb::AppleLogon* logon,
                                  MessageLog* log) {
  return [=](Peer& peer) {
    appleHandshake(peer, type, capabilities, logon);
    logMessages(peer, ServerKind::kApple, log);
  };
}

// An Apple server that answers the first update request by switching the
// stream to encryption with a new key, then reads framed messages.
FakeRFBServer::Script keySwitchingServer(fakerfb::AppleLogon* logon, MessageLog* log, const uint8_t* key,
                                         const uint8_t* iv) {
  return [=](Peer& peer) {
    appleHandshake(peer, 30, {11}, logon);
    ClientMessage message;
    bool switched = false;
    while (fakerfb::readClientMessage(peer, ServerKind::kApple, &message)) {
      log->add(message);
      answerEncodings(peer, ServerKind::kApple, message);
      if (message.type == 3 && !switched) {
        peer.write(fakerfb::appleEncryptionKeyUpdate(logon->key, key, iv));
        switched = true;
      }
      if (message.type == 18) break;  // the acknowledgement, the last plain bytes
    }
    fakerfb::FramedInput frames(peer, key, iv);
    std::string why;
    while (fakerfb::readClientMessage(frames.reader(), ServerKind::kApple, &message, &why)) log->add(message);
    if (!why.empty()) peer.fail(why);
  };
}

// A server without authentication; with `handshake` false it expects the
// client's messages at once, as a link that carries a session already set up.
FakeRFBServer::Script plainServer(ServerKind kind, MessageLog* log, bool handshake = true) {
  return [=](Peer& peer) {
    if (handshake) {
      peer.write(Writer().text("RFB 003.008\n").bytes);
      fakerfb::readVersion(peer);
      peer.write(Writer().u8(1).u8(1).bytes);
      peer.u8();
      peer.write(Writer().u32(0).bytes);
      peer.u8();
      const std::string name = "fake";
      peer.write(fakerfb::serverInit(kWidth, kHeight, Bytes(name.begin(), name.end())));
    }
    logMessages(peer, kind, log);
  };
}

// Opens every type 16 message with the session key.
std::vector<AppleInputEvent> opened(const uint8_t key[16], const std::vector<MessageLog::Received>& messages) {
  std::vector<AppleInputEvent> events;
  for (const MessageLog::Received& received : messages) {
    AppleInputEvent event;
    std::string why;
    EXPECT_TRUE(fakerfb::openAppleInput(key, received.message.bytes, &event, &why)) << why;
    events.push_back(event);
  }
  return events;
}

struct PlainKey {
  uint32_t keysym;
  bool down;
  bool operator==(const PlainKey&) const = default;
};

std::vector<PlainKey> plainKeys(const std::vector<MessageLog::Received>& messages) {
  std::vector<PlainKey> keys;
  for (const MessageLog::Received& received : messages)
    keys.push_back({fakerfb::be32(received.message.bytes, 4), received.message.bytes[1] != 0});
  return keys;
}

class AppleInputTest : public ::testing::Test {
 protected:
  // A session with an Apple server logged on with the security type.
  void open(uint8_t type, std::vector<int> capabilities = {11}, bool sendClipboard = false) {
    m_server = std::make_unique<FakeRFBServer>(appleServer(type, capabilities, &m_logon, &m_log));
    ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings("apple");
    settings->setAppleKeyboardModeSendClipboard(sendClipboard);
    settings->setSecurityType(type);
    if (type == 30) settings->setAppleCredentials(zString("user").get(), zString("pass").get());
    m_session = std::make_unique<vnc_test::Session>(m_server->port(), settings.get());
    m_session->recorder->securityAnswers.push_back({type, "user", "pass", false});
    ASSERT_TRUE(openSession(*m_session)) << ::testing::PrintToString(m_session->recorder->events());
  }
  RFBConnection* session() { return m_session->connection.get(); }
  std::vector<AppleInputEvent> inputEvents(size_t n) { return opened(m_logon.key, m_log.waitFor(16, n)); }

  MessageLog m_log;
  fakerfb::AppleLogon m_logon{};
  std::unique_ptr<FakeRFBServer> m_server;
  std::unique_ptr<vnc_test::Session> m_session;
};

TEST_F(AppleInputTest, KeysCarryTheMacKeyCode) {
  open(30);
  EXPECT_FALSE(session()->usesPCKeyboard());
  ASSERT_EQ(session()->sendKeyEvent('a', true, 0, 0), 0);
  ASSERT_EQ(session()->sendKeyEvent(0x13A4, false, 0, 0), 0);  // no Mac key of its own
  ASSERT_EQ(session()->sendKeyEvent('s', true, 7, 99), 0);     // the caller's own code
  const std::vector<AppleInputEvent> events = inputEvents(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(events[0].isKey && events[0].down);
  EXPECT_EQ(events[0].keysym, 'a');
  EXPECT_EQ(events[0].keyboardType, 44);
  EXPECT_EQ(events[0].keyCode, 0);
  EXPECT_EQ(events[0].keyboardTypeGiven, 1);
  EXPECT_FALSE(events[1].down);
  EXPECT_EQ(events[1].keysym, 0x13A4u);
  EXPECT_EQ(events[1].keyboardType, 0);
  EXPECT_EQ(events[1].keyCode, 0);
  EXPECT_EQ(events[1].keyboardTypeGiven, 0);
  EXPECT_EQ(events[2].keyboardType, 7);
  EXPECT_EQ(events[2].keyCode, 99);
  EXPECT_TRUE(m_log.settle(4).empty()) << "no plain key event beside the encrypted ones";
}

TEST_F(AppleInputTest, PointerEventsAreEncryptedWithTheMiddleAndRightButtonsSwapped) {
  for (uint8_t type : {30, 32}) {
    SCOPED_TRACE(type);
    m_session.reset();
    m_server.reset();
    m_log.clear();
    open(type);
    ASSERT_EQ(session()->sendPointerEvent(4, 300, 200, false), 0);
    ASSERT_EQ(session()->sendPointerEvent(2, -5, 20000, false), 0);
    ASSERT_EQ(session()->sendPointerEvent(7, 1, 2, false), 0);
    const std::vector<AppleInputEvent> events = inputEvents(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_FALSE(events[0].isKey);
    EXPECT_EQ(events[0].buttonMask, 2) << "the right button";
    EXPECT_EQ(events[0].x, 300);
    EXPECT_EQ(events[0].y, 200);
    EXPECT_EQ(events[1].buttonMask, 4) << "the middle button";
    EXPECT_EQ(events[1].x, 0);
    EXPECT_EQ(events[1].y, kHeight - 1);
    EXPECT_EQ(events[2].buttonMask, 7);
    EXPECT_TRUE(m_log.settle(5).empty());
  }
}

// Type 31 sends keys encrypted and the pointer in plain.
TEST_F(AppleInputTest, Type31SendsThePointerInPlain) {
  open(31);
  ASSERT_EQ(session()->sendKeyEvent('a', true, 0, 0), 0);
  ASSERT_EQ(session()->click(4, 10, 20), 0);
  const std::vector<AppleInputEvent> keys = inputEvents(1);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0].isKey);
  const std::vector<MessageLog::Received> pointer = m_log.waitFor(5, 1);
  ASSERT_EQ(pointer.size(), 1u);
  EXPECT_EQ(pointer[0].message.bytes, (Bytes{5, 2, 0, 10, 0, 20}));
  EXPECT_EQ(m_log.settle(16).size(), 1u);
}

TEST_F(AppleInputTest, InsertAndHomeBecomeTheMacsKeys) {
  open(30);
  ASSERT_EQ(session()->typeKeysym(0xFF63, nullptr, true, false), 0);
  ASSERT_EQ(session()->typeKeysym(0xFF50, nullptr, true, false), 0);
  // Characters are not typed for an Apple server: the key goes as it is.
  ASSERT_EQ(session()->typeKeysym('e', zString("é").get(), true, true), 0);
  const std::vector<AppleInputEvent> events = inputEvents(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].keysym, 0xFF6Au);
  EXPECT_EQ(events[1].keysym, 0xFF58u);
  EXPECT_EQ(events[2].keysym, static_cast<uint32_t>('e'));
}

TEST_F(AppleInputTest, CapsLockIsAStateThatChangesOnce) {
  open(30);
  ASSERT_EQ(session()->setCapsLock(true, true, false), 0);
  ASSERT_EQ(session()->setCapsLock(true, true, true), 0);
  ASSERT_EQ(session()->setCapsLock(false, false, false), 0);
  ASSERT_EQ(session()->setCapsLock(false, false, true), 0);
  const std::vector<AppleInputEvent> events = inputEvents(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].keysym, 0xFFE5u);
  EXPECT_TRUE(events[0].down);
  EXPECT_EQ(events[1].keysym, 0xFFE5u);
  EXPECT_FALSE(events[1].down);
  EXPECT_EQ(m_log.settle(16).size(), 2u) << "nothing for an unchanged state";
}

// Text for an Apple server goes through the Mac key map.
TEST_F(AppleInputTest, TextIsTypedThroughTheKeyMap) {
  open(30);
  ASSERT_EQ(session()->sendText(zString("a@").get(), zString("en-US").get()), 0);
  std::vector<std::pair<uint32_t, bool>> keys;
  for (const AppleInputEvent& event : inputEvents(6)) keys.emplace_back(event.keysym, event.down);
  EXPECT_EQ(keys, (std::vector<std::pair<uint32_t, bool>>{
                      {'a', true}, {'a', false}, {0xFFE1, true}, {'@', true}, {'@', false}, {0xFFE1, false}}));
  EXPECT_EQ(session()->sendText(zString("").get(), nullptr), -1);
}

// The opened Apple clipboard message: its flag and pasteboard items.
struct AppleClipboard {
  uint8_t flag = 0xFF;
  std::vector<fakerfb::PasteboardItem> items;
};
AppleClipboard openedClipboard(const ClientMessage& message) {
  AppleClipboard clipboard;
  Bytes data;
  std::string why;
  EXPECT_TRUE(fakerfb::openAppleClipboard(message, &clipboard.flag, &data, &why)) << why;
  EXPECT_TRUE(fakerfb::parseApplePasteboard(data, &clipboard.items, &why)) << why;
  return clipboard;
}

// The clipboard typing mode pastes: the text as the Apple clipboard, then
// Command-V.
TEST_F(AppleInputTest, ClipboardTypingModePastesTheText) {
  open(30, {11}, true);
  ASSERT_EQ(session()->sendText(zString("héllo").get(), zString("en-US").get()), 0);
  const std::vector<MessageLog::Received> clipboards = m_log.waitFor(31, 1);
  ASSERT_EQ(clipboards.size(), 1u);
  const AppleClipboard clipboard = openedClipboard(clipboards[0].message);
  EXPECT_EQ(clipboard.flag, 0);
  ASSERT_FALSE(clipboard.items.empty());
  EXPECT_EQ(clipboard.items[0].type, "public.utf8-plain-text");
  EXPECT_EQ(clipboard.items[0].data, (Bytes{'h', 0xC3, 0xA9, 'l', 'l', 'o'}));
  std::vector<std::pair<uint32_t, bool>> keys;
  for (const AppleInputEvent& event : inputEvents(4)) keys.emplace_back(event.keysym, event.down);
  EXPECT_EQ(keys, (std::vector<std::pair<uint32_t, bool>>{{0xFFE9, true}, {'v', true}, {'v', false}, {0xFFE9, false}}));
  EXPECT_LT(clipboards[0].at, m_log.waitFor(16, 1)[0].at) << "the clipboard goes before the paste key";
}

// With a key held the paste shortcut would change, so the text is typed.
TEST_F(AppleInputTest, ClipboardTypingModeTypesWhileAKeyIsHeld) {
  open(30, {11}, true);
  ASSERT_EQ(session()->setModifierPressed(zString("modifier_shift").get(), true), 0);
  ASSERT_EQ(session()->sendText(zString("a").get(), zString("en-US").get()), 0);
  std::vector<std::pair<uint32_t, bool>> keys;
  for (const AppleInputEvent& event : inputEvents(3)) keys.emplace_back(event.keysym, event.down);
  EXPECT_EQ(keys, (std::vector<std::pair<uint32_t, bool>>{{0xFFE1, true}, {'a', true}, {'a', false}}));
  EXPECT_TRUE(m_log.settle(31).empty());
}

// Counts the didSendClipboard events.
struct SentCounter final : ZObject {
  static constexpr char kClassName[] = "SentCounter";
  ZClassName className() const override { return kClassName; }
  void count(MCYClipboardOperations*, ZResultValue) { ++*n; }
  int* n = nullptr;
};

// A clipboard of promises goes with the flag 1 and reports nothing; one with
// data with 0.
TEST_F(AppleInputTest, ClipboardGoesAsApplePasteboardData) {
  open(30);
  int sent = 0;
  ZSmartPtr<SentCounter> counter(new SentCounter());
  counter->n = &sent;
  session()->didSendClipboard().addMethod(counter.get(), &SentCounter::count);
  ZSmartPtr<RFBClipboard> promises = RFBClipboard::create();
  promises->setPNG(nullptr);
  promises->setItem(zString("dyn.private").get(), nullptr);
  ASSERT_EQ(session()->sendClipboard(promises.get()), 0);
  EXPECT_EQ(sent, 0);
  ZSmartPtr<RFBClipboard> text = RFBClipboard::create();
  text->setText(zString("x").get());
  ASSERT_EQ(session()->sendClipboard(text.get()), 0);
  EXPECT_EQ(sent, 1);
  const std::vector<MessageLog::Received> messages = m_log.waitFor(31, 2);
  ASSERT_EQ(messages.size(), 2u);
  const AppleClipboard first = openedClipboard(messages[0].message);
  EXPECT_EQ(first.flag, 1);
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0].type, "public.png");
  EXPECT_EQ(first.items[0].tags.size(), 4u) << "the default tags";
  EXPECT_EQ(first.items[1].type, "") << "dynamic types go without their names";
  EXPECT_EQ(openedClipboard(messages[1].message).flag, 0);

  // Asking: kind 0 with the fixed number while no request of the server's is
  // open.
  ASSERT_EQ(session()->requestRemoteClipboard(nullptr), 0);
  const std::vector<MessageLog::Received> requests = m_log.waitFor(11, 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].message.bytes, (Bytes{11, 0, 0, 0, 0x12, 0x34, 0x56, 0x78}));
}

// The server's switch to stream encryption brings a new session key, with
// which the input events are encrypted from then on, inside the frames.
TEST(AppleStreamInput, AfterTheSwitchInputUsesTheNewSessionKey) {
  MessageLog log;
  fakerfb::AppleLogon logon{};
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t iv[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  FakeRFBServer server(keySwitchingServer(&logon, &log, key, iv));
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings("apple");
  settings->setSecurityType(30);
  settings->setAppleCredentials(zString("user").get(), zString("pass").get());
  vnc_test::Session session(server.port(), settings.get());
  session.start();
  const std::vector<MessageLog::Received> acknowledged = log.waitFor(18, 1, 20);
  ASSERT_EQ(acknowledged.size(), 1u);
  EXPECT_EQ(acknowledged[0].message.bytes, (Bytes{18, 0, 0, 2, 0, 1, 0, 0}));
  // The session takes the new key after the message that brought it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(session.connection->sendKeyEvent('a', true, 0, 0), 0);
  const std::vector<MessageLog::Received> keys = log.waitFor(16, 1);
  ASSERT_EQ(keys.size(), 1u);
  AppleInputEvent event;
  std::string why;
  ASSERT_TRUE(fakerfb::openAppleInput(key, keys[0].message.bytes, &event, &why)) << why;
  EXPECT_TRUE(event.isKey && event.down);
  EXPECT_EQ(event.keysym, static_cast<uint32_t>('a'));
  EXPECT_FALSE(fakerfb::openAppleInput(logon.key, keys[0].message.bytes, &event, &why)) << "the old key";
}

TEST_F(AppleInputTest, GesturesNeedTheServersFeatureBit) {
  open(30, {11});
  auto* gestures = static_cast<MCYAppleGestures*>(session()->castTo(MCYAppleGestures::kClassName));
  ASSERT_NE(gestures, nullptr);
  EXPECT_FALSE(gestures->supportsGestures());
  EXPECT_EQ(gestures->sendAppleGesture4(1, 2), -1);
  EXPECT_TRUE(m_log.settle(23).empty());
}

TEST_F(AppleInputTest, GesturesCarryTheirArgumentsInTheirSubtypesLayout) {
  open(30, {11, 23});
  auto* gestures = static_cast<MCYAppleGestures*>(session()->castTo(MCYAppleGestures::kClassName));
  ASSERT_NE(gestures, nullptr);
  EXPECT_TRUE(gestures->supportsGestures());
  ASSERT_EQ(gestures->sendAppleGesture1(-70000, -2, 3), 0);
  ASSERT_EQ(gestures->sendAppleGesture2(5, 6, 7), 0);
  ASSERT_EQ(gestures->sendAppleGesture3(-8, 9, 0.25), 0);
  ASSERT_EQ(gestures->sendAppleGesture4(10, 11), 0);
  ASSERT_EQ(gestures->sendAppleGesture5(12, 13, -1.5), 0);
  ASSERT_EQ(gestures->sendAppleGesture6(1, 2, 3, 4, 5, 6, 0.5f, 1.5f, 2.5f, 3.5f, 4.5f, -5.5f), 0);
  ASSERT_EQ(gestures->sendAppleGesture7(-14, 15), 0);
  ASSERT_EQ(gestures->sendAppleGesture8(16, 17, 18, 19, 20, 0.125f, 0.25f, 0.375f), 0);
  ASSERT_EQ(gestures->sendAppleGesture11(1, 2, 3, 4, 5, 6, 7, 0x0102030405060708, -2, 9, 0x0A0B0C0D), 0);
  const std::vector<MessageLog::Received> messages = m_log.waitFor(23, 9);
  ASSERT_EQ(messages.size(), 9u);
  struct Expected {
    uint16_t subtype;
    size_t length;
    std::vector<int64_t> integers;
    std::vector<float> floats;
    double value;
  };
  const Expected expected[] = {
      {1, 16, {-70000, -2, 3}, {}, 0},
      {2, 16, {5, 6, 7}, {}, 0},
      {3, 20, {-8, 9}, {}, 0.25},
      {4, 12, {10, 11}, {}, 0},
      {5, 20, {12, 13}, {}, -1.5},
      {6, 52, {1, 2, 3, 4, 5, 6}, {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, -5.5f}, 0},
      {7, 12, {-14, 15}, {}, 0},
      {8, 36, {16, 17, 18, 19, 20}, {0.125f, 0.25f, 0.375f}, 0},
      // The 64-bit values as their two 32-bit halves, the last 32-bit value
      // as its two 16-bit halves.
      {11, 58, {1, 2, 3, 4, 5, 6, 7, 0x01020304, 0x05060708, -1, -2, 0, 9, 0x0A0B, 0x0C0D}, {}, 0},
  };
  for (size_t i = 0; i < messages.size(); ++i) {
    fakerfb::Gesture gesture;
    std::string why;
    ASSERT_TRUE(fakerfb::readGesture(messages[i].message.bytes, &gesture, &why)) << why;
    EXPECT_EQ(gesture.subtype, expected[i].subtype);
    EXPECT_EQ(messages[i].message.bytes.size(), expected[i].length) << gesture.subtype;
    EXPECT_EQ(gesture.integers, expected[i].integers) << gesture.subtype;
    EXPECT_EQ(gesture.floats, expected[i].floats) << gesture.subtype;
    EXPECT_EQ(gesture.value, expected[i].value) << gesture.subtype;
  }
}

// A session with a server without Apple logon.
class PlainInputTest : public ::testing::Test {
 protected:
  void open(ServerKind kind = ServerKind::kPlain, RFBSettings* settings = nullptr) {
    m_server = std::make_unique<FakeRFBServer>(plainServer(kind, &m_log));
    m_session = std::make_unique<vnc_test::Session>(m_server->port(), settings);
    ASSERT_TRUE(openSession(*m_session)) << ::testing::PrintToString(m_session->recorder->events());
  }
  RFBConnection* session() { return m_session->connection.get(); }

  MessageLog m_log;
  std::unique_ptr<FakeRFBServer> m_server;
  std::unique_ptr<vnc_test::Session> m_session;
};

TEST_F(PlainInputTest, AClicksReleaseReachesTheServerTenMillisecondsAfterItsPress) {
  open();
  for (int i = 0; i < 5; ++i) {
    // A press sent right behind the last release would be stamped late
    // whenever the script is still behind on that release, which shortens
    // the pause it sees: the script catches up first.
    if (i > 0) {
      ASSERT_EQ(m_log.waitFor(5, 2 * static_cast<size_t>(i), 10).size(), 2 * static_cast<size_t>(i));
    }
    ASSERT_EQ(session()->click(1, 10, 20), 0);
    ASSERT_EQ(session()->click(0, 10, 20), 0);
  }
  const std::vector<MessageLog::Received> pointer = m_log.waitFor(5, 10);
  ASSERT_EQ(pointer.size(), 10u);
  // Arrival is stamped when the script gets to read, which a busy machine
  // may delay for one message and not the next: the median of five pauses
  // is the pause.
  std::vector<Clock::duration> pauses;
  for (size_t i = 0; i < pointer.size(); i += 2) {
    EXPECT_EQ(pointer[i].message.bytes[1], 1);
    EXPECT_EQ(pointer[i + 1].message.bytes[1], 0);
    pauses.push_back(pointer[i + 1].at - pointer[i].at);
  }
  std::sort(pauses.begin(), pauses.end());
  EXPECT_GE(pauses[pauses.size() / 2], std::chrono::milliseconds(10));
}

TEST_F(PlainInputTest, UltraGetsTheShiftedUSCharacterWhileShiftIsHeld) {
  open(ServerKind::kUltra, vnc_test::vncSettings("ultra").get());
  RFBConnection* connection = session();
  ASSERT_EQ(connection->typeKeysym('a', zString("a").get(), true, false), 0);
  ASSERT_EQ(connection->setModifierPressed(zString("modifier_shift").get(), true), 0);
  ASSERT_EQ(connection->typeKeysym('a', zString("a").get(), true, false), 0);
  ASSERT_EQ(connection->typeKeysym('1', nullptr, false, false), 0);
  ASSERT_EQ(connection->sendText(zString("b;").get(), nullptr), 0);
  // UltraVNC takes 16-bit keysyms only.
  ASSERT_EQ(connection->typeKeysym(0x1000041, nullptr, true, false), 0);
  EXPECT_EQ(plainKeys(m_log.waitFor(4, 9)), (std::vector<PlainKey>{{'a', true},
                                                                  {0xFFE1, true},
                                                                  {'A', true},
                                                                  {'!', false},
                                                                  {'B', true},
                                                                  {'B', false},
                                                                  {':', true},
                                                                  {':', false},
                                                                  {0x41, true}}));
}

TEST_F(PlainInputTest, WheelStepsKeepTheHeldButtons) {
  open();
  RFBConnection* connection = session();
  ASSERT_EQ(connection->sendScroll(5, 6, 0, 0, 9), 0);
  EXPECT_TRUE(m_log.settle(5, 0.1).empty()) << "less than one step";
  ASSERT_EQ(connection->sendScroll(5, 6, 0, 0, 1), 0);
  ASSERT_EQ(connection->sendPointerEvent(1, 5, 6, false), 0);
  ASSERT_EQ(connection->sendScroll(5, 6, 0, 123.0f, -20), 0);
  ASSERT_EQ(connection->sendScroll(5, 6, 0, 0, std::nanf("")), 0);
  ASSERT_EQ(connection->sendScroll(5, 6, 0, 0, -HUGE_VALF), 0);
  std::vector<int> masks;
  for (const MessageLog::Received& received : m_log.waitFor(5, 7)) masks.push_back(received.message.bytes[1]);
  EXPECT_EQ(masks, (std::vector<int>{8, 0, 1, 17, 1, 17, 1}));
  EXPECT_EQ(m_log.settle(5).size(), 7u) << "no steps for a distance that is no number";
}

// Other servers get a lower-case letter as its capital while Shift is held,
// and a text of characters without keysyms falls back to the PC key map.
TEST_F(PlainInputTest, OtherServersTypeShiftedTextAndFallBackToTheKeyMap) {
  open();
  RFBConnection* connection = session();
  ASSERT_EQ(connection->setModifierPressed(zString("modifier_shift").get(), true), 0);
  ASSERT_EQ(connection->sendText(zString("a").get(), nullptr), 0);
  EXPECT_EQ(plainKeys(m_log.waitFor(4, 3)), (std::vector<PlainKey>{{0xFFE1, true}, {'A', true}, {'A', false}}));
  EXPECT_EQ(connection->sendText(zString("").get(), nullptr), -1) << "nothing to type, and no key-map entry";
  EXPECT_EQ(connection->sendText(zString("中").get(), nullptr), -1);
  EXPECT_EQ(m_log.settle(4).size(), 3u);
}

// Caps lock is a key for servers other than Apple's: every call sends it.
TEST_F(PlainInputTest, CapsLockIsAKeyForOtherServers) {
  open();
  ASSERT_EQ(session()->setCapsLock(true, true, false), 0);
  ASSERT_EQ(session()->setCapsLock(true, true, false), 0);
  ASSERT_EQ(session()->setCapsLock(false, true, true), 0);
  EXPECT_EQ(plainKeys(m_log.waitFor(4, 3)),
            (std::vector<PlainKey>{{0xFFE5, true}, {0xFFE5, true}, {0xFFE5, false}}));
}

// A link that carries a session set up elsewhere has no session cipher, so
// even an Apple record configured for type 30 sends plain events.
TEST(PlainInput, NoEncryptedEventWithoutASessionCipher) {
  MessageLog log;
  FakeRFBServer server(plainServer(ServerKind::kApple, &log, false));
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings("apple");
  settings->setSecurityType(30);
  vnc_test::Session session(server.port(), settings.get(), 0x1 | RFBConnection::kFlagHandshakeDone);
  session.start();
  // The first update request follows the end of set-up.
  ASSERT_FALSE(log.waitFor(3, 1).empty()) << "the session did not start";
  ASSERT_EQ(session.connection->sendKeyEvent('a', true, 0, 0), 0);
  ASSERT_EQ(session.connection->sendPointerEvent(1, 0, 0, false), 0);
  EXPECT_EQ(plainKeys(log.waitFor(4, 1)), (std::vector<PlainKey>{{'a', true}}));
  EXPECT_EQ(log.waitFor(5, 1).size(), 1u);
  EXPECT_TRUE(log.settle(16).empty());
}

// While a lost link is being rebuilt (here held in the first back-off by a
// clock that does not move), input is refused and changes nothing.
TEST(PlainInput, InputWhileReconnectingAnswersMinus1504) {
  std::atomic<int> accepted{0};
  FakeRFBServer server(
      [&](Peer& peer) {
        if (accepted++ == 0) fakerfb::servePlainSession(peer, 64, 48, nullptr, true);
      },
      1);
  ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  vnc_test::Session session(server.port(), nullptr, 0x1 | RFBConnection::kFlagAutoReconnect);
  session.connection->setClock(clock.get());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("willReconnect")) << ::testing::PrintToString(session.recorder->events());
  RFBConnection* connection = session.connection.get();
  ASSERT_EQ(connection->sendPointerEvent(0, 3, 4, false), kRFBResultReconnecting);
  const ZIntPoint position = connection->cursorPosition();
  const auto gestures = static_cast<MCYAppleGestures*>(connection->castTo(MCYAppleGestures::kClassName));
  const std::vector<std::pair<const char*, int32_t>> answers = {
      {"key", connection->sendKeyEvent('a', true, 0, 0)},
      {"pointer", connection->sendPointerEvent(1, 10, 11, true)},
      {"scroll", connection->sendScroll(1, 1, 0, 0, 50)},
      {"text", connection->sendText(zString("abc").get(), nullptr)},
      {"typed key", connection->typeKeysym('a', nullptr, true, false)},
      {"caps lock", connection->setCapsLock(true, true, false)},
      {"gesture", gestures->sendAppleGesture7(1, 2)},
  };
  for (const auto& [what, answer] : answers) EXPECT_EQ(answer, kRFBResultReconnecting) << what;
  EXPECT_EQ(connection->cursorPosition(), position) << "a refused pointer event moves nothing";
}

TEST(PlainInput, NothingIsWrittenBeforeTheSessionIsSetUp) {
  ZSmartPtr<RFBConnection> connection(new RFBConnection());
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings();
  connection->setup(
      CYRemoteConnectionInitArgs::create(settings.get(), nullptr, nullptr, nullptr, nullptr, 1, nullptr).get());
  EXPECT_EQ(connection->sendKeyEvent('a', true, 0, 0), -108);
  EXPECT_EQ(connection->sendPointerEvent(0, 5, 5, false), -108);
  EXPECT_EQ(connection->sendScroll(0, 0, 0, 0, 9), 0) << "no wheel step due yet";
  EXPECT_EQ(connection->sendScroll(0, 0, 0, 0, 1), -108);
  EXPECT_EQ(connection->reservedOperation(), 0);
  EXPECT_TRUE(connection->isKeyboardTypeANSI());
  connection->settings()->setObjectForKey(zString("vnc.keyboardTypeISO").get(), zString("vnc.keyboardType").get());
  EXPECT_FALSE(connection->isKeyboardTypeANSI());
  EXPECT_EQ(connection->setRemoteScale(0.5), 0);
  connection->stop();
}

}  // namespace
