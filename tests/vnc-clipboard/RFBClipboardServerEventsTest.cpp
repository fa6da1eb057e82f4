// What a server tells of its clipboard, through the scripted server: plain
// cut text in each charset, the extended clipboard's capabilities, notify
// and provide, the Apple clipboard (sync mode, the types request of state 2,
// the answers and our own pasteboard bytes) and the pasteboard messages of
// promise servers; with the clipboard flag clear nothing is kept, yet every
// payload is read so the next message parses; a stalled payload never keeps
// the screens or stop waiting; and server data never makes the client read
// or send a local file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/vnc/RFBClipboard.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZStringUTF8.h"
#include "tests/fakerfb/FakeRFBApple.h"
#include "tests/fakerfb/FakeRFBMessages.h"
#include "tests/vnc-clipboard/ClipboardTestSupport.h"
#include "tests/vnc-input/VNCInputTestSupport.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace {

using namespace clipboard_test;
using fakerfb::FakeRFBServer;
using fakerfb::PasteboardItem;
using fakerfb::Writer;
using fakerfb::operator+;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// 3.889 with the Apple logon (type 30) and the capabilities; without
// capabilities 11 to 13 the server is of the generation that sends no
// display information before the first picture.
void appleGreeting(Peer& peer, const std::vector<int>& capabilities) {
  peer.write(Writer().text("RFB 003.889\n").bytes);
  fakerfb::readVersion(peer);
  peer.write(Writer().u8(1).u8(30).bytes);
  if (peer.u8() != 30) peer.fail("another security type chosen");
  fakerfb::AppleLogon logon{};
  if (!fakerfb::appleAuthenticate(peer, &logon)) peer.fail("Apple logon did not complete");
  peer.write(Writer().u32(0).bytes);
  peer.u8();
  peer.write(fakerfb::serverInit(kWidth, kHeight, fakerfb::appleNameField(0, capabilities, "Mac")));
}

// Counts the bells: a bell behind other messages shows they were read whole.
class BellCounter final : public ZObject {
 public:
  static constexpr char kClassName[] = "BellCounter";
  ZClassName className() const override { return kClassName; }
  explicit BellCounter(std::atomic<int>* bells) : m_bells(bells) {}
  void ring(CYRemoteConnection*) { ++*m_bells; }

 private:
  std::atomic<int>* m_bells;
};

class ServerClipboardTest : public ::testing::Test {
 protected:
  // A session with the script's server; the record's auto-sync as given.
  void open(ServerScript script, ZSmartPtr<RFBSettings> settings = nullptr, uint32_t flags = 0x1,
            bool autoSync = true) {
    if (!settings) settings = vnc_test::vncSettings();
    settings->setClipboardAutoSyncEnabled(autoSync);
    if (settings->isAppleServer()) {
      settings->setSecurityType(30);
      settings->setAppleCredentials(zString("user").get(), zString("pass").get());
    }
    m_server.reset();
    m_inbox = std::make_unique<Inbox>(std::vector<uint8_t>{6, 11, 21, 31, 131, 132, 133});
    m_bells = 0;
    m_server = std::make_unique<FakeRFBServer>(serverFor(m_inbox.get(), std::move(script)));
    m_session = std::make_unique<vnc_test::Session>(m_server->port(), settings.get(), flags);
    m_session->recorder->securityAnswers.push_back({30, "user", "pass", false});
    m_events = ZSmartPtr<ClipboardEvents>(new ClipboardEvents());
    m_events->bind(connection());
    m_bellCounter = ZSmartPtr<BellCounter>(new BellCounter(&m_bells));
    connection()->didReceiveBell().addMethod(m_bellCounter.get(), &BellCounter::ring);
    ASSERT_TRUE(vnc_input_test::openSession(*m_session, true))
        << ::testing::PrintToString(m_session->recorder->events());
  }
  void openApple(std::vector<int> capabilities, bool autoSync, bool keyboardSends, Bytes afterPicture = {},
                 std::function<void(Peer&, const ClientMessage&)> react = {}) {
    ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings("apple");
    settings->setAppleKeyboardModeSendClipboard(keyboardSends);
    ServerScript script;
    script.greet = [capabilities](Peer& peer) { appleGreeting(peer, capabilities); };
    script.kind = fakerfb::ServerKind::kApple;
    script.afterPicture = std::move(afterPicture);
    script.react = std::move(react);
    open(std::move(script), settings, 0x1, autoSync);
  }
  void TearDown() override { m_session.reset(); }
  RFBConnection* connection() { return m_session->connection.get(); }
  ZSmartPtr<RFBServerSettings> settings() { return connection()->currentSettings(); }
  // The four keys the screens read: available, can request, can send, can
  // send promises.
  std::vector<bool> clipboardKeys() {
    ZSmartPtr<RFBServerSettings> now = settings();
    return {now->isClipboardAutoSyncAvailable(), now->clipboardCanUserRequest(), now->clipboardCanUserSend(),
            now->clipboardCanSendPromises()};
  }
  // Waits a little for events that must not come.
  std::vector<std::string> settledNames(double seconds = 0.4) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return m_events->names();
  }

  std::unique_ptr<Inbox> m_inbox;
  std::atomic<int> m_bells{0};
  ZSmartPtr<BellCounter> m_bellCounter;
  std::unique_ptr<FakeRFBServer> m_server;
  std::unique_ptr<vnc_test::Session> m_session;
  ZSmartPtr<ClipboardEvents> m_events;
};

