// One computer list's order and search: the comparator of every sort mode in
// both directions against the reference written apart, over seeded random
// records of every kind; the search table; when a sort-mode change reports a
// change; and the re-read of a view.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/discovery/CYNetScannerStored.h"
#include "app/discovery/MCYNetScannerOwner.h"
#include "app/serverlist/CYCloudComputer.h"
#include "app/serverlist/CYNetScannerView.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "tests/listmodels/ReferenceOrder.h"

namespace {

using reference_order::Facts;

constexpr int kSeeds = 40;
// Every pair of every seed's records in every mode: fewer seeds keep it quick.
constexpr int kPairSeeds = 16;
constexpr int kRecords = 24;
constexpr int kModes[] = {0, 1, 2, 3, 4, 5, 7};

std::string text(const ZString* string) { return string ? zUTF8(string) : std::string("(null)"); }
ZSmartPtr<ZString> str(const std::string& value) { return zString(value); }
ZSmartPtr<ZString> optional(const std::optional<std::string>& value) { return value ? zString(*value) : nullptr; }

// What a scanner of stored computers lists: the records the test holds.
class RecordOwner : public ZObject, public MCYNetScannerOwner {
 public:
  static constexpr char kClassName[] = "RecordOwner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RecordOwner, ZObject, MCYNetScannerOwner>(this, name); }

  ZSmartPtr<ZMutableArray> serversInGroup(const ZString*) override {
    return ZMutableArray::createWithArray(m_records.get());
  }
  bool groupHasServers(const ZString*) override { return m_records->count() > 0; }
  ZKeychain* scannerKeychain() override { return nullptr; }

  const ZSmartPtr<ZMutableArray> m_records = ZMutableArray::create();
};

struct Made {
  ZSmartPtr<CYCommonSettings> record;
  Facts facts;
};

void set(CYSettingsModel* record, const char* key, ZObject* value) { record->setObjectForKey(value, str(key).get()); }

// Records of every kind the lists hold, with what each must show.
class Generator {
 public:
  explicit Generator(uint32_t seed) : m_random(seed) {}

  std::vector<Made> records(int count) {
    std::vector<Made> made;
    for (int identity = 0; identity < count; ++identity) made.push_back(one(identity));
    return made;
  }

