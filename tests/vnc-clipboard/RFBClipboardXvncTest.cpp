// Text handed to a session with Xvnc reaches the X server's CLIPBOARD
// selection through the extended clipboard that Xvnc announces.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/vnc/RFBClipboard.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/XHelper.h"
#include "tests/support/XvncPeer.h"
#include "tests/vnc-input/VNCInputTestSupport.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace {

class ClipboardXvncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
    ASSERT_TRUE(m_xvnc.start(vnc_test::xvncScreen(320, 240)));
    m_session = std::make_unique<vnc_test::Session>(m_xvnc.port());
    ASSERT_TRUE(vnc_input_test::openSession(*m_session, true))
        << ::testing::PrintToString(m_session->recorder->events());
  }
  void TearDown() override { m_session.reset(); }
  RFBConnection* connection() { return m_session->connection.get(); }
  // The CLIPBOARD text once it is the expected one, else the last seen.
  std::string selectionOnce(const std::string& expected) {
    std::string seen;
    vnc_test::waitUntil(
        [&] {
          seen = xhelper_test::run(m_xvnc.displayName(), {"selection", "get"}, 5).output;
          if (!seen.empty() && seen.back() == '\n' && expected.back() != '\n') seen.pop_back();
          return seen == expected;
        },
        10);
    return seen;
  }

  XvncPeer m_xvnc;
  std::unique_ptr<vnc_test::Session> m_session;
};

TEST_F(ClipboardXvncTest, TextReachesTheXSelectionWithItsLinesAndAccents) {
  // Xvnc announces its capabilities once it saw the extended-clipboard
  // pseudo-encoding; a clipboard made after that provides text.
  ASSERT_TRUE(vnc_test::waitUntil([&] {
    ZSmartPtr<RFBClipboard> probe = zCast<RFBClipboard>(connection()->remoteClipboard().get());
    return probe && (probe->serverFlags() & 0x01000001) == 0x01000001;
  }, 10));
  const char* texts[] = {"a\nb ü", "plain ascii", "€ and ж"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ZSmartPtr<RFBClipboard> clipboard = zCast<RFBClipboard>(connection()->remoteClipboard().get());
    ASSERT_TRUE(clipboard);
    clipboard->setText(zString(text).get());
    ASSERT_EQ(connection()->setClipboard(clipboard.get()), 0);
    EXPECT_EQ(selectionOnce(text), text);
  }
}

}  // namespace
