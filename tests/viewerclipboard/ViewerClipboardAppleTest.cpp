// The viewer's clipboard with an Apple Screen Sharing server, played by the
// scripted server: the types the Mac announces are asked for only when the
// device can use them (and an announcement of nothing usable just hides
// the tooltip), the RTF that comes lands on the pasteboard as a string under
// its type, and with automatic synchronisation the Mac is offered the
// pasteboard's types and sent its data when it asks; once the user turns
// synchronisation off, the Mac's asking gets nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/connection/CYRemoteConnectionInfo.h"
#include "foundation/ZClassFactory.h"
#include "tests/fakerfb/FakeRFBApple.h"
#include "tests/fakerfb/FakeRFBClipboard.h"
#include "tests/support/UIDriver.h"
#include "tests/viewerclipboard/ViewerClipboardSupport.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace viewerclipboard_test {
namespace {

using fakerfb::Bytes;
using fakerfb::FakeAppleServer;
using fakerfb::PasteboardItem;

constexpr uint8_t kAppleClipboardRequest = 11;
constexpr uint8_t kAppleClipboard = 31;
// The Apple capability of servers that take the clipboard-sync mode.
constexpr int kClipboardSyncCapability = 21;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

class ViewerClipboardAppleTest : public testing::Test {
 protected:
  void SetUp() override { setPasteboard({}); }
  void TearDown() override {
    if (m_viewer) m_viewer->stop(nullptr);
    m_driver.window()->setRootViewController(nullptr);
    m_viewer = nullptr;
    m_info = nullptr;
    // Deliveries still posted hold the session.
    m_driver.advance(0.5);
    m_session.reset();
    if (m_server) {
      const std::vector<std::string> failures = m_server->join();
      EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
    }
    setPasteboard({});
  }

  // A running session with the viewer on screen over the application's
  // renderer.
  void open(std::vector<int> capabilities, bool autoSync) {
    fakerfb::AppleServerOptions options;
    options.capabilities = std::move(capabilities);
    m_server = std::make_unique<FakeAppleServer>(options);
    const ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings("apple");
    settings->setSecurityType(30);
    settings->setAppleCredentials(zString("user").get(), zString("pass").get());
    settings->setClipboardAutoSyncEnabled(autoSync);
    m_session = std::make_unique<vnc_test::Session>(m_server->port(), settings.get());
    m_session->connection->setRenderer(ZClassFactory::shared()->createInstanceOf<MCYPRenderer>().get());
    m_session->start();
    ASSERT_TRUE(m_session->recorder->waitFor("didValidateFramebuffer"))
        << testing::PrintToString(m_session->recorder->events());
    m_info = CYRemoteConnectionInfo::create(connection());
    m_viewer = CYViewer::create(connection(), m_info.get(), nullptr);
    m_driver.advance(0.5);
    m_driver.show(m_viewer.get());
  }
  RFBConnection* connection() const { return m_session->connection.get(); }
  void ticks(int n) { m_driver.advance(n * CYViewerClipboard::kPollInterval); }
  // Lets the main loop run for a while on both clocks, for what must not
  // happen.
  void settle() {
    m_driver.runUntil([] { return false; }, 1, 0.5);
  }
  // Waits, running the main loop, for n messages of the type in all.
  std::vector<FakeAppleServer::Received> waitForMessages(uint8_t type, size_t n) {
    m_driver.runUntil([&] { return m_server->ofType(type).size() >= n; }, 1, 10);
    return m_server->ofType(type);
  }
  // The Mac asks for our types (state 2) and answers its own request with
  // the pasteboard: the session reports them as promises.
  void macAnnounces(const std::vector<PasteboardItem>& items) {
    m_server->send(fakerfb::appleState(2));
    const std::vector<FakeAppleServer::Received> requests = m_server->waitFor(kAppleClipboardRequest);
    ASSERT_EQ(requests.size(), 1u);
    uint32_t number = 0;
    ASSERT_NO_FATAL_FAILURE(openRequest(requests[0], 1, &number));
    m_server->send(fakerfb::appleClipboardMessage(number, fakerfb::applePasteboard(items)));
  }
  // The number of a clipboard request of that kind (1 for the types, 0 for
  // the clipboard).
  static void openRequest(const FakeAppleServer::Received& received, uint8_t expectedKind, uint32_t* number) {
    uint8_t kind = 0xFF;
    std::string why;
    ASSERT_TRUE(fakerfb::openAppleClipboardRequest(received.message, &kind, number, &why)) << why;
    ASSERT_EQ(kind, expectedKind);
  }
  // The flag and the items of a clipboard message the Mac received.
  void openClipboard(const FakeAppleServer::Received& received, uint8_t* flag, std::vector<PasteboardItem>* items) {
    Bytes data;
    std::string why;
    ASSERT_TRUE(fakerfb::openAppleClipboard(received.message, flag, &data, &why)) << why;
    ASSERT_TRUE(fakerfb::parseApplePasteboard(data, items, &why)) << why;
  }