 private:
  template <class T>
  const T& pick(const std::vector<T>& choices) {
    return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(m_random)];
  }
  bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(m_random) < percent; }

  Made one(int identity) {
    const int kind = std::uniform_int_distribution<int>(0, 5)(m_random);
    return kind == 5 ? cloudComputer(identity) : computer(identity, kind);
  }

  std::optional<std::string> name() {
    return pick<std::optional<std::string>>(
        {std::nullopt, "", "alpha", "Alpha", "ALPHA", "alp", "alphabet", "beta", "Beta", "lab 10.0", "zeta", "M1 box"});
  }

  Made computer(int identity, int kind) {
    static const char* const kTypes[] = {RFBServerSettings::kConnectionTypeVNC, RFBServerSettings::kConnectionTypeRDP,
                                         RFBServerSettings::kConnectionTypeCYP, "connectionTypeSSH",
                                         "connectionTypeUnknown"};
    Facts facts;
    facts.identity = identity;
    facts.connectionType = kTypes[kind];
    facts.name = name();
    const int where = std::uniform_int_distribution<int>(0, 99)(m_random);
    if (where < 40) {
      facts.address = pick<std::optional<std::string>>(
          {std::nullopt, "", "server.lan", "Server.LAN", "mac.local", "b.example", "10.0.0", "10.0.0.9x"});
    } else if (where < 85) {
      facts.address = pick<std::string>({"10.0.0.9", "10.0.0.10", "192.168.1.2", "9.255.255.255", "172.16.0.1"});
    } else {
      facts.machineUID = pick<std::string>({"M1", "m1", "M2", "AB12"});
      facts.address = *facts.machineUID + CYRecordDomains::kDefaultCloudDomainSuffix;
    }
    ZSmartPtr<RFBServerSettings> record =
        RFBServerSettings::createWithType(str(kTypes[kind]).get(), nullptr, optional(facts.address).get(), nullptr);
    record->setName(optional(facts.name).get());
    if (!facts.address) set(record.get(), "address", nullptr);
    protocols(record.get(), kind, &facts);
    information(record.get(), &facts);
    os(record.get(), kind, &facts);
    user(record.get(), kind, &facts);
    return {record, facts};
  }

  void protocols(RFBServerSettings* record, int kind, Facts* facts) {
    if (kind == 0 || kind == 1) {
      const int fallback = kind == 0 ? 5900 : 3389;
      const int port = chance(50) ? fallback : fallback + 1;
      record->setPort(port);
      facts->protocolText =
          std::string(kind == 0 ? "VNC" : "RDP") + (port == fallback ? "" : ":" + std::to_string(port));
    } else if (kind == 2) {
      facts->protocolText = "VELA";
    } else if (kind == 3) {
      facts->protocolText = "SSH";
    }
  }

  void information(RFBServerSettings* record, Facts* facts) {
    if (!chance(50)) return;
    ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(str("found").get(), str("found.lan").get());
    facts->hasInfo = true;
    if (chance(40)) {
      info->addConnection(str(RFBServerSettings::kConnectionTypeVNC).get(), 5900);
      facts->listsConnection = true;
    }
    if (chance(40)) info->setAnswersPing(true);
    facts->reachable = facts->listsConnection || info->answersPing();
    record->setScannedServerInfo(info.get());
  }

  void os(RFBServerSettings* record, int kind, Facts* facts) {
    // An RDP computer runs Windows, whatever it was told.
    if (kind == 1) {
      facts->osText = "Windows";
      return;
    }
    // Without discovered information "other" stays other; with it the
    // information would name a system, which is not what is tested here.
    const int choices = facts->hasInfo ? 3 : 4;
    const int os = std::uniform_int_distribution<int>(0, choices - 1)(m_random);
    static const char* const kKeys[] = {"windows", "macosx", "linux", "other"};
    static const char* const kTexts[] = {"Windows", "macOS", "Linux", ""};
    set(record, "hostOS", str(kKeys[os]).get());
    facts->osText = kTexts[os];
  }

  void user(RFBServerSettings* record, int kind, Facts* facts) {
    const std::vector<std::string> users = {"alice", "Alice", "bob", "carol", "al"};
    if (kind == 0) {
      const int type = pick<int>({2, 30, 113, 259});
      set(record, "securityType", ZNumber::numberWithInt(type).get());
      static const std::pair<int, const char*> kUserKeys[] = {
          {30, "apple.username"}, {113, "ultra.username"}, {259, "plain.username"}};
      for (const auto& [securityType, key] : kUserKeys) {
        if (securityType != type || !chance(70)) continue;
        facts->loginUser = pick(users);
        set(record, key, str(*facts->loginUser).get());
      }
    } else if (kind == 1 && chance(70)) {
      const std::string user = pick(users);
      set(record, "rdp.username", str(user).get());
      if (chance(40)) {
        set(record, "rdp.domain", str("CORP").get());
        facts->loginUser = "CORP\\" + user;
      } else {
        facts->loginUser = user;
      }
    } else if (kind == 2 && chance(70)) {
      facts->loginUser = pick(users);
      set(record, "cyp.username", str(*facts->loginUser).get());
    }
  }

  Made cloudComputer(int identity) {
    Facts facts;
    facts.identity = identity;
    facts.isComputer = false;
    facts.machineUID = pick<std::string>({"M1", "m1", "M2", "AB12", "Z9"});
    facts.name = name().value_or("");
    ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(
        optional(facts.name).get(), str(*facts.machineUID + CYRecordDomains::kDefaultCloudDomainSuffix).get());
    std::vector<std::string> badges;
    if (chance(50)) {
      info->setHasCYP(true);
      badges.push_back("VELA");
    }
    if (chance(40)) {
      info->addConnection(str(RFBServerSettings::kConnectionTypeVNC).get(), 5900);
      badges.push_back("VNC");
    }
    if (chance(40)) {
      info->addConnection(str(RFBServerSettings::kConnectionTypeRDP).get(), 3390);
      badges.push_back("RDP:3390");
    }
    for (const std::string& badge : badges) {
      facts.protocolText += (facts.protocolText.empty() ? "" : " ") + badge;
    }
    info->setOnline(chance(50));
    facts.hasInfo = true;
    facts.reachable = info->isOnline();
    facts.listsConnection = info->connections()->count() > 0;
    switch (std::uniform_int_distribution<int>(0, 3)(m_random)) {
      case 0: break;
      case 1:
        info->setOSKind(str(CYServerInfo::kOSKindWindows).get());
        info->setOSName(str("10").get());
        facts.osText = "Windows 10";
        break;
      case 2:
        info->setOSKind(str(CYServerInfo::kOSKindMacOS).get());
        info->setOSVersion(str("14.0").get());
        facts.osText = "macOS 14";
        break;
      default:
        info->setOSKind(str(CYServerInfo::kOSKindLinux).get());
        facts.osText = "Linux";
        break;
    }
    return {CYCloudComputer::createFromServerInfo(info.get(), nullptr), facts};
  }

  std::mt19937 m_random;
};

