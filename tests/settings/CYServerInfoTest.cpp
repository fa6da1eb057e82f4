#include "app/settings/CYServerInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings/CYPSettings.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/RDPSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/RFBSettings.h"
#include "tests/support/FakeKeychain.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::str;
using settings_test::textOf;

// Placeholder domain; tests never use a real deployment's.
constexpr char kTestCloudSuffix[] = ".cloud.example.test";

ZSmartPtr<CYServerInfoConnection> connection(const char* type, int64_t port, int32_t major = 0, int32_t minor = 0) {
  return zNew<CYServerInfoConnection>(str(type).get(), port, major, minor);
}

ZSmartPtr<CYServerInfo> computer(const char* name, const char* host) {
  return zNew<CYServerInfo>(name ? str(name).get() : nullptr, host ? str(host).get() : nullptr);
}

TEST(CYServerInfoTest, ANewComputerKnowsOnlyItsNameAndHost) {
  ZSmartPtr<CYServerInfo> info = computer("Office", "office.local");
  EXPECT_EQ(textOf(info->name()), "Office");
  EXPECT_EQ(textOf(info->host()), "office.local");
  ASSERT_TRUE(info->connections());
  EXPECT_EQ(info->connections()->count(), 0u);
  EXPECT_EQ(info->sessionCount(), -1);
  EXPECT_FALSE(info->announcedByBonjour());
  EXPECT_FALSE(info->isOnline());
  EXPECT_FALSE(info->hasCYP());
  EXPECT_FALSE(info->hasCYPFileTransfer());
  EXPECT_FALSE(info->answersPing());
  EXPECT_FALSE(info->address());
  EXPECT_FALSE(info->groups());
  EXPECT_FALSE(info->info());
  EXPECT_FALSE(info->osKind());
  EXPECT_FALSE(info->osName());
  EXPECT_FALSE(info->osVersion());
  EXPECT_FALSE(info->osEdition());

  ZSmartPtr<CYServerInfo> nameless = computer(nullptr, nullptr);
  EXPECT_FALSE(nameless->name());
  EXPECT_FALSE(nameless->host());
}

TEST(CYServerInfoTest, ANewConnectionIsTCPAndMatchesNoStoredComputer) {
  ZSmartPtr<CYServerInfoConnection> vnc = connection("connectionTypeVNC", 5900, 3, 889);
  EXPECT_EQ(textOf(vnc->type()), "connectionTypeVNC");
  EXPECT_EQ(vnc->port(), 5900);
  EXPECT_EQ(vnc->versionMajor(), 3);
  EXPECT_EQ(vnc->versionMinor(), 889);
  EXPECT_TRUE(vnc->isTCP());
  EXPECT_FALSE(vnc->storedServerUid());
  vnc->setStoredServerUid(str("UID-1").get());
  EXPECT_EQ(textOf(vnc->storedServerUid()), "UID-1");
  vnc->setStoredServerUid(nullptr);
  EXPECT_FALSE(vnc->storedServerUid());
}

TEST(CYServerInfoTest, TheCloudComputerIdIsTheHostWithoutTheCloudSuffix) {
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, nullptr);
  const struct {
    const char* host;
    const char* id;
  } cases[] = {
      {"M123.cloud.example.test", "M123"},
      {".cloud.example.test", ""},
      // The suffix test is exact, case included.
      {"M123.CLOUD.EXAMPLE.TEST", nullptr},
      {"M123.cloud.example.test.other", nullptr},
      {"office.local", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host ? c.host : "(no host)");
    ZSmartPtr<ZString> id = computer("n", c.host)->cloudComputerID();
    if (c.id) {
      ASSERT_TRUE(id);
      EXPECT_EQ(textOf(id), c.id);
    } else {
      EXPECT_FALSE(id) << textOf(id);
    }
  }
}

