#pragma once
// Keeps the system's search index in step with the stored computers, one
// item a computer (its uid, name, protocols and address, and a picture of
// its system), so a person finds a computer in the system search and opens
// it from there. Requests are coalesced: a reindex runs 2 seconds after the
// last one asked for, on the main loop's clock. A run deletes every item of
// the application and then adds the current ones; a failure of either, or a
// request that came in while it ran, brings another run 2 seconds later, so
// the index ends up holding exactly the stored computers. Where indexing is
// not available every request is ignored; the index's errors are never
// shown.
//
// Main thread only; the index's completions may come on any thread and are
// carried to the main loop. Nothing runs once the indexer has gone.

#include <string>
#include <vector>

#include "app/serverlist/CYServerList.h"
#include "platform/CoreSpotlight/CSSearchableIndex.h"
#include "platform/UIKit/UIObject.h"

class CYSpotlightIndexer final : public UIObject {
 public:
  static constexpr char kClassName[] = "CYSpotlightIndexer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYSpotlightIndexer, UIObject>(this, name); }

  static constexpr double kReindexDelay = 2.0;

  static ZSmartPtr<CYSpotlightIndexer> create(CYServerList* serverList);
  ~CYSpotlightIndexer() override;

  bool isIndexingAvailable() const;
  void scheduleReindex();
  // Rebuilds the index now.
  void reindex();
  // A reindex was asked for and has not started yet.
  bool needsIndexing() const { return m_needsIndexing; }

  // The picture resource of a system ("windows", "macosx", "linux", any
  // other).
  static std::string thumbnailNameForOS(const std::string& osName);
  // The item of each stored computer, in list order.
  std::vector<CSSearchableItem> buildItems() const;

 private:
  explicit CYSpotlightIndexer(CYServerList* serverList) : m_serverList(serverList) {}
  void indexItems(std::vector<CSSearchableItem> items);
  void finishRun(int32_t error);

  bool m_needsIndexing = false;
  const ZSmartPtr<CYServerList> m_serverList;
};