std::string describe(const Facts& facts) {
  auto value = [](const std::optional<std::string>& v) { return v ? "'" + *v + "'" : std::string("-"); };
  return "#" + std::to_string(facts.identity) + (facts.isComputer ? " computer" : " cloud") +
         " type=" + value(facts.connectionType) + " name=" + value(facts.name) + " address=" + value(facts.address) +
         " uid=" + value(facts.machineUID) + " info=" + std::to_string(facts.hasInfo) + "/" +
         std::to_string(facts.reachable) + "/" + std::to_string(facts.listsConnection) + " os='" + facts.osText +
         "' protocols='" + facts.protocolText + "' user=" + value(facts.loginUser);
}

// The generator's idea of each record is what the record shows.
void expectShows(const Made& made) {
  SCOPED_TRACE(describe(made.facts));
  CYCommonSettings* record = made.record.get();
  EXPECT_EQ(text(record->name().get()), made.facts.name.value_or("(null)"));
  EXPECT_EQ(text(record->osDisplayName().get()), made.facts.osText);
  EXPECT_EQ(text(record->protocolSummaryText().get()), made.facts.protocolText);
  ZSmartPtr<ZString> uid = record->agentMachineUID();
  EXPECT_EQ(uid ? std::optional<std::string>(text(uid.get())) : std::nullopt, made.facts.machineUID);
  if (auto* computer = zCastBorrowed<RFBServerSettings>(record)) {
    ZSmartPtr<ZString> user = computer->loginUser();
    EXPECT_EQ(user ? std::optional<std::string>(text(user.get())) : std::nullopt, made.facts.loginUser);
  }
}

const Facts& factsOf(const std::vector<Made>& made, const ZObject* record) {
  for (const Made& each : made) {
    if (each.record.get() == record) return each.facts;
  }
  ADD_FAILURE() << "a record the test did not make";
  return made.front().facts;
}

class ScannerView : public testing::Test {
 protected:
  void hold(const std::vector<Made>& made) {
    m_owner->m_records->removeAllObjects();
    for (const Made& each : made) m_owner->m_records->addObject(each.record.get());
  }
  ZSmartPtr<CYNetScannerView> view(int mode, bool descending, const char* search = nullptr) {
    ZSmartPtr<CYNetScannerView> made = zNew<CYNetScannerView>();
    made->setSortMode(mode, descending);
    if (search) made->setSearchText(str(search).get());
    made->setScanner(m_scanner.get());
    return made;
  }
  // Whether the view's array is in order under the reference.
  static bool inReferenceOrder(const std::vector<Made>& made, const ZArray* shown, int mode, bool descending) {
    for (uint64_t index = 1; index < shown->count(); ++index) {
      if (reference_order::compare(factsOf(made, shown->objectAtIndexNoRetain(index - 1)),
                                   factsOf(made, shown->objectAtIndexNoRetain(index)), mode, descending) > 0)
        return false;
    }
    return true;
  }
  static std::vector<const ZObject*> order(const ZArray* array) {
    std::vector<const ZObject*> objects;
    for (uint64_t index = 0; index < array->count(); ++index) objects.push_back(array->objectAtIndexNoRetain(index));
    return objects;
  }

  const ZSmartPtr<RecordOwner> m_owner = zNew<RecordOwner>();
  const ZSmartPtr<CYNetScannerStored> m_scanner =
      CYNetScannerStored::create(m_owner.get(), str("group").get(), str("Group").get());
};

