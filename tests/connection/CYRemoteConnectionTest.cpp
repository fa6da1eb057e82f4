// The connection contract: which class a settings record gets, what setup
// keeps, the casts, the initial cursor state, the flag accessors and the
// helpers every session shares.

#include <algorithm>
#include <gtest/gtest.h>

#include <string>

#include "app/connection/CYRemoteConnection.h"
#include "foundation/ZRunLoop.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/connection/ConnectionTestSupport.h"
#include "tests/foundation/MainThreadTestSupport.h"

namespace {

using namespace connection_test;

ZSmartPtr<CYRemoteConnectionInitArgs> argsFor(RFBServerSettings* settings, uint32_t flags = 0,
                                              SSHServerSettings* ssh = nullptr) {
  return CYRemoteConnectionInitArgs::create(settings, nullptr, ssh, nullptr, nullptr, flags, nullptr);
}

std::string classOf(const ZObject* object) { return object ? object->className() : "(none)"; }

// Three classes of equal priority registered VNC, RDP, VELA are tried VNC,
// VELA, RDP.
TEST(CYRemoteConnection, EqualPrioritiesAreTriedFirstThenLatestFirst) {
  std::vector<std::string> order;
  for (uint64_t index = 0;; ++index) {
    ZSmartPtr<CYRemoteConnection> connection = CYRemoteConnection::createImplementation(index);
    if (!connection) break;
    order.push_back(classOf(connection.get()));
  }
  // The real sessions the program links follow the test classes.
  order.resize(std::min<size_t>(order.size(), 3));
  EXPECT_EQ(order, (std::vector<std::string>{kVNCName, kVELAName, kRDPName}));
}

TEST(CYRemoteConnection, EachRecordGetsTheClassThatAcceptsItAndAForeignOneNone) {
  struct Case {
    const char* type;
    const char* expected;
  };
  for (const Case& c : {Case{RFBServerSettings::kConnectionTypeVNC, kVNCName},
                        Case{RFBServerSettings::kConnectionTypeRDP, kRDPName},
                        Case{RFBServerSettings::kConnectionTypeCYP, kVELAName}, Case{"connectionTypeSSH", "(none)"},
                        Case{nullptr, "(none)"}}) {
    ZSmartPtr<RFBServerSettings> settings = settingsFor(c.type);
    ZSmartPtr<CYRemoteConnection> connection = CYRemoteConnection::createForSettings(argsFor(settings.get()).get());
    EXPECT_EQ(classOf(connection.get()), c.expected) << (c.type ? c.type : "no type");
    if (connection) {
      EXPECT_TRUE(connection->connector()) << "setup creates the connector";
      connection->stop();
    }
  }
}

TEST(CYRemoteConnection, SetupKeepsAPrivateCopyOfTheSettings) {
  ZSmartPtr<RFBServerSettings> settings = settingsFor(RFBServerSettings::kConnectionTypeVNC, "first.example", 5901);
  ZSmartPtr<CYRemoteConnection> connection =
      CYRemoteConnection::createForSettings(argsFor(settings.get(), 0x5).get());
  ASSERT_TRUE(connection);
  settings->setAddress(zString("second.example").get());
  settings->setPort(5999);
  EXPECT_EQ(zUTF8(connection->settings()->address().get()), "first.example");
  EXPECT_EQ(connection->settings()->port(), 5901);
  EXPECT_NE(connection->settings().get(), settings.get());
  EXPECT_EQ(connection->flags(), 0x5u);
  connection->stop();
}

TEST(CYRemoteConnection, CastsByName) {
  ZSmartPtr<CYRemoteConnection> connection = CYRemoteConnection::createImplementation(0);
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->castTo(CYRemoteConnection::kClassName), connection.get());
  EXPECT_EQ(connection->castTo(kVNCName), connection.get());
  auto* info = static_cast<MCYRemoteConnectionInfo*>(connection->castTo(MCYRemoteConnectionInfo::kClassName));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->primaryObject(), connection.get());
  EXPECT_EQ(info->connectionInfo(), nullptr) << "the base has no statistics";
  auto* object = static_cast<MObject*>(connection->castTo(MObject::kClassName));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->primaryObject(), connection.get());
  EXPECT_EQ(connection->castTo("MCYRemoteConnectionPOS"), nullptr);
  static constexpr char kUnknown[] = "NoSuchInterface";
  EXPECT_EQ(connection->castTo(kUnknown), nullptr);
}