// --- Plain cut text

TEST_F(ServerClipboardTest, CutTextArrivesInEachCharsetWithItsLines) {
  struct Case {
    const char* serverType;
    Bytes bytes;
    std::string text;
  } cases[] = {
      {nullptr, {'a', '\n', 'b', ' ', 0xC3, 0xBC}, "a\nb ü"},
      {nullptr, {'c', 'a', 'f', 0xE9}, "café"},  // not UTF-8: ISO-8859-1
      {"realvnc", {0xC6, 0xE8, 0xE2}, "Жив"},    // not UTF-8: Windows-1251 for this server
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ServerScript script;
    script.afterPicture = fakerfb::serverCutText(c.bytes);
    open(std::move(script), vnc_test::vncSettings(c.serverType));
    ClipboardEvents::Event event;
    ASSERT_TRUE(m_events->waitFor("didReceiveClipboard(0)", &event));
    EXPECT_EQ(textOf(event.clipboard.get()), c.text);
    m_session.reset();
  }
}

TEST_F(ServerClipboardTest, CutTextWithoutAutoSyncIsDropped) {
  ServerScript script;
  script.afterPicture = fakerfb::serverCutText(bytesOf("kept there")) + Bytes{2};
  open(std::move(script), nullptr, 0x1, false);
  ASSERT_TRUE(vnc_test::waitUntil([&] { return m_bells > 0; }, 10)) << "the message after it was read";
  EXPECT_EQ(m_events->count("didReceiveClipboard(0)"), 0u);
}

// Without the clipboard flag nothing that carries data is kept or reported,
// and each payload is read whole: the bell behind them still rings.
TEST_F(ServerClipboardTest, WithoutTheClipboardFlagNothingIsKeptAndEveryPayloadIsRead) {
  ServerScript script;
  script.afterPicture = fakerfb::serverCutText(bytesOf("text")) +
                        fakerfb::extendedProvide(0x10000001, {bytesOf("provided")}) +
                        fakerfb::pasteboardData(1, "general", "public.utf8-plain-text", bytesOf("data")) + Bytes{2};
  open(std::move(script), nullptr, 0x0);
  ASSERT_TRUE(vnc_test::waitUntil([&] { return m_bells > 0; }, 10)) << m_events->names().size();
  EXPECT_EQ(settledNames(0.2), std::vector<std::string>{});
}

// --- The extended clipboard