TEST_F(ScannerView, EveryModeAndDirectionOrdersAsTheReference) {
  for (int seed = 1; seed <= kPairSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Made> made = Generator(seed).records(kRecords);
    for (const Made& each : made) expectShows(each);
    hold(made);
    for (int mode : kModes) {
      for (bool descending : {false, true}) {
        SCOPED_TRACE("mode " + std::to_string(mode) + (descending ? " descending" : " ascending"));
        ZSmartPtr<CYNetScannerView> shown = view(mode, descending);
        for (const Made& a : made) {
          for (const Made& b : made) {
            const int expected = reference_order::compare(a.facts, b.facts, mode, descending);
            const int64_t actual = shown->compareServers(a.record.get(), b.record.get());
            ASSERT_EQ(actual, expected) << describe(a.facts) << "\n  against " << describe(b.facts);
          }
        }
        ZSmartPtr<ZMutableArray> servers = shown->servers();
        ASSERT_EQ(servers->count(), made.size());
        EXPECT_TRUE(inReferenceOrder(made, servers.get(), mode, descending));
        std::vector<const ZObject*> listed = order(servers.get());
        std::vector<const ZObject*> held = order(m_owner->m_records.get());
        std::sort(listed.begin(), listed.end());
        std::sort(held.begin(), held.end());
        EXPECT_EQ(listed, held);
      }
    }
  }
}

TEST_F(ScannerView, SearchKeepsWhatTheReferenceKeeps) {
  const std::vector<std::optional<std::string>> searches = {std::nullopt, "",      "10.0", "AL", "server", "m1",
                                                            "M1",         "cloud", "zz",   "a",  ".9"};
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Made> made = Generator(seed).records(kRecords);
    hold(made);
    for (const std::optional<std::string>& search : searches) {
      SCOPED_TRACE("search " + search.value_or("(null)"));
      ZSmartPtr<CYNetScannerView> shown = view(0, false, search ? search->c_str() : nullptr);
      std::vector<int> kept;
      for (uint64_t index = 0; index < shown->servers()->count(); ++index) {
        kept.push_back(factsOf(made, shown->servers()->objectAtIndexNoRetain(index)).identity);
      }
      std::sort(kept.begin(), kept.end());
      std::vector<int> expected;
      for (const Made& each : made) {
        if (reference_order::matches(each.facts, search)) expected.push_back(each.facts.identity);
      }
      EXPECT_EQ(kept, expected);
    }
  }
}

TEST_F(ScannerView, ASortModeChangeReportsExactlyWhenTheOrderChanges) {
  std::mt19937 random(7);
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Few records, so that two modes often agree.
    const std::vector<Made> made = Generator(seed).records(4);
    hold(made);
    ZSmartPtr<CYNetScannerView> shown = view(0, false);
    for (int step = 0; step < 20; ++step) {
      const int mode = kModes[std::uniform_int_distribution<size_t>(0, std::size(kModes) - 1)(random)];
      const bool descending = std::uniform_int_distribution<int>(0, 1)(random) == 1;
      SCOPED_TRACE("mode " + std::to_string(mode) + (descending ? " descending" : " ascending"));
      ZSmartPtr<ZMutableArray> servers = shown->servers();
      const std::vector<const ZObject*> before = order(servers.get());
      const bool sorted = inReferenceOrder(made, servers.get(), mode, descending);
      EXPECT_EQ(shown->setSortMode(mode, descending), !sorted);
      EXPECT_EQ(shown->servers().get(), servers.get());
      if (sorted) {
        EXPECT_EQ(order(servers.get()), before);
      }
      EXPECT_TRUE(inReferenceOrder(made, servers.get(), mode, descending));
    }
  }
}

// --- Worked examples of each order

ZSmartPtr<RFBServerSettings> vnc(const std::string& name, const std::string& address) {
  return RFBServerSettings::createWithType(str(RFBServerSettings::kConnectionTypeVNC).get(), str(name).get(),
                                           str(address).get(), nullptr);
}

ZSmartPtr<CYCloudComputer> cloud(const std::string& machineID, const std::string& name) {
  ZSmartPtr<CYServerInfo> info =
      zNew<CYServerInfo>(str(name).get(), str(machineID + CYRecordDomains::kDefaultCloudDomainSuffix).get());
  return CYCloudComputer::createFromServerInfo(info.get(), nullptr);
}

