// The handshake against real servers on loopback: TigerVNC's Xvnc without
// and with a password, x11vnc with an -rfbauth file, and a libvncserver
// fixture at 3.3, 3.7 and 3.8; and a burst of standard client messages that
// leaves Xvnc connected and answering.

#include <gtest/gtest.h>
// Standard DES is the reference here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBNetworkSource.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/X11vncPeer.h"
#include "tests/support/XvncPeer.h"
#include "tests/vnc/LvsFixture.h"
#include "tests/vnc/RFBTestSupport.h"

namespace {

using vnc_test::LoopbackEngine;
using vnc_test::LvsFixture;

std::vector<int32_t> readTypes(RFBClient* client) {
  std::vector<int32_t> types;
  bool ultra = false, tls = false, veNCrypt = false;
  EXPECT_EQ(client->readSecurityTypes(&types, &ultra, &tls, &veNCrypt), 0);
  return types;
}

// Version, the answer (the server's own version, at most 3.8), the types.
std::vector<int32_t> greet(RFBClient* client) {
  ZSmartPtr<ZString> version;
  EXPECT_EQ(client->readProtocolVersion(&version), 0);
  EXPECT_EQ(client->writer()->writeProtocolVersion(3, std::min(client->minorVersion(), 8)), 0);
  return readTypes(client);
}

int32_t logOn(RFBClient* client, const char* password) {
  std::vector<int32_t> types = greet(client);
  if (types != std::vector<int32_t>{2}) return -9999;
  if (!client->usesLegacySecurity()) {
    EXPECT_EQ(client->writer()->writeUInt8(2), 0);
  }
  EXPECT_EQ(client->performVNCAuthentication(zString(password).get()), 0);
  int32_t outcome = 1;
  EXPECT_EQ(client->readSecurityResult(&outcome), 0);
  return outcome;
}

// "secret12" logs on; "secret13" fails with the server's own reason.
void expectPasswordRightAndWrong(int64_t port) {
  {
    LoopbackEngine engine(port);
    EXPECT_EQ(logOn(engine.client.get(), "secret12"), 0);
    EXPECT_FALSE(engine.client->failureReason());
  }
  LoopbackEngine engine(port);
  EXPECT_EQ(logOn(engine.client.get(), "secret13"), -2050);
  ZSmartPtr<ZString> reason = engine.client->failureReason();
  ASSERT_TRUE(reason);
  EXPECT_FALSE(std::string(reason->utf8String()).empty());
}

TEST(RFBClientRealPeer, XvncWithoutAuthenticationToServerInit) {
  XvncPeer xvnc;
  XvncOptions options;
  options.width = 1024;
  options.height = 768;
  ASSERT_TRUE(xvnc.start(options)) << xvnc.output();
  LoopbackEngine engine(xvnc.port());
  ASSERT_TRUE(engine.connected);
  RFBClient* client = engine.client.get();
  ZSmartPtr<ZString> version;
  ASSERT_EQ(client->readProtocolVersion(&version), 0);
  EXPECT_EQ(std::string(version->utf8String()), "RFB 003.008\n");
  EXPECT_EQ(vnc_test::stringValue(engine.settings.get(), "serverType"), "serverType.auto");
  EXPECT_EQ(vnc_test::supportedEncodings(engine.settings.get()), (std::vector<int32_t>{7, 16, 6, 8, 5, 4, 2, 1}));
  ASSERT_EQ(client->writer()->writeProtocolVersion(3, 8), 0);
  EXPECT_EQ(readTypes(client), std::vector<int32_t>{1});
  ASSERT_EQ(client->writer()->writeUInt8(1), 0);
  int32_t outcome = 1;
  ASSERT_EQ(client->readSecurityResult(&outcome), 0);
  EXPECT_EQ(outcome, 0);
  ASSERT_EQ(client->writer()->writeClientInit(1), 0);
  bool select = true;
  ASSERT_EQ(client->readServerInit(&select, nullptr, nullptr), 0);
  EXPECT_FALSE(select);
  EXPECT_EQ(client->remoteScreenSize(), (ZIntSize{1024, 768}));
  EXPECT_EQ(engine.renderer->desktopRect(), (ZIntRect{0, 0, 1024, 768}));
  EXPECT_EQ(engine.layer->frameBuffer()->bitmapSize(), (ZIntSize{1024, 768}));

  // A burst of standard messages, then a full update request: Xvnc keeps the
  // connection and answers with an update.
  ASSERT_EQ(client->setPixelFormat(32), 0);
  ZSmartPtr<ZMutableArray> encodings = ZMutableArray::create();
  encodings->addObject(ZNumber::numberWithInt(0));
  ASSERT_EQ(client->setEncodings(encodings.get(), false), 0);
  ZSmartPtr<RFBNetworkDest> writer = client->writer();
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(writer->writePointerEvent(0, i % 1024, i % 768), 0);
    ASSERT_EQ(writer->writeKeyEvent(0xFFE1, i % 2 == 0), 0);
    ASSERT_EQ(client->requestUpdate(true, {0, 0, 16, 16}), 0);
  }
  ASSERT_EQ(writer->writeClientCutText("burst", 5), 0);
  ASSERT_EQ(client->requestUpdate(false, {}), 0);
  // The first server message that is an update: type 0, padding, a count.
  RFBNetworkSource* source = client->source().get();
  uint8_t head[4];
  ASSERT_EQ(source->readExactly(head, 4), 0);
  EXPECT_EQ(head[0], 0);
  EXPECT_GE(head[2] << 8 | head[3], 1);
  uint8_t rect[12];
  ASSERT_EQ(source->readExactly(rect, 12), 0);
  EXPECT_EQ(rect[8] << 24 | rect[9] << 16 | rect[10] << 8 | rect[11], 0);
}

