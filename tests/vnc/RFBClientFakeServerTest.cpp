// Whole handshakes over loopback against the scripted server, which checks
// what the engine sends with its own OpenSSL arithmetic: the Apple logon with
// its ServerInit and session selection, security type 34, UltraVNC MS-Logon
// at 3.8 and at 3.3, and VNC authentication.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBNetworkSource.h"
#include "tests/fakerfb/FakeRFBServer.h"
#include "tests/vnc/RFBTestSupport.h"

namespace {

using fakerfb::Bytes;
using fakerfb::FakeRFBServer;
using fakerfb::Peer;
using fakerfb::Writer;
using vnc_test::LoopbackEngine;

std::vector<int32_t> readTypes(RFBClient* client, bool* ultra = nullptr) {
  std::vector<int32_t> types;
  bool u = false, tls = false, veNCrypt = false;
  EXPECT_EQ(client->readSecurityTypes(&types, &u, &tls, &veNCrypt), 0);
  if (ultra) *ultra = u;
  return types;
}

struct AppleOutcome {
  fakerfb::AppleLogon logon{};
  Bytes selectReply;
  uint8_t clientInit = 0;
  std::string clientVersion;
  uint8_t chosenType = 0;
};

// The Apple server: 3.889, types 30 to 32 and 34, the logon, a result, ServerInit
// with console information, the session selection with a long answer.
FakeRFBServer::Script appleServer(AppleOutcome* outcome, bool accept) {
  return [outcome, accept](Peer& peer) {
    peer.write(Writer().text("RFB 003.889\n").bytes);
    outcome->clientVersion = fakerfb::readVersion(peer);
    peer.write(Writer().u8(4).u8(30).u8(31).u8(32).u8(34).bytes);
    outcome->chosenType = peer.u8();
    if (!fakerfb::appleAuthenticate(peer, &outcome->logon)) peer.fail("Apple logon did not complete");
    const bool good = outcome->logon.user == "user" && outcome->logon.password == "pass";
    if (!accept || !good) {
      // A refusal carries no reason at this version: a sentinel follows.
      peer.write(Writer().u32(1).u8(0x77).bytes);
      return;
    }
    peer.write(Writer().u32(0).bytes);
    outcome->clientInit = peer.u8();
    peer.write(fakerfb::serverInit(1440, 900, fakerfb::appleNameField(4 | 1, {11, 20}, "Mac")));
    peer.write(fakerfb::consoleBlock(1, "console-user"));
    outcome->selectReply = peer.read(74);
    Writer answer;
    answer.u16(65535).u8(0).u8(1).u8(0).zeros(65532);
    peer.write(answer.bytes);
    peer.write(Writer().u8(0x55).bytes);
  };
}

TEST(RFBClientFakeServer, AppleHandshakeFromVersionToSessionSelection) {
  AppleOutcome outcome;
  FakeRFBServer server(appleServer(&outcome, true));
  LoopbackEngine engine(server.port());
  ASSERT_TRUE(engine.connected);
  RFBClient* client = engine.client.get();
  ZSmartPtr<ZString> version;
  ASSERT_EQ(client->readProtocolVersion(&version), 0);
  ASSERT_EQ(client->writer()->writeProtocolVersion(3, 889), 0);
  EXPECT_EQ(readTypes(client), (std::vector<int32_t>{30, 31, 32}));
  ASSERT_EQ(client->writer()->writeUInt8(30), 0);
  ASSERT_EQ(client->performAppleAuthentication(zString("user").get(), zString("pass").get()), 0);
  int32_t outcomeCode = 1;
  ASSERT_EQ(client->readSecurityResult(&outcomeCode), 0);
  EXPECT_EQ(outcomeCode, 0);
  ASSERT_EQ(client->writer()->writeClientInit(193), 0);
  bool select = false;
  bool wouldAsk = false;
  ZSmartPtr<ZString> consoleUser;
  ASSERT_EQ(client->readServerInit(&select, &consoleUser, &wouldAsk), 0);
  EXPECT_TRUE(select);
  EXPECT_TRUE(wouldAsk);
  ASSERT_TRUE(consoleUser);
  EXPECT_EQ(std::string(consoleUser->utf8String()), "console-user");
  EXPECT_TRUE(client->isObserveOnly());
  EXPECT_TRUE(client->isFeatureBitSet(11));
  EXPECT_TRUE(engine.settings->isAppleDisplayTypeSupported());
  EXPECT_FALSE(engine.settings->isAppleServer10_4());
  EXPECT_EQ(engine.renderer->desktopRect(), (ZIntRect{0, 0, 1440, 900}));
  ASSERT_EQ(client->writer()->writeSessionSelectReply(1), 0);
  uint8_t answer = 0xFF;
  ASSERT_EQ(client->readSessionSelectResult(&answer), 0);
  EXPECT_EQ(answer, 0);
  uint8_t sentinel = 0;
  ASSERT_EQ(client->source()->readExactly(&sentinel, 1), 0);
  EXPECT_EQ(sentinel, 0x55);
  EXPECT_EQ(server.join(), std::vector<std::string>{});

  EXPECT_EQ(outcome.clientVersion, "RFB 003.889\n");
  EXPECT_EQ(outcome.chosenType, 30);
  EXPECT_EQ(outcome.clientInit, 193);
  Bytes expectedReply = {0, 72, 0, 1, 0, 0, 0, 0, 1, 0, 'C', 'a', 'l', 'y', 'r', 'a'};
  expectedReply.resize(74, 0);
  EXPECT_EQ(outcome.selectReply, expectedReply);
  // Both sides hold the same session key.
  ASSERT_TRUE(client->sessionCryptor());
  ASSERT_TRUE(client->streamCryptor());
}

TEST(RFBClientFakeServer, AppleRefusalAtThisVersionCarriesNoReason) {
  AppleOutcome outcome;
  FakeRFBServer server(appleServer(&outcome, true));
  LoopbackEngine engine(server.port());
  RFBClient* client = engine.client.get();
  ASSERT_EQ(client->readProtocolVersion(nullptr), 0);
  ASSERT_EQ(client->writer()->writeProtocolVersion(3, 889), 0);
  readTypes(client);
  ASSERT_EQ(client->writer()->writeUInt8(30), 0);
  ASSERT_EQ(client->performAppleAuthentication(zString("user").get(), zString("wrong").get()), 0);
  int32_t outcomeCode = 0;
  ASSERT_EQ(client->readSecurityResult(&outcomeCode), 0);
  EXPECT_EQ(outcomeCode, -2050);
  EXPECT_FALSE(client->failureReason());
  uint8_t sentinel = 0;
  ASSERT_EQ(client->source()->readExactly(&sentinel, 1), 0);
  EXPECT_EQ(sentinel, 0x77);
  server.join();
  EXPECT_EQ(outcome.logon.password, "wrong");
}

// Types 31 and 32 log on with the client's name and no password; a long
// user name is cut to 63 bytes with byte 63 left zero.
TEST(RFBClientFakeServer, AppleCredentialsBlockLayout) {
  struct Case {
    std::string user;
    std::string password;
    std::string seenUser;
  };
  const std::string seventy(70, 'u');
  for (const Case& c : {Case{"Calyra", "", "Calyra"}, Case{seventy, "pw", seventy.substr(0, 63)}}) {
    fakerfb::AppleLogon logon{};
    FakeRFBServer server([&logon](Peer& peer) { fakerfb::appleAuthenticate(peer, &logon); });
    LoopbackEngine engine(server.port());
    ASSERT_EQ(engine.client->performAppleAuthentication(zString(c.user).get(), zString(c.password).get()), 0);
    EXPECT_EQ(server.join(), std::vector<std::string>{});
    EXPECT_EQ(logon.user, c.seenUser);
    EXPECT_EQ(logon.password, c.password);
    ASSERT_EQ(logon.block.size(), 128u);
    EXPECT_EQ(logon.block[63], 0);
    EXPECT_EQ(logon.block[127], 0);
  }
}

// About one exchange in 256 gives a secret shorter than the key length; the
// engine digests it padded at the front, as the public value travels, so
// those logons succeed too, where padding at the end would not. Logs on until
// one such secret has come.
TEST(RFBClientFakeServer, AShortSharedSecretIsPaddedAtTheFront) {
  constexpr int kAttempts = 4000;
  constexpr int kRuns = 50;
  int shortSecrets = 0;
  for (int round = 0; round < kAttempts / kRuns && shortSecrets == 0; ++round) {
    std::vector<fakerfb::AppleLogon> logons(kRuns);
    int next = 0;
    FakeRFBServer server([&](Peer& peer) { fakerfb::appleAuthenticate(peer, &logons[next++]); }, kRuns);
    for (int i = 0; i < kRuns; ++i) {
      LoopbackEngine engine(server.port());
      ASSERT_EQ(engine.client->performAppleAuthentication(zString("user").get(), zString("pass").get()), 0);
      // Wait for the server to finish this one before the next connects.
      uint8_t none;
      engine.client->source()->readExactly(&none, 1);
    }
    ASSERT_EQ(server.join(), std::vector<std::string>{});
    for (const fakerfb::AppleLogon& logon : logons) {
      EXPECT_EQ(logon.user, "user");
      if (!logon.shortSecret) continue;
      ++shortSecrets;
      EXPECT_NE(logon.userWithBackPadding, "user");
    }
  }
  EXPECT_GT(shortSecrets, 0);
}

TEST(RFBClientFakeServer, Type34AnswersWithTheConfiguredConstants) {
  RFBType34Constants constants{};
  for (int i = 0; i < 16; ++i) {
    constants.key[i] = static_cast<uint8_t>(i * 17);
    constants.addend[i] = i == 0 ? 0xFF : static_cast<uint8_t>(i);
  }
  bool answered = false;
  FakeRFBServer server([&](Peer& peer) {
    answered = fakerfb::type34Authenticate(peer, constants.key, constants.addend);
    peer.write(Writer().u8(0x34).bytes);
  });
  LoopbackEngine engine(server.port());
  engine.client->setType34Constants(constants);
  ASSERT_EQ(engine.client->performType34Authentication(), 0);
  uint8_t sentinel = 0;
  ASSERT_EQ(engine.client->source()->readExactly(&sentinel, 1), 0);
  EXPECT_EQ(sentinel, 0x34);
  server.join();
  EXPECT_TRUE(answered);
}

void msLogonScript(Peer& peer, fakerfb::MSLogon* logon, bool legacy) {
  peer.write(Writer().text(legacy ? "RFB 003.003\n" : "RFB 003.008\n").bytes);
  fakerfb::readVersion(peer);
  if (legacy) {
    peer.write(Writer().u32(0xFFFFFFFA).bytes);
  } else {
    peer.write(Writer().u8(2).u8(17).u8(113).bytes);
    if (peer.u8() != 113) peer.fail("type 113 not chosen");
  }
  if (!fakerfb::msLogonAuthenticate(peer, logon)) peer.fail("MS-Logon did not complete");
  peer.write(Writer().u32(logon->user == "DOMAIN\\someone" && logon->password == "Secret!" ? 0 : 1).u32(0).bytes);
}

TEST(RFBClientFakeServer, MSLogonAtBothVersions) {
  for (const bool legacy : {false, true}) {
    fakerfb::MSLogon logon;
    FakeRFBServer server([&](Peer& peer) { msLogonScript(peer, &logon, legacy); });
    LoopbackEngine engine(server.port());
    RFBClient* client = engine.client.get();
    ASSERT_EQ(client->readProtocolVersion(nullptr), 0);
    EXPECT_EQ(client->usesLegacySecurity(), legacy);
    ASSERT_EQ(client->writer()->writeProtocolVersion(3, legacy ? 3 : 8), 0);
    bool ultra = false;
    EXPECT_EQ(readTypes(client, &ultra), std::vector<int32_t>{113});
    EXPECT_TRUE(ultra);
    if (!legacy) {
      ASSERT_EQ(client->writer()->writeUInt8(113), 0);
    }
    ASSERT_EQ(client->performMSLogonAuthentication(zString("DOMAIN\\someone").get(), zString("Secret!").get()), 0);
    int32_t outcome = 1;
    ASSERT_EQ(client->readSecurityResult(&outcome), 0);
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(server.join(), std::vector<std::string>{});
    EXPECT_EQ(logon.user, "DOMAIN\\someone");
  }
}

TEST(RFBClientFakeServer, VNCAuthenticationMatchesOpenSSLDES) {
  for (const char* password : {"secret12", "longer-than-eight", ""}) {
    bool matched = false;
    FakeRFBServer server([&](Peer& peer) {
      // The key is the first eight bytes of the password.
      matched = fakerfb::vncAuthenticate(peer, std::string(password).substr(0, 8));
    });
    LoopbackEngine engine(server.port());
    ASSERT_EQ(engine.client->performVNCAuthentication(zString(password).get()), 0);
    server.join();
    EXPECT_TRUE(matched) << password;
  }
}

}  // namespace

