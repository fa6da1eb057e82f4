// The VNC session against scripted servers: the security choice and its
// prompts, the Apple session choice, and hostile servers that try to make
// set-up read out of bounds, wrap a count or hang on a truncated stream.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/settings/CYCommonCredential.h"
#include "foundation/ZDictionary.h"
#include "tests/fakerfb/FakeRFBServer.h"
#include "tests/fakerfb/FakeRFBSession.h"
#include "tests/vnc/HeapPeak.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace {

using fakerfb::Bytes;
using fakerfb::FakeRFBServer;
using fakerfb::Peer;
using fakerfb::Writer;
using vnc_test::Session;

using fakerfb::readUntilClosed;

// The RFB 3.8 greeting, then the offered types.
void greet38(Peer& peer, const std::vector<uint8_t>& types) {
  peer.write(Writer().text("RFB 003.008\n").bytes);
  fakerfb::readVersion(peer);
  Writer offered;
  offered.u8(types.size());
  for (uint8_t type : types) offered.u8(type);
  peer.write(offered.bytes);
}

ZSmartPtr<CYCommonCredential> credential(const char* user, const char* password) {
  ZSmartPtr<ZMutableDictionary> values = ZMutableDictionary::create();
  if (user) values->setObjectForKey(zString(user).get(), zString("username").get());
  if (password) values->setObjectForKey(zString(password).get(), zString("password").get());
  return CYCommonCredential::createWithDictionary(values.get(), nullptr);
}

// --- The security choice

struct ChoiceCase {
  const char* name;
  std::vector<uint8_t> offered;
  const char* user;      // shared credential user (null: no credential)
  const char* password;  // shared credential password
  int32_t chosen;        // the type byte the server reads; -1 none
  const char* firstEvent;
};

class RFBConnectionChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RFBConnectionChoice, ChoosesTheTypeTheCredentialFits) {
  const ChoiceCase& c = GetParam();
  std::atomic<int> chosen{-1};
  FakeRFBServer server([&](Peer& peer) {
    greet38(peer, c.offered);
    uint8_t type = 0;
    if (peer.read(&type, 1)) chosen = type;
  });
  ZSmartPtr<CYCommonCredential> shared = c.user || c.password ? credential(c.user, c.password) : nullptr;
  Session session(server.port(), nullptr, 0x1, shared.get());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor(c.firstEvent)) << ::testing::PrintToString(session.recorder->events());
  server.join();
  EXPECT_EQ(chosen.load(), c.chosen);
  EXPECT_EQ(session.recorder->events().front().rfind(c.firstEvent, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RFBConnectionChoice,
                         ::testing::Values(
                             // Apple authentication wins wherever it stands; otherwise the later
                             // of MS-Logon and plain (here only MS-Logon is a top-level type).
                             ChoiceCase{"AppleAfterMSLogon", {113, 30, 2}, "user", "pw", 30, "error"},
                             ChoiceCase{"MSLogonAlone", {2, 113}, "user", "pw", 113, "error"},
                             // A password-only credential takes VNC authentication.
                             ChoiceCase{"PasswordOnly", {1, 2}, "", "pw", 2, "error"},
                             // A credential that fits nothing is reported, nothing is sent.
                             ChoiceCase{"NothingFits", {1}, "", "pw", -1, "authResult(-2061)"},
                             // No credential: a lone None is taken without asking.
                             ChoiceCase{"OnlyNone", {1}, nullptr, nullptr, 1, "error"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RFBConnectionFakeServer, NoStoredTypePromptsWithTheOfferedList) {
  std::atomic<int> chosen{-1};
  FakeRFBServer server([&](Peer& peer) {
    greet38(peer, {1, 2, 17});
    uint8_t type = 0;
    if (peer.read(&type, 1)) chosen = type;
  });
  Session session(server.port());
  session.recorder->securityAnswers = {{1, "", "", false}};
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("error"));
  server.join();
  EXPECT_EQ(session.recorder->events().front(), "requestSecurityType(1,2,)");
  EXPECT_EQ(chosen.load(), 1);
  // Type 17 says the server is an UltraVNC server.
  EXPECT_EQ(vnc_test::stringValue(session.sessionSettings(), "serverType"), "ultra");
}

// An answer with a type the server does not offer is a wrong type.
TEST(RFBConnectionFakeServer, AnswerWithATypeNotOfferedGives2052) {
  FakeRFBServer server([&](Peer& peer) {
    greet38(peer, {2});
    readUntilClosed(peer);
  });
  Session session(server.port());
  session.recorder->securityAnswers = {{30, "u", "p", false}};
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("authResult"));
  EXPECT_EQ(session.recorder->events(), (std::vector<std::string>{"requestSecurityType(2,)", "authResult(-2052)"}));
  EXPECT_TRUE(session.waitUntilThreadEnded());
}

// The Apple types with fixed credentials still ask; the exchange then logs on
// as "Calyra" with an empty password.
TEST(RFBConnectionFakeServer, FixedAppleCredentialsStillPrompt) {
  fakerfb::AppleLogon logon;
  std::atomic<bool> loggedOn{false};
  FakeRFBServer server([&](Peer& peer) {
    greet38(peer, {31});
    uint8_t type = 0;
    if (!peer.read(&type, 1) || type != 31) return peer.fail("type");
    loggedOn = fakerfb::appleAuthenticate(peer, &logon);
  });
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings();
  settings->setSecurityType(31);
  Session session(server.port(), settings.get());
  session.recorder->securityAnswers = {{31, "", "", false}};
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("error"));
  server.join();
  EXPECT_EQ(session.recorder->events().front(), "requestSecurityType(31,)");
  EXPECT_TRUE(loggedOn.load());
  EXPECT_EQ(logon.user, "Calyra");
  EXPECT_EQ(logon.password, "");
}

