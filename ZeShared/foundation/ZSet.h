#pragma once
// Unordered collections of distinct objects over the same chained hash table
// as the dictionaries (ZTDictionary.h). Elements are retained, compared by
// their own hash and isEqual, and never null; adding an element equal to a
// stored one replaces the stored one, so a set keeps the object added last.
//
// Nothing here locks; a mutable set must not change while an iterator or
// enumerator walks it.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZEnumerator.h"
#include "foundation/ZObject.h"
#include "foundation/ZTDictionary.h"
#include "foundation/ZTRawArray.h"

class ZString;

class ZSet : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSet";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSet, ZObject>(this, name); }

  // The listed objects, inserted in index order (of equal objects the later
  // one stays); what the property-list reader builds sets from. Null entries
  // are skipped.
  explicit ZSet(const ZTRawArray<ZObject*>& objects);

  virtual ZSmartPtr<ZMutableArray> allObjects() const;
  virtual uint64_t count() const { return static_cast<uint64_t>(m_table.count()); }
  virtual ZSmartPtr<ZEnumerator> objectEnumerator() const;
  // The stored element equal to the object, or null.
  virtual ZSmartPtr<ZObject> member(const ZObject* object) const;
  virtual bool containsObject(const ZObject* object) const { return m_table.lookup(object) != nullptr; }

  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  ZSmartPtr<ZString> description() const override;
  ZSmartPtr<ZObject> copy() const override;
  ZSmartPtr<ZObject> mutableCopy() const override;

 protected:
  ZSet() = default;

  // Inserts, or replaces the equal element with this one. A null object is
  // ignored.
  void insertIntoHashTable(ZObject* object);
  // Every element of the other set, in its table order.
  void insertElementsOf(const ZSet* other);

  ZTSet m_table;

  friend class ZSetIterator;
};

class ZMutableSet : public ZSet {
 public:
  static constexpr char kClassName[] = "ZMutableSet";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMutableSet, ZSet>(this, name); }

  static ZSmartPtr<ZMutableSet> create();

  void addObject(ZObject* object) { insertIntoHashTable(object); }
  void removeObject(const ZObject* object) { m_table.remove(object); }
  // Empties the table and brings it back to 8 buckets.
  void removeAllObjects() { m_table.removeAll(); }
  // A null set or array adds nothing.
  void unionSet(const ZSet* other) { insertElementsOf(other); }
  void addObjectsFromArray(const ZArray* array);

 protected:
  ZMutableSet() = default;
};

// The stack cursor over a set's elements in table order.
class ZSetIterator {
 public:
  explicit ZSetIterator(const ZSet* set) : m_set(set) {}

  // The next element, or null at the end.
  ZSmartPtr<ZObject> next();

 private:
  ZSmartPtr<const ZSet> m_set;
  const ZTSetCons* m_node = nullptr;
  int64_t m_bucketIndex = -1;
};

class ZSetEnumerator : public ZEnumerator {
 public:
  static constexpr char kClassName[] = "ZSetEnumerator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSetEnumerator, ZEnumerator>(this, name); }

  explicit ZSetEnumerator(const ZSet* set) : m_cursor(set) {}
  ZSmartPtr<ZObject> nextObject() override { return m_cursor.next(); }

 private:
  ZSetIterator m_cursor;
};