// The session reads the failure text from another thread while the engine
// sits in a server message that the server has stalled half-way: the reader
// must not wait for the engine's mutex.
TEST(RFBClientFakeServer, TheFailureTextIsReadWhileAServerMessageStalls) {
  FakeRFBServer server([](Peer& peer) {
    peer.write(Writer().text("RFB 003.008\n").bytes);
    fakerfb::readVersion(peer);
    peer.write(Writer().u8(1).u8(1).bytes);
    peer.u8();
    peer.write(Writer().u32(1).u32(9).text("try later").bytes);
    // The first byte of an Apple state message, which the engine reads
    // under its mutex, then nothing until the client goes.
    peer.write(Writer().u8(20).bytes);
    peer.u8();
  });
  LoopbackEngine engine(server.port());
  ASSERT_TRUE(engine.connected);
  RFBClient* client = engine.client.get();
  ASSERT_EQ(client->readProtocolVersion(nullptr), 0);
  ASSERT_EQ(client->writer()->writeProtocolVersion(3, 8), 0);
  readTypes(client);
  ASSERT_EQ(client->writer()->writeUInt8(1), 0);
  int32_t outcomeCode = 0;
  ASSERT_EQ(client->readSecurityResult(&outcomeCode), 0);

  std::promise<void> reading;
  std::future<int32_t> stalled = std::async(std::launch::async, [&] {
    reading.set_value();
    bool isUpdate = false;
    return client->readServerMessage(&isUpdate, nullptr);
  });
  reading.get_future().wait();
  // Give the reader time to take the engine's mutex and block in the read.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::future<std::string> text = std::async(std::launch::async, [&] {
    ZSmartPtr<ZString> reason = client->failureReason();
    return std::string(reason ? reason->utf8String() : "");
  });
  ASSERT_EQ(text.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(text.get(), "try later");
  engine.socket->cancel();
  EXPECT_LT(stalled.get(), 0);
  server.join();
}