TEST_F(ServerClipboardTest, ExtendedProvideArrivesWithItsLinesAsLF) {
  ServerScript script;
  script.afterPicture = fakerfb::extendedCapabilities(0x1F000001, {1 << 20}) +
                        fakerfb::extendedProvide(0x10000001, {bytesOf(std::string("a\r\nb\r\nü\0", 9))});
  open(std::move(script));
  ClipboardEvents::Event event;
  ASSERT_TRUE(m_events->waitFor("didReceiveClipboard(0)", &event));
  EXPECT_EQ(textOf(event.clipboard.get()), "a\nb\nü");
  const std::vector<std::string> names = m_events->names();
  const auto will = std::find(names.begin(), names.end(), "willReceiveClipboard");
  ASSERT_NE(will, names.end());
  EXPECT_LT(will - names.begin(), std::find(names.begin(), names.end(), "didReceiveClipboard(0)") - names.begin());
}

// A provide whose text runs past its payload reports the failure, and the
// session goes on with the next message.
TEST_F(ServerClipboardTest, ExtendedProvideThatDoesNotHoldItsTextReportsAFailure) {
  Writer lying;
  lying.u32(1000).text("short");
  const Bytes payload = fakerfb::zlibStream(lying.bytes, false);
  Writer message;
  message.u8(3).zeros(3).u32(static_cast<uint32_t>(-static_cast<int32_t>(4 + payload.size()))).u32(0x10000001);
  message.raw(payload.data(), payload.size()).u8(2);
  ServerScript script;
  script.afterPicture = fakerfb::extendedCapabilities(0x1F000001, {1 << 20}) + message.bytes;
  open(std::move(script));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return m_bells > 0; }, 10));
  EXPECT_EQ(m_events->count("didReceiveClipboard(0)"), 0u);
  EXPECT_EQ(m_events->count("didReceiveClipboard(-1)"), 1u);
}

TEST_F(ServerClipboardTest, ExtendedNotifyListsTheFormatsOnlyWithAutoSync) {
  for (bool autoSync : {true, false}) {
    SCOPED_TRACE(autoSync);
    ServerScript script;
    script.afterPicture = fakerfb::extendedCapabilities(0x1F000005, {1 << 20, 1 << 20}) +
                          Writer().u8(3).zeros(3).u32(static_cast<uint32_t>(-4)).u32(0x08000005).bytes + Bytes{2};
    open(std::move(script), nullptr, 0x1, autoSync);
    ASSERT_TRUE(vnc_test::waitUntil([&] { return m_bells > 0; }, 10));
    ClipboardEvents::Event event;
    if (autoSync) {
      ASSERT_TRUE(m_events->waitFor("didReceiveClipboardPromises", &event));
      EXPECT_TRUE(event.clipboard->hasText());
      EXPECT_TRUE(event.clipboard->hasHTML());
      EXPECT_FALSE(event.clipboard->hasRTF());
      EXPECT_TRUE(event.clipboard->hasNoData());
    } else {
      EXPECT_EQ(m_events->count("didReceiveClipboardPromises"), 0u);
    }
    m_session.reset();
  }
}

// The capabilities are answered once, however often they come; the
// screens learn of them once, and may send and ask by hand only without
// auto-sync.
TEST_F(ServerClipboardTest, ExtendedCapabilitiesConfigureTheClipboardOnce) {
  for (bool autoSync : {true, false}) {
    SCOPED_TRACE(autoSync);
    ServerScript script;
    const Bytes caps = fakerfb::extendedCapabilities(0x1F000001, {1 << 20});
    script.afterPicture = caps + caps + Bytes{2};
    open(std::move(script), nullptr, 0x1, autoSync);
    ASSERT_TRUE(vnc_test::waitUntil([&] { return m_bells > 0; }, 10));
    ClientMessage message;
    ASSERT_TRUE(m_inbox->get(0, &message));
    uint32_t flags = 0;
    std::vector<Bytes> sizes;
    std::string why;
    ASSERT_TRUE(fakerfb::openExtendedCutText(message, &flags, &sizes, &why)) << why;
    EXPECT_EQ(flags, 0x1B000003u);
    const Bytes size = autoSync ? Bytes{0, 0, 0x10, 0} : Bytes{0, 0, 0, 0};
    EXPECT_EQ(sizes, (std::vector<Bytes>{size, size}));
    EXPECT_EQ(settledNames(), std::vector<std::string>{"settingsChanged"});
    EXPECT_EQ(m_inbox->size(), 1u);
    EXPECT_EQ(clipboardKeys(), (std::vector<bool>{true, !autoSync, !autoSync, false}));
    m_session.reset();
  }
}

