// The handshake steps one by one on scripted server bytes (version lines,
// security lists, reasons, results, ServerInit and its Apple form, the
// session-select answer), and the engine's own client messages.

#include "app/vnc/RFBClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBNetworkSource.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/vnc/RFBTestSupport.h"

namespace {

using vnc_test::Bytes;

std::string be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}
std::string be16(uint32_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; }

// An engine reading scripted server bytes and recording what it writes.
struct ScriptedEngine {
  explicit ScriptedEngine(const std::string& server, RFBSettings* record = nullptr, int32_t choice16 = 0,
                          int32_t choice32 = 1)
      : settings(record ? ZSmartPtr<RFBSettings>(record) : vnc_test::vncSettings()),
        layer(vnc_test::frameBufferLayer()),
        renderer(new HeadlessRenderer()),
        input(ScriptedInputStream::create({{0, server}, {-103, ""}})),
        output(RecordingOutputStream::create()),
        client(new RFBClient(choice16, choice32, layer->frameBuffer().get(), layer.get(), renderer.get(),
                             settings.get())) {
    input->setTimeout(1);
    client->attachStreams(input.get(), output.get());
  }
  // The version line first, so the engine knows which rules hold.
  static std::string at(const char* version, const std::string& rest) { return std::string(version) + rest; }
  int32_t readVersion() { return client->readProtocolVersion(nullptr); }
  Bytes sent() const {
    const std::string all = output->text();
    return Bytes(all.begin(), all.end());
  }
  // The next byte the server sent: shows where the engine stopped reading.
  int nextByte() {
    uint8_t byte = 0;
    return client->source()->readExactly(&byte, 1) == 0 ? byte : -1;
  }

  ZSmartPtr<RFBSettings> settings;
  ZSmartPtr<HeadlessLayer> layer;
  ZSmartPtr<HeadlessRenderer> renderer;
  ZSmartPtr<ScriptedInputStream> input;
  ZSmartPtr<RecordingOutputStream> output;
  ZSmartPtr<RFBClient> client;
};

// --- Version

struct VersionCase {
  const char* name;
  const char* line;
  const char* storedServerType;  // the record's server type before
  int32_t result;
  const char* serverType;
  std::vector<int32_t> encodings;
};

class RFBClientVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(RFBClientVersion, ParsesAndRecordsTheServer) {
  const VersionCase& c = GetParam();
  ScriptedEngine engine(c.line, vnc_test::vncSettings(c.storedServerType).get());
  ZSmartPtr<ZString> version;
  ASSERT_EQ(engine.client->readProtocolVersion(&version), c.result);
  EXPECT_EQ(vnc_test::stringValue(engine.settings.get(), "serverType"), c.serverType);
  EXPECT_EQ(vnc_test::supportedEncodings(engine.settings.get()), c.encodings);
  if (c.result == 0) {
    EXPECT_EQ(std::string(version->utf8String()), c.line);
  }
}

const std::vector<int32_t> kStandard = {7, 16, 6, 8, 5, 4, 2, 1};

