#pragma once
// The chained hash table behind dictionaries and sets. Buckets are the heads
// of singly linked chains of nodes; a node stores its key's hash, computed once
// when it is made, and sits in bucket hash modulo the bucket count (a power of
// two, so the modulo is a mask). The table starts with 8 buckets and doubles whenever the
// entries pass 75 per cent of the buckets; it never shrinks while entries are
// removed, only removeAll brings it back to 8.
//
// Its order (buckets ascending, each chain from head to tail) is not the order
// of insertion but follows from the hashes and the history of insertions,
// removals and rehashes, so it is the same in every run. Keys must keep their
// hash and equality while they are stored. Nothing locks.

#include <cstdint>
#include <utility>

#include "foundation/ZAllocation.h"
#include "foundation/ZObject.h"

// A dictionary entry; the node holds a reference to its key and to its value.
struct ZTDictionaryCons {
  ZTDictionaryCons* next;
  uint64_t hash;
  ZObject* key;
  ZObject* value;

  const ZObject* matchKey() const { return key; }
  // The value goes first, then the key.
  void releaseContents() {
    ZObject::release(value);
    ZObject::release(key);
  }

  static void* operator new(size_t size) { return zMalloc(size); }
  static void operator delete(void* block) { zFree(block); }
};

// A set element; the node holds a reference to it.
struct ZTSetCons {
  ZTSetCons* next;
  uint64_t hash;
  ZObject* element;

  const ZObject* matchKey() const { return element; }
  void releaseContents() { ZObject::release(element); }

  static void* operator new(size_t size) { return zMalloc(size); }
  static void operator delete(void* block) { zFree(block); }
};

template <class Cons>
class ZTHashTable {
 public:
  static constexpr uint64_t kInitialBuckets = 8;
  static constexpr int64_t kLoadPercent = 75;

  ZTHashTable() { resetBuckets(); }
  ~ZTHashTable() {
    destroyChains(m_buckets, m_bucketCount);
    zFree(m_buckets);
  }
  ZTHashTable(const ZTHashTable&) = delete;
  ZTHashTable& operator=(const ZTHashTable&) = delete;

  int64_t count() const { return m_count; }
  uint64_t bucketCount() const { return m_bucketCount; }
  Cons* bucket(uint64_t index) const { return m_buckets[index]; }

  // The link that points at the node of a key equal to `key` (the stored key
  // is asked), or at the null end of the key's chain when there is none.
  // Valid until the table changes.
  Cons** find(const ZObject* key, uint64_t hash) {
    Cons** link = &m_buckets[hash & (m_bucketCount - 1)];
    while (Cons* node = *link) {
      // The very object stored is its own match, without asking it: callers
      // often look up with the key they stored.
      if (node->hash == hash && (node->matchKey() == key || node->matchKey()->isEqual(key))) return link;
      link = &node->next;
    }
    return link;
  }
  const Cons* lookup(const ZObject* key) const {
    if (!key) return nullptr;
    const uint64_t hash = key->hash();
    return *const_cast<ZTHashTable*>(this)->find(key, hash);
  }

  // Puts a new node at the end of its chain, where find left the link, and
  // grows the table when the load passes the limit.
  void attach(Cons** link, Cons* node) {
    node->next = nullptr;
    *link = node;
    ++m_count;
    if (m_count > static_cast<int64_t>(bucketCount()) * kLoadPercent / 100) rehash(bucketCount() * 2);
  }

  // Unlinks the node of a key equal to `key` and destroys it: false when there
  // was none.
  bool remove(const ZObject* key) {
    if (!key) return false;
    Cons** link = find(key, key->hash());
    Cons* node = *link;
    if (!node) return false;
    *link = node->next;
    --m_count;
    destroyNode(node);
    return true;
  }

  // Empties the table and brings it back to 8 buckets. The chains are taken
  // out before any reference is released, so a destructor that reaches back
  // into the table finds it empty and consistent.
  void removeAll() {
    Cons** old = m_buckets;
    const uint64_t oldCount = m_bucketCount;
    resetBuckets();
    destroyChains(old, oldCount);
    zFree(old);
  }

  // The next node in table order after `node` in bucket `*bucketIndex`
  // (null and -1 start the walk); null at the end, with the bucket count as
  // the index.
  Cons* next(const Cons* node, int64_t* bucketIndex) const {
    if (node && node->next) return node->next;
    for (int64_t i = *bucketIndex + 1; i < static_cast<int64_t>(bucketCount()); ++i) {
      if (m_buckets[i]) {
        *bucketIndex = i;
        return m_buckets[i];
      }
    }
    *bucketIndex = static_cast<int64_t>(bucketCount());
    return nullptr;
  }

  // Calls visit(node) for every node in table order.
  template <class Visit>
  void forEach(Visit&& visit) const {
    for (uint64_t i = 0; i < bucketCount(); ++i)
      for (const Cons* node = m_buckets[i]; node; node = node->next) visit(node);
  }

 private:
  // Empty buckets are null links, so a zeroed block is an empty table.
  static Cons** emptyBuckets(uint64_t count) { return static_cast<Cons**>(zCalloc(count * sizeof(Cons*))); }

  void resetBuckets() {
    m_buckets = emptyBuckets(kInitialBuckets);
    m_bucketCount = kInitialBuckets;
    m_count = 0;
  }

  // Moves every node, old buckets in ascending order and each chain from head
  // to tail, to the front of its new chain: nodes that share a new bucket come
  // out in reverse order. Hashes are not computed again, and the nodes go
  // straight into the new block, which then replaces the old one.
  void rehash(uint64_t buckets) {
    Cons** heads = emptyBuckets(buckets);
    for (uint64_t i = 0; i < m_bucketCount; ++i) {
      Cons* node = m_buckets[i];
      while (node) {
        Cons* following = node->next;
        Cons*& head = heads[node->hash & (buckets - 1)];
        node->next = head;
        head = node;
        node = following;
      }
    }
    zFree(m_buckets);
    m_buckets = heads;
    m_bucketCount = buckets;
  }

  static void destroyNode(Cons* node) {
    node->releaseContents();
    delete node;
  }

  // Bucket by bucket, each chain from its last node to its head; without
  // recursion, so a long chain cannot exhaust the stack.
  static void destroyChains(Cons* const* heads, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
      Cons* reversed = nullptr;
      for (Cons* node = heads[i]; node;) {
        Cons* following = node->next;
        node->next = reversed;
        reversed = node;
        node = following;
      }
      while (reversed) {
        Cons* following = reversed->next;
        destroyNode(reversed);
        reversed = following;
      }
    }
  }

  Cons** m_buckets = nullptr;
  uint64_t m_bucketCount = 0;
  int64_t m_count = 0;
};

using ZTDictionary = ZTHashTable<ZTDictionaryCons>;
using ZTSet = ZTHashTable<ZTSetCons>;
