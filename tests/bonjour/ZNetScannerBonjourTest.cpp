// The Bonjour scanner over a scripted service-discovery network: the type
// codes and TXT records, hosts with several services and addresses, cloud
// computers announcing themselves, resolutions that fail, time out or are
// overtaken by a removal, domains that come and go, and no report once the
// scanner is gone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/discovery/ZNetScannerBonjour.h"
#include "app/discovery/ZNetScannerBonjourAvahi.h"
#include "app/discovery/ZNetScannerServer.h"
#include "app/discovery/ZNetScannerService.h"
#include "app/settings/CYRecordDomains.h"
#include "foundation/ZClock.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/support/FakeNetServices.h"

namespace {

using test_doubles::Announcement;
using test_doubles::FakeNetwork;

TEST(BonjourTypes, MapToTheirCodesWithOneTrailingDotIgnored) {
  const std::vector<std::pair<const char*, int32_t>> cases = {
      {"_rfb._tcp", 0},  {"_ssh._tcp", 1},  {"_net-assistant._udp", 3}, {"_calyraagent._tcp", 5}, {"_vela._tcp", 6},
      {"_vela._udp", 7}, {"_rfb._tcp.", 0}, {"_vela._udp.", 7},         {"_rfb._tcp..", -1},      {"_http._tcp", -1},
      {"", -1},          {"_RFB._TCP", -1},
  };
  for (const auto& [type, code] : cases)
    EXPECT_EQ(ZNetScannerBonjour::serviceTypeCode(zString(type).get()), code) << type;
  EXPECT_EQ(ZNetScannerBonjour::serviceTypeCode(nullptr), -1);
}

std::vector<uint8_t> txt(const std::vector<std::string>& entries) {
  std::vector<uint8_t> wire;
  for (const std::string& entry : entries) {
    wire.push_back(static_cast<uint8_t>(entry.size()));
    wire.insert(wire.end(), entry.begin(), entry.end());
  }
  return wire;
}

struct TXTCase {
  const char* label;
  std::vector<uint8_t> bytes;
  bool dictionary;
  std::vector<std::pair<std::string, std::string>> pairs;
};

class TXTRecords : public testing::TestWithParam<TXTCase> {};

TEST_P(TXTRecords, KeepOnlyEntriesWithOneEqualsSign) {
  const TXTCase& test = GetParam();
  ZSmartPtr<ZMutableDictionary> record = ZNetScannerBonjour::parseTXTRecord(test.bytes.data(), test.bytes.size());
  ASSERT_EQ(record != nullptr, test.dictionary);
  if (!record) return;
  EXPECT_EQ(record->count(), test.pairs.size());
  for (const auto& [key, value] : test.pairs) {
    EXPECT_EQ(zUTF8(record->stringForKey(zString(key).get()).get()), value) << key;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, TXTRecords,
    testing::Values(TXTCase{"empty", {}, false, {}}, TXTCase{"oneZeroByte", {0}, false, {}},
                    TXTCase{"oneByte", {5}, false, {}},
                    TXTCase{"equalsRules", txt({"os=mac", "flag", "a=b=c"}), true, {{"os", "mac"}}},
                    TXTCase{"laterKeyWins", txt({"uid=1", "uid=2"}), true, {{"uid", "2"}}},
                    TXTCase{"emptyValue", txt({"cyp=", "=x"}), true, {{"cyp", ""}, {"", "x"}}},
                    TXTCase{"overlongEndsTheWalk", {3, 'a', '=', 'b', 9, 'c', '=', 'd'}, true, {{"a", "b"}}},
                    TXTCase{"invalidUTF8Skipped", {3, 'k', '=', 0xFF, 3, 'o', '=', 'k'}, true, {{"o", "k"}}},
                    TXTCase{"twoZeroBytes", {0, 0}, true, {}}),
    [](const testing::TestParamInfo<TXTCase>& info) { return std::string(info.param.label); });

// Every list the scanner reports.
struct Reports {
  std::vector<ZSmartPtr<ZArray>> lists;
  ZSmartPtr<ZArray> last() const { return lists.empty() ? nullptr : lists.back(); }
};

class BonjourScanner : public testing::Test {
 protected:
  void SetUp() override {
    FakeNetwork::shared().reset();
    loop()->setClock(m_clock.get());
  }
  void TearDown() override {
    if (m_scanner) m_scanner->m_updatedCallback.removeTarget(this);
    m_scanner = nullptr;
    loop()->runFor(0);
    loop()->setClock(nullptr);
    FakeNetwork::shared().reset();
  }

  static ZMainLoop* loop() { return ZMainLoop::main(); }

  ZNetScannerBonjour* scanner(std::vector<const char*> types) {
    m_scanner = ZNetScannerBonjour::create();
    ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
    for (const char* type : types) list->addObject(zString(type));
    EXPECT_EQ(m_scanner->setServiceTypes(list.get()), 0);
    m_scanner->m_updatedCallback.addSelector(
        this, [this](ZNetScanner*, ZArray* servers) { m_reports.lists.emplace_back(servers); });
    return m_scanner.get();
  }

  // Turns until nothing more is posted.
  void settle() {
    for (int turn = 0; turn < 20; ++turn) loop()->runFor(0);
  }

  static Announcement service(const std::string& name, const std::string& type, const std::string& host,
                              std::vector<std::string> addresses, uint16_t port = 5900) {
    Announcement announcement;
    announcement.name = name;
    announcement.type = type;
    announcement.domain = "local.";
    announcement.host = host;
    announcement.port = port;
    announcement.addresses = std::move(addresses);
    return announcement;
  }

  static std::vector<std::string> addressTexts(ZNetScannerServer* server) {
    std::vector<std::string> texts;
    const ZSmartPtr<ZArray> addresses = server->addresses();
    for (uint64_t index = 0; addresses && index < addresses->count(); ++index) {
      texts.push_back(zUTF8(addresses->objectAtIndexAs<ZSocketAddress>(index)->stringValue().get()));
    }
    return texts;
  }

  static ZNetScannerServer* serverAt(ZArray* list, uint64_t index) {
    return zCastBorrowed<ZNetScannerServer>(list->objectAtIndexNoRetain(index));
  }

  ZSmartPtr<ZManualClock> m_clock = ZManualClock::create();
  ZSmartPtr<ZNetScannerBonjour> m_scanner;
  Reports m_reports;
};

TEST_F(BonjourScanner, IsTheRegisteredImplementationWithTheDefaultTypes) {
  ZSmartPtr<ZNetScannerBonjour> created = ZNetScannerBonjour::create();
  ASSERT_TRUE(created);
  EXPECT_STREQ(created->className(), ZNetScannerBonjourAvahi::kClassName);
  EXPECT_TRUE(ZNetScanner::isBonjour(created.get()));
  EXPECT_TRUE(created->isAvailable());
  ASSERT_EQ(created->serviceTypes()->count(), 2u);
  EXPECT_EQ(zUTF8(created->serviceTypes()->objectAtIndexAs<ZString>(0).get()), "_rfb._tcp");
  EXPECT_EQ(zUTF8(created->serviceTypes()->objectAtIndexAs<ZString>(1).get()), "_ssh._tcp");
}

TEST_F(BonjourScanner, TwoServicesOfOneHostAreOneServerWithTheFirstServicesAddresses) {
  FakeNetwork::shared().publish(service("Desk", "_rfb._tcp.", "desk.local", {"10.0.0.5"}));
  FakeNetwork::shared().publish(service("Desk VELA", "_vela._tcp.", "desk.local", {"10.0.0.6"}, 5950));
  scanner({"_rfb._tcp", "_vela._tcp"})->start();
  settle();
  ASSERT_TRUE(m_reports.last());
  ASSERT_EQ(m_reports.last()->count(), 1u);
  ZNetScannerServer* server = serverAt(m_reports.last().get(), 0);
  EXPECT_EQ(zUTF8(server->name().get()), "desk.local");
  EXPECT_EQ(addressTexts(server), std::vector<std::string>{"10.0.0.5"});
  const ZSmartPtr<ZArray> services = server->services();
  ASSERT_EQ(services->count(), 2u);
  auto* vnc = services->objectAtIndexAs<ZNetScannerService>(0).get();
  EXPECT_EQ(vnc->type(), ZNetScannerService::kTypeVNC);
  EXPECT_EQ(vnc->port(), 5900);
  EXPECT_TRUE(vnc->isValid());
  EXPECT_EQ(zUTF8(vnc->bonjourName().get()), "Desk");
  EXPECT_EQ(zUTF8(vnc->bonjourType().get()), "_rfb._tcp.");
  EXPECT_EQ(zUTF8(vnc->bonjourDomain().get()), "local.");
  EXPECT_EQ(services->objectAtIndexAs<ZNetScannerService>(1)->type(), ZNetScannerService::kTypeVELATCP);
  EXPECT_EQ(services->objectAtIndexAs<ZNetScannerService>(1)->port(), 5950);
}

TEST_F(BonjourScanner, PrefersIPv4AndUsesIPv6OnlyWithoutIt) {
  FakeNetwork::shared().publish(service("Six", "_rfb._tcp.", "six.local", {"fd00::6"}));
  FakeNetwork::shared().publish(service("Mixed", "_rfb._tcp.", "mixed.local", {"10.0.0.2", "fd00::7", "10.0.0.1"}));
  scanner({"_rfb._tcp"})->start();
  settle();
  ASSERT_TRUE(m_reports.last());
  ASSERT_EQ(m_reports.last()->count(), 2u);
  const std::string six = zUTF8(ZSocketAddress::createWithString(zString("fd00::6").get())->stringValue().get());
  EXPECT_EQ(addressTexts(serverAt(m_reports.last().get(), 0)), std::vector<std::string>{six});
  EXPECT_EQ(addressTexts(serverAt(m_reports.last().get(), 1)), (std::vector<std::string>{"10.0.0.2", "10.0.0.1"}));
}

TEST_F(BonjourScanner, ACloudComputerIsNamedByItsUIDWithoutAddressesOrPort) {
  CYRecordDomains::ScopedOverride domains(".cloud.test.invalid", nullptr);
  Announcement announcement = service("Agent", "_vela._udp.", "agent.local", {"10.0.0.9"}, 7000);
  announcement.txt = txt({"uid=M123", "cyp=1"});
  FakeNetwork::shared().publish(announcement);
  scanner({"_vela._udp"})->start();
  settle();
  ASSERT_TRUE(m_reports.last());
  ASSERT_EQ(m_reports.last()->count(), 1u);
  ZNetScannerServer* server = serverAt(m_reports.last().get(), 0);
  EXPECT_EQ(zUTF8(server->name().get()), "M123.cloud.test.invalid");
  EXPECT_FALSE(server->addresses());
  const ZSmartPtr<ZArray> services = server->services();
  ASSERT_EQ(services->count(), 1u);
  auto* vela = services->objectAtIndexAs<ZNetScannerService>(0).get();
  EXPECT_EQ(vela->port(), -1);
  ASSERT_TRUE(vela->txtRecord());
  EXPECT_EQ(zUTF8(vela->txtRecord()->stringForKey(zString("cyp").get()).get()), "1");
}

TEST_F(BonjourScanner, OneServiceInTwoDomainsIsOneRecordOfTheLaterDomain) {
  FakeNetwork::shared().addDomain("example.test.");
  FakeNetwork::shared().publish(service("Desk", "_rfb._tcp.", "desk.local", {"10.0.0.5"}));
  Announcement wide = service("Desk wide", "_rfb._tcp.", "desk.local", {"10.0.0.5"});
  wide.domain = "example.test.";
  FakeNetwork::shared().publish(wide);
  scanner({"_rfb._tcp"})->start();
  settle();
  ASSERT_TRUE(m_reports.last());
  ASSERT_EQ(m_reports.last()->count(), 1u);
  const ZSmartPtr<ZArray> services = serverAt(m_reports.last().get(), 0)->services();
  ASSERT_EQ(services->count(), 1u);
  EXPECT_EQ(zUTF8(services->objectAtIndexAs<ZNetScannerService>(0)->bonjourDomain().get()), "example.test.");
  EXPECT_EQ(zUTF8(services->objectAtIndexAs<ZNetScannerService>(0)->bonjourName().get()), "Desk wide");
}

TEST_F(BonjourScanner, AFailedOrTimedOutResolutionLeavesTheServiceOut) {
  Announcement fails = service("Fails", "_rfb._tcp.", "fails.local", {"10.0.0.3"});
  fails.outcome = Announcement::Outcome::kFails;
  Announcement silent = service("Silent", "_rfb._tcp.", "silent.local", {"10.0.0.4"});
  silent.outcome = Announcement::Outcome::kSilent;
  FakeNetwork::shared().publish(fails);
  FakeNetwork::shared().publish(silent);
  FakeNetwork::shared().publish(service("Good", "_rfb._tcp.", "good.local", {"10.0.0.5"}));
  scanner({"_rfb._tcp"})->start();
  settle();
  // The silent one holds the batch open until its time limit.
  EXPECT_TRUE(m_reports.lists.empty());
  m_clock->advance(ZNetScannerBonjourAvahi::kResolveTimeout + 0.1);
  loop()->runUntil([this] { return !m_reports.lists.empty(); }, 5);
  ASSERT_EQ(m_reports.lists.size(), 1u);
  ASSERT_EQ(m_reports.last()->count(), 1u);
  EXPECT_EQ(zUTF8(serverAt(m_reports.last().get(), 0)->name().get()), "good.local");
}

TEST_F(BonjourScanner, AServiceRemovedWhileResolvingNoLongerHoldsTheListBack) {
  Announcement silent = service("Silent", "_rfb._tcp.", "silent.local", {"10.0.0.4"});
  silent.outcome = Announcement::Outcome::kSilent;
  FakeNetwork::shared().publish(silent);
  scanner({"_rfb._tcp"})->start();
  settle();
  FakeNetwork::shared().unpublish("Silent", "_rfb._tcp.", "local.");
  settle();
  ASSERT_FALSE(m_reports.lists.empty());
  EXPECT_EQ(m_reports.last()->count(), 0u);
  // A later service reports at once: nothing pending holds it back.
  m_reports.lists.clear();
  FakeNetwork::shared().publish(service("Good", "_rfb._tcp.", "good.local", {"10.0.0.5"}));
  settle();
  ASSERT_FALSE(m_reports.lists.empty());
  EXPECT_EQ(m_reports.last()->count(), 1u);
  // And the removed one's time limit reports nothing.
  m_reports.lists.clear();
  m_clock->advance(ZNetScannerBonjourAvahi::kResolveTimeout + 0.1);
  settle();
  EXPECT_TRUE(m_reports.lists.empty());
}

TEST_F(BonjourScanner, UnpublishingUpdatesTheList) {
  FakeNetwork::shared().publish(service("A", "_rfb._tcp.", "a.local", {"10.0.0.1"}));
  FakeNetwork::shared().publish(service("B", "_rfb._tcp.", "b.local", {"10.0.0.2"}));
  scanner({"_rfb._tcp"})->start();
  settle();
  ASSERT_EQ(m_reports.last()->count(), 2u);
  FakeNetwork::shared().unpublish("A", "_rfb._tcp.", "local.");
  settle();
  ASSERT_EQ(m_reports.last()->count(), 1u);
  EXPECT_EQ(zUTF8(serverAt(m_reports.last().get(), 0)->name().get()), "b.local");
}

TEST_F(BonjourScanner, ADomainThatGoesStopsOnlyItsOwnBrowsers) {
  FakeNetwork::shared().addDomain("example.test.");
  scanner({"_rfb._tcp", "_vela._tcp"})->start();
  settle();
  const auto searching = [](const std::string& type, const std::string& domain) {
    int count = 0;
    for (auto* browser : FakeNetwork::shared().browsers()) count += browser->searches(type, domain) ? 1 : 0;
    return count;
  };
  EXPECT_EQ(searching("_rfb._tcp.", "example.test."), 1);
  EXPECT_EQ(searching("_vela._tcp.", "example.test."), 1);
  FakeNetwork::shared().removeDomain("example.test.");
  settle();
  EXPECT_EQ(searching("_rfb._tcp.", "example.test."), 0);
  EXPECT_EQ(searching("_vela._tcp.", "example.test."), 0);
  EXPECT_EQ(searching("_rfb._tcp.", "local."), 1);
  EXPECT_EQ(searching("_vela._tcp.", "local."), 1);
  FakeNetwork::shared().publish(service("Desk", "_rfb._tcp.", "desk.local", {"10.0.0.5"}));
  settle();
  ASSERT_TRUE(m_reports.last());
  EXPECT_EQ(m_reports.last()->count(), 1u);
}

TEST_F(BonjourScanner, AHostOfAnUnknownTypeIsListedWithoutServices) {
  FakeNetwork::shared().publish(service("Web", "_http._tcp.", "web.local", {"10.0.0.8"}, 80));
  scanner({"_http._tcp"})->start();
  settle();
  ASSERT_TRUE(m_reports.last());
  ASSERT_EQ(m_reports.last()->count(), 1u);
  EXPECT_EQ(serverAt(m_reports.last().get(), 0)->services()->count(), 0u);
}

TEST_F(BonjourScanner, EmptyTypesAreRefusedAndBrowseNothing) {
  FakeNetwork::shared().publish(service("Desk", "_rfb._tcp.", "desk.local", {"10.0.0.5"}));
  ZNetScannerBonjour* bonjour = scanner({"_rfb._tcp"});
  EXPECT_EQ(bonjour->setServiceTypes(ZArray::create().get()), -1);
  EXPECT_EQ(bonjour->serviceTypes()->count(), 0u);
  bonjour->start();
  settle();
  EXPECT_TRUE(m_reports.lists.empty());
  EXPECT_EQ(FakeNetwork::shared().resolutions(), 0);
}

TEST_F(BonjourScanner, StopAndDestructionEndEveryReport) {
  FakeNetwork::shared().publish(service("Desk", "_rfb._tcp.", "desk.local", {"10.0.0.5"}));
  ZNetScannerBonjour* bonjour = scanner({"_rfb._tcp"});
  bonjour->start();
  EXPECT_TRUE(bonjour->isScanning());
  bonjour->stop();
  EXPECT_FALSE(bonjour->isScanning());
  settle();
  EXPECT_TRUE(m_reports.lists.empty());
  // Started again, then destroyed before anything arrived.
  bonjour->start();
  bonjour->m_updatedCallback.removeTarget(this);
  m_scanner = nullptr;
  settle();
  EXPECT_TRUE(FakeNetwork::shared().browsers().empty());
  EXPECT_TRUE(m_reports.lists.empty());
}

TEST_F(BonjourScanner, StartBeginsFromNothing) {
  FakeNetwork::shared().publish(service("Desk", "_rfb._tcp.", "desk.local", {"10.0.0.5"}));
  ZNetScannerBonjour* bonjour = scanner({"_rfb._tcp"});
  bonjour->start();
  settle();
  bonjour->start();
  settle();
  ASSERT_TRUE(m_reports.last());
  EXPECT_EQ(m_reports.last()->count(), 1u);
  EXPECT_EQ(FakeNetwork::shared().resolutions(), 2);
}

}  // namespace