INSTANTIATE_TEST_SUITE_P(
    Lines, RFBClientVersion,
    ::testing::Values(VersionCase{"Apple", "RFB 003.889\n", nullptr, 0, "apple", {1011, 6, 16}},
                      VersionCase{"V38ResetsApple", "RFB 003.008\n", "apple", 0, "serverType.auto", kStandard},
                      VersionCase{"V38KeepsX11vnc", "RFB 003.008\n", "x11vnc", 0, "x11vnc", kStandard},
                      VersionCase{"V33", "RFB 003.003\n", nullptr, 0, "serverType.auto", kStandard},
                      VersionCase{"V41", "RFB 004.001\n", nullptr, 0, "realvnc", kStandard},
                      VersionCase{"V32", "RFB 003.002\n", nullptr, -2001, "serverType.auto", {}},
                      VersionCase{"V2", "RFB 002.999\n", nullptr, -2001, "serverType.auto", {}},
                      VersionCase{"MajorNotANumber", "RFB 00a.008\n", nullptr, -2000, "serverType.auto", {}},
                      VersionCase{"MinorNotANumber", "RFB 003.0x8\n", nullptr, -2000, "serverType.auto", {}},
                      VersionCase{"NotRFB", "HTTP/1.1 400", nullptr, -2000, "serverType.auto", {}}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST(RFBClientHandshake, AppleVersionAlsoRecordsTheHostOS) {
  ScriptedEngine engine("RFB 003.889\n");
  ASSERT_EQ(engine.readVersion(), 0);
  EXPECT_EQ(vnc_test::stringValue(engine.settings.get(), "hostOS"), "macosx");
  EXPECT_FALSE(engine.client->usesLegacySecurity());
}

TEST(RFBClientHandshake, ATruncatedVersionPassesTheEndUp) {
  ScriptedEngine engine("RFB 003");
  EXPECT_EQ(engine.readVersion(), -103);
}

// --- Security types

struct TypesCase {
  const char* name;
  const char* version;
  std::string list;
  bool type34Configured;
  int32_t result;
  std::vector<int32_t> types;
  bool ultra, tls, veNCrypt;
};

class RFBClientSecurityTypes : public ::testing::TestWithParam<TypesCase> {};

TEST_P(RFBClientSecurityTypes, FiltersTheOfferedTypes) {
  const TypesCase& c = GetParam();
  ScriptedEngine engine(ScriptedEngine::at(c.version, c.list));
  if (c.type34Configured) engine.client->setType34Constants({});
  ASSERT_EQ(engine.readVersion(), 0);
  std::vector<int32_t> types = {99};
  bool ultra = true, tls = false, veNCrypt = false;
  EXPECT_EQ(engine.client->readSecurityTypes(&types, &ultra, &tls, &veNCrypt), c.result);
  EXPECT_EQ(types, c.types);
  EXPECT_EQ(ultra, c.ultra);
  EXPECT_EQ(tls, c.tls);
  EXPECT_EQ(veNCrypt, c.veNCrypt);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RFBClientSecurityTypes,
    ::testing::Values(
        TypesCase{"TLSAndUnknown", "RFB 003.008\n", std::string("\x04\x12\x02\x1E\x63", 5), false, 0, {2, 30}, false,
                  true, false},
        TypesCase{"UltraOnly", "RFB 003.008\n", std::string("\x01\x11", 2), false, 0, {}, true, false, false},
        TypesCase{"VeNCryptAndNone", "RFB 003.007\n", std::string("\x02\x13\x01", 3), false, 0, {19, 1}, false, false,
                  true},
        TypesCase{"AppleTypes", "RFB 003.889\n", std::string("\x05\x1E\x1F\x20\x22\x71", 6), false, 0,
                  {30, 31, 32, 113}, false, false, false},
        TypesCase{"Type34Configured", "RFB 003.889\n", std::string("\x02\x22\x1E", 3), true, 0, {34, 30}, false,
                  false, false},
        TypesCase{"Legacy2", "RFB 003.003\n", be32(2), false, 0, {2}, false, false, false},
        TypesCase{"LegacyUltra", "RFB 003.003\n", be32(0xFFFFFFFA), false, 0, {113}, true, false, false},
        TypesCase{"LegacyUnknown", "RFB 003.003\n", be32(30), false, -1, {}, false, false, false},
        TypesCase{"LegacyAllOnes", "RFB 003.005\n", be32(0xFFFFFFFF), false, -1, {}, false, false, false},
        TypesCase{"NoTypesWithReason", "RFB 003.008\n", std::string(1, '\0') + be32(4) + "nope", false, -2003, {},
                  false, false, false},
        TypesCase{"LegacyRefusal", "RFB 003.003\n", be32(0) + be32(2) + "no", false, -2003, {}, false, false, false},
        TypesCase{"ManagementApp", "RFB 003.008\n", std::string(1, '\0') + be32(31) + "Management application is open.",
                  false, -2002, {}, false, false, false},
        TypesCase{"ReasonLengthWraps", "RFB 003.008\n", std::string(1, '\0') + be32(0xFFFFFFFF), false, -1, {}, false,
                  false, false},
        TypesCase{"ReasonOverTheCap", "RFB 003.008\n", std::string(1, '\0') + be32(65537), false, -1, {}, false, false,
                  false},
        TypesCase{"CutShort", "RFB 003.008\n", std::string("\x03\x01", 2), false, -103, {}, false, false, false}),
    [](const ::testing::TestParamInfo<TypesCase>& info) { return std::string(info.param.name); });

TEST(RFBClientHandshake, A2048ByteReasonIsReadWholeAndKept) {
  std::string reason(2048, 'r');
  reason[0] = 'R';
  ScriptedEngine engine(ScriptedEngine::at("RFB 003.008\n", std::string(1, '\0') + be32(2048) + reason + "\x7F"));
  ASSERT_EQ(engine.readVersion(), 0);
  std::vector<int32_t> types;
  bool ultra, tls = false, veNCrypt = false;
  EXPECT_EQ(engine.client->readSecurityTypes(&types, &ultra, &tls, &veNCrypt), -2003);
  ASSERT_TRUE(engine.client->failureReason());
  EXPECT_EQ(std::string(engine.client->failureReason()->utf8String()), reason);
  EXPECT_EQ(engine.nextByte(), 0x7F);
}

// --- Security result

struct ResultCase {
  const char* name;
  const char* version;
  std::string bytes;
  int32_t outcome;
  const char* reason;  // null: none kept
  int next;            // the byte after what the engine read
};

class RFBClientSecurityResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(RFBClientSecurityResult, MapsTheStatus) {
  const ResultCase& c = GetParam();
  ScriptedEngine engine(ScriptedEngine::at(c.version, c.bytes + "\x5A"));
  ASSERT_EQ(engine.readVersion(), 0);
  int32_t outcome = 1;
  ASSERT_EQ(engine.client->readSecurityResult(&outcome), 0);
  EXPECT_EQ(outcome, c.outcome);
  ZSmartPtr<ZString> reason = engine.client->failureReason();
  if (c.reason) {
    ASSERT_TRUE(reason);
    EXPECT_EQ(std::string(reason->utf8String()), c.reason);
  } else {
    EXPECT_FALSE(reason);
  }
  EXPECT_EQ(engine.nextByte(), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, RFBClientSecurityResult,
    ::testing::Values(ResultCase{"Success", "RFB 003.008\n", be32(0), 0, nullptr, 0x5A},
                      ResultCase{"FailedWithReason", "RFB 003.008\n", be32(1) + be32(6) + "denied", -2050, "denied", 0x5A},
                      ResultCase{"FailedAt37HasNoReason", "RFB 003.007\n", be32(1), -2050, nullptr, 0x5A},
                      ResultCase{"FailedAtAppleHasNoReason", "RFB 003.889\n", be32(1), -2050, nullptr, 0x5A},
                      ResultCase{"TooMany", "RFB 003.008\n", be32(2), -2051, nullptr, 0x5A},
                      ResultCase{"AllOnes", "RFB 003.889\n", be32(0xFFFFFFFF), -2058, nullptr, 0x5A},
                      ResultCase{"Outcome170040", "RFB 003.889\n", be32(0x00170040), -2054, nullptr, 0x5A},
                      ResultCase{"Declined", "RFB 003.889\n", be32(0x01000000), -2053, nullptr, 0x5A},
                      ResultCase{"Unknown", "RFB 003.008\n", be32(7), -2050, nullptr, 0x5A}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

TEST(RFBClientHandshake, AHugeFailureReasonIsRefused) {
  ScriptedEngine engine(ScriptedEngine::at("RFB 003.008\n", be32(1) + be32(0xFFFFFFFF)));
  ASSERT_EQ(engine.readVersion(), 0);
  int32_t outcome = 0;
  EXPECT_EQ(engine.client->readSecurityResult(&outcome), -1);
}

// --- ServerInit

std::string pixelFormat32() { return std::string("\x20\x18\x00\x01\x00\xFF\x00\xFF\x00\xFF\x10\x08\x00\x00\x00\x00", 16); }

std::string serverInit(uint32_t width, uint32_t height, const std::string& name) {
  return be16(width) + be16(height) + pixelFormat32() + be32(name.size()) + name;
}

std::string appleName(uint32_t flags, const std::vector<int>& capabilities, const std::string& name) {
  std::string caps(16, '\0');
  for (int n : capabilities) caps[n / 8] = static_cast<char>(caps[n / 8] | (0x80 >> (n % 8)));
  return std::string(2, '\0') + be32(flags) + caps + name;
}

std::string consoleBlock(uint32_t sessions, const std::string& user) {
  std::string name = user;
  name.resize(64, '\0');
  return be32(0) + be32(sessions) + be32(0) + name;
}

TEST(RFBClientHandshake, ServerInitSizesTheFrameBufferAndTheRectangles) {
  ScriptedEngine engine(ScriptedEngine::at("RFB 003.008\n", serverInit(1024, 768, "desk")));
  ASSERT_EQ(engine.readVersion(), 0);
  bool select = true;
  ASSERT_EQ(engine.client->readServerInit(&select, nullptr, nullptr), 0);
  EXPECT_FALSE(select);
  EXPECT_EQ(engine.client->remoteScreenSize(), (ZIntSize{1024, 768}));
  const ZIntRect screen{0, 0, 1024, 768};
  EXPECT_EQ(engine.renderer->desktopRect(), screen);
  EXPECT_EQ(engine.layer->frameRect(), screen);
  EXPECT_EQ(engine.layer->contentRect(), screen);
  EXPECT_EQ(engine.layer->frameBuffer()->bitmapSize(), (ZIntSize{1024, 768}));
  uint8_t format[16];
  engine.client->currentPixelFormat(format);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(format), 16), pixelFormat32());
}

struct BadInit {
  const char* name;
  std::string bytes;
};

class RFBClientBadServerInit : public ::testing::TestWithParam<BadInit> {};

TEST_P(RFBClientBadServerInit, IsRefusedWithoutResizing) {
  ScriptedEngine engine(ScriptedEngine::at("RFB 003.008\n", GetParam().bytes));
  ASSERT_EQ(engine.readVersion(), 0);
  bool select = false;
  EXPECT_EQ(engine.client->readServerInit(&select, nullptr, nullptr), -2007);
  EXPECT_EQ(engine.renderer->desktopRect(), ZIntRect{});
}

INSTANTIATE_TEST_SUITE_P(
    Heads, RFBClientBadServerInit,
    ::testing::Values(BadInit{"ZeroWidth", serverInit(0, 10, "")}, BadInit{"ZeroHeight", serverInit(10, 0, "")},
                      BadInit{"TooWide", serverInit(16385, 10, "")},
                      BadInit{"TooLarge", serverInit(65535, 65535, "")},
                      BadInit{"NameLengthWraps", be16(10) + be16(10) + pixelFormat32() + be32(0xFFFFFFFF)},
                      BadInit{"NameOverTheCap", be16(10) + be16(10) + pixelFormat32() + be32((1 << 20) + 1)}),
    [](const ::testing::TestParamInfo<BadInit>& info) { return std::string(info.param.name); });

TEST(RFBClientHandshake, AppleServerInitKeepsFlagsAndCapabilities) {
  ScriptedEngine engine(ScriptedEngine::at("RFB 003.889\n", serverInit(800, 600, appleName(1, {20, 127}, ""))));
  ASSERT_EQ(engine.readVersion(), 0);
  bool select = true;
  ASSERT_EQ(engine.client->readServerInit(&select, nullptr, nullptr), 0);
  EXPECT_FALSE(select);
  EXPECT_TRUE(engine.client->isObserveOnly());
  EXPECT_TRUE(engine.client->isFeatureBitSet(20));
  EXPECT_TRUE(engine.client->isFeatureBitSet(127));
  EXPECT_FALSE(engine.client->isFeatureBitSet(21));
  EXPECT_FALSE(engine.client->isFeatureBitSet(128));
  EXPECT_TRUE(engine.settings->isAppleDisplayTypeSupported());
  EXPECT_TRUE(engine.settings->isAppleServer10_4());
}

TEST(RFBClientHandshake, AModernAppleServerIsNotMarked10_4) {
  ScriptedEngine engine(ScriptedEngine::at("RFB 003.889\n", serverInit(800, 600, appleName(0, {12}, "Mac"))));
  ASSERT_EQ(engine.readVersion(), 0);
  bool select = true;
  ASSERT_EQ(engine.client->readServerInit(&select, nullptr, nullptr), 0);
  EXPECT_FALSE(engine.client->isObserveOnly());
  EXPECT_FALSE(engine.settings->isAppleServer10_4());
  EXPECT_FALSE(engine.settings->isAppleDisplayTypeSupported());
}

TEST(RFBClientHandshake, AZeroPrefixedNameShorterThanTheAppleFormIsAPlainName) {
  ScriptedEngine engine(ScriptedEngine::at("RFB 003.008\n", serverInit(8, 8, std::string(21, '\0')) + "\x33"));
  ASSERT_EQ(engine.readVersion(), 0);
  bool select = true;
  ASSERT_EQ(engine.client->readServerInit(&select, nullptr, nullptr), 0);
  EXPECT_FALSE(engine.client->isObserveOnly());
  EXPECT_EQ(engine.nextByte(), 0x33);
}

struct ConsoleCase {
  const char* name;
  uint32_t sessions;
  std::string user;
  int32_t result;
  std::string expectedUser;
  bool wouldAsk;
};

class RFBClientConsole : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(RFBClientConsole, ReadsTheConsoleBlock) {
  const ConsoleCase& c = GetParam();
  ScriptedEngine engine(
      ScriptedEngine::at("RFB 003.889\n", serverInit(800, 600, appleName(4, {11}, "Mac")) + consoleBlock(c.sessions, c.user)));
  ASSERT_EQ(engine.readVersion(), 0);
  bool select = false;
  bool wouldAsk = !c.wouldAsk;
  ZSmartPtr<ZString> user;
  ASSERT_EQ(engine.client->readServerInit(&select, &user, &wouldAsk), c.result);
  EXPECT_TRUE(select);
  if (c.result != 0) return;
  ASSERT_TRUE(user);
  EXPECT_EQ(std::string(user->utf8String()), c.expectedUser);
  EXPECT_EQ(wouldAsk, c.wouldAsk);
}

INSTANTIATE_TEST_SUITE_P(Blocks, RFBClientConsole,
                         ::testing::Values(ConsoleCase{"WouldAsk", 1, "alice", 0, "alice", true},
                                           ConsoleCase{"WouldNotAsk", 3, "bob", 0, "bob", false},
                                           ConsoleCase{"NoSession", 0, "carol", -2007, "", false},
                                           ConsoleCase{"NameFillsTheBlock", 2, std::string(64, 'n'), 0,
                                                       std::string(64, 'n'), false}),
                         [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

// --- Session-select answer

struct AnswerCase {
  const char* name;
  std::string bytes;
  int32_t result;
  int answer;
};

class RFBClientSessionAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(RFBClientSessionAnswer, TakesByteTwoAndDropsTheRest) {
  ScriptedEngine engine(GetParam().bytes + "\x44");
  uint8_t answer = 0xEE;
  EXPECT_EQ(engine.client->readSessionSelectResult(&answer), GetParam().result);
  if (GetParam().result == 0) {
    EXPECT_EQ(answer, GetParam().answer);
  }
  EXPECT_EQ(engine.nextByte(), 0x44);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RFBClientSessionAnswer,
    ::testing::Values(AnswerCase{"Accepted", be16(4) + std::string("\x00\x01\x00\x09", 4), 0, 0},
                      AnswerCase{"AskAgain", be16(3) + std::string("\x00\x01\x02", 3), 0, 2},
                      AnswerCase{"Longest", be16(65535) + std::string("\x00\x01\x00", 3) + std::string(65532, 'x'), 0, 0},
                      AnswerCase{"NoByteTwo", be16(2) + std::string("\x00\x01", 2), -1, 0},
                      AnswerCase{"Empty", be16(0), -1, 0}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// --- Refused key exchanges

TEST(RFBClientHandshake, AppleExchangeRefusesDegenerateParameters) {
  std::string prime(128, '\xFF');
  std::string even = prime;
  even[127] = '\xFE';
  std::string one(127, '\0');
  one += '\x01';
  std::string minusOne = prime;
  minusOne[127] = '\xFE';
  struct Case {
    const char* name;
    std::string bytes;
    int32_t result;
  };
  const std::string head = be16(2) + be16(128);
  for (const Case& c : {Case{"NoKey", be16(2) + be16(0), -1}, Case{"KeyTooLong", be16(2) + be16(1025), -1},
                        Case{"EvenPrime", head + even + std::string(127, '\0') + "\x05", -2050},
                        Case{"ZeroPrime", head + std::string(128, '\0') + std::string(127, '\0') + "\x05", -2050},
                        Case{"PublicOne", head + prime + one, -2050},
                        Case{"PublicPMinusOne", head + prime + minusOne, -2050},
                        Case{"GeneratorOne", be16(1) + be16(128) + prime + std::string(127, '\0') + "\x05", -2050}}) {
    ScriptedEngine engine(c.bytes);
    EXPECT_EQ(engine.client->performAppleAuthentication(zString("u").get(), zString("p").get()), c.result) << c.name;
    EXPECT_TRUE(engine.sent().empty()) << c.name;
    EXPECT_FALSE(engine.client->sessionCryptor()) << c.name;
  }
}

TEST(RFBClientHandshake, MSLogonRefusesDegenerateParameters) {
  auto numbers = [](uint64_t g, uint64_t m, uint64_t pub) {
    return be32(g >> 32) + be32(g) + be32(m >> 32) + be32(m) + be32(pub >> 32) + be32(pub);
  };
  for (const std::string& bytes : {numbers(5, 0, 3), numbers(5, 1, 0), numbers(7, 7, 3), numbers(5, 23, 0),
                                   numbers(5, 23, 23), numbers(1, 23, 4)}) {
    ScriptedEngine engine(bytes);
    EXPECT_EQ(engine.client->performMSLogonAuthentication(zString("u").get(), zString("p").get()), -1);
    EXPECT_TRUE(engine.sent().empty());
  }
}

TEST(RFBClientHandshake, VNCAuthenticationWithoutAPasswordReadsNothing) {
  ScriptedEngine engine(std::string(16, 'c'));
  EXPECT_EQ(engine.client->performVNCAuthentication(nullptr), -1);
  EXPECT_EQ(engine.nextByte(), 'c');
  EXPECT_TRUE(engine.sent().empty());
}

TEST(RFBClientHandshake, Type34WithoutConstantsIsNotAttempted) {
  ScriptedEngine engine(std::string(32, 'c'));
  EXPECT_EQ(engine.client->performType34Authentication(), -1);
  EXPECT_EQ(engine.nextByte(), 'c');
}

TEST(RFBClientHandshake, PlainCredentialsAreLengthsThenBytes) {
  ScriptedEngine engine("");
  ASSERT_EQ(engine.client->sendPlainCredentials(zString("user").get(), nullptr), 0);
  ASSERT_EQ(engine.client->sendPlainCredentials(zString("").get(), zString("pw").get()), 0);
  EXPECT_EQ(engine.sent(), (Bytes{0, 0, 0, 4, 0, 0, 0, 0, 'u', 's', 'e', 'r', 0, 0, 0, 0, 0, 0, 0, 2, 'p', 'w'}));
}

// --- The engine's client messages

TEST(RFBClientMessages, SetEncodingsAppendsThePseudoEncodingsOnce) {
  struct Case {
    std::vector<int32_t> given;
    bool apple;
    std::vector<int32_t> sent;
  };
  for (const Case& c : {Case{{1011, 6, 16}, true, {1011, 6, 16, 1101, 1102, -223}},
                        Case{{1011, 1102, -223}, true, {1011, 1102, -223, 1101}},
                        Case{{7, 16, -223}, false, {7, 16, -223}}, Case{{7}, false, {7, -223}}}) {
    ScriptedEngine engine("");
    ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
    for (int32_t v : c.given) list->addObject(ZNumber::numberWithInt(v));
    ASSERT_EQ(engine.client->setEncodings(list.get(), c.apple), 0);
    const Bytes sent = engine.sent();
    ASSERT_EQ(sent.size(), 4 + 4 * c.sent.size());
    std::vector<int32_t> numbers;
    for (size_t at = 4; at < sent.size(); at += 4)
      numbers.push_back(static_cast<int32_t>(sent[at] << 24 | sent[at + 1] << 16 | sent[at + 2] << 8 | sent[at + 3]));
    EXPECT_EQ(numbers, c.sent);
    EXPECT_EQ(list->count(), c.given.size());
  }
}

struct FormatCase {
  int32_t depth;
  int32_t choice16;
  int32_t choice32;
  Bytes format;
  int32_t framebufferFormat;
};

TEST(RFBClientMessages, SetPixelFormatSendsTheFormatOfTheDepthAndChoice) {
  for (const FormatCase& c :
       {FormatCase{8, 0, 0, {8, 8, 0, 1, 0, 7, 0, 7, 0, 3, 0, 3, 6, 0, 0, 0}, 5},
        FormatCase{16, 1, 0, {16, 16, 0, 1, 0, 31, 0, 31, 0, 31, 10, 5, 0, 0, 0, 0}, 1},
        FormatCase{16, 0, 0, {16, 16, 0, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0}, 3},
        FormatCase{32, 0, 0, {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 0, 8, 16, 0, 0, 0}, 0},
        FormatCase{32, 0, 1, {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0}, 2}}) {
    ScriptedEngine engine("", nullptr, c.choice16, c.choice32);
    ASSERT_EQ(engine.client->setPixelFormat(c.depth), 0);
    Bytes expected{0, 0, 0, 0};
    expected.insert(expected.end(), c.format.begin(), c.format.end());
    EXPECT_EQ(engine.sent(), expected) << c.depth;
    EXPECT_EQ(engine.client->framebufferPixelFormat(), c.framebufferFormat);
    uint8_t kept[16];
    engine.client->currentPixelFormat(kept);
    EXPECT_EQ(Bytes(kept, kept + 16), c.format);
  }
  ScriptedEngine engine("");
  EXPECT_EQ(engine.client->setPixelFormat(24), -1);
  EXPECT_TRUE(engine.sent().empty());
  EXPECT_EQ(engine.client->framebufferPixelFormat(), 5);
}

TEST(RFBClientMessages, AnEmptyUpdateRectangleAsksForTheWholeScreen) {
  ScriptedEngine engine("");
  engine.renderer->setDesktopRect({0, 0, 1280, 800});
  ASSERT_EQ(engine.client->requestUpdate(false, {}), 0);
  ASSERT_EQ(engine.client->requestUpdate(true, {10, 20, 30, 0}), 0);
  EXPECT_EQ(engine.sent(), (Bytes{3, 0, 0, 0, 0, 0, 5, 0, 3, 0x20, 3, 1, 0, 10, 0, 20, 0, 30, 0, 0}));
}

TEST(RFBClientStreams, StopEndsAWaitAndAReadFromAnotherThread) {
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create();
  input->setTimeout(30);
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<HeadlessLayer> layer = vnc_test::frameBufferLayer();
  ZSmartPtr<RFBClient> client(new RFBClient(0, 1, layer->frameBuffer().get(), layer.get(), nullptr, nullptr));
  client->attachStreams(input.get(), output.get());
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client->stop();
  });
  ZSmartPtr<ZString> version;
  EXPECT_EQ(client->readProtocolVersion(&version), -3);
  stopper.join();
  EXPECT_EQ(client->waitForData(1), -3);
  EXPECT_TRUE(output->cancelled());
}

}  // namespace
