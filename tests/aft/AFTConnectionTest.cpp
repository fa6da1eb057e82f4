// File copy in a running VNC session with an Apple server that offers it:
// the session makes its manager, routes the server's file-copy messages to
// it and tells whether a transfer is under way; a server without the offer
// gets none.

#include <gtest/gtest.h>

#include "tests/aft/AFTTestSupport.h"
#include "tests/fakerfb/FakeRFBClientMessages.h"
#include "tests/fakerfb/FakeRFBMessages.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace aft_test {
namespace {

// Apple's greeting with security type None and the capabilities, then the
// client's messages: updates answered empty, a receive request answered
// with the file under the server root.
void appleSession(Peer& peer, const std::vector<int>& capabilities, const std::string& serverRoot) {
  if (!fakerfb::appleStart(peer, fakerfb::serverInit(64, 48, fakerfb::appleNameField(0, capabilities, "mac"))))
    return;
  AFTLink link(peer);
  fakerfb::ClientMessage message;
  while (fakerfb::readClientMessage(peer, fakerfb::ServerKind::kApple, &message)) {
    if (message.type == 3) peer.write(fakerfb::Writer().u8(0).u8(0).u16(0).bytes);
    if (message.type != 34 || message.bytes.size() < 14) continue;
    AFTMessage request;
    request.command = fakerfb::be16(message.bytes, 8);
    request.session = fakerfb::be32(message.bytes, 10);
    request.payload.assign(message.bytes.begin() + 14, message.bytes.end());
    const std::string path = fakerfb::requestedPath(request);
    if (path.empty()) continue;
    fakerfb::sendTree(link, request.session, serverRoot + path);
    fakerfb::sendSessionEnd(link, request.session);
  }
}

TEST(AFTConnection, AnAppleServerOfferingFileCopyGetsItsFilesReceived) {
  TempFolder server, local;
  writeFile(server / "note.txt", "from the mac", 0644, 1500000000);
  fakerfb::FakeRFBServer fake([&](Peer& peer) { appleSession(peer, {34}, server.path()); });
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings("apple");
  settings->setDraggingAvailable(true);
  vnc_test::Session session(fake.port(), settings.get(), 0x1 | CYRemoteConnection::kFlagFileTransferAllowed);
  StateRecorder states;
  session.start();
  ASSERT_TRUE(session.waitUntilRunning());
  EXPECT_TRUE(session.sessionSettings()->boolForKey(zString("fileTransfer.isFileTransferAvailable").get()));
  EXPECT_FALSE(session.connection->hasActiveFileTransfer());
  ZSmartPtr<ZArray> paths = ZArray::createWithObject(zString("/note.txt").get());
  EXPECT_EQ(session.connection->startFileCopy(paths.get(), zString(local.path()).get()), 0);
  ASSERT_TRUE(runMainLoopUntil([&] { return states.final(0).has_value(); }));
  EXPECT_EQ(states.final(0)->state, 4);
  EXPECT_EQ(fileText(local / "note.txt"), "from the mac");
  EXPECT_FALSE(session.connection->hasActiveFileTransfer());
  session.connection->stop();
  EXPECT_TRUE(session.waitUntilThreadEnded());
  fake.join();
}

TEST(AFTConnection, WithoutTheOfferNothingStarts) {
  TempFolder server, local;
  fakerfb::FakeRFBServer fake([&](Peer& peer) { appleSession(peer, {}, server.path()); });
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings("apple");
  settings->setDraggingAvailable(true);
  vnc_test::Session session(fake.port(), settings.get(), 0x1 | CYRemoteConnection::kFlagFileTransferAllowed);
  session.start();
  ASSERT_TRUE(session.waitUntilRunning());
  EXPECT_FALSE(session.sessionSettings()->boolForKey(zString("fileTransfer.isFileTransferAvailable").get()));
  ZSmartPtr<ZArray> paths = ZArray::createWithObject(zString("/note.txt").get());
  EXPECT_EQ(session.connection->startFileCopy(paths.get(), zString(local.path()).get()), 0);
  EXPECT_FALSE(session.connection->hasActiveFileTransfer());
  session.connection->stop();
  EXPECT_TRUE(session.waitUntilThreadEnded());
  fake.join();
}

}  // namespace
}  // namespace aft_test
