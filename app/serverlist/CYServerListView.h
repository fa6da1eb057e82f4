#pragma once
// The list model of one scene (one window) over the application's one
// server list: a scanner view (CYNetScannerView) for every group of the
// server list, in the groups' order ("All Computers" first), then one for the
// local-network scanner; the cloud computer list has none. It keeps the
// scene's sort mode and search text in every view and turns the server
// list's scanner events into four events of its own, each naming the view
// concerned; an event for a scanner without a view is dropped.
//
// The model binds itself to the server list's lists as an unheld target
// (the server list does not keep it alive) and removes those entries when it
// goes, so a model that is gone is never called. Views are replaced on every
// change of the server list's groups; a screen still holding an old view
// keeps one that no longer changes.
//
// Main thread only, as the server list; its handlers run inside the server
// list's firing.

#include <cstdint>

#include "app/serverlist/CYNetScannerView.h"
#include "app/serverlist/CYServerList.h"
#include "foundation/ZArray.h"
#include "foundation/ZCallback.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class CYServerListView : public ZObject {
 public:
  static constexpr char kClassName[] = "CYServerListView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYServerListView, ZObject>(this, name); }

  // Bound to the server list and holding its current views, sort mode 0
  // ascending and no search text; sends no event.
  explicit CYServerListView(CYServerList* serverList);
  ~CYServerListView() override;
  CYServerListView(const CYServerListView&) = delete;
  CYServerListView& operator=(const CYServerListView&) = delete;

  ZSmartPtr<CYServerList> serverList() const { return m_serverList; }
  ZSmartPtr<ZMutableArray> views() const { return m_views; }
  // The first view whose scanner equals this one (equal uids, or both
  // absent); null when none.
  ZSmartPtr<CYNetScannerView> viewForScanner(const CYNetScanner* scanner) const;

  // Hands both to every view; m_viewUpdated for each view whose order
  // changed.
  void setSortMode(int32_t mode, bool descending);
  int32_t sortMode() const { return m_sortMode; }
  bool isDescending() const { return m_descending; }
  // Keeps the text as given, for views made later, and gives it to every
  // view through setSearchTextForView.
  void setSearchText(const ZString* text);
  ZSmartPtr<ZString> searchText() const { return m_searchText; }
  // The text trimmed of white space at both ends (null counts as empty);
  // nothing when the view already searches for exactly that, else the view
  // re-filters and m_viewUpdated fires.
  void setSearchTextForView(const ZString* text, CYNetScannerView* view);

  // The set of views was rebuilt (model).
  ZCallback<CYServerListView*> m_scannerListUpdated;
  // One view's computers changed (model, view).
  ZCallback<CYServerListView*, CYNetScannerView*> m_viewUpdated;
  // One view's scanner started a scan; finished one (model, view).
  ZCallback<CYServerListView*, CYNetScannerView*> m_scanningStarted;
  ZCallback<CYServerListView*, CYNetScannerView*> m_scanningStopped;

 private:
  // Drops every view and makes the current ones, each given the sort mode,
  // the kept search text and then its scanner.
  void reloadScannerViews();
  void addView(CYNetScanner* scanner);
  // A copy of the views array.
  ZSmartPtr<ZArray> currentViews() const;

  void onListChanged();
  void onScannerChanged(CYNetScanner* scanner);
  void onScanStarted(CYNetScanner* scanner);
  void onScanStopped(CYNetScanner* scanner);

  const ZSmartPtr<CYServerList> m_serverList;
  int32_t m_sortMode = CYNetScannerView::kSortByName;
  bool m_descending = false;
  ZSmartPtr<ZString> m_searchText;
  const ZSmartPtr<ZMutableArray> m_views;
};