// --- The Apple session choice

struct SessionChoiceCase {
  const char* name;
  uint32_t sessions;              // the console block's session word
  uint32_t flags;                 // the connection's flags word
  std::vector<bool> answers;      // the user's answers (true: separate)
  std::vector<uint8_t> replies;   // the server's answers in turn (0 accepts)
  std::vector<uint8_t> expected;  // the choices the server reads
  std::vector<std::string> events;
};

class RFBConnectionSessionChoice : public ::testing::TestWithParam<SessionChoiceCase> {};

TEST_P(RFBConnectionSessionChoice, SendsTheChoice) {
  const SessionChoiceCase& c = GetParam();
  std::mutex mutex;
  std::vector<uint8_t> choices;
  FakeRFBServer server([&](Peer& peer) {
    peer.write(Writer().text("RFB 003.889\n").bytes);
    fakerfb::readVersion(peer);
    peer.write(Writer().u8(1).u8(1).bytes);
    if (peer.u8() != 1) return peer.fail("type");
    peer.write(Writer().u32(0).bytes);
    peer.u8();
    Bytes init = fakerfb::serverInit(1024, 768, fakerfb::appleNameField(4, {}, "mac"));
    Bytes console = fakerfb::consoleBlock(c.sessions, "alice");
    init.insert(init.end(), console.begin(), console.end());
    peer.write(init);
    for (uint8_t reply : c.replies) {
      Bytes answer = peer.read(74);
      if (answer.size() != 74) return;
      {
        std::lock_guard lock(mutex);
        choices.push_back(answer[8]);
      }
      peer.write(Writer().u16(3).u8(0).u8(0).u8(reply).bytes);
    }
    readUntilClosed(peer);
  });
  Session session(server.port(), nullptr, 0x1 | c.flags);
  session.recorder->sessionAnswers = c.answers;
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("authResult")) << ::testing::PrintToString(session.recorder->events());
  session.connection->stop();
  EXPECT_TRUE(session.waitUntilThreadEnded());
  server.join();
  EXPECT_EQ(choices, c.expected);
  EXPECT_EQ(session.recorder->events(), c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RFBConnectionSessionChoice,
    ::testing::Values(
        // Sharing the screen of a console user who would be asked is sent as
        // the request to ask (0), and the user hears that the other side is
        // being asked.
        SessionChoiceCase{"WouldAskConsole",
                          1,
                          0,
                          {false},
                          {0},
                          {0},
                          {"requestSessionSelect(alice,1,0)", "waitSessionSelect", "authResult(0)"}},
        SessionChoiceCase{"Separate", 3, 0, {true}, {0}, {2}, {"requestSessionSelect(alice,0,0)", "authResult(0)"}},
        // Flags bit 8 asks for a separate session without a prompt.
        SessionChoiceCase{"FlagBit8", 3, RFBConnection::kFlagSeparateSession, {}, {0}, {2}, {"authResult(0)"}},
        // A refusal is told, then the user is asked again.
        SessionChoiceCase{"RefusedThenAccepted",
                          3,
                          0,
                          {false, true},
                          {1, 0},
                          {1, 2},
                          {"requestSessionSelect(alice,0,0)", "sessionSelectFailed", "requestSessionSelect(alice,0,0)",
                           "authResult(0)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Hostile servers: each ends with a clear error, nothing read beyond
// what was checked.

struct HostileCase {
  const char* name;
  std::function<void(Peer&)> script;
  int32_t expected;
};

class RFBConnectionHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(RFBConnectionHostile, EndsWithAnError) {
  const HostileCase& c = GetParam();
  FakeRFBServer server(c.script);
  Session session(server.port());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("error"));
  EXPECT_TRUE(session.waitUntilThreadEnded());
  EXPECT_EQ(session.recorder->events(), std::vector<std::string>{"error(" + std::to_string(c.expected) + ")"});
  server.join();
}

// VeNCrypt up to the subtypes, with the version and acknowledgement given.
std::function<void(Peer&)> veNCrypt(uint8_t major, uint8_t minor, uint8_t ack, Bytes subtypes) {
  return [=](Peer& peer) {
    greet38(peer, {19});
    if (peer.u8() != 19) return peer.fail("type");
    peer.write(Writer().u8(major).u8(minor).bytes);
    if (peer.read(2).size() != 2) return;
    peer.write(Writer().u8(ack).bytes);
    if (ack == 0) peer.write(subtypes);
  };
}

// Security type None accepted, then the ServerInit head given.
std::function<void(Peer&)> serverInit(uint16_t width, uint16_t height, uint32_t nameLength) {
  return [=](Peer& peer) {
    greet38(peer, {1});
    peer.u8();
    peer.write(Writer().u32(0).bytes);
    peer.u8();
    Writer init;
    init.u16(width).u16(height).u8(32).u8(24).u8(0).u8(1).u16(255).u16(255).u16(255).u8(16).u8(8).u8(0).zeros(3);
    init.u32(nameLength).text("name");
    peer.write(init.bytes);
    readUntilClosed(peer);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RFBConnectionHostile,
    ::testing::Values(HostileCase{"NotRFB", [](Peer& peer) { peer.write(Writer().text("HTTP/1.1 200").bytes); }, -2000},
                      // The client's version read before the close: a socket
                      // closed with bytes unread ends in a reset (-106), not
                      // the end of the stream this case is about.
                      HostileCase{"VersionOnlyThenClosed",
                                  [](Peer& peer) {
                                    peer.write(Writer().text("RFB 003.008\n").bytes);
                                    fakerfb::readVersion(peer);
                                  },
                                  -103},
                      HostileCase{"TypesTruncated",
                                  [](Peer& peer) {
                                    peer.write(Writer().text("RFB 003.008\n").bytes);
                                    fakerfb::readVersion(peer);
                                    peer.write(Writer().u8(5).u8(1).bytes);
                                  },
                                  -103},
                      // No types, and a reason whose length would wrap n + 1 in 32 bits.
                      HostileCase{"HugeReason",
                                  [](Peer& peer) {
                                    greet38(peer, {});
                                    peer.write(Writer().u32(0xFFFFFFFF).text("x").bytes);
                                    readUntilClosed(peer);
                                  },
                                  -1},
                      HostileCase{"VeNCryptVersion01", veNCrypt(0, 1, 0, {}), -2059},
                      HostileCase{"VeNCryptNotAcknowledged", veNCrypt(0, 2, 1, {}), -2059},
                      HostileCase{"VeNCryptNoSubtypes", veNCrypt(0, 2, 0, Writer().u8(0).bytes), -1},
                      HostileCase{"VeNCryptOnlyUnknownSubtypes",
                                  veNCrypt(0, 2, 0, Writer().u8(2).u32(256).u32(0xFFFFFFFF).bytes), -2060},
                      HostileCase{"VeNCryptSubtypesTruncated", veNCrypt(0, 2, 0, Writer().u8(200).u32(257).bytes),
                                  -103},
                      HostileCase{"ZeroWidth", serverInit(0, 768, 4), -2007},
                      HostileCase{"HugeScreen", serverInit(65535, 65535, 4), -2007},
                      HostileCase{"NameLengthWraps", serverInit(1024, 768, 0xFFFFFFFF), -2007}),
    [](const auto& info) { return std::string(info.param.name); });

class BellCounter final : public ZObject {
 public:
  static constexpr char kClassName[] = "BellCounter";
  ZClassName className() const override { return kClassName; }
  void ring(CYRemoteConnection*) { ++bells; }
  std::atomic<int> bells{0};
};

// Once the picture is shown, the server sends 90,000 bells and 10,000 empty
// cut texts, which answer no update request: the session asks again only as
// often as an unanswered request is repeated, not once a message.
TEST(RFBConnectionFakeServer, AFloodOfSmallMessagesSendsNoFloodOfRequests) {
  constexpr int kBlocks = 10000;
  constexpr int kBellsPerBlock = 9;
  Writer flood;
  for (int i = 0; i < kBlocks; ++i) {
    for (int bell = 0; bell < kBellsPerBlock; ++bell) flood.u8(2);
    flood.u8(3).zeros(3).u32(0);
  }
  fakerfb::SessionLog log;
  std::atomic<int64_t> floodStart{0};
  std::thread writer;
  FakeRFBServer server([&](Peer& peer) {
    fakerfb::servePlainSession(peer, 64, 48, &log, false, [&](Peer& p) {
      floodStart = std::chrono::steady_clock::now().time_since_epoch().count();
      // From another thread, so that the server goes on reading the
      // client's requests while it floods.
      writer = std::thread([&p, &flood] { p.write(flood.bytes); });
    });
    if (writer.joinable()) writer.join();
  });
  Session session(server.port());
  ZSmartPtr<BellCounter> counter(new BellCounter());
  session.connection->didReceiveBell().addMethod(counter.get(), &BellCounter::ring);
  const vnc_test::HeapPeak heap;
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("didValidateFramebuffer"));
  ASSERT_TRUE(vnc_test::waitUntil([&] { return counter->bells == kBlocks * kBellsPerBlock; }, 120)) << counter->bells;
  const auto start = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(floodStart.load()));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  session.connection->stop();
  ASSERT_TRUE(session.waitUntilThreadEnded());
  server.join();
  size_t requests = 0;
  for (const fakerfb::UpdateRequest& request : log.requests()) requests += request.when >= start;
  RecordProperty("requestsDuringFlood", static_cast<int>(requests));
  RecordProperty("floodSeconds", std::to_string(seconds));
  RecordProperty("peakHeapMB", std::to_string(heap.megabytes()));
  EXPECT_LE(requests, 2 + 2 * seconds / RFBConnection::kRequestRepeat) << "in " << seconds << " s";
  if (vnc_test::HeapPeak::available()) {
    EXPECT_LT(heap.bytes(), 100 << 20) << heap.megabytes() << " MB";
  }
}

// A subtype the server refuses after choosing it ends the attempt.
TEST(RFBConnectionFakeServer, VeNCryptSubtypeRefusedGivesMinusOne) {
  FakeRFBServer server([](Peer& peer) {
    greet38(peer, {19});
    peer.u8();
    peer.write(Writer().u8(0).u8(2).bytes);
    peer.read(2);
    peer.write(Writer().u8(0).u8(2).u32(258).u32(261).bytes);
    if (peer.u32() != 261) peer.fail("X509 first");
    peer.write(Writer().u8(0).bytes);
  });
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings();
  settings->setSecurityType(2);
  settings->setVncPassword(zString("pw").get());
  Session session(server.port(), settings.get());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("error"));
  EXPECT_EQ(session.recorder->events(), std::vector<std::string>{"error(-1)"});
  EXPECT_EQ(vnc_test::intsOf(session.sessionSettings()->supportedSecurityTypes().get()), std::vector<int32_t>{2});
  EXPECT_TRUE(server.join().empty());
}

}  // namespace

