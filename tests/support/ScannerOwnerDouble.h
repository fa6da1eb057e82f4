#pragma once
// The server list's side of the computer-list scanners, as a test sets it
// up: the stored computers (every group holds them all), the host table, the
// number of groups and the cloud login. The interface lookup is the
// interface's own, over the real interface list (a netlab host's in lab
// tests).
//
// Also: waiting for a condition on the wall clock, and the scan events of a
// computer list as words.

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/discovery/CYNetScanner.h"
#include "app/discovery/MCYNetScannerOwner.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/FakeKeychain.h"

namespace test_doubles {

class ScannerOwnerDouble final : public ZObject, public MCYNetScannerOwner {
 public:
  static constexpr char kClassName[] = "ScannerOwnerDouble";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ScannerOwnerDouble, ZObject, MCYNetScannerOwner>(this, name);
  }

  ZSmartPtr<ZMutableArray> serversInGroup(const ZString*) override {
    ZSmartPtr<ZMutableArray> copy = ZMutableArray::create();
    for (const auto& record : m_records) copy->addObject(record);
    return copy;
  }
  bool groupHasServers(const ZString*) override { return !m_records.empty(); }
  ZKeychain* scannerKeychain() override { return m_keychain.get(); }
  ZSmartPtr<ZDictionary> hostTable() override { return m_hosts; }
  uint64_t groupCount() override { return m_groups; }
  bool isCloudLoggedIn() override { return m_loggedIn; }

  // A stored computer of that connection type at that address.
  RFBServerSettings* add(const char* type, const char* address) {
    m_records.push_back(RFBServerSettings::createWithType(zString(type).get(), zString("computer").get(),
                                                          zString(address).get(), m_keychain.get()));
    return m_records.back().get();
  }

  std::vector<ZSmartPtr<RFBServerSettings>> m_records;
  ZSmartPtr<ZMutableDictionary> m_hosts = ZMutableDictionary::create();
  uint64_t m_groups = 1;
  bool m_loggedIn = false;
  const ZSmartPtr<FakeKeychain> m_keychain = FakeKeychain::create();
};

// Whether the condition came true within that many seconds of real time.
inline bool waitUntil(const std::function<bool()>& condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Appends "started" and "finished" to the words as the scanner reports its
// scans, until the words' owner removes the entries (removeTarget(words)).
inline void recordScanEvents(CYNetScanner* scanner, std::vector<std::string>* words) {
  scanner->m_scanStartedCallback.addSelector(words, [words](CYNetScanner*) { words->push_back("started"); });
  scanner->m_scanFinishedCallback.addSelector(words, [words](CYNetScanner*) { words->push_back("finished"); });
}

}  // namespace test_doubles
