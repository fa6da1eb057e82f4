#pragma once
// Maps from key objects to value objects over the foundation's chained hash
// table (ZTDictionary.h). Keys and values are retained by the table and
// compared by their own hash and isEqual; neither is ever null. ZDictionary is
// filled by its creator, ZMutableDictionary changes through the operations
// below. The order in which a dictionary yields its contents is its table
// order, which is deterministic but not the order of insertion.
//
// Nothing here locks: an immutable dictionary may be read from several
// threads, a mutable one shared between threads is guarded by its owner. A
// mutable dictionary must not change while an iterator or enumerator walks it.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZEnumerator.h"
#include "foundation/ZObject.h"
#include "foundation/ZTDictionary.h"
#include "foundation/ZTRawArray.h"

class ZMutableString;
class ZString;

class ZDictionary : public ZObject {
 public:
  static constexpr char kClassName[] = "ZDictionary";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZDictionary, ZObject>(this, name); }

  // A pair with a null object or key is not stored.
  static ZSmartPtr<ZDictionary> create();
  static ZSmartPtr<ZDictionary> createWithObjectForKey(ZObject* object, ZObject* key);
  // (object, key, object, key, ...), inserted in the order given.
  template <class... Pairs>
  static ZSmartPtr<ZDictionary> createWithObjectsAndKeys(const Pairs&... pairs);

  // Key i with value i, inserted in index order; what the property-list reader
  // builds dictionaries from. Entries past the end of the shorter list are
  // ignored.
  ZDictionary(const ZTRawArray<ZObject*>& keys, const ZTRawArray<ZObject*>& values);

  virtual ZSmartPtr<ZMutableArray> allKeys() const;
  virtual ZSmartPtr<ZMutableArray> allValues() const;
  virtual uint64_t count() const { return static_cast<uint64_t>(m_table.count()); }
  virtual ZSmartPtr<ZEnumerator> keyEnumerator() const;
  virtual ZSmartPtr<ZEnumerator> objectEnumerator() const;
  // The value stored under an equal key, or null.
  virtual ZSmartPtr<ZObject> objectForKey(const ZObject* key) const;
  // The value read as a number; false or 0 when absent or not a ZNumber.
  virtual bool boolForKey(const ZObject* key) const;
  virtual int32_t intForKey(const ZObject* key) const;
  virtual int64_t longForKey(const ZObject* key) const;
  virtual int64_t longLongForKey(const ZObject* key) const;
  // The value as a string; null when absent or not a string.
  virtual ZSmartPtr<ZString> stringForKey(const ZObject* key) const;

  // Calls visit(key, value) for every entry in table order, with borrowed
  // pointers: nothing is retained, so a walk over a large tree costs no
  // reference counting. The dictionary must not change during the walk.
  template <class Visit>
  void forEachKeyAndObject(Visit&& visit) const {
    m_table.forEach([&visit](const ZTDictionaryCons* node) { visit(node->key, node->value); });
  }

  // The value cast to T; null when the key is absent or the value is no T.
  template <class T>
  ZSmartPtr<T> objectForKeyAs(const ZObject* key) const {
    return zCast<T>(objectForKey(key));
  }

  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  ZSmartPtr<ZString> description() const override;
  ZSmartPtr<ZObject> copy() const override;
  ZSmartPtr<ZObject> mutableCopy() const override;

 protected:
  ZDictionary() = default;

  // Inserts, or replaces the value under an equal key (the stored key object
  // stays). Null objects and keys are ignored.
  void insertIntoHashTable(ZObject* key, ZObject* value);
  void insertPairs() {}
  template <class Object, class Key, class... Rest>
  void insertPairs(const Object& object, const Key& key, const Rest&... rest) {
    insertIntoHashTable(zObjectArgument(key), zObjectArgument(object));
    insertPairs(rest...);
  }
  // Every entry of the other dictionary, in its table order.
  void insertEntriesOf(const ZDictionary* other);

  ZTDictionary m_table;

  friend class ZDictionaryIterator;
};

class ZMutableDictionary : public ZDictionary {
 public:
  static constexpr char kClassName[] = "ZMutableDictionary";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMutableDictionary, ZDictionary>(this, name); }

  static ZSmartPtr<ZMutableDictionary> create();
  static ZSmartPtr<ZMutableDictionary> createWithObjectForKey(ZObject* object, ZObject* key);

  // Inserts, or replaces the value under an equal key; the stored key object
  // stays. Nothing happens when the object or the key is null.
  void setObjectForKey(ZObject* object, ZObject* key) { insertIntoHashTable(key, object); }
  template <class Object, class Key>
  void setObjectForKey(const Object& object, const Key& key) {
    insertIntoHashTable(zObjectArgument(key), zObjectArgument(object));
  }
  // With a null object, removes the key.
  void setOrRemoveObjectForKey(ZObject* object, ZObject* key);
  // Stores the shared true or false number.
  void setBoolForKey(bool flag, ZObject* key);
  void removeObjectForKey(const ZObject* key) { m_table.remove(key); }
  // Empties the table and brings it back to 8 buckets.
  void removeAllObjects() { m_table.removeAll(); }
  void addEntriesFromDictionary(const ZDictionary* other) { insertEntriesOf(other); }

 protected:
  ZMutableDictionary() = default;
};

// The stack cursor over a dictionary's keys or values in table order. It
// holds the dictionary and a pointer to its current node.
class ZDictionaryIterator {
 public:
  ZDictionaryIterator(const ZDictionary* dictionary, bool keys) : m_dictionary(dictionary), m_keys(keys) {}

  // The next key or value, or null at the end.
  ZSmartPtr<ZObject> next();
  // The next key or value as a T; null at the end and also at an object that
  // is no T, so a loop over the typed steps ends there.
  template <class T>
  ZSmartPtr<T> nextAs() {
    return zCast<T>(next());
  }

 private:
  ZSmartPtr<const ZDictionary> m_dictionary;
  bool m_keys;
  const ZTDictionaryCons* m_node = nullptr;
  int64_t m_bucketIndex = -1;
};

class ZDictionaryEnumerator : public ZEnumerator {
 public:
  static constexpr char kClassName[] = "ZDictionaryEnumerator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZDictionaryEnumerator, ZEnumerator>(this, name); }

  ZDictionaryEnumerator(const ZDictionary* dictionary, bool keys) : m_cursor(dictionary, keys) {}
  ZSmartPtr<ZObject> nextObject() override { return m_cursor.next(); }

 private:
  ZDictionaryIterator m_cursor;
};

template <class... Pairs>
ZSmartPtr<ZDictionary> ZDictionary::createWithObjectsAndKeys(const Pairs&... pairs) {
  static_assert(sizeof...(Pairs) % 2 == 0, "objects and keys come in pairs");
  ZSmartPtr<ZDictionary> dictionary(new ZDictionary());
  dictionary->insertPairs(pairs...);
  return dictionary;
}
