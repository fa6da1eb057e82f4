// The viewer's clipboard against a real Xvnc and its extended clipboard,
// through the connection flow and the recording proxy: the pasteboard's text
// reaches the X server's CLIPBOARD selection and a selection a program there
// sets reaches the pasteboard without coming back; with automatic
// synchronisation off nothing goes either way by itself, turning it on later
// does not send the earlier change, and the user's send and fetch still do.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/shell/CYServerConnection.h"
#include "platform/UIKit/UIPasteboard.h"
#include "tests/support/RFBRecordingProxy.h"
#include "tests/support/UIDriver.h"
#include "tests/support/ViewerFlow.h"
#include "tests/support/XHelper.h"
#include "tests/support/XvncPeer.h"
#include "tests/viewerclipboard/ViewerClipboardSupport.h"
#include "tests/vnc-clipboard/ClipboardTestSupport.h"

namespace viewerclipboard_test {
namespace {

constexpr int kClientCutText = 6;

class ViewerClipboardXvncTest : public testing::Test {
 protected:
  void SetUp() override {
    if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
    CYAppSettings::appSettings()->setIsAutoreconnect(false);
    CYAppSettings::appSettings()->setIsLockScreenByDefault(false);
    UIPasteboard::generalPasteboard()->setItem({});
    XvncOptions options;
    options.width = 640;
    options.height = 480;
    ASSERT_TRUE(m_peer.start(options)) << m_peer.output();
    ASSERT_TRUE(m_proxy.start(uint16_t(m_peer.port())));
    m_delegate = zNew<ViewerFlowDelegate>();
    m_delegate->onScreen = [this](CYViewer* viewer) { m_driver.show(viewer); };
  }
  // As the flow ends a session: the screen goes, then the connection.
  void TearDown() override {
    m_owner.stop();
    if (m_delegate && m_delegate->viewer) m_delegate->viewer->stop(nullptr);
    m_driver.window()->setRootViewController(nullptr);
    if (m_server) m_server->drop();
    m_server = nullptr;
    m_proxy.stop();
    m_driver.pump();
    UIPasteboard::generalPasteboard()->setItem({});
  }

  // A running session with the viewer on screen, once the server told its
  // clipboard's capabilities and has read ours.
  void connect(bool autoSync) {
    const ZSmartPtr<RFBServerSettings> record =
        RFBServerSettings::createWithType(zString(RFBServerSettings::kConnectionTypeVNC).get(), zString("xvnc").get(),
                                          zString("127.0.0.1").get(), nullptr);
    record->setPort(m_proxy.port());
    record->setClipboardAutoSyncEnabled(autoSync);
    m_server = CYServerConnection::create(record.get(), 0, nullptr);
    m_server->setDelegate(m_delegate.get());
    m_server->establish();
    ASSERT_TRUE(m_driver.runUntil([&] { return m_delegate->last == CYServerConnection::kStateRunning; }, 30, 30))
        << "state " << m_delegate->last;
    ASSERT_TRUE(m_driver.runUntil([&] { return connection()->currentSettings()->isClipboardAutoSyncAvailable(); }))
        << "no extended clipboard";
    roundTrip();
  }
  CYViewer* viewer() const { return m_delegate->viewer.get(); }
  CYRemoteConnection* connection() const { return m_server->connection().get(); }
  // Ticks of the poll on the main loop's clock.
  void ticks(int n) { m_driver.advance(n * CYViewerClipboard::kPollInterval); }

