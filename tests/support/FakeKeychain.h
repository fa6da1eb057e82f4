#pragma once
// A keychain in memory for record tests, with the matching rules every
// keychain follows: entries outside the item vocabulary (or of the wrong
// kind) are ignored, every remaining entry of a query must be present in the
// item with an equal value ("data" against the secret), and every query and
// new item must name the generic-password class. So a query by account alone
// matches an item of any service. Writes and deletes can be made to fail.
// With a log set, every call of the four primitives that read, find, write
// or delete goes into it as "keychain <read|find|set|delete> <service>" (the
// account when the query names no service, "*" when neither), whatever it
// answered.

#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZMutexInline.h"
#include "security/ZKeychain.h"
#include "tests/support/OperationLog.h"

namespace test_doubles {

class FakeKeychain : public ZKeychain {
 public:
  static constexpr char kClassName[] = "FakeKeychain";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeKeychain, ZKeychain>(this, name); }

  static ZSmartPtr<FakeKeychain> create() { return zNew<FakeKeychain>(); }

  // One stored item: its attributes (never "data") and its secret.
  struct Item {
    ZSmartPtr<ZMutableDictionary> attributes;
    ZSmartPtr<ZData> secret;
  };

  int32_t copyItem(const ZDictionary* query, ZSmartPtr<ZDictionary>* item) override;
  int32_t copyItems(const ZDictionary* query, ZSmartPtr<ZMutableArray>* items) override;
  int32_t copyItemData(const ZDictionary* query, ZSmartPtr<ZData>* data) override;
  int32_t deleteItems(const ZDictionary* query) override;
  int32_t setItem(const ZDictionary* query, const ZDictionary* attributes) override;

  // Adds an item as it stands, whatever matches already.
  void addItem(const ZDictionary* attributes, const ZData* secret);
  // Copies of every item, in the order they were added.
  std::vector<Item> items() const;
  // The next count setItem calls (or deleteItems calls) fail and change
  // nothing.
  void failNextWrites(int count);
  void failNextDeletes(int count);
  // setItem calls that changed the store.
  int writes() const;
  // Calls of the five primitives, whatever they answered.
  int calls() const;
  // The log must outlive the keychain's use of it; null stops logging.
  void setLog(OperationLog* log);

  FakeKeychain() = default;

 private:
  // Counts the call and logs it as that operation on the query's item.
  void countCall(const char* operation, const ZDictionary* query);

  mutable ZMutexInline m_mutex;
  std::vector<Item> m_items;
  int m_failingWrites = 0;
  int m_failingDeletes = 0;
  int m_writes = 0;
  int m_calls = 0;
  OperationLog* m_log = nullptr;
};

}  // namespace test_doubles