// A server that stalls inside a provide payload keeps neither the screens'
// clipboard calls nor stop waiting.
TEST_F(ServerClipboardTest, AStalledProvideKeepsNobodyWaiting) {
  ServerScript script;
  script.afterPicture = fakerfb::extendedCapabilities(0x1F000001, {1 << 20}) +
                        fakerfb::extendedProvide(0x10000001, {bytesOf("never ends")}, 1000);
  open(std::move(script));
  ASSERT_TRUE(m_events->waitFor("willReceiveClipboard"));
  const auto started = std::chrono::steady_clock::now();
  ZSmartPtr<CYClipboard> clipboard = connection()->remoteClipboard();
  ASSERT_TRUE(clipboard);
  clipboard->setText(zString("meanwhile").get());
  EXPECT_EQ(connection()->setClipboard(clipboard.get()), 0);
  EXPECT_EQ(connection()->requestRemoteClipboard(nullptr), 0);
  connection()->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_TRUE(m_session->waitUntilThreadEnded(5));
}

// --- The Apple clipboard

TEST_F(ServerClipboardTest, AppleSyncModeAndKeysFollowTheSettings) {
  struct Case {
    std::vector<int> capabilities;
    bool autoSync;
    bool keyboardSends;
    int mode;  // -1: none sent
    std::vector<bool> keys;
  } cases[] = {
      {{21}, true, false, 1, {true, false, false, true}},  {{21}, false, false, 2, {true, true, true, true}},
      {{21}, true, true, 2, {false, false, false, false}}, {{}, true, false, -1, {false, true, true, false}},
      {{}, true, true, -1, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.capabilities.size() << c.autoSync << c.keyboardSends);
    openApple(c.capabilities, c.autoSync, c.keyboardSends);
    ClientMessage message;
    if (c.mode < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(m_inbox->size(), 0u);
    } else {
      ASSERT_TRUE(m_inbox->get(0, &message));
      uint16_t mode = 0;
      std::string why;
      ASSERT_TRUE(fakerfb::openClipboardSyncMode(message, &mode, &why)) << why;
      EXPECT_EQ(mode, c.mode);
    }
    EXPECT_EQ(clipboardKeys(), c.keys);
    m_session.reset();
  }
}

// Pausing with auto-sync on leaves an Apple server that keeps the clipboards
// in step an empty pasteboard marked as promises.
TEST_F(ServerClipboardTest, PausingTellsTheAppleServerOfAnEmptyClipboard) {
  openApple({21}, true, false);
  connection()->pause();
  ClientMessage message;
  ASSERT_TRUE(m_inbox->get(1, &message));  // after the sync mode
  uint8_t flag = 0;
  Bytes data;
  std::vector<PasteboardItem> items;
  std::string why;
  ASSERT_TRUE(fakerfb::openAppleClipboard(message, &flag, &data, &why)) << why;
  EXPECT_EQ(flag, 1);
  ASSERT_TRUE(fakerfb::parseApplePasteboard(data, &items, &why)) << why;
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(connection()->resume(), 0);
}

