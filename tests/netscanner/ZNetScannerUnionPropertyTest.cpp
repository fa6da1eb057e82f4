// The union's merged list equals the independent reference merge after
// every member report, over ten thousand seeded random report sequences:
// members of both kinds, records that meet by address, by name or not at
// all, numeric names, services of one type and port from several methods,
// probed and unprobed, and starts between the reports.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "app/discovery/ZNetScannerUnion.h"
#include "tests/netscanner/NetScannerTestSupport.h"
#include "tests/netscanner/ReferenceMerge.h"
#include "tests/support/ScriptedNetScanner.h"

using namespace netscanner_test;
using test_doubles::ScriptedNetScanner;

namespace {

constexpr int kSequences = 10000;

const char* const kNames[] = {nullptr, "alpha", "beta", "alpha.local", "10.0.0.2", "fe80::1"};
const char* const kNetbiosNames[] = {nullptr, "ALPHA", "BETA"};
const char* const kAddresses[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "fe80::1"};
const uint32_t kTypes[] = {ZNetScannerService::kTypeVNC, ZNetScannerService::kTypeRDP,
                           ZNetScannerService::kTypeVELATCP};
const int64_t kPorts[] = {5900, 5901};

std::string canonical(ZSocketAddress* address) {
  char out[INET6_ADDRSTRLEN] = {};
  if (address->family() == kZSocketFamilyIPv4) {
    const uint32_t bytes = address->ipv4Address();
    return inet_ntop(AF_INET, &bytes, out, sizeof out);
  }
  return inet_ntop(AF_INET6, address->ipv6Address(), out, sizeof out);
}

std::optional<std::string> optionalText(const ZString* string) {
  if (!string) return std::nullopt;
  return zUTF8(string);
}

class Sequence {
 public:
  explicit Sequence(uint32_t seed) : m_random(seed) {}

  // Plays one sequence; a description of the first difference, or empty.
  std::string play() {
    const int memberCount = pick(1, 4);
    ZSmartPtr<ZMutableArray> scanners = ZMutableArray::create();
    std::vector<reference_merge::Member> model(memberCount);
    for (int index = 0; index < memberCount; ++index) {
      model[index].bonjour = chance(0.3);
      m_members.push_back(ScriptedNetScanner::create(model[index].bonjour));
      scanners->addObject(m_members.back());
    }
    ZSmartPtr<ZNetScannerUnion> scanners_union = ZNetScannerUnion::create(scanners.get());
    Recorder recorder(scanners_union.get());
    const int steps = pick(1, 6);
    for (int step = 0; step < steps; ++step) {
      if (chance(0.1)) {
        scanners_union->start();
        if (scanners_union->servers()->count() != 0) return "start left a merged list";
        continue;
      }
      const int member = pick(0, memberCount - 1);
      std::vector<reference_merge::Record> reported;
      ZSmartPtr<ZArray> servers = randomList(reported);
      model[member].last = reported;
      const uint64_t before = recorder.events.size();
      m_members[member]->fireUpdated(servers.get());
      if (!ZMainLoop::main()->runUntil([&] { return recorder.events.size() > before; }, 10)) return "no report";
      const std::string difference = compare(recorder.last.get(), reference_merge::merge(model));
      if (!difference.empty()) return "step " + std::to_string(step) + ": " + difference;
    }
    return "";
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
  bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

  ZSmartPtr<ZArray> randomList(std::vector<reference_merge::Record>& reported) {
    ZSmartPtr<ZMutableArray> servers = ZMutableArray::create();
    const int count = pick(0, 4);
    for (int index = 0; index < count; ++index) {
      reference_merge::Record record;
      const char* name = kNames[pick(0, std::size(kNames) - 1)];
      if (name) record.name = name;
      const char* netbios = kNetbiosNames[pick(0, std::size(kNetbiosNames) - 1)];
      if (netbios) record.netbios = netbios;
      std::vector<std::string> addresses;
      for (const char* address : kAddresses) {
        if (chance(0.25)) {
          addresses.push_back(address);
          record.addresses.push_back(*reference_merge::canonicalAddress(address));
        }
      }
      std::vector<ZSmartPtr<ZNetScannerService>> services;
      const int serviceCount = pick(0, 3);
      for (int at = 0; at < serviceCount; ++at) {
        const uint32_t type = kTypes[pick(0, std::size(kTypes) - 1)];
        const int64_t port = kPorts[pick(0, std::size(kPorts) - 1)];
        const uint32_t major = chance(0.5) ? 3 : 0;
        services.push_back(ZNetScannerService::create(type, port, true, major, major ? 8 : 0));
        m_ids[services.back().get()] = m_nextId;
        record.services.push_back({m_nextId++, type, port, type == ZNetScannerService::kTypeVNC ? major : 0});
      }
      ZSmartPtr<ZNetScannerServer> made = server(name, addresses, services);
      if (netbios) made->setNetbiosName(zString(netbios).get());
      servers->addObject(made);
      reported.push_back(record);
    }
    return servers;
  }

  std::string compare(ZArray* merged, const std::vector<reference_merge::Record>& expected) {
    if (merged->count() != expected.size()) {
      return "count " + std::to_string(merged->count()) + " vs " + std::to_string(expected.size());
    }
    for (uint64_t index = 0; index < expected.size(); ++index) {
      ZSmartPtr<ZNetScannerServer> record = merged->objectAtIndexAs<ZNetScannerServer>(index);
      const reference_merge::Record& want = expected[index];
      const std::string where = "record " + std::to_string(index) + " ";
      if (optionalText(record->name().get()) != want.name) return where + "name";
      if (optionalText(record->netbiosName().get()) != want.netbios) return where + "netbios name";
      std::vector<std::string> addresses;
      if (ZSmartPtr<ZArray> own = record->addresses()) {
        for (uint64_t at = 0; at < own->count(); ++at)
          addresses.push_back(canonical(own->objectAtIndexAs<ZSocketAddress>(at).get()));
      }
      if (addresses != want.addresses) return where + "addresses";
      ZSmartPtr<ZArray> services = record->services();
      if (services->count() != want.services.size()) return where + "service count";
      for (uint64_t at = 0; at < services->count(); ++at) {
        auto found = m_ids.find(services->objectAtIndexNoRetain(at));
        if (found == m_ids.end() || found->second != want.services[at].id)
          return where + "service " + std::to_string(at);
      }
    }
    return "";
  }

  std::mt19937 m_random;
  std::vector<ZSmartPtr<ScriptedNetScanner>> m_members;
  std::map<const ZObject*, int> m_ids;
  int m_nextId = 0;
};

TEST(ZNetScannerUnionProperty, TheMergeEqualsTheReferenceMerge) {
  for (int seed = 1; seed <= kSequences; ++seed) {
    const std::string difference = Sequence(static_cast<uint32_t>(seed)).play();
    ASSERT_EQ(difference, "") << "seed " << seed;
  }
}

}  // namespace
