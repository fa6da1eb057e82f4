// The clipboard both ways with real servers: text handed to a session
// reaches the X server's CLIPBOARD selection, and text a program there puts
// in the selection arrives in the session, lines and non-ASCII characters
// kept. What each server does on the wire is pinned where it is checked.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/vnc/RFBClipboard.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/X11vncPeer.h"
#include "tests/support/XHelper.h"
#include "tests/support/XvncPeer.h"
#include "tests/vnc-clipboard/ClipboardTestSupport.h"
#include "tests/vnc-input/VNCInputTestSupport.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace {

using namespace clipboard_test;

// x11vnc is tried twice: as a server of unknown type, which gets the
// extended clipboard, and with its type set, which gets plain cut text.
enum class Peer { kXvnc, kX11vnc, kX11vncByType };

class ClipboardPeerTest : public ::testing::TestWithParam<Peer> {
 protected:
  void SetUp() override {
    int64_t port = 0;
    if (GetParam() == Peer::kXvnc) {
      if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
      ASSERT_TRUE(m_xvnc.start(vnc_test::xvncScreen(320, 240)));
      port = m_xvnc.port();
      m_display = m_xvnc.displayName();
    } else {
      if (!X11vncPeer::available()) GTEST_SKIP() << "x11vnc or Xvfb is not installed";
      X11vncOptions options;
      options.width = 320;
      options.height = 240;
      ASSERT_TRUE(m_x11vnc.start(options)) << m_x11vnc.output();
      port = m_x11vnc.port();
      m_display = m_x11vnc.displayName();
    }
    m_port = port;
    openSession(true);
  }
  // A session to the server, with auto-sync as given.
  void openSession(bool autoSync) {
    m_session.reset();
    const bool typed = GetParam() == Peer::kX11vncByType;
    ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings(typed ? "x11vnc" : nullptr);
    settings->setClipboardAutoSyncEnabled(autoSync);
    m_session = std::make_unique<vnc_test::Session>(m_port, settings.get());
    m_events = ZSmartPtr<ClipboardEvents>(new ClipboardEvents());
    m_events->bind(connection());
    ASSERT_TRUE(vnc_input_test::openSession(*m_session, true))
        << ::testing::PrintToString(m_session->recorder->events());
  }
  void TearDown() override {
    m_owner.stop();
    m_session.reset();
  }
  bool isXvnc() const { return GetParam() == Peer::kXvnc; }
  bool extendedExpected() const { return GetParam() != Peer::kX11vncByType; }
  RFBConnection* connection() { return m_session->connection.get(); }
  // Whether the server announced the extended clipboard to the session.
  bool extendedClipboard() { return serverFlags() & kRFBClipboardActionCaps; }
  uint32_t serverFlags() {
    ZSmartPtr<RFBClipboard> probe = zCast<RFBClipboard>(connection()->remoteClipboard().get());
    return probe ? probe->serverFlags() : 0;
  }
  // The text the X display holds (Xvnc's CLIPBOARD, x11vnc's cut buffer)
  // once it is the expected one, else the last seen.
  std::string serverTextOnce(const std::string& expected, double seconds = 10) {
    std::string seen;
    vnc_test::waitUntil(
        [&] {
          std::string type;
          if (isXvnc()) {
            seen = xhelper_test::run(m_display, {"selection", "get"}, 5).output;
          } else if (!readCutBuffer(m_display, &seen, &type)) {
            seen.clear();
          }
          return seen == expected;
        },
        seconds);
    return seen;
  }
  // A round trip through the server: a pointer move, written after every
  // message the session wrote before, reaches the X display once the server
  // has read it, and so every one of those messages too.
  void roundTrip() {
    const int x = 10 + m_moves++ % 200, y = 10;
    ASSERT_EQ(connection()->sendPointerEvent(0, x, y, false), 0);
    int atX = -1, atY = -1;
    ASSERT_TRUE(vnc_test::waitUntil([&] { return pointerPosition(m_display, &atX, &atY) && atX == x && atY == y; }, 10))
        << atX << "," << atY;
  }
  // The session answers the server's capabilities with its own, then tells
  // its settings changed; the server has read them after a round trip, and
  // only then decides by them what it sends unasked.
  void serverHasOurCapabilities() {
    ASSERT_TRUE(m_events->waitFor("settingsChanged"));
    roundTrip();
  }
  // A program on the X display puts the text there.
  void setServerText(const std::string& text) {
    if (!isXvnc()) {
      ASSERT_TRUE(writeCutBuffer(m_display, text));
      return;
    }
    ASSERT_TRUE(m_owner.start(m_display, {"selection", "set", text}));
    std::string line;
    ASSERT_TRUE(m_owner.readLine(&line));
    ASSERT_EQ(line, "ready");
  }

  XvncPeer m_xvnc;
  X11vncPeer m_x11vnc;
  int64_t m_port = 0;
  std::string m_display;
  xhelper_test::Process m_owner;
  std::unique_ptr<vnc_test::Session> m_session;
  ZSmartPtr<ClipboardEvents> m_events;
  int m_moves = 0;
};