TEST(CYServerInfoTest, ConnectionsAreEqualByTypeAndPortAndHashAlike) {
  const struct {
    const char* what;
    ZSmartPtr<CYServerInfoConnection> other;
    bool equal;
  } cases[] = {
      {"other versions", connection("connectionTypeVNC", 5900, 3, 889), true},
      {"other port", connection("connectionTypeVNC", 5901), false},
      {"other type", connection("connectionTypeRDP", 5900), false},
      {"type in other case", connection("connectionTypevnc", 5900), false},
  };
  ZSmartPtr<CYServerInfoConnection> vnc = connection("connectionTypeVNC", 5900, 3, 8);
  vnc->setTCP(false);
  vnc->setStoredServerUid(str("UID").get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vnc->isEqual(c.other.get()), c.equal);
    EXPECT_EQ(c.other->isEqual(vnc.get()), c.equal);
    if (c.equal) {
      EXPECT_EQ(vnc->hash(), c.other->hash());
    }
  }
  EXPECT_FALSE(vnc->isEqual(str("connectionTypeVNC").get()));
  EXPECT_FALSE(vnc->isEqual(nullptr));
}

// A filled-in computer with one VNC service; each case then changes one
// member of a second one.
ZSmartPtr<CYServerInfo> filledComputer() {
  ZSmartPtr<CYServerInfo> info = computer("Office", "office.local");
  info->connections()->addObject(connection("connectionTypeVNC", 5900));
  info->setAddress(ZSocketAddress::createWithString(str("192.0.2.7").get()).get());
  info->setSessionCount(2);
  info->setOSKind(str("linux").get());
  return info;
}

TEST(CYServerInfoTest, ComputersAreEqualByIdConnectionsNameHostAddressAndSessionsAndHashAlike) {
  const struct {
    const char* what;
    void (*change)(ZSmartPtr<CYServerInfo>&);
    bool equal;
  } cases[] = {
      {"nothing", [](ZSmartPtr<CYServerInfo>&) {}, true},
      {"other OS kind", [](ZSmartPtr<CYServerInfo>& info) { info->setOSKind(str("macOS").get()); }, true},
      {"other flags and texts",
       [](ZSmartPtr<CYServerInfo>& info) {
         info->setOnline(true);
         info->setAnswersPing(true);
         info->setAnnouncedByBonjour(true);
         info->setHasCYPFileTransfer(true);
         info->setOSName(str("Ubuntu").get());
         info->setGroups(ZArray::createWithObject(str("g1").get()).get());
       },
       true},
      {"other session count", [](ZSmartPtr<CYServerInfo>& info) { info->setSessionCount(3); }, false},
      {"other address",
       [](ZSmartPtr<CYServerInfo>& info) {
         info->setAddress(ZSocketAddress::createWithString(str("192.0.2.8").get()).get());
       },
       false},
      {"no address", [](ZSmartPtr<CYServerInfo>& info) { info->setAddress(nullptr); }, false},
      {"one more connection",
       [](ZSmartPtr<CYServerInfo>& info) { info->connections()->addObject(connection("connectionTypeRDP", 3389)); },
       false},
      {"other name",
       [](ZSmartPtr<CYServerInfo>& info) {
         ZSmartPtr<CYServerInfo> renamed = zNew<CYServerInfo>(str("Home").get(), info->host().get());
         renamed->connections()->addObject(connection("connectionTypeVNC", 5900));
         renamed->setAddress(info->address().get());
         renamed->setSessionCount(info->sessionCount());
         info = renamed;
       },
       false},
  };
  ZSmartPtr<CYServerInfo> first = filledComputer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<CYServerInfo> second = filledComputer();
    c.change(second);
    EXPECT_EQ(first->isEqual(second.get()), c.equal);
    EXPECT_EQ(second->isEqual(first.get()), c.equal);
    if (c.equal) {
      EXPECT_EQ(first->hash(), second->hash());
    }
  }
  EXPECT_FALSE(first->isEqual(connection("connectionTypeVNC", 5900).get()));
}

// Equal computers hash alike, so a dictionary keyed by a computer finds it
// again through an equal one.
TEST(CYServerInfoTest, AnEqualComputerFindsTheSameDictionaryEntry) {
  ZSmartPtr<ZMutableDictionary> byComputer = ZMutableDictionary::create();
  byComputer->setObjectForKey(str("found").get(), filledComputer().get());
  EXPECT_EQ(textOf(byComputer->objectForKeyAs<ZString>(filledComputer().get())), "found");
  ZSmartPtr<ZMutableDictionary> byConnection = ZMutableDictionary::create();
  byConnection->setObjectForKey(str("vnc").get(), connection("connectionTypeVNC", 5900, 3, 3).get());
  EXPECT_EQ(textOf(byConnection->objectForKeyAs<ZString>(connection("connectionTypeVNC", 5900, 3, 889).get())), "vnc");
}