// Turning auto-sync off while the session runs hands the clipboard to the
// user: the manual mode, then the empty pasteboard of promises.
TEST_F(ServerClipboardTest, TurningAutoSyncOffSwitchesTheAppleServerToManual) {
  openApple({21}, true, false);
  ZSmartPtr<RFBServerSettings> changed = connection()->currentSettings();
  changed->setClipboardAutoSyncEnabled(false);
  ASSERT_EQ(connection()->applySettings(changed.get()), 0);
  ClientMessage message;
  uint16_t mode = 0;
  uint8_t flag = 0;
  Bytes data;
  std::string why;
  ASSERT_TRUE(m_inbox->get(1, &message));
  ASSERT_TRUE(fakerfb::openClipboardSyncMode(message, &mode, &why)) << why;
  EXPECT_EQ(mode, 2);
  ASSERT_TRUE(m_inbox->get(2, &message));
  ASSERT_TRUE(fakerfb::openAppleClipboard(message, &flag, &data, &why)) << why;
  EXPECT_EQ(flag, 1);
  ASSERT_TRUE(vnc_test::waitUntil([&] { return clipboardKeys() == std::vector<bool>{true, true, true, true}; }, 5));
}

// State 2 asks for our types with a new number; the server's answer with
// that number lists promises, any other answer is its clipboard. A request
// by the user goes with 0x12345678, or 0 while our own request is open.
TEST_F(ServerClipboardTest, AppleTypesRequestAndAnswers) {
  const Bytes pasteboard = fakerfb::applePasteboard({{"public.utf8-plain-text", {}, bytesOf("from the Mac")}});
  openApple({21}, true, false, fakerfb::appleState(2), [pasteboard](Peer& peer, const ClientMessage& message) {
    uint8_t kind = 0;
    uint32_t number = 0;
    std::string why;
    if (!fakerfb::openAppleClipboardRequest(message, &kind, &number, &why)) return;
    // The types request is answered twice: with its number, and with
    // another one.
    if (kind == 1)
      peer.write(fakerfb::appleClipboardMessage(number, pasteboard) +
                 fakerfb::appleClipboardMessage(number + 1, pasteboard));
    if (kind == 0) peer.write(fakerfb::appleClipboardMessage(number, pasteboard));
  });
  ClientMessage message;
  uint8_t kind = 0;
  uint32_t number = 0;
  std::string why;
  ASSERT_TRUE(m_inbox->get(1, &message));  // after the sync mode
  ASSERT_TRUE(fakerfb::openAppleClipboardRequest(message, &kind, &number, &why)) << why;
  EXPECT_EQ(kind, 1);
  EXPECT_NE(number, 0u);
  ClipboardEvents::Event event;
  ASSERT_TRUE(m_events->waitFor("didReceiveClipboardPromises", &event));
  EXPECT_EQ(textOf(event.clipboard.get()), "from the Mac");
  ASSERT_TRUE(m_events->waitFor("didReceiveClipboard(0)", &event));
  EXPECT_EQ(textOf(event.clipboard.get()), "from the Mac");

  // The user asks: 0 while our request is open, and its answer (number 0)
  // is the clipboard, not promises; then 0x12345678.
  for (uint32_t expected : {0u, 0x12345678u}) {
    const size_t sent = m_inbox->size();
    ASSERT_EQ(connection()->requestRemoteClipboard(nullptr), 0);
    ASSERT_TRUE(m_inbox->get(sent, &message));
    ASSERT_TRUE(fakerfb::openAppleClipboardRequest(message, &kind, &number, &why)) << why;
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(number, expected);
  }
  ASSERT_TRUE(m_events->waitFor("didReceiveClipboard(0)", nullptr, 2));
  EXPECT_EQ(m_events->count("didReceiveClipboardPromises"), 1u);
}