TEST(CYRemoteConnection, StartsWithNoCursorAndTheBaseAnswers) {
  ZSmartPtr<CYRemoteConnection> connection = CYRemoteConnection::createImplementation(0);
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->cursorPosition(), (ZIntPoint{-1, -1}));
  EXPECT_EQ(connection->cursorHotspot(), (ZIntPoint{0, 0}));
  EXPECT_EQ(connection->cursorScale(), 1.0);
  EXPECT_EQ(connection->cursorBitmap(), nullptr);
  EXPECT_TRUE(connection->usesPCKeyboard());
  EXPECT_EQ(connection->setRemoteScale(2.0), -1);
  EXPECT_EQ(connection->reservedOperation(), -1);
  EXPECT_FALSE(connection->hasActiveFileTransfer());
  EXPECT_EQ(connection->renderer(), nullptr);
  EXPECT_EQ(connection->transportName(), nullptr) << "no connector, no cloud link";
}

TEST(CYRemoteConnection, FlagAccessorsReadTheirBits) {
  struct Case {
    uint32_t flags;
    bool clipboard, bit1, fileTransfer, autoSync, noBit9;
  };
  const Case cases[] = {
      {0, false, false, false, true, true},
      {1u << 0, true, false, false, true, true},
      {1u << 1, false, true, false, true, true},
      {1u << 2, false, false, true, true, true},
      {1u << 7, false, false, false, false, true},
      {1u << 9, false, false, false, true, false},
      {0xFFFFFFFFu, true, true, true, false, false},
  };
  for (const Case& c : cases) {
    ZSmartPtr<RFBServerSettings> settings = settingsFor(RFBServerSettings::kConnectionTypeVNC);
    ZSmartPtr<CYRemoteConnection> connection =
        CYRemoteConnection::createForSettings(argsFor(settings.get(), c.flags).get());
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->isClipboardAllowed(), c.clipboard) << std::hex << c.flags;
    EXPECT_EQ(connection->hasFlagBit1(), c.bit1) << std::hex << c.flags;
    EXPECT_EQ(connection->isFileTransferAllowed(), c.fileTransfer) << std::hex << c.flags;
    EXPECT_EQ(connection->isClipboardAutoSyncAvailable(), c.autoSync) << std::hex << c.flags;
    EXPECT_EQ(connection->hasNoFlagBit9(), c.noBit9) << std::hex << c.flags;
    connection->stop();
  }
}

// A reporter class is registered in this program: setup asks for it unless
// flag bit 19 says not to or the computer is a VELA one.
TEST(CYRemoteConnection, AsksForAConnectionInfoReporterOnlyWhenAllowed) {
  struct Case {
    const char* type;
    uint32_t flags;
    bool reporter;
  };
  for (const Case& c : {Case{RFBServerSettings::kConnectionTypeVNC, 0, true},
                        Case{RFBServerSettings::kConnectionTypeRDP, 0, true},
                        Case{RFBServerSettings::kConnectionTypeVNC, 1u << 19, false},
                        Case{RFBServerSettings::kConnectionTypeCYP, 0, false}}) {
    ZSmartPtr<RFBServerSettings> settings = settingsFor(c.type);
    ZSmartPtr<CYRemoteConnection> connection =
        CYRemoteConnection::createForSettings(argsFor(settings.get(), c.flags).get());
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->connectionInfoReporter() != nullptr, c.reporter) << c.type << " flags " << c.flags;
    connection->stop();
  }
}

TEST(CYRemoteConnection, ClickIsAPointerEventMarkedAsClick) {
  ZSmartPtr<CYRemoteConnection> connection = CYRemoteConnection::createImplementation(0);
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->click(1, 10, 20), 0);
  EXPECT_EQ(connection->click(0, 10, 20), 0);
  auto* test = static_cast<TestConnection*>(connection.get());
  EXPECT_EQ(test->pointerEvents(),
            (std::vector<TestConnection::PointerEvent>{{1, 10, 20, true}, {0, 10, 20, true}}));
}

