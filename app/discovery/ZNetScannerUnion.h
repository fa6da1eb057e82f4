#pragma once
// Runs several network scanners at once and merges their lists into one
// list with one record per computer. The members may fire on any thread;
// their reports reach the union on the main thread, later, never inside the
// member's call, and the union fires its own lists from there (and from
// refresh).
//
// The merged list is rebuilt from every member's last list at each report.
// Records of two members that share an address, or else a name, are one
// computer: it takes the first member's record's name unless a Bonjour
// member names it (Bonjour host names win), the first NetBIOS name, and the
// services of both, a Bonjour service replacing another method's of the same
// type and port and a probed VNC service replacing an unprobed one. Records
// without services are left out. The merged records are new; the members'
// records are never changed, though both share the service objects.
//
// Counting: start and refresh count the members that sweep (every member but
// Bonjour, which never starts nor ends). The first member start announces
// the union's start, each member finish counts one down, and the union's
// finish is announced when none is left, so a sweep gives one start and one
// finish however the members' reports interleave. Reports that arrive while
// nothing is counted (after stop, or a finish too many) start and end
// nothing; a list still merges.

#include <cstdint>

#include "app/discovery/ZNetScanner.h"
#include "app/discovery/ZNetScannerRelay.h"
#include "app/discovery/ZNetScannerServer.h"

class ZNetScannerUnion : public ZNetScanner {
 public:
  static constexpr char kClassName[] = "ZNetScannerUnion";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScannerUnion, ZNetScanner>(this, name); }

  // Over the members (ZNetScanner), fixed from now on.
  static ZSmartPtr<ZNetScannerUnion> create(const ZArray* scanners);

  // Whether any member is available.
  bool isAvailable() const override;
  // Empties the merged list and starts every member; each member's last list
  // stays in the merge until it reports again.
  void start() override;
  bool isScanning() const override;
  void stop() override;
  // Bonjour members are started again (which rebuilds their browsers), the
  // others refreshed. Without a sweeping member the merged list is reported
  // at once.
  void refresh() override;

  ZSmartPtr<ZArray> scanners() const { return m_scanners; }
  // The merged list as last reported.
  ZSmartPtr<ZArray> servers() const { return m_servers; }

 private:
  explicit ZNetScannerUnion(const ZArray* scanners);
  ~ZNetScannerUnion() override;

  void memberStarted(ZNetScanner* member);
  void memberUpdated(ZNetScanner* member, ZArray* servers);
  void memberFinished(ZNetScanner* member);
  bool isMember(ZNetScanner* member) const;
  // The members that start and finish sweeps.
  int64_t sweepingMembers() const;
  void resetCount();
  void merge();
  // The first record of the list that shares an address with the given
  // ones or, failing that, has the name; null when none.
  static ZNetScannerServer* findServer(const ZArray* list, const ZString* name, const ZArray* addresses);

  const ZSmartPtr<ZArray> m_scanners;
  // One entry per member: its last list, or ZNull while it reported none.
  const ZSmartPtr<ZMutableArray> m_results = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> m_servers = ZMutableArray::create();
  int64_t m_runningCount = 0;
  bool m_startAnnounced = false;
  ZNetScannerRelay<ZNetScannerUnion> m_relay{this};
};
