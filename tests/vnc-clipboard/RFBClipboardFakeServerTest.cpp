// The session's clipboard sending and requests as the scripted server reads
// them: plain cut text in ISO-8859-1 or UTF-8, the extended clipboard's
// provide and request once the server announced its capabilities, and what
// is refused.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/vnc/RFBClipboard.h"
#include "foundation/ZStringUTF8.h"
#include "tests/vnc-clipboard/ClipboardTestSupport.h"
#include "tests/vnc-input/VNCInputTestSupport.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace {

using namespace clipboard_test;
using fakerfb::FakeRFBServer;

// Asks for the text of each notification, as a server does when a program
// there pastes.
void requestNotified(Peer& peer, const ClientMessage& message) {
  uint32_t flags = 0;
  std::vector<Bytes> formats;
  std::string why;
  if (fakerfb::openExtendedCutText(message, &flags, &formats, &why) && (flags & 0x08000000) && !(flags & 0x01000000))
    peer.write(fakerfb::extendedCapabilities(0x02000001, {}));
}

// The results of the didSendClipboard events.
std::vector<int32_t> sendResults(ClipboardEvents& events) {
  std::vector<int32_t> results;
  for (const std::string& name : events.names()) {
    if (name.rfind("didSendClipboard(", 0) == 0) results.push_back(std::stoi(name.substr(17)));
  }
  return results;
}

class ClipboardSessionTest : public ::testing::Test {
 protected:
  void open(Bytes announcement = {}, uint32_t flags = 0x1) {
    ServerScript script;
    script.afterPicture = std::move(announcement);
    script.react = requestNotified;
    m_server = std::make_unique<FakeRFBServer>(serverFor(&m_inbox, std::move(script)));
    m_session = std::make_unique<vnc_test::Session>(m_server->port(), nullptr, flags);
    m_events = ZSmartPtr<ClipboardEvents>(new ClipboardEvents());
    m_events->bind(connection());
    ASSERT_TRUE(vnc_input_test::openSession(*m_session, true))
        << ::testing::PrintToString(m_session->recorder->events());
  }
  void TearDown() override { m_session.reset(); }
  RFBConnection* connection() { return m_session->connection.get(); }
  ZSmartPtr<RFBClipboard> textClipboard(const char* text) {
    ZSmartPtr<RFBClipboard> clipboard = zCast<RFBClipboard>(connection()->remoteClipboard().get());
    EXPECT_TRUE(clipboard);
    if (clipboard) clipboard->setText(zString(text).get());
    return clipboard;
  }

  Inbox m_inbox{{6, 11, 31}};
  std::unique_ptr<FakeRFBServer> m_server;
  std::unique_ptr<vnc_test::Session> m_session;
  ZSmartPtr<ClipboardEvents> m_events;
};