TEST(CYRemoteConnection, HoldsTheRendererItIsGiven) {
  ZSmartPtr<CYRemoteConnection> connection = CYRemoteConnection::createImplementation(0);
  ZSmartPtr<HeadlessRenderer> renderer(new HeadlessRenderer());
  connection->setRenderer(renderer.get());
  renderer->setDesktopRect({0, 0, 640, 480});
  EXPECT_EQ(connection->renderer().get(), static_cast<MCYPRenderer*>(renderer.get()));
  EXPECT_EQ(connection->renderer()->desktopRect().width, 640);
  connection->setRenderer(nullptr);
  EXPECT_EQ(connection->renderer(), nullptr);
}

// A stream layered over another, as encryption or buffering stacks are.
class LayeredInputStream final : public ZInputStream, public MSubstreamInfo {
 public:
  static constexpr char kClassName[] = "LayeredInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<LayeredInputStream, ZInputStream, MSubstreamInfo>(this, name); }

  explicit LayeredInputStream(ZStream* beneath) : m_beneath(beneath) {}
  int32_t waitForDataWithTimeout(double) override { return -102; }
  int32_t read(void*, uint64_t, uint64_t* count) override {
    *count = 0;
    return -102;
  }
  ZSmartPtr<ZStream> substream() override { return m_beneath; }

 private:
  ZSmartPtr<ZStream> m_beneath;
};

TEST(CYRemoteConnection, FindsTheSocketBeneathLayeredStreams) {
  ConnectedPair pair = connectedPair(kZSocketFamilyIPv4);
  ASSERT_TRUE(pair.client);
  ZSmartPtr<ZInputStream> socketStream = ZSocketInputStream::create(pair.client.get());
  ZSmartPtr<ZInputStream> once(new LayeredInputStream(socketStream.get()));
  ZSmartPtr<ZInputStream> twice(new LayeredInputStream(once.get()));
  EXPECT_EQ(CYRemoteConnection::findSocketInputStream(socketStream.get()), pair.client);
  EXPECT_EQ(CYRemoteConnection::findSocketInputStream(twice.get()), pair.client);
  ZSmartPtr<ZOutputStream> output = ZSocketOutputStream::create(pair.client.get());
  ZSmartPtr<ZInputStream> overOutput(new LayeredInputStream(output.get()));
  EXPECT_EQ(CYRemoteConnection::findSocketInputStream(overOutput.get()), nullptr)
      << "a chain that leads to no input stream";
  ZSmartPtr<ZInputStream> bottomless(new LayeredInputStream(nullptr));
  EXPECT_EQ(CYRemoteConnection::findSocketInputStream(bottomless.get()), nullptr);
  EXPECT_EQ(CYRemoteConnection::findSocketInputStream(nullptr), nullptr);
}

// The transport of a cloud link names the statistics' transport.
TEST(CYRemoteConnection, NamesTheCloudLinksTransport) {
  struct Case {
    int32_t kind;
    const char* name;
  };
  TestCloudConnector::s_answer = TestCloudConnector::Answer::kReady;
  for (const Case& c : {Case{1, "TCP"}, Case{2, "UDP"}, Case{3, "Relay"}, Case{4, nullptr}}) {
    TestCloudConnector::s_linkKind = c.kind;
    ZSmartPtr<RFBServerSettings> settings = settingsFor(RFBServerSettings::kConnectionTypeVNC);
    settings->setAgentKind(zString(RFBServerSettings::kAgentCloud).get());
    ZSmartPtr<CYRemoteConnection> connection = CYRemoteConnection::createForSettings(argsFor(settings.get()).get());
    ASSERT_TRUE(connection);
    std::atomic<int32_t> result{1};
    std::thread session([&] { result = connection->connector()->connectViaCloud(); });
    EXPECT_TRUE(runMainLoopUntil([&] { return result.load() != 1; }, 10));
    session.join();
    EXPECT_EQ(result.load(), 0);
    const ZSmartPtr<ZString> name = connection->transportName();
    EXPECT_EQ(name ? zUTF8(name.get()) : std::string("(none)"), c.name ? c.name : "(none)") << c.kind;
    connection->stop();
  }
  TestCloudConnector::s_answer = TestCloudConnector::Answer::kNever;
}

}  // namespace