// The server's requests arrive on the session thread while the screens call
// in from theirs: neither waits for the other for good.
TEST_F(ServerClipboardTest, ServerRequestsAndScreenCallsNeverWaitForEachOther) {
  constexpr int kRounds = 200;
  const Bytes pasteboard = fakerfb::applePasteboard({{"public.utf8-plain-text", {}, bytesOf("x")}});
  auto rounds = std::make_shared<std::atomic<int>>(0);
  openApple({21}, true, false, fakerfb::appleState(2),
            [pasteboard, rounds](Peer& peer, const ClientMessage& message) {
              uint8_t kind = 0;
              uint32_t number = 0;
              std::string why;
              if (!fakerfb::openAppleClipboardRequest(message, &kind, &number, &why) || kind != 1) return;
              if (++*rounds >= kRounds) return;
              // Answers, asks for our clipboard, and asks for our types again.
              peer.write(fakerfb::appleClipboardMessage(number, pasteboard) + fakerfb::appleState(3) +
                         fakerfb::appleState(2));
            });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (*rounds < kRounds && std::chrono::steady_clock::now() < deadline) {
    ZSmartPtr<CYClipboard> clipboard = connection()->remoteClipboard();
    ASSERT_TRUE(clipboard);
    clipboard->setText(zString("local").get());
    connection()->setClipboard(clipboard.get());
    connection()->requestRemoteClipboard(nullptr);
    connection()->isObserving();
    connection()->currentSettings();
  }
  EXPECT_EQ(*rounds, kRounds);
  const auto stopping = std::chrono::steady_clock::now();
  connection()->stop();
  EXPECT_TRUE(m_session->waitUntilThreadEnded(5));
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
}

TEST_F(ServerClipboardTest, AppleState3AsksForTheLocalClipboard) {
  openApple({}, true, false, fakerfb::appleState(3));
  ClipboardEvents::Event event;
  ASSERT_TRUE(m_events->waitFor("requestClipboard", &event));
  EXPECT_FALSE(event.clipboard);
}

// What we send an Apple server, read by the server's own pasteboard parser:
// the known types with their default tags, a dynamic type without its name,
// flag 1 for promises only (which report nothing).
TEST_F(ServerClipboardTest, OurAppleClipboardAsTheServerReadsIt) {
  openApple({}, true, false);
  ZSmartPtr<CYClipboard> clipboard = connection()->remoteClipboard();
  ASSERT_TRUE(clipboard);
  clipboard->setItem(zString("public.utf8-plain-text").get(), ZData::createWithBytes("hi", 2).get());
  ZSmartPtr<ZString> dynamic = clipboard->uniqueDynamicType();
  clipboard->setItem(dynamic.get(), ZData::createWithBytes("xyz", 3).get());
  ASSERT_EQ(connection()->setClipboard(clipboard.get()), 0);
  ClientMessage message;
  ASSERT_TRUE(m_inbox->get(0, &message));
  uint8_t flag = 0xFF;
  Bytes data;
  std::vector<PasteboardItem> items;
  std::string why;
  ASSERT_TRUE(fakerfb::openAppleClipboard(message, &flag, &data, &why)) << why;
  ASSERT_TRUE(fakerfb::parseApplePasteboard(data, &items, &why)) << why;
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].type, "public.utf8-plain-text");
  EXPECT_EQ(items[0].tags, (std::vector<std::pair<std::string, std::string>>{
                               {"com.apple.ostype", "utf8"}, {"com.apple.nspboard-type", "NSStringPboardType"}}));
  EXPECT_EQ(items[0].data, bytesOf("hi"));
  EXPECT_EQ(items[1].type, "");
  EXPECT_TRUE(items[1].tags.empty());
  EXPECT_EQ(items[1].data, bytesOf("xyz"));
  ASSERT_TRUE(m_events->waitFor("didSendClipboard(0)"));

  ZSmartPtr<CYClipboard> promises = connection()->remoteClipboard();
  promises->setText(nullptr);
  ASSERT_EQ(connection()->setClipboard(promises.get()), 0);
  ASSERT_TRUE(m_inbox->get(1, &message));
  ASSERT_TRUE(fakerfb::openAppleClipboard(message, &flag, &data, &why)) << why;
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(settledNames().size(), 1u) << "promises report nothing";
}

// --- Promise servers (pasteboard messages 131 to 133)

