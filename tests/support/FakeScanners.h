#pragma once
// The scanners as tests drive them, registered ahead of the real classes so
// the server list makes these wherever it makes a scanner:
//   FakeLocalScanner  the LAN scanner ("kNetScannerTypeUnified" when made by
//                     type): counts its starts and stops; the test plays a
//                     scan's started, results and finished events, at once or
//                     on the next start;
//   FakeStoredScanner a group's scanner: its computers, settings and stop are
//                     the real ones; starts and stops are counted and scans
//                     played as above;
//   FakeCloudScanner  the cloud computer list: records every call with its
//                     arguments, answers edits with a chosen result (the
//                     refusal while logged out), and fires the groups and
//                     computer lists when the test says.
// Each install() works once per process; reset() forgets the made doubles.
// Everything runs on the main thread, as the real scanners do.

#include <cstdint>
#include <string>
#include <vector>

#include "app/discovery/CYNetScannerInet.h"
#include "app/discovery/CYNetScannerLocal.h"
#include "app/discovery/CYNetScannerStored.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"

namespace test_doubles {

// Plays a scan's events on any scanner, as the real relays deliver them.
struct ScanScript {
  static void playStarted(CYNetScanner* scanner);
  static void playResults(CYNetScanner* scanner, ZArray* infos);
  static void playFinished(CYNetScanner* scanner);
  // started, each list, finished.
  static void playScan(CYNetScanner* scanner, const std::vector<ZSmartPtr<ZArray>>& lists);
};

// What both scanning doubles add to their real class: the counts and the
// scripted scan.
template <class Scanner>
class ScanningDouble : public Scanner, public ScanScript {
 public:
  int starts() const { return m_starts; }
  int stops() const { return m_stops; }
  // Lists (of CYServerInfo) that the next startScanning plays as one scan:
  // started, each list, finished.
  void scriptNextScan(std::vector<ZSmartPtr<ZArray>> lists) { m_script = std::move(lists); }
  // Whether stop() let go of the owner.
  bool isDetached() const { return this->m_serverList == nullptr; }

  void startScanning() override {
    ++m_starts;
    const std::vector<ZSmartPtr<ZArray>> lists = std::move(m_script);
    m_script.clear();
    if (!lists.empty()) playScan(this, lists);
  }
  void stopScanning() override { ++m_stops; }

 private:
  int m_starts = 0;
  int m_stops = 0;
  std::vector<ZSmartPtr<ZArray>> m_script;
};

class FakeLocalScanner : public ScanningDouble<CYNetScannerLocal> {
 public:
  static constexpr char kClassName[] = "FakeLocalScanner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeLocalScanner, CYNetScannerLocal>(this, name); }

  static void install();
  static std::vector<ZSmartPtr<FakeLocalScanner>> created();
  static void reset();
};

class FakeStoredScanner : public ScanningDouble<CYNetScannerStored> {
 public:
  static constexpr char kClassName[] = "FakeStoredScanner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeStoredScanner, CYNetScannerStored>(this, name); }

  static void install();
  static std::vector<ZSmartPtr<FakeStoredScanner>> created();
  // The made scanner of that group, newest first; null when none.
  static ZSmartPtr<FakeStoredScanner> forGroup(const std::string& uid);
  static void reset();
};

class FakeCloudScanner : public CYNetScannerInet {
 public:
  static constexpr char kClassName[] = "FakeCloudScanner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeCloudScanner, CYNetScannerInet>(this, name); }

  static void install();
  static std::vector<ZSmartPtr<FakeCloudScanner>> created();
  static void reset();

  // One call: its name and copies of its arguments (null ones kept as
  // null), so later changes by the caller do not show.
  struct Call {
    std::string name;
    std::vector<ZSmartPtr<ZObject>> arguments;
  };
  const std::vector<Call>& calls() const { return m_calls; }
  // The calls of that name, in order.
  std::vector<Call> callsNamed(const std::string& name) const;
  MCYNetScannerOwner* owner() const { return m_serverList; }

  void setLoggedIn(bool loggedIn) { m_loggedIn = loggedIn; }
  void setAccountInUse(bool inUse) { m_accountInUse = inUse; }
  // What a sent edit answers (0 unless set).
  void setEditResult(int32_t result) { m_editResult = result; }

  // The service's answers, fired as the real list fires them.
  void fireGroups(ZArray* groups, int64_t timeStamp);
  void fireServers(bool loaded, ZArray* infos);

  void start() override;
  void stop() override;
  bool isLoggedIn() override { return m_loggedIn; }
  // Records the call and reports an empty, not loaded list.
  void logout() override;
  bool isAccountInUse() override { return m_accountInUse; }
  int32_t removeMachine(ZArray* machineUIDs) override;
  int32_t updateUserGroups(ZArray* groups) override;
  int32_t updateMachine(const ZString* machineUID, const ZString* name, ZArray* groups, ZDictionary* info) override;

  FakeCloudScanner() = default;

 private:
  void record(std::string name, std::vector<ZSmartPtr<ZObject>> arguments);
  // The refusal while logged out, else the chosen result.
  int32_t editResult() const { return m_loggedIn ? m_editResult : kResultRefused; }

  std::vector<Call> m_calls;
  bool m_loggedIn = true;
  bool m_accountInUse = true;
  int32_t m_editResult = 0;
};

}  // namespace test_doubles
