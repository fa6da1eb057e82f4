#pragma once
// The system's search index: items the application puts there are found by
// the system's search, and a chosen result comes back to the application as
// the item's identifier. The default index is the first implementation the
// class registry holds under "CSSearchableIndex". Its completions may run on
// any thread; an error is a non-zero code.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ZObject.h"

// What the system's search shows of an item; empty texts stand for none.
struct CSSearchableItemAttributeSet {
  std::string contentType;
  std::string title;
  std::string contentDescription;
  // A file URL.
  std::string thumbnailURL;
  std::string creator;
  bool operator==(const CSSearchableItemAttributeSet&) const = default;
};

struct CSSearchableItem {
  std::string uniqueIdentifier;
  std::string domainIdentifier;
  CSSearchableItemAttributeSet attributeSet;
  bool operator==(const CSSearchableItem&) const = default;
};

class CSSearchableIndex : public ZObject {
 public:
  static constexpr char kClassName[] = "CSSearchableIndex";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CSSearchableIndex, ZObject>(this, name); }

  // The error of an index that is not available.
  static constexpr int32_t kErrorNotAvailable = -1;

  using Completion = std::function<void(int32_t error)>;

  // The process's index; null when none is registered.
  static ZSmartPtr<CSSearchableIndex> defaultSearchableIndex();

  virtual bool isIndexingAvailable() = 0;
  // Every item of the application goes.
  virtual void deleteAllSearchableItems(Completion completion) = 0;
  // Adds the items, replacing any of the same identifier.
  virtual void indexSearchableItems(std::vector<CSSearchableItem> items, Completion completion) = 0;

 protected:
  CSSearchableIndex() = default;
};