TEST_P(ClipboardPeerTest, TextReachesTheXDisplayWithItsLinesAndAccents) {
  // Both servers announce the extended clipboard once they saw its
  // pseudo-encoding. Xvnc (whose capabilities take notifications) gets a
  // notification and the provide and puts the text in CLIPBOARD. x11vnc
  // 0.9.16 drops a provide: it is sent plain cut text (ISO-8859-1, or UTF-8
  // for characters outside it) once its type is known, and keeps that in
  // its cut buffer as it came.
  if (extendedExpected()) {
    ASSERT_TRUE(vnc_test::waitUntil([&] { return extendedClipboard(); }, 10));
  }
  struct Case {
    std::string text;
    std::string x11vncBytes;
  } cases[] = {{"a\nb ü", "a\nb \xFC"}, {"plain ascii", "plain ascii"}, {"€ and ж", "€ and ж"}};
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZSmartPtr<RFBClipboard> clipboard = zCast<RFBClipboard>(connection()->remoteClipboard().get());
    ASSERT_TRUE(clipboard);
    clipboard->setText(zString(c.text).get());
    ASSERT_EQ(connection()->setClipboard(clipboard.get()), 0);
    if (isXvnc()) {
      EXPECT_EQ(serverTextOnce(c.text), c.text);
    } else if (extendedExpected()) {
      // Once x11vnc has read what came after the provide, it has done with
      // the provide whatever it does.
      ASSERT_TRUE(m_events->waitFor("didSendClipboard(0)", nullptr, sent++));
      roundTrip();
      std::string bytes, type;
      readCutBuffer(m_display, &bytes, &type);
      EXPECT_EQ(bytes, "") << "x11vnc took a provide";
    } else {
      EXPECT_EQ(serverTextOnce(c.x11vncBytes), c.x11vncBytes);
    }
  }
  EXPECT_EQ(extendedClipboard(), extendedExpected());
  // Xvnc takes text with every action; x11vnc's library announces text
  // with request, provide and the unlisted bit 26, but no notifications.
  const uint32_t announced[] = {0x1F000001, 0x17000001, 0};
  EXPECT_EQ(serverFlags(), announced[static_cast<int>(GetParam())]);
}

TEST_P(ClipboardPeerTest, TheXDisplaysTextArrivesWithItsLinesAndAccents) {
  if (extendedExpected()) {
    ASSERT_TRUE(vnc_test::waitUntil([&] { return extendedClipboard(); }, 10));
    serverHasOurCapabilities();
  } else {
    // The server has read the session's set-up before the selection changes.
    roundTrip();
  }
  const std::string text = "héllo\nwörld";
  setServerText(text);
  // Xvnc provides the text unasked, as our capabilities take text of up to
  // 4096 bytes while auto-sync is on; x11vnc sends its cut buffer as plain
  // ServerCutText in UTF-8, whether it announced the extended clipboard or
  // not.
  ClipboardEvents::Event event;
  ASSERT_TRUE(m_events->waitFor("didReceiveClipboard(0)", &event));
  EXPECT_EQ(textOf(event.clipboard.get()), text);
}

// Without auto-sync the user asks for the server's clipboard. Xvnc, told that
// we take no text unasked (our largest sizes are 0), only notifies, which
// reports nothing; asked, it provides. From x11vnc, whose cut text comes
// unasked, nothing is taken, and it cannot be asked.
TEST_P(ClipboardPeerTest, WithoutAutoSyncTheServersTextComesWhenAsked) {
  openSession(false);
  if (extendedExpected()) {
    ASSERT_TRUE(vnc_test::waitUntil([&] { return extendedClipboard(); }, 10));
    // Before the server reads that we take nothing unasked, it sends a new
    // selection's text as it would to any client.
    serverHasOurCapabilities();
  } else {
    roundTrip();
  }
  const std::string text = "asked\nfür";
  setServerText(text);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(m_events->count("didReceiveClipboard(0)"), 0u);
  EXPECT_EQ(m_events->count("didReceiveClipboardPromises"), 0u);
  if (!isXvnc()) return;
  ASSERT_EQ(connection()->requestRemoteClipboard(nullptr), 0);
  ClipboardEvents::Event event;
  ASSERT_TRUE(m_events->waitFor("didReceiveClipboard(0)", &event));
  EXPECT_EQ(textOf(event.clipboard.get()), text);
}

std::string peerName(const ::testing::TestParamInfo<Peer>& info) {
  switch (info.param) {
    case Peer::kXvnc: return "Xvnc";
    case Peer::kX11vnc: return "x11vnc";
    default: return "x11vncByType";
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ClipboardPeerTest, ::testing::Values(Peer::kXvnc, Peer::kX11vnc, Peer::kX11vncByType),
                         peerName);

}  // namespace
