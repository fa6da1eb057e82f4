#include "app/settings/CYServerInfo.h"

#include <gtest/gtest.h>

#include "app/settings/CYRecordDomains.h"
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

}  // namespace