TEST(CYServerInfoTest, EachClassCastsToItselfAndZObjectOnly) {
  ZSmartPtr<CYServerInfo> info = computer("n", "h");
  ZSmartPtr<CYServerInfoConnection> vnc = connection("connectionTypeVNC", 5900);
  EXPECT_STREQ(info->className(), "CYServerInfo");
  EXPECT_STREQ(vnc->className(), "CYServerInfoConnection");
  EXPECT_TRUE(zCast<CYServerInfo>(info));
  EXPECT_TRUE(zCast<ZObject>(info));
  EXPECT_FALSE(zCast<CYServerInfoConnection>(info));
  EXPECT_TRUE(zCast<CYServerInfoConnection>(vnc));
  EXPECT_FALSE(zCast<CYServerInfo>(vnc));
}

// --- The connection list

// "type port" of each connection, in order.
std::vector<std::string> listOf(const ZArray* connections) {
  std::vector<std::string> list;
  for (uint64_t index = 0; index < connections->count(); ++index) {
    ZSmartPtr<CYServerInfoConnection> entry = connections->objectAtIndexAs<CYServerInfoConnection>(index);
    list.push_back(entry ? textOf(entry->type()) + " " + std::to_string(entry->port()) : "(no connection)");
  }
  return list;
}

std::vector<std::string> listOf(const CYServerInfo* info) { return listOf(info->connections().get()); }

struct Added {
  const char* type;
  int64_t port;
};

ZSmartPtr<CYServerInfo> computerWith(std::initializer_list<Added> added) {
  ZSmartPtr<CYServerInfo> info = computer("Office", "office.local");
  for (const Added& connection : added) info->addConnection(str(connection.type).get(), connection.port);
  return info;
}

TEST(CYServerInfoTest, ConnectionsAreKeptInPreferenceOrder) {
  const struct {
    const char* what;
    std::initializer_list<Added> added;
    std::vector<std::string> order;
  } cases[] = {
      {"each protocol at its default port first",
       {{"connectionTypeRDP", 3389},
        {"connectionTypeSSH", 22},
        {"connectionTypeVNC", 5901},
        {"connectionTypeVNC", 5900}},
       {"connectionTypeVNC 5900", "connectionTypeVNC 5901", "connectionTypeRDP 3389", "connectionTypeSSH 22"}},
      {"other ports after the default one",
       {{"connectionTypeSSH", 2222},
        {"connectionTypeSSH", 22},
        {"connectionTypeRDP", 3390},
        {"connectionTypeRDP", 3389}},
       {"connectionTypeRDP 3389", "connectionTypeRDP 3390", "connectionTypeSSH 22", "connectionTypeSSH 2222"}},
      {"VELA before VNC at another port",
       {{"connectionTypeSSH", 22}, {"connectionTypeVNC", 5901}, {"connectionTypeCYP", 5850}},
       {"connectionTypeCYP 5850", "connectionTypeVNC 5901", "connectionTypeSSH 22"}},
      {"any other type ranks first too",
       {{"connectionTypeRDP", 3389}, {"connectionTypeOther", 1}},
       {"connectionTypeOther 1", "connectionTypeRDP 3389"}},
      // The rank follows the exact type.
      {"type in other case",
       {{"connectionTypeVNC", 5901}, {"connectionTypevnc", 5901}},
       {"connectionTypevnc 5901", "connectionTypeVNC 5901"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(listOf(computerWith(c.added).get()), c.order);
  }
}

TEST(CYServerInfoTest, VELAAndVNCAtItsDefaultPortRankAlike) {
  ZSmartPtr<CYServerInfo> info = computer("Office", "office.local");
  info->addVNCConnection(5901, 3, 8);
  info->addCYPConnection(0, true);
  info->addVNCConnection(5900, 3, 889);
  std::vector<std::string> list = listOf(info.get());
  ASSERT_EQ(list.size(), 3u);
  // Either of the two may come first.
  EXPECT_TRUE((list[0] == "connectionTypeCYP 0" && list[1] == "connectionTypeVNC 5900") ||
              (list[0] == "connectionTypeVNC 5900" && list[1] == "connectionTypeCYP 0"))
      << list[0] << ", " << list[1];
  EXPECT_EQ(list[2], "connectionTypeVNC 5901");
}

TEST(CYServerInfoTest, EachAddKeepsWhatItWasGiven) {
  ZSmartPtr<CYServerInfo> info = computer("Office", "office.local");
  info->addVNCConnection(5900, 3, 889);
  info->addCYPConnection(5850, false);
  info->addConnection(str("connectionTypeRDP").get(), 3389);
  const struct {
    const char* type;
    int64_t port;
    int32_t major;
    int32_t minor;
    bool tcp;
  } expected[] = {
      {"connectionTypeVNC", 5900, 3, 889, true},
      {"connectionTypeCYP", 5850, 0, 0, false},
      {"connectionTypeRDP", 3389, 0, 0, true},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.type);
    int64_t index = info->hasConnectionType(str(e.type).get(), static_cast<int32_t>(e.port));
    ASSERT_NE(index, CYServerInfo::kConnectionNotFound);
    ZSmartPtr<CYServerInfoConnection> entry =
        info->connections()->objectAtIndexAs<CYServerInfoConnection>(static_cast<uint64_t>(index));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->versionMajor(), e.major);
    EXPECT_EQ(entry->versionMinor(), e.minor);
    EXPECT_EQ(entry->isTCP(), e.tcp);
    EXPECT_FALSE(entry->storedServerUid());
  }
}

