// The found-computer record: how it is made from a text, what it hands out
// (copies taken under its lock), which service a merge keeps, and that a
// reader may walk its services while a worker keeps adding.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/discovery/ZNetScannerServiceAMT.h"
#include "tests/netscanner/NetScannerTestSupport.h"

using namespace netscanner_test;

namespace {

TEST(ZNetScannerServer, ANumericTextIsTheAddressAnyOtherTheName) {
  const struct {
    const char* text;
    const char* name;
    const char* address;
  } cases[] = {
      {"10.0.0.7", nullptr, "10.0.0.7"},  {"192.168.1.20", nullptr, "192.168.1.20"},
      {"fe80::1", nullptr, "fe80::0001"}, {"nas.local", "nas.local", nullptr},
      {"10.0.0", "10.0.0", nullptr},
  };
  for (const auto& c : cases) {
    ZSmartPtr<ZNetScannerServer> record = ZNetScannerServer::createWithString(zString(c.text).get());
    EXPECT_EQ(text(record->name().get()), text(c.name ? zString(c.name).get() : nullptr)) << c.text;
    ZSmartPtr<ZSocketAddress> first = record->firstAddress();
    EXPECT_EQ(first ? text(first->stringValue().get()) : "(null)", c.address ? c.address : "(null)") << c.text;
    EXPECT_EQ(record->addresses() ? record->addresses()->count() : 0u, c.address ? 1u : 0u) << c.text;
    EXPECT_EQ(text(record->displayName().get()), c.name ? c.name : c.address) << c.text;
  }
  ZSmartPtr<ZNetScannerServer> nothing = ZNetScannerServer::createWithString(nullptr);
  EXPECT_EQ(nothing->displayName(), nullptr);
  EXPECT_EQ(nothing->firstAddress(), nullptr);
  EXPECT_EQ(nothing->addresses(), nullptr);
}

TEST(ZNetScannerServer, HandsOutCopies) {
  ZSmartPtr<ZNetScannerServer> record = server("nas", {"10.0.0.1"}, {service({ZNetScannerService::kTypeVNC, 5900})});
  ZSmartPtr<ZArray> services = record->services();
  ZSmartPtr<ZArray> addresses = record->addresses();
  record->addService(service({ZNetScannerService::kTypeRDP, 3389}).get());
  record->setAddress(ZSocketAddress::createWithString(zString("10.0.0.2").get()).get());
  EXPECT_EQ(services->count(), 1u);
  EXPECT_EQ(text(zCast<ZSocketAddress>(addresses->objectAtIndex(0))->stringValue().get()), "10.0.0.1");
  EXPECT_EQ(record->services()->count(), 2u);
  EXPECT_EQ(text(record->firstAddress()->stringValue().get()), "10.0.0.2");
  EXPECT_EQ(record->addresses()->count(), 1u);
}

TEST(ZNetScannerServer, FindsAServiceByTypeAndPort) {
  ZSmartPtr<ZNetScannerService> vnc = service({ZNetScannerService::kTypeVNC, 5900});
  ZSmartPtr<ZNetScannerService> other = service({ZNetScannerService::kTypeVNC, 5901});
  ZSmartPtr<ZNetScannerServer> record = server("nas", {}, {vnc, other});
  EXPECT_EQ(record->findService(ZNetScannerService::kTypeVNC, 5901).get(), other.get());
  EXPECT_EQ(record->findService(ZNetScannerService::kTypeRDP, 5900), nullptr);
  EXPECT_EQ(record->findService(ZNetScannerService::kTypeVNC, ZNetScannerService::kNoPort), nullptr);
}

TEST(ZNetScannerServer, ServicesAreMadeOfTheirTypesClass) {
  const std::pair<uint32_t, const char*> cases[] = {
      {ZNetScannerService::kTypeVNC, ZNetScannerServiceRFB::kClassName},
      {ZNetScannerService::kTypeSSH, ZNetScannerServiceSSH::kClassName},
      {ZNetScannerService::kTypeRDP, ZNetScannerService::kClassName},
      {ZNetScannerService::kTypeARD, ZNetScannerServiceARD::kClassName},
      {ZNetScannerService::kTypeAMT, ZNetScannerServiceAMT::kClassName},
      {ZNetScannerService::kTypeAgent, ZNetScannerService::kClassName},
      {ZNetScannerService::kTypeVELATCP, ZNetScannerService::kClassName},
      {ZNetScannerService::kTypeVELAUDP, ZNetScannerService::kClassName},
      {99, ZNetScannerService::kClassName},
  };
  for (const auto& [type, name] : cases) {
    ZSmartPtr<ZNetScannerService> made = ZNetScannerService::create(type, 1, false, 3, 8);
    EXPECT_EQ(made->className(), name) << type;
    EXPECT_EQ(made->type(), type);
    EXPECT_FALSE(made->isValid());
  }
  ZSmartPtr<ZNetScannerServiceRFB> rfb =
      zCast<ZNetScannerServiceRFB>(ZNetScannerService::create(ZNetScannerService::kTypeVNC, 5900, true, 3, 8));
  ASSERT_TRUE(rfb);
  EXPECT_EQ(rfb->majorVersion(), 3u);
  EXPECT_EQ(rfb->minorVersion(), 8u);
  EXPECT_EQ(text(rfb->description().get()), "[ZNetScannerServiceRFB 3.8  valid 1]");
  EXPECT_EQ(text(ZNetScannerService::create(ZNetScannerService::kTypeRDP, 3389, false, 0, 0)->description().get()),
            "[ZNetScannerService  proto 2 valid 0]");
}

TEST(ZNetScannerServer, AMergeKeepsAProbedVNCServiceUnlessPreferred) {
  struct Case {
    uint32_t heldMajor;
    uint32_t newMajor;
    bool prefer;
    bool replaced;
  };
  const Case cases[] = {
      {3, 0, false, false},  // a probe's version is not lost to an unprobed report
      {3, 0, true, true},    // unless the newcomer is preferred (Bonjour)
      {0, 3, false, true},   // an unprobed service gives way
      {0, 0, false, true},  {3, 3, false, false},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZNetScannerService> held = service({ZNetScannerService::kTypeVNC, 5900, c.heldMajor, 8});
    ZSmartPtr<ZNetScannerService> rdp = service({ZNetScannerService::kTypeRDP, 3389});
    ZSmartPtr<ZNetScannerServer> record = server("nas", {}, {held, rdp});
    ZSmartPtr<ZNetScannerService> newcomer = service({ZNetScannerService::kTypeVNC, 5900, c.newMajor, 8});
    EXPECT_EQ(record->mergeService(newcomer.get(), c.prefer), c.replaced);
    ZSmartPtr<ZArray> services = record->services();
    ASSERT_EQ(services->count(), 2u);
    // A replacement goes to the end, after the services kept.
    EXPECT_EQ(services->objectAtIndexNoRetain(1), c.replaced ? newcomer.get() : rdp.get());
    EXPECT_EQ(services->objectAtIndexNoRetain(0), c.replaced ? rdp.get() : held.get());
  }
  // Another method's RDP service never replaces what is held.
  ZSmartPtr<ZNetScannerServer> record = server("nas", {}, {service({ZNetScannerService::kTypeRDP, 3389})});
  EXPECT_FALSE(record->mergeService(service({ZNetScannerService::kTypeRDP, 3389}).get(), false));
  EXPECT_TRUE(record->mergeService(service({ZNetScannerService::kTypeRDP, 3390}).get(), false));
  EXPECT_EQ(record->services()->count(), 2u);
}

TEST(ZNetScannerServer, TheBonjourNameIsTheFirstServicesThatHasOne) {
  ZSmartPtr<ZNetScannerService> plain = service({ZNetScannerService::kTypeRDP, 3389});
  ZSmartPtr<ZNetScannerService> first = service({ZNetScannerService::kTypeVNC, 5900});
  ZSmartPtr<ZNetScannerService> second = service({ZNetScannerService::kTypeVELATCP, 5999});
  first->setBonjourName(zString("Office Mac").get());
  second->setBonjourName(zString("Other").get());
  EXPECT_EQ(text(server("nas", {}, {plain, first, second})->bonjourName().get()), "Office Mac");
  EXPECT_EQ(server("nas", {}, {plain})->bonjourName(), nullptr);
}

TEST(ZNetScannerServer, FactsOfTheMethods) {
  ZSmartPtr<ZNetScannerServer> record = server(nullptr, {"10.0.0.9"}, {});
  EXPECT_TRUE(record->isResolvable());
  EXPECT_EQ(record->lastPingTime(), 0);
  record->notePing();
  record->notePing();
  EXPECT_EQ(record->pingCount(), 2u);
  EXPECT_GT(record->lastPingTime(), 0);
  record->setPingReplied();
  record->setNetbiosReplied();
  record->setFoundByPing(true);
  record->setResolvable(false);
  record->setNetbiosName(zString("NAS").get());
  EXPECT_TRUE(record->pingReplied() && record->netbiosReplied() && record->foundByPing());
  EXPECT_FALSE(record->isResolvable());
  EXPECT_EQ(text(record->netbiosName().get()), "NAS");
  record->addService(service({ZNetScannerService::kTypeRDP, 3389}).get());
  EXPECT_EQ(text(record->description().get()),
            "ZNetScannerServer (null)[a [<sa: 10.0.0.9>]] SVC [ZNetScannerService  proto 2 valid 1];");
}

// The stage scanners add services on their worker threads while the main
// thread converts the records: a copy taken once stays as it was.
TEST(ZNetScannerServer, ACopyStaysStableWhileAWorkerAdds) {
  ZSmartPtr<ZNetScannerServer> record = server("nas", {"10.0.0.1"}, {});
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int port = 1; port <= 2000; ++port) {
      record->addService(service({ZNetScannerService::kTypeVNC, port}).get());
      record->setAddress(ZSocketAddress::createIPv4(static_cast<uint32_t>(port)).get());
    }
    done = true;
  });
  uint64_t seen = 0;
  while (!done) {
    ZSmartPtr<ZArray> services = record->services();
    const uint64_t count = services->count();
    EXPECT_GE(count, seen);
    seen = count;
    for (uint64_t index = 0; index < count; ++index) {
      ASSERT_EQ(zCast<ZNetScannerService>(services->objectAtIndex(index))->port(), static_cast<int64_t>(index + 1));
    }
    EXPECT_EQ(services->count(), count);
    EXPECT_EQ(record->addresses()->count(), 1u);
  }
  worker.join();
  EXPECT_EQ(record->services()->count(), 2000u);
}

}  // namespace