TEST_F(ServerClipboardTest, PromiseServerAnnouncesRequestsAndSendsData) {
  ServerScript script;
  script.afterPicture = fakerfb::pasteboardPromiseMode() +
                        fakerfb::pasteboardTypes(7, "server board", {"public.utf8-plain-text", "public.rtf", "x.y"});
  script.react = [](Peer& peer, const ClientMessage& message) {
    fakerfb::PasteboardMessage opened;
    std::string why;
    if (!fakerfb::openPasteboardMessage(message, &opened, &why) || opened.type != 132) return;
    // Answers our data request, then asks for our text.
    peer.write(fakerfb::pasteboardData(9, "server board", "public.utf8-plain-text", bytesOf("served")) +
               fakerfb::pasteboardRequest(3, "client board", "public.utf8-plain-text"));
  };
  open(std::move(script));
  ASSERT_TRUE(m_events->waitFor("settingsChanged"));
  ClipboardEvents::Event event;
  ASSERT_TRUE(m_events->waitFor("didReceiveClipboardPromises", &event));
  EXPECT_EQ(typesOf(event.clipboard.get()), (std::vector<std::string>{"public.utf8-plain-text", "public.rtf"}));
  EXPECT_EQ(std::string(zCast<RFBSettings>(settings())->serverType()->utf8String()), "serverType.vine");
  EXPECT_EQ(std::string(settings()->hostOS()->utf8String()), "macosx");
  EXPECT_EQ(clipboardKeys(), (std::vector<bool>{true, false, false, true}));

  // We ask for the first type the screens name.
  ZSmartPtr<CYClipboard> wanted = connection()->remoteClipboard();
  wanted->setItem(zString("public.utf8-plain-text").get(), nullptr);
  ASSERT_EQ(connection()->requestRemoteClipboard(wanted.get()), 0);
  ClientMessage message;
  fakerfb::PasteboardMessage opened;
  std::string why;
  ASSERT_TRUE(m_inbox->get(0, &message));
  ASSERT_TRUE(fakerfb::openPasteboardMessage(message, &opened, &why)) << why;
  EXPECT_EQ(opened.type, 132);
  EXPECT_EQ(opened.number, 0xFFFFFFFFu);
  EXPECT_EQ(opened.fields, (std::vector<Bytes>{bytesOf("server board"), bytesOf("public.utf8-plain-text")}));
  ASSERT_TRUE(m_events->waitFor("didReceiveClipboard(0)", &event));
  EXPECT_EQ(textOf(event.clipboard.get()), "served");

  // The server asks for our text: the screens answer with it.
  ASSERT_TRUE(m_events->waitFor("requestClipboard", &event));
  EXPECT_EQ(typesOf(event.clipboard.get()), std::vector<std::string>{"public.utf8-plain-text"});
  ZSmartPtr<CYClipboard> answer = connection()->remoteClipboard();
  answer->setItem(zString("public.utf8-plain-text").get(), ZData::createWithBytes("ours", 4).get());
  ASSERT_EQ(connection()->setClipboard(answer.get()), 0);
  ASSERT_TRUE(m_inbox->get(1, &message));
  ASSERT_TRUE(fakerfb::openPasteboardMessage(message, &opened, &why)) << why;
  EXPECT_EQ(opened.type, 133);
  EXPECT_EQ(opened.number, 0u);
  EXPECT_EQ(opened.fields,
            (std::vector<Bytes>{bytesOf("client board"), bytesOf("public.utf8-plain-text"), bytesOf("ours")}));
  ASSERT_TRUE(m_events->waitFor("didSendClipboard(0)"));
  // Data with no request open goes nowhere.
  EXPECT_EQ(connection()->sendClipboard(zCast<RFBClipboard>(answer).get()), -1);

  // Our own announcements count up.
  for (uint32_t counter : {1u, 2u}) {
    ZSmartPtr<CYClipboard> promises = connection()->remoteClipboard();
    promises->setItem(zString("public.png").get(), nullptr);
    ASSERT_EQ(connection()->setClipboard(promises.get()), 0);
    ASSERT_TRUE(m_inbox->get(1 + counter, &message));
    ASSERT_TRUE(fakerfb::openPasteboardMessage(message, &opened, &why)) << why;
    EXPECT_EQ(opened.type, 131);
    EXPECT_EQ(opened.number, counter);
    EXPECT_EQ(opened.fields[0], bytesOf("Apple CFPasteboard general"));
    EXPECT_EQ(opened.types, std::vector<std::string>{"public.png"});
  }
}

