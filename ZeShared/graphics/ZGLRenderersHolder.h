#pragma once
// The render manager's list of render trees, in drawing order, kept as an
// engine object so that adding a tree from any thread is a property write
// (key 3) like any other; and the table that maps pick colours to nodes.

#include <cstdint>
#include <vector>

#include "foundation/ZArray.h"
#include "graphics/ZGLObject.h"

class ZGLHiLevelEvent;

class ZGLRenderersHolder final : public ZGLObject {
 public:
  static constexpr char kClassName[] = "ZGLRenderersHolder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLRenderersHolder, ZGLObject>(this, name); }

  enum Key : int32_t {
    // Any value: the manager's renderer-list-changed listeners are called.
    kKeyRendererListChanged = 1,
    // A ZGLHiLevelEvent, offered to the trees that pick, topmost first.
    kKeyQueuedHiLevelEvent = 2,
    kKeyRenderTrees = 3,
    // A ZGLLookupColorTableEntry.
    kKeyLookupColor = 4,
  };

  static ZSmartPtr<ZGLRenderersHolder> create();

  // Key 3 makes the committed list equal to the given array of trees.
  bool setPropertyValue(ZObject* value, int32_t key) override;
  // Key 3 answers the committed list itself.
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;

  // The committed trees, borrowed.
  ZMutableArray* renderTrees() const { return m_renderTrees.get(); }
  // Key 4 with value 0 through a transaction.
  void removePickColor(ZObject* color);
  // The node value of a pick colour; 0 when the table has none. Main thread.
  uint64_t lookupPickColor(const ZObject* color) const;
  uint64_t pickColorCount() const { return m_pickColorCount; }
  uint64_t pickColorBucketCount() const { return m_pickColorBuckets.size(); }

 private:
  struct PickColorNode {
    uint64_t hash;
    ZSmartPtr<ZObject> key;
    uint64_t value;
  };

  ZGLRenderersHolder();

  void reconcileTrees(const ZArray* trees);
  // Tree after tree until one leaves the event accepted; the manager's
  // unhandled-event listeners hear of an event no tree's node took.
  void offerHiLevelEvent(ZGLHiLevelEvent* event);
  void setPickColor(ZObject* key, uint64_t value);

  ZSmartPtr<ZMutableArray> m_renderTrees;
  // Separate chaining; 8 buckets to start, doubled past 75 % load.
  std::vector<std::vector<PickColorNode>> m_pickColorBuckets;
  uint64_t m_pickColorCount = 0;
};