namespace {

// Each server hears its own version up to 3.8; a 3.3 or 3.7 server sends no
// security result after None, so none is read and ServerInit follows.
TEST(RFBConnectionFakeServer, AnswersTheServersVersionUpTo38) {
  struct Case {
    const char* offered;
    const char* answered;
    bool securityResult;
  };
  for (const Case& c : {Case{"RFB 003.003\n", "RFB 003.003\n", false}, Case{"RFB 003.007\n", "RFB 003.007\n", false},
                        Case{"RFB 003.008\n", "RFB 003.008\n", true}, Case{"RFB 004.001\n", "RFB 003.008\n", true}}) {
    std::mutex mutex;
    std::string answered;
    const bool legacy = std::string(c.offered) == "RFB 003.003\n";
    FakeRFBServer server([&](Peer& peer) {
      peer.write(Writer().text(c.offered).bytes);
      {
        std::lock_guard lock(mutex);
        answered = fakerfb::readVersion(peer);
      }
      if (legacy) {
        peer.write(Writer().u32(1).bytes);
      } else {
        peer.write(Writer().u8(1).u8(1).bytes);
        peer.u8();
      }
      if (c.securityResult) peer.write(Writer().u32(0).bytes);
      if (peer.u8() != 1) return peer.fail("shared flag");
      peer.write(fakerfb::serverInit(640, 480, Writer().text("plain").bytes));
      readUntilClosed(peer);
    });
    Session session(server.port());
    session.start();
    ASSERT_TRUE(session.recorder->waitFor("authResult")) << c.offered;
    EXPECT_EQ(session.recorder->events().front(), "authResult(0)") << c.offered;
    session.connection->stop();
    EXPECT_TRUE(session.waitUntilThreadEnded());
    server.join();
    std::lock_guard lock(mutex);
    EXPECT_EQ(answered, c.answered);
  }
}

}  // namespace