  // A pointer move, written after everything the session wrote before,
  // reaches the X display once the server has read all of it.
  void roundTrip() {
    const int x = 10 + m_moves++ % 200, y = 20;
    ASSERT_EQ(connection()->sendPointerEvent(0, x, y, false), 0);
    int atX = -1, atY = -1;
    ASSERT_TRUE(m_driver.runUntil(
        [&] { return clipboard_test::pointerPosition(m_peer.displayName(), &atX, &atY) && atX == x && atY == y; }, 0,
        10))
        << atX << "," << atY;
  }
  std::string selection() { return xhelper_test::run(m_peer.displayName(), {"selection", "get"}, 5).output; }
  // Waits, letting the main loop run, for the X selection to hold the text.
  bool selectionBecomes(const std::string& text) {
    return m_driver.runUntil([&] { return selection() == text; }, 0, 10);
  }
  // A program on the X display takes the selection with the text.
  void setSelection(const std::string& text) {
    m_owner.stop();
    ASSERT_TRUE(m_owner.start(m_peer.displayName(), {"selection", "set", text}));
    std::string line;
    ASSERT_TRUE(m_owner.readLine(&line));
    ASSERT_EQ(line, "ready");
  }
  bool pasteboardBecomes(const std::string& text) {
    return m_driver.runUntil(
        [&] {
          const ZSmartPtr<ZString> held = UIPasteboard::generalPasteboard()->string();
          return held && zUTF8(held.get()) == text;
        },
        0, 10);
  }
  size_t cutTexts() const { return m_proxy.messagesOfType(kClientCutText).size(); }
  // The user's choice taken into the running session, which tells the
  // server its new capabilities; the server has read them once a later
  // pointer move reached the display.
  void setAutoSync(bool enabled) {
    const size_t before = cutTexts();
    const ZSmartPtr<RFBServerSettings> settings = connection()->currentSettings();
    settings->setClipboardAutoSyncEnabled(enabled);
    ASSERT_EQ(connection()->applySettings(settings.get()), 0);
    const auto sentMore = [&](const std::vector<rfbproxy_test::ClientMessage>& messages) {
      return size_t(std::count_if(messages.begin(), messages.end(),
                                  [](const auto& message) { return message.type == kClientCutText; })) > before;
    };
    ASSERT_TRUE(m_proxy.waitFor(sentMore)) << "no new capabilities";
    roundTrip();
  }

  UIDriver m_driver;
  XvncPeer m_peer;
  rfbproxy_test::RecordingProxy m_proxy;
  xhelper_test::Process m_owner;
  ZSmartPtr<ViewerFlowDelegate> m_delegate;
  ZSmartPtr<CYServerConnection> m_server;
  int m_moves = 0;
};

TEST_F(ViewerClipboardXvncTest, WithAutoSyncThePasteboardAndTheSelectionFollowEachOther) {
  connect(true);
  const std::string local = "héllo\nwörld";
  UIPasteboard::generalPasteboard()->setString(zString(local).get());
  ticks(2);
  EXPECT_TRUE(selectionBecomes(local)) << "selection: " << selection();

  const std::string remote = "from X: ünïcode\tand tabs";
  setSelection(remote);
  EXPECT_TRUE(pasteboardBecomes(remote));
  m_driver.advance(0.05);
  EXPECT_EQ(tooltipText(viewer()), "Clipboard received");
  // Not sent back: after more ticks the session has written no clipboard.
  const size_t sent = cutTexts();
  ticks(3);
  roundTrip();
  EXPECT_EQ(cutTexts(), sent);
  EXPECT_EQ(selection(), remote);
}

TEST_F(ViewerClipboardXvncTest, WithoutAutoSyncNothingGoesByItselfButTheUsersSendAndFetchDo) {
  connect(false);
  setSelection("before");
  const size_t sent = cutTexts();
  UIPasteboard::generalPasteboard()->setString(zString("not sent").get());
  ticks(3);
  roundTrip();
  EXPECT_EQ(cutTexts(), sent);
  EXPECT_EQ(selection(), "before");

  // Turned on later, the earlier change still does not go; a new one does.
  setAutoSync(true);
  ticks(3);
  roundTrip();
  EXPECT_EQ(selection(), "before");
  UIPasteboard::generalPasteboard()->setString(zString("sent once on").get());
  ticks(2);
  EXPECT_TRUE(selectionBecomes("sent once on"));

  // Off again: the user's send and fetch.
  setAutoSync(false);
  UIPasteboard::generalPasteboard()->setString(zString("sent by hand").get());
  viewer()->clipboard()->sendClipboard(false);
  EXPECT_TRUE(selectionBecomes("sent by hand")) << "selection: " << selection();
  setSelection("fetched by hand");
  roundTrip();
  ticks(2);
  EXPECT_EQ(zUTF8(UIPasteboard::generalPasteboard()->string().get()), "sent by hand");
  viewer()->clipboard()->requestRemoteClipboard();
  EXPECT_TRUE(pasteboardBecomes("fetched by hand"));
}

}  // namespace
}  // namespace viewerclipboard_test