TEST_F(ClipboardSessionTest, CutTextIsLatin1WhenEveryCharacterFitsElseUTF8) {
  open();
  struct Case {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"café", {'c', 'a', 'f', 0xE9}},
      {"a€", {'a', 0xE2, 0x82, 0xAC}},
      {"x\ny", {'x', '\n', 'y'}},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(connection()->setClipboard(textClipboard(c.text).get()), 0);
    ClientMessage message;
    ASSERT_TRUE(m_inbox.get(n++, &message));
    ASSERT_GE(message.bytes.size(), 8u);
    EXPECT_EQ(fakerfb::be32(message.bytes, 4), c.bytes.size());
    EXPECT_EQ(Bytes(message.bytes.begin() + 8, message.bytes.end()), c.bytes);
  }
  EXPECT_TRUE(vnc_test::waitUntil([&] { return sendResults(*m_events).size() == 3; }, 5));
  EXPECT_EQ(sendResults(*m_events), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(ClipboardSessionTest, WhatCannotGoIsRefused) {
  open();
  // Not a clipboard of the session: nothing becomes pending.
  ZSmartPtr<CYClipboard> foreign = CYClipboard::create();
  foreign->setText(zString("foreign").get());
  EXPECT_EQ(connection()->setClipboard(foreign.get()), 0);
  // An empty text has nothing to send; a clipboard without types neither.
  EXPECT_EQ(connection()->sendClipboard(textClipboard("").get()), -1);
  EXPECT_EQ(connection()->sendClipboard(RFBClipboard::create().get()), -1);
  // A plain server cannot be asked for its clipboard.
  EXPECT_EQ(connection()->requestRemoteClipboard(nullptr), -1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_inbox.size(), 0u);
  EXPECT_EQ(sendResults(*m_events), (std::vector<int32_t>{-1})) << "only the clipboard that held data reports";
}

TEST_F(ClipboardSessionTest, NoClipboardWithoutTheClipboardFlag) {
  open({}, 0);
  EXPECT_EQ(connection()->remoteClipboard(), nullptr);
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  clipboard->setText(zString("kept here").get());
  EXPECT_EQ(connection()->setClipboard(clipboard.get()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_inbox.size(), 0u);
}

TEST_F(ClipboardSessionTest, ExtendedServerGetsProvideAndRequest) {
  open(fakerfb::extendedCapabilities(0x1F000001, {0}));
  // Made before the capabilities were known: provides nothing.
  ZSmartPtr<RFBClipboard> early = RFBClipboard::create();
  early->setText(zString("early").get());
  ASSERT_TRUE(vnc_test::waitUntil([&] {
    ZSmartPtr<RFBClipboard> probe = zCast<RFBClipboard>(connection()->remoteClipboard().get());
    return probe && probe->serverFlags() == 0x1F000001;
  }, 10));
  ASSERT_EQ(connection()->setClipboard(early.get()), 0);
  ClientMessage message;
  uint32_t flags = 0;
  std::vector<Bytes> formats;
  std::string why;
  // The server's capabilities are answered with ours: text and RTF up to
  // 4096 bytes while auto-sync is on.
  ASSERT_TRUE(m_inbox.get(0, &message));
  ASSERT_TRUE(fakerfb::openExtendedCutText(message, &flags, &formats, &why)) << why;
  EXPECT_EQ(flags, 0x1B000003u);
  EXPECT_EQ(formats, (std::vector<Bytes>{{0, 0, 0x10, 0}, {0, 0, 0x10, 0}}));
  ASSERT_TRUE(m_inbox.get(1, &message));
  ASSERT_TRUE(fakerfb::openExtendedCutText(message, &flags, &formats, &why)) << why;
  EXPECT_EQ(flags, 0x10000000u);
  EXPECT_TRUE(formats.empty());

  // Announced, provided, and provided again when the server asks.
  ASSERT_EQ(connection()->setClipboard(textClipboard("a\nb ü").get()), 0);
  for (auto [n, expected] : {std::pair<size_t, uint32_t>{2, 0x08000001}, {3, 0x10000001}, {4, 0x10000001}}) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(m_inbox.get(n, &message));
    ASSERT_TRUE(fakerfb::openExtendedCutText(message, &flags, &formats, &why)) << why;
    EXPECT_EQ(flags, expected);
    if (expected == 0x10000001) {
      ASSERT_EQ(formats.size(), 1u);
      EXPECT_EQ(formats[0], (Bytes{'a', '\r', '\n', 'b', ' ', 0xC3, 0xBC, 0}));
    }
  }

  ASSERT_EQ(connection()->requestRemoteClipboard(nullptr), 0);
  ZSmartPtr<RFBClipboard> wanted = RFBClipboard::create();
  wanted->setHTML(nullptr);
  wanted->setRTFData(nullptr);
  ASSERT_EQ(connection()->requestRemoteClipboard(wanted.get()), 0);
  for (auto [n, expected] : {std::pair<size_t, uint32_t>{5, 0x02000001}, {6, 0x02000006}}) {
    ASSERT_TRUE(m_inbox.get(n, &message));
    ASSERT_TRUE(fakerfb::openExtendedCutText(message, &flags, &formats, &why)) << why;
    EXPECT_EQ(flags, expected);
    EXPECT_EQ(message.bytes.size(), 12u) << "a request has no payload";
  }
}

}  // namespace