TEST(RFBClientRealPeer, XvncPasswordRightAndWrong) {
  XvncPeer xvnc;
  XvncOptions options;
  options.security = XvncOptions::Security::kVncAuth;
  ASSERT_TRUE(xvnc.start(options)) << xvnc.output();
  expectPasswordRightAndWrong(xvnc.port());
}

// A challenge taken from Xvnc answered by OpenSSL's DES on the bit-mirrored
// password, as the engine's own answer must be: Xvnc accepts it.
TEST(RFBClientRealPeer, XvncAcceptsTheStandardDESAnswer) {
  XvncPeer xvnc;
  XvncOptions options;
  options.security = XvncOptions::Security::kVncAuth;
  ASSERT_TRUE(xvnc.start(options)) << xvnc.output();
  LoopbackEngine engine(xvnc.port());
  RFBClient* client = engine.client.get();
  ASSERT_EQ(greet(client), std::vector<int32_t>{2});
  ASSERT_EQ(client->writer()->writeUInt8(2), 0);
  uint8_t challenge[16];
  ASSERT_EQ(client->source()->readExactly(challenge, 16), 0);
  DES_cblock key = {};
  const char* password = "secret12";
  for (int i = 0; i < 8; ++i) {
    uint8_t mirrored = 0;
    for (int bit = 0; bit < 8; ++bit) mirrored = static_cast<uint8_t>(mirrored << 1 | ((password[i] >> bit) & 1));
    key[i] = mirrored;
  }
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key, &schedule);
  uint8_t response[16];
  DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(challenge), reinterpret_cast<DES_cblock*>(response), &schedule,
                  DES_ENCRYPT);
  DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(challenge + 8), reinterpret_cast<DES_cblock*>(response + 8),
                  &schedule, DES_ENCRYPT);
  ASSERT_EQ(client->writer()->writeBytes(response, 16), 0);
  int32_t outcome = 1;
  ASSERT_EQ(client->readSecurityResult(&outcome), 0);
  EXPECT_EQ(outcome, 0);
}

TEST(RFBClientRealPeer, X11vncRfbauthRightAndWrong) {
  if (!X11vncPeer::available()) GTEST_SKIP() << "x11vnc or Xvfb is not installed";
  X11vncPeer x11vnc;
  X11vncOptions options;
  options.password = "secret12";
  ASSERT_TRUE(x11vnc.start(options)) << x11vnc.output();
  expectPasswordRightAndWrong(x11vnc.port());
}

TEST(RFBClientRealPeer, LibvncserverAtEachVersion) {
  struct Case {
    const char* version;
    bool legacy;
    bool reasonOnFailure;
  };
  for (const Case c : {Case{"3.3", true, false}, Case{"3.7", false, false}, Case{"3.8", false, true}}) {
    SCOPED_TRACE(c.version);
    {
      LvsFixture server;
      ASSERT_TRUE(server.start(c.version));
      LoopbackEngine engine(server.port());
      RFBClient* client = engine.client.get();
      EXPECT_EQ(greet(client), std::vector<int32_t>{1});
      EXPECT_EQ(client->usesLegacySecurity(), c.legacy);
      if (!c.legacy) {
        ASSERT_EQ(client->writer()->writeUInt8(1), 0);
      }
      // Before 3.8 a server sends no result for type 1.
      if (c.reasonOnFailure) {
        int32_t outcome = 1;
        ASSERT_EQ(client->readSecurityResult(&outcome), 0);
        EXPECT_EQ(outcome, 0);
      }
      ASSERT_EQ(client->writer()->writeClientInit(1), 0);
      bool select = true;
      ASSERT_EQ(client->readServerInit(&select, nullptr, nullptr), 0);
      EXPECT_EQ(client->remoteScreenSize(), (ZIntSize{320, 240}));
    }
    {
      LvsFixture server;
      ASSERT_TRUE(server.start(c.version, "fixture1"));
      LoopbackEngine good(server.port());
      EXPECT_EQ(good.client->usesLegacySecurity(), false);  // nothing read yet
      EXPECT_EQ(logOn(good.client.get(), "fixture1"), 0);
      EXPECT_EQ(good.client->usesLegacySecurity(), c.legacy);
    }
    {
      LvsFixture server;
      ASSERT_TRUE(server.start(c.version, "fixture1"));
      LoopbackEngine bad(server.port());
      EXPECT_EQ(logOn(bad.client.get(), "fixture2"), -2050);
      EXPECT_EQ(static_cast<bool>(bad.client->failureReason()), c.reasonOnFailure);
    }
  }
}

}  // namespace