std::vector<std::string> names(const ZArray* records) {
  std::vector<std::string> out;
  for (uint64_t index = 0; index < records->count(); ++index) {
    out.push_back(text(records->objectAtIndexAs<CYCommonSettings>(index)->name().get()));
  }
  return out;
}

TEST_F(ScannerView, AddressOrderPutsHostNamesFirstThenIPv4ByValueThenTheCloud) {
  for (const ZSmartPtr<CYCommonSettings>& record : std::vector<ZSmartPtr<CYCommonSettings>>{
           cloud("M7", "cloud"), vnc("ten", "10.0.0.10"), vnc("host", "server.lan"), vnc("nine", "10.0.0.9")}) {
    m_owner->m_records->addObject(record.get());
  }
  EXPECT_EQ(names(view(1, false)->servers().get()), (std::vector<std::string>{"host", "nine", "ten", "cloud"}));
}

TEST_F(ScannerView, AvailabilityPutsReachableComputersWithConnectionsFirst) {
  auto with = [](const std::string& name, bool online, bool connection) {
    ZSmartPtr<CYServerInfo> info =
        zNew<CYServerInfo>(str(name).get(), str(name + CYRecordDomains::kDefaultCloudDomainSuffix).get());
    info->setOnline(online);
    if (connection) info->addConnection(str(RFBServerSettings::kConnectionTypeVNC).get(), 5900);
    return ZSmartPtr<CYCommonSettings>(CYCloudComputer::createFromServerInfo(info.get(), nullptr));
  };
  // Names against the expected order, so only the score can put them right.
  for (const ZSmartPtr<CYCommonSettings>& record :
       std::vector<ZSmartPtr<CYCommonSettings>>{vnc("a none", "a.lan"), with("b offline with", false, true),
                                                with("c online", true, false), with("d online with", true, true)}) {
    m_owner->m_records->addObject(record.get());
  }
  EXPECT_EQ(names(view(2, false)->servers().get()),
            (std::vector<std::string>{"d online with", "c online", "b offline with", "a none"}));
}

TEST_F(ScannerView, UserNameOrderKeepsComputersWithoutOneFirstInBothDirections) {
  auto withUser = [](const std::string& name, const char* user) {
    ZSmartPtr<RFBServerSettings> record = vnc(name, name + ".lan");
    set(record.get(), "securityType", ZNumber::numberWithInt(30).get());
    if (user) set(record.get(), "apple.username", str(user).get());
    return record;
  };
  for (const ZSmartPtr<RFBServerSettings>& record :
       {withUser("p", "bob"), withUser("q", nullptr), withUser("r", "alice"), withUser("s", nullptr)}) {
    m_owner->m_records->addObject(record.get());
  }
  EXPECT_EQ(names(view(5, false)->servers().get()), (std::vector<std::string>{"q", "s", "r", "p"}));
  EXPECT_EQ(names(view(5, true)->servers().get()), (std::vector<std::string>{"s", "q", "p", "r"}));
}

TEST_F(ScannerView, AnUnknownModeComparesEverythingEqualAndReportsNoChange) {
  m_owner->m_records->addObject(vnc("b", "b.lan").get());
  m_owner->m_records->addObject(vnc("a", "a.lan").get());
  ZSmartPtr<CYNetScannerView> shown = view(0, false);
  const std::vector<std::string> before = names(shown->servers().get());
  EXPECT_FALSE(shown->setSortMode(7, false));
  EXPECT_EQ(names(shown->servers().get()), before);
  EXPECT_EQ(
      shown->compareServers(m_owner->m_records->objectAtIndexNoRetain(0), m_owner->m_records->objectAtIndexNoRetain(1)),
      0);
  EXPECT_TRUE(shown->setSortMode(0, true));
  EXPECT_EQ(names(shown->servers().get()), (std::vector<std::string>{"b", "a"}));
}

