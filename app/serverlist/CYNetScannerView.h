#pragma once
// One computer list as a screen shows it: the computers of one scanner (a
// group of stored computers, or the computers found on the local network),
// reduced by a search text and sorted by a sort mode. The list screens draw
// the array in its order and never sort or filter on their own; the scene's
// list model (CYServerListView) keeps the sort mode and search text of its
// views in step and re-reads a view when its scanner reports new computers.
//
// The elements are settings records: RFBServerSettings for stored and
// discovered computers (the local-network scanner gives one per discovered
// connection), CYCloudSettings for computers of the cloud account.
//
// Sort modes, each a chain of keys ending where equal records may come in
// any order (the sort is not stable):
//   0 name (case-insensitive), then address order;
//   1 address order, then name (case-insensitive);
//   2 availability, most available first, then name order;
//   3 OS label (case-sensitive, so computers of other systems come first),
//     then availability order;
//   4 protocol badges (case-sensitive), then availability order;
//   5 login user name: records without one always come first, whatever the
//     direction; among them mode 0; among the others the user names
//     (case-sensitive), then name order;
//   any other mode compares every pair equal.
// Address order puts host names (and records without an address) first,
// then IPv4 literals by value (10.0.0.9 before 10.0.0.10), then computers
// reached through the cloud by machine id.
//
// Main thread only; nothing locks.

#include <cstdint>

#include "app/discovery/CYNetScanner.h"
#include "foundation/ZArray.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class CYNetScannerView : public ZObject {
 public:
  static constexpr char kClassName[] = "CYNetScannerView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYNetScannerView, ZObject>(this, name); }

  static constexpr int32_t kSortByName = 0;
  static constexpr int32_t kSortByAddress = 1;
  static constexpr int32_t kSortByAvailability = 2;
  static constexpr int32_t kSortByOS = 3;
  static constexpr int32_t kSortByProtocols = 4;
  static constexpr int32_t kSortByUserName = 5;

  // Address classes, lower first.
  static constexpr int32_t kAddressClassName = 1;
  static constexpr int32_t kAddressClassIPv4 = 2;
  static constexpr int32_t kAddressClassCloud = 5;

  // No scanner, no computers, the empty search text, mode 0 ascending.
  CYNetScannerView();

  // Keeps the scanner (null shows nothing) and re-reads its computers.
  void setScanner(CYNetScanner* scanner);
  ZSmartPtr<CYNetScanner> scanner() const { return m_scanner; }
  // Keeps the text as given (null or empty shows every computer) and
  // re-reads; the list model trims it first.
  void setSearchText(const ZString* text);
  ZSmartPtr<ZString> searchText() const { return m_searchText; }
  // Stores both; false when the array is already in order under them (it is
  // left as it is), else sorts it in place and answers true.
  bool setSortMode(int32_t mode, bool descending);
  int32_t sortMode() const { return m_sortMode; }
  bool isDescending() const { return m_descending; }
  // The live array. A re-read empties it and puts a new one in its place, so
  // a screen holding the old one sees it empty.
  ZSmartPtr<ZMutableArray> servers() const { return m_servers; }

  // The view's order of two records: -1, 0 or 1, negative putting a first.
  int64_t compareServers(ZObject* a, ZObject* b);
  // Whether the record stays under the search text.
  bool matchesSearchText(ZObject* record);

  // The keys of the order, ascending, each -1, 0 or 1.
  static int64_t compareByName(ZObject* a, ZObject* b);
  static int64_t compareByAddress(ZObject* a, ZObject* b);
  static int64_t compareByAvailability(ZObject* a, ZObject* b);
  static int32_t addressClass(ZObject* record);
  // 0 without discovered information; else 5 when it is reachable, plus 1
  // when it lists a connection.
  static int32_t availabilityScore(ZObject* record);

 private:
  void reload();
  // The mode's chain, before the direction applies.
  int64_t compareInMode(ZObject* a, ZObject* b) const;
  int64_t directed(int64_t order) const { return m_descending ? -order : order; }

  ZSmartPtr<CYNetScanner> m_scanner;
  ZSmartPtr<ZMutableArray> m_servers;
  ZSmartPtr<ZString> m_searchText;
  int32_t m_sortMode = kSortByName;
  bool m_descending = false;
  // Made once; they hold the view without retaining it.
  const ZSmartPtr<ZComparator> m_comparator;
  const ZSmartPtr<ZPredicate> m_filter;
};