  UIDriver m_driver{UIHostSettings::pad()};
  std::unique_ptr<FakeAppleServer> m_server;
  std::unique_ptr<vnc_test::Session> m_session;
  ZSmartPtr<CYRemoteConnectionInfo> m_info;
  ZSmartPtr<CYViewer> m_viewer;
};

TEST_F(ViewerClipboardAppleTest, PromisesOfOnlyHTMLAndJPEGAskForNothingAndHideTheTooltip) {
  open({11, 12}, true);
  macAnnounces({{"public.html", {}, bytesOf("<p>mac</p>")}, {"public.jpeg", {}, bytesOf("JPEG")}});
  // The clipboard's coming is shown, then hidden once nothing is wanted.
  EXPECT_TRUE(m_driver.runUntil(
      [&] { return tooltipText(m_viewer.get()) == "Receiving clipboard..." && !tooltipShown(m_viewer.get()); }, 5, 10));
  settle();
  EXPECT_EQ(m_server->ofType(kAppleClipboardRequest).size(), 1u) << "no request for the promised types";
  EXPECT_EQ(pasteboardContents(), Pairs{});
}

TEST_F(ViewerClipboardAppleTest, PromisedTextAndRTFAreFetchedAndTheRTFLandsAsAString) {
  open({11, 12}, true);
  const std::vector<PasteboardItem> mac = {{"public.rtf", {}, bytesOf("{\\rtf1 mac}")},
                                           {"public.utf8-plain-text", {}, bytesOf("mac text")},
                                           {"public.html", {}, bytesOf("<p>mac</p>")}};
  macAnnounces(mac);
  // The viewer asks for the clipboard; the Mac answers the open request.
  const std::vector<FakeAppleServer::Received> requests = waitForMessages(kAppleClipboardRequest, 2);
  ASSERT_EQ(requests.size(), 2u);
  uint32_t number = 0xFF;
  ASSERT_NO_FATAL_FAILURE(openRequest(requests[1], 0, &number));
  m_server->send(fakerfb::appleClipboardMessage(number, fakerfb::applePasteboard(mac)));
  EXPECT_TRUE(m_driver.runUntil([] { return !pasteboardContents().empty(); }, 1, 10));
  EXPECT_EQ(pasteboardContents(), (Pairs{{"public.rtf", "s:{\\rtf1 mac}"}, {"public.utf8-plain-text", "s:mac text"}}));
  m_driver.advance(0.05);
  EXPECT_EQ(tooltipText(m_viewer.get()), "Clipboard received");
}

TEST_F(ViewerClipboardAppleTest, WithAutoSyncTheMacIsOfferedTheTypesAndSentTheDataWhenItAsks) {
  open({11, 12, kClipboardSyncCapability}, true);
  ASSERT_TRUE(connection()->currentSettings()->clipboardCanSendPromises());
  setPasteboard({{"public.png", "d:PNG bytes"}, {"public.utf8-plain-text", "s:for the Mac"}});
  ticks(2);
  std::vector<FakeAppleServer::Received> sent = waitForMessages(kAppleClipboard, 1);
  ASSERT_EQ(sent.size(), 1u);
  uint8_t flag = 0xFF;
  std::vector<PasteboardItem> items;
  openClipboard(sent[0], &flag, &items);
  EXPECT_EQ(flag, 1) << "promises only";
  std::vector<std::string> types;
  for (const PasteboardItem& item : items) {
    types.push_back(item.type);
    EXPECT_TRUE(item.data.empty()) << item.type;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"public.png", "public.utf8-plain-text", "public.utf16-external-plain-text",
                                             "public.utf16-plain-text"}));

  m_server->send(fakerfb::appleState(3));
  sent = waitForMessages(kAppleClipboard, 2);
  ASSERT_EQ(sent.size(), 2u);
  items.clear();
  openClipboard(sent[1], &flag, &items);
  EXPECT_EQ(flag, 0);
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0].type, "public.png");
  EXPECT_EQ(items[0].data, bytesOf("PNG bytes"));
  EXPECT_EQ(items[1].type, "public.utf8-plain-text");
  EXPECT_EQ(items[1].data, bytesOf("for the Mac"));
}

TEST_F(ViewerClipboardAppleTest, WithAutoSyncTurnedOffTheMacsAskingGetsNothingButTheUsersSendGoes) {
  open({11, 12, kClipboardSyncCapability}, false);
  ASSERT_TRUE(connection()->currentSettings()->isClipboardAutoSyncAvailable());
  setPasteboard({{"public.utf8-plain-text", "s:a secret copied elsewhere"}});
  ticks(2);
  m_server->send(fakerfb::appleState(3));
  settle();
  EXPECT_TRUE(m_server->ofType(kAppleClipboard).empty());

  m_viewer->clipboard()->sendClipboard(false);
  const std::vector<FakeAppleServer::Received> sent = waitForMessages(kAppleClipboard, 1);
  ASSERT_EQ(sent.size(), 1u);
  uint8_t flag = 0xFF;
  std::vector<PasteboardItem> items;
  openClipboard(sent[0], &flag, &items);
  EXPECT_EQ(flag, 0);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].data, bytesOf("a secret copied elsewhere"));
}

}  // namespace
}  // namespace viewerclipboard_test