TEST(CYServerInfoTest, FindsTheFirstConnectionOfExactlyThatTypeAndPort) {
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, nullptr);
  ZSmartPtr<CYServerInfo> cloud = computer("Studio", "M123.cloud.example.test");
  cloud->addConnection(str("connectionTypeVNC").get(), 5900);
  cloud->addConnection(str("connectionTypeRDP").get(), 3389);
  cloud->addCYPConnection(0, true);
  cloud->addConnection(str("connectionTypeRDP").get(), 3389);
  const struct {
    const char* type;
    int32_t port;
    const char* found;  // "type port" of the match; null for none
  } cases[] = {
      {"connectionTypeCYP", 0, "connectionTypeCYP 0"},
      {"connectionTypeRDP", 3389, "connectionTypeRDP 3389"},
      {"connectionTypeVNC", 5900, "connectionTypeVNC 5900"},
      {"connectionTypeCYP", 5850, nullptr},
      {"connectionTypeVNC", 5901, nullptr},
      {"connectionTypecyp", 0, nullptr},
      {"connectionTypeSSH", 22, nullptr},
  };
  const std::vector<std::string> list = listOf(cloud.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.port));
    const int64_t index = cloud->hasConnectionType(str(c.type).get(), c.port);
    if (!c.found) {
      EXPECT_EQ(index, INT64_MAX);
      continue;
    }
    ASSERT_GE(index, 0);
    ASSERT_LT(index, static_cast<int64_t>(list.size()));
    EXPECT_EQ(list[static_cast<size_t>(index)], c.found);
    // The first of equal entries.
    for (int64_t before = 0; before < index; ++before) EXPECT_NE(list[static_cast<size_t>(before)], c.found);
  }
  EXPECT_EQ(computer("Empty", "empty.local")->hasConnectionType(str("connectionTypeVNC").get(), 5900), INT64_MAX);
}