// Data that names no type has nowhere to go.
TEST_F(ServerClipboardTest, PromiseDataWithoutATypeIsDropped) {
  ServerScript script;
  script.afterPicture = fakerfb::pasteboardPromiseMode() + fakerfb::pasteboardData(1, "board", "", bytesOf("lost")) +
                        fakerfb::pasteboardData(2, "board", "public.utf8-plain-text", bytesOf("kept"));
  open(std::move(script));
  ClipboardEvents::Event event;
  ASSERT_TRUE(m_events->waitFor("didReceiveClipboard(0)", &event));
  EXPECT_EQ(textOf(event.clipboard.get()), "kept");
  EXPECT_EQ(m_events->count("didReceiveClipboard(0)"), 1u);
}

// --- Local files

// A server's pasteboard may name local files and ask for them: the client
// only notes the path, never opens the file, and sends none of it back.
TEST_F(ServerClipboardTest, ServerDataNeverReadsOrSendsALocalFile) {
  char path[] = "/tmp/calyra-clipboard-secretXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string secret = "private key material";
  ASSERT_EQ(write(fd, secret.data(), secret.size()), static_cast<ssize_t>(secret.size()));
  close(fd);
  const std::string url = std::string("file://") + path;
  const Bytes pasteboard = fakerfb::applePasteboard(
      {{"public.file-url", {}, bytesOf(url)}, {"public.utf8-plain-text", {}, bytesOf("look")}});
  openApple({}, true, false, fakerfb::appleClipboardMessage(5, pasteboard));
  ClipboardEvents::Event event;
  ASSERT_TRUE(m_events->waitFor("didReceiveClipboard(0)", &event));
  CYClipboard* received = event.clipboard.get();
  EXPECT_EQ(typesOf(received), (std::vector<std::string>{"public.utf8-plain-text"}));
  ASSERT_EQ(received->filePaths()->count(), 1u);
  EXPECT_EQ(received->filePaths()->objectAtIndexAs<ZString>(0)->utf8String(), std::string(path));
  // Echoed back, as a screen that keeps the clipboards in step would.
  ZSmartPtr<CYClipboard> echo = connection()->remoteClipboard();
  echo->loadAppleData(received->appleData().get());
  for (uint64_t i = 0; i < received->filePaths()->count(); ++i)
    echo->filePaths()->addObject(received->filePaths()->objectAtIndexNoRetain(i));
  ASSERT_EQ(connection()->setClipboard(echo.get()), 0);
  ClientMessage message;
  ASSERT_TRUE(m_inbox->get(0, &message));
  uint8_t flag = 0;
  Bytes data;
  std::string why;
  ASSERT_TRUE(fakerfb::openAppleClipboard(message, &flag, &data, &why)) << why;
  EXPECT_EQ(std::search(data.begin(), data.end(), secret.begin(), secret.end()), data.end());
  std::vector<PasteboardItem> items;
  ASSERT_TRUE(fakerfb::parseApplePasteboard(data, &items, &why)) << why;
  for (const PasteboardItem& item : items) EXPECT_NE(item.type, "public.file-url");
  std::remove(path);
}

TEST_F(ServerClipboardTest, APromiseServerCannotAskForAFile) {
  ServerScript script;
  script.afterPicture = fakerfb::pasteboardPromiseMode() + fakerfb::pasteboardRequest(1, "board", "public.file-url") +
                        fakerfb::pasteboardRequest(2, "board", "public.utf8-plain-text");
  open(std::move(script));
  ClipboardEvents::Event event;
  ASSERT_TRUE(m_events->waitFor("requestClipboard", &event));
  EXPECT_EQ(typesOf(event.clipboard.get()), std::vector<std::string>{"public.utf8-plain-text"});
  EXPECT_EQ(m_events->count("requestClipboard"), 1u);
}

}  // namespace
