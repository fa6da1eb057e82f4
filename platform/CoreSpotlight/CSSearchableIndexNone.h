#pragma once
// The search index where no system search takes the application's items:
// indexing is not available, and every request completes at once with that
// error.

#include "platform/CoreSpotlight/CSSearchableIndex.h"

class CSSearchableIndexNone final : public CSSearchableIndex {
 public:
  static constexpr char kClassName[] = "CSSearchableIndexNone";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CSSearchableIndexNone, CSSearchableIndex>(this, name); }

  bool isIndexingAvailable() override { return false; }
  void deleteAllSearchableItems(Completion completion) override;
  void indexSearchableItems(std::vector<CSSearchableItem> items, Completion completion) override;
};