// Records that are not computer records all rank as host names, whatever
// their address says; were some of them ordered by value and the others by
// text, three of them could order round in a circle.
TEST_F(ScannerView, AddressOrderStaysTransitiveForRecordsThatAreNotComputers) {
  std::vector<ZSmartPtr<CYCommonSettings>> records;
  for (const char* address : {"10.0.0.9", "10.0.0.10", "10.0.0.5x"}) {
    ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(str("same").get(), str("host.lan").get());
    ZSmartPtr<CYCommonSettings> record = CYCloudComputer::createFromServerInfo(info.get(), nullptr);
    set(record.get(), "address", str(address).get());
    ASSERT_FALSE(record->agentMachineUID());
    records.push_back(record);
  }
  ZSmartPtr<CYNetScannerView> shown = view(1, false);
  for (const auto& a : records) {
    for (const auto& b : records) {
      for (const auto& c : records) {
        if (shown->compareServers(a.get(), b.get()) < 0 && shown->compareServers(b.get(), c.get()) < 0) {
          EXPECT_LT(shown->compareServers(a.get(), c.get()), 0);
        }
      }
    }
  }
  EXPECT_LT(shown->compareServers(records[1].get(), records[2].get()), 0);
  EXPECT_LT(shown->compareServers(records[2].get(), records[0].get()), 0);
}

// --- Search table

struct SearchCase {
  const char* search;
  const char* type;
  const char* name;
  const char* address;
  bool stays;
};

TEST_F(ScannerView, SearchTable) {
  const SearchCase cases[] = {
      {"", RFBServerSettings::kConnectionTypeVNC, "x", "server.lan", true},
      {"10.0", RFBServerSettings::kConnectionTypeVNC, "x", "10.0.0.9", true},
      {"10.0", RFBServerSettings::kConnectionTypeRDP, "lab 10.0", "server.lan", true},
      {"10.0", RFBServerSettings::kConnectionTypeVNC, "x", "server.lan", false},
      // A type the lists cannot open is hidden by a search whatever matches.
      {"10.0", "connectionTypeSSH", "10.0 box", "10.0.0.9", false},
      {"box", "connectionTypeUnknown", "10.0 box", "server.lan", true},
      {"SERVER", RFBServerSettings::kConnectionTypeCYP, "x", "server.lan", true},
      {"Lab", RFBServerSettings::kConnectionTypeVNC, "lab", nullptr, true},
      {"lab", RFBServerSettings::kConnectionTypeVNC, nullptr, "mac.local", false},
  };
  for (const SearchCase& each : cases) {
    SCOPED_TRACE(std::string(each.search) + " / " + each.type + " / " + (each.name ? each.name : "(no name)"));
    ZSmartPtr<RFBServerSettings> record =
        RFBServerSettings::createWithType(str(each.type).get(), each.name ? str(each.name).get() : nullptr,
                                          each.address ? str(each.address).get() : nullptr, nullptr);
    if (!each.name) record->setName(nullptr);
    m_owner->m_records->removeAllObjects();
    m_owner->m_records->addObject(record.get());
    EXPECT_EQ(view(0, false, each.search)->servers()->count(), each.stays ? 1u : 0u);
  }
}

TEST_F(ScannerView, ACloudComputerIsFoundByItsMachineID) {
  m_owner->m_records->addObject(cloud("Q4K7", "Office").get());
  EXPECT_EQ(view(0, false, "q4k")->servers()->count(), 1u);
  EXPECT_EQ(view(0, false, "zz")->servers()->count(), 0u);
}

TEST_F(ScannerView, AReReadEmptiesTheArrayAScreenHoldsAndANullScannerShowsNothing) {
  m_owner->m_records->addObject(vnc("a", "a.lan").get());
  ZSmartPtr<CYNetScannerView> shown = view(0, false);
  ZSmartPtr<ZMutableArray> held = shown->servers();
  ASSERT_EQ(held->count(), 1u);
  shown->setSearchText(str("a").get());
  EXPECT_EQ(held->count(), 0u);
  EXPECT_NE(shown->servers().get(), held.get());
  EXPECT_EQ(shown->servers()->count(), 1u);

  ZSmartPtr<ZMutableArray> last = shown->servers();
  shown->setScanner(nullptr);
  EXPECT_EQ(shown->servers().get(), last.get());
  EXPECT_EQ(last->count(), 0u);
  shown->setSearchText(nullptr);
  EXPECT_EQ(shown->servers()->count(), 0u);
  shown->setScanner(m_scanner.get());
  EXPECT_EQ(shown->servers()->count(), 1u);
}

}  // namespace