TEST(CYServerInfoTest, OpenableConnectionsAreVNCRDPAndVELAInListOrder) {
  const struct {
    const char* what;
    std::initializer_list<Added> added;
    std::vector<std::string> openable;
  } cases[] = {
      {"only SSH", {{"connectionTypeSSH", 22}}, {}},
      {"none", {}, {}},
      {"all kinds",
       {{"connectionTypeSSH", 22},
        {"connectionTypeRDP", 3389},
        {"connectionTypeOther", 7},
        {"connectionTypeVNC", 5901}},
       {"connectionTypeVNC 5901", "connectionTypeRDP 3389"}},
      {"VELA", {{"connectionTypeSSH", 22}, {"connectionTypeCYP", 0}}, {"connectionTypeCYP 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<CYServerInfo> info = computerWith(c.added);
    ZSmartPtr<ZMutableArray> openable = info->connectionTypes();
    ASSERT_TRUE(openable);
    EXPECT_EQ(listOf(openable.get()), c.openable);
    // A new array: changing it leaves the computer alone.
    const uint64_t count = info->connections()->count();
    openable->removeAllObjects();
    EXPECT_EQ(info->connections()->count(), count);
  }
}

TEST(CYServerInfoTest, ReachabilityDependsOnWhetherTheComputerIsACloudComputer) {
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, nullptr);
  const struct {
    const char* what;
    const char* host;
    bool online, bonjour, ping, connection;
    bool reachable;
  } cases[] = {
      {"cloud, online", "M1.cloud.example.test", true, false, false, false, true},
      {"cloud, announced by Bonjour", "M1.cloud.example.test", false, true, false, false, true},
      {"cloud, offline with a connection", "M1.cloud.example.test", false, false, false, true, false},
      {"cloud, offline answering pings", "M1.cloud.example.test", false, false, true, true, false},
      {"cloud, nothing", "M1.cloud.example.test", false, false, false, false, false},
      {"local, one connection", "office.local", false, false, false, true, true},
      {"local, answers pings", "office.local", false, false, true, false, true},
      {"local, announced by Bonjour", "office.local", false, true, false, false, true},
      {"local, online flag only", "office.local", true, false, false, false, false},
      {"local, nothing", "office.local", false, false, false, false, false},
      {"no host, one connection", nullptr, false, false, false, true, true},
      // The suffix test is exact, so this is a local computer.
      {"suffix in other case", "M1.CLOUD.EXAMPLE.TEST", false, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<CYServerInfo> info = computer("n", c.host);
    info->setOnline(c.online);
    info->setAnnouncedByBonjour(c.bonjour);
    info->setAnswersPing(c.ping);
    if (c.connection) info->addConnection(str("connectionTypeVNC").get(), 5900);
    EXPECT_EQ(info->isReachable(), c.reachable);
  }
}

// --- Descriptions and copies

std::string addressText(const void* object) {
  std::ostringstream text;
  text << std::hex << reinterpret_cast<uintptr_t>(object);
  return text.str();
}

TEST(CYServerInfoTest, AComputerDescribesItsNameHostOSAddressAndConnections) {
  const struct {
    const char* what;
    const char* host;
    const char* os;
    const char* address;
    std::initializer_list<Added> added;
    const char* description;
  } cases[] = {
      {"name, host and VNC",
       "office.local",
       nullptr,
       nullptr,
       {{"connectionTypeVNC", 5900}},
       "<CYServerInfo: name Office host office.local  connectionTypeVNC on 5900\n:>>>"},
      {"everything",
       "office.local",
       "linux",
       "192.0.2.7",
       {{"connectionTypeSSH", 22}, {"connectionTypeVNC", 5901}},
       "<CYServerInfo: name Office host office.local os linux  addr <sa: 192.0.2.7>  connectionTypeVNC on 5901\n"
       "connectionTypeSSH on 22\n:>>>"},
      {"no host, no connections", nullptr, nullptr, nullptr, {}, "<CYServerInfo: name Office  :>>>"},
      {"address only",
       nullptr,
       nullptr,
       "2001:db8::1",
       {{"connectionTypeCYP", 0}},
       "<CYServerInfo: name Office  addr <sa: 2001:0db8::0001>  connectionTypeCYP on 0\n:>>>"},
      {"64-bit port",
       "h",
       "macOS",
       nullptr,
       {{"connectionTypeOther", 4294967296}},
       "<CYServerInfo: name Office host h os macOS  connectionTypeOther on 4294967296\n:>>>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<CYServerInfo> info = computer("Office", c.host);
    if (c.os) info->setOSKind(str(c.os).get());
    if (c.address) {
      ZSmartPtr<ZSocketAddress> address = ZSocketAddress::createWithString(str(c.address).get());
      ASSERT_TRUE(address);
      info->setAddress(address.get());
    }
    for (const Added& connection : c.added) info->addConnection(str(connection.type).get(), connection.port);
    EXPECT_EQ(textOf(info->description()), c.description);
  }
}

TEST(CYServerInfoTest, AConnectionDescribesItsAddressAndType) {
  ZSmartPtr<CYServerInfoConnection> vnc = connection("connectionTypeVNC", 5900);
  EXPECT_EQ(textOf(vnc->description()), "<CYServerInfoConnection {" + addressText(vnc.get()) + "}: connectionTypeVNC>");
  ZSmartPtr<CYServerInfoConnection> untyped = zNew<CYServerInfoConnection>(nullptr, 1, 0, 0);
  EXPECT_EQ(textOf(untyped->description()), "<CYServerInfoConnection {" + addressText(untyped.get()) + "}: NULL>");
}

TEST(CYServerInfoTest, AComputerCopiesAsItselfAndAConnectionNotAtAll) {
  ZSmartPtr<CYServerInfo> info = computer("Office", "office.local");
  EXPECT_EQ(info->copy().get(), info.get());
  EXPECT_FALSE(connection("connectionTypeVNC", 5900)->copy());
}

// --- Records made from a discovered computer

class CYServerInfoRecordTest : public ::testing::Test {
 protected:
  CYRecordDomains::ScopedOverride m_domains{kTestCloudSuffix, nullptr};
  ZSmartPtr<test_doubles::FakeKeychain> m_keychain = test_doubles::FakeKeychain::create();
};

std::string valueOf(RFBServerSettings* record, const char* key) {
  ZSmartPtr<ZObject> value = record->objectForKey(str(key).get());
  return value ? settings_test::render(value.get()) : "(none)";
}

TEST_F(CYServerInfoRecordTest, EachOpenableConnectionMakesARecordOfItsProtocol) {
  const struct {
    const char* what;
    const char* name;
    const char* host;
    const char* type;
    int64_t port;
    bool tcp;
    bool appendProtocol;
    const char* className;
    const char* recordName;
    const char* address;
    int32_t recordPort;
    const char* agentKind;
    const char* machineUID;
    const char* cypProtocol;  // null: not checked
  } cases[] = {
      {"VNC", "Office", "office.local", "connectionTypeVNC", 5901, true, true, RFBSettings::kClassName, "Office (VNC)",
       "office.local", 5901, "agent.useAgentNone", "(null)", nullptr},
      {"VNC without suffix", "Office", "office.local", "connectionTypeVNC", 5900, true, false, RFBSettings::kClassName,
       "Office", "office.local", 5900, "agent.useAgentNone", "(null)", nullptr},
      {"RDP", "Office", "192.0.2.7", "connectionTypeRDP", 3390, true, true, RDPSettings::kClassName, "Office (RDP)",
       "192.0.2.7", 3390, "agent.useAgentNone", "(null)", nullptr},
      {"VELA over TCP", "Office", "office.local", "connectionTypeCYP", 5850, true, true, CYPSettings::kClassName,
       "Office (VELA)", "office.local", 5850, "agent.useAgentNone", "(null)", "cyp.protocol.tcp"},
      {"VELA over UDP only", "Office", "office.local", "connectionTypeCYP", 5851, false, false, CYPSettings::kClassName,
       "Office", "office.local", 5851, "agent.useAgentNone", "(null)", "cyp.protocol.udp"},
      {"cloud VELA", "Studio", "M123.cloud.example.test", "connectionTypeCYP", 0, true, true, CYPSettings::kClassName,
       "Studio (VELA)", "M123.cloud.example.test", 0, "agent.useCloud", "M123", nullptr},
      {"cloud VNC", "Studio", "M123.cloud.example.test", "connectionTypeVNC", 5900, true, true, RFBSettings::kClassName,
       "Studio (VNC)", "M123.cloud.example.test", 5900, "agent.useCloud", "M123", nullptr},
      {"cloud RDP", "Studio", "M123.cloud.example.test", "connectionTypeRDP", 3389, true, false,
       RDPSettings::kClassName, "Studio", "M123.cloud.example.test", 3389, "agent.useCloud", "M123", nullptr},
      // No protocol class takes SSH: a plain record, never with a suffix.
      {"SSH", "Office", "office.local", "connectionTypeSSH", 2222, true, true, RFBServerSettings::kClassName, "Office",
       "office.local", 0, "agent.useAgentNone", "(null)", nullptr},
      {"nameless VNC", nullptr, "office.local", "connectionTypeVNC", 5900, true, true, RFBSettings::kClassName,
       " (VNC)", "office.local", 5900, "agent.useAgentNone", "(null)", nullptr},
      {"nameless RDP without suffix", nullptr, "office.local", "connectionTypeRDP", 3389, true, false,
       RDPSettings::kClassName, "", "office.local", 3389, "agent.useAgentNone", "(null)", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<CYServerInfo> info = computer(c.name, c.host);
    ZSmartPtr<CYServerInfoConnection> service = connection(c.type, c.port);
    service->setTCP(c.tcp);
    info->connections()->addObject(service);
    ZSmartPtr<RFBServerSettings> record =
        info->createConnectionSettings(service.get(), c.appendProtocol, m_keychain.get());
    ASSERT_TRUE(record);
    EXPECT_STREQ(record->className(), c.className);
    EXPECT_EQ(textOf(record->connectionType()), c.type);
    EXPECT_EQ(textOf(record->name()), c.recordName);
    EXPECT_EQ(textOf(record->address()), c.address);
    EXPECT_EQ(record->port(), c.recordPort);
    EXPECT_EQ(textOf(record->agentKind()), c.agentKind);
    EXPECT_EQ(textOf(record->agentMachineUID()), c.machineUID);
    if (c.cypProtocol) {
      EXPECT_EQ(valueOf(record.get(), "cyp.protocol"), c.cypProtocol);
    }
    EXPECT_EQ(record->owner().get(), m_keychain.get());
    EXPECT_EQ(record->scannedServerInfo().get(), info.get());
    EXPECT_EQ(record->scannedServerInfoConnection().get(), service.get());
  }
}

TEST_F(CYServerInfoRecordTest, WithoutAConnectionTheRecordIsOfUnknownType) {
  const struct {
    const char* what;
    const char* name;
    const char* host;
    const char* recordName;
    const char* agentKind;
  } cases[] = {
      {"local", "Office", "office.local", "Office", "agent.useAgentNone"},
      {"cloud", "Studio", "M123.cloud.example.test", "Studio", "agent.useCloud"},
      {"nameless", nullptr, "office.local", "", "agent.useAgentNone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<CYServerInfo> info = computer(c.name, c.host);
    info->addConnection(str("connectionTypeVNC").get(), 5900);
    ZSmartPtr<RFBServerSettings> record = info->createConnectionSettings(nullptr, true, nullptr);
    ASSERT_TRUE(record);
    EXPECT_STREQ(record->className(), RFBServerSettings::kClassName);
    EXPECT_EQ(textOf(record->connectionType()), "connectionTypeUnknown");
    EXPECT_EQ(textOf(record->name()), c.recordName);
    EXPECT_EQ(textOf(record->address()), c.host);
    EXPECT_EQ(textOf(record->agentKind()), c.agentKind);
    EXPECT_EQ(record->scannedServerInfo().get(), info.get());
    EXPECT_FALSE(record->scannedServerInfoConnection());
    EXPECT_FALSE(record->owner());
  }
}

TEST_F(CYServerInfoRecordTest, AConnectionOfAnotherTypeMakesNoRecord) {
  ZSmartPtr<CYServerInfo> info = computer("Office", "office.local");
  for (const char* type : {"connectionTypeOther", "connectionTypevnc", "connectionTypeUnknown", ""}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(info->createConnectionSettings(connection(type, 5900).get(), true, m_keychain.get()));
  }
  EXPECT_FALSE(
      info->createConnectionSettings(zNew<CYServerInfoConnection>(nullptr, 5900, 0, 0).get(), false, m_keychain.get()));
}

}  // namespace
