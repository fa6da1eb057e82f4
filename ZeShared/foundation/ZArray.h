#pragma once
// Ordered collections of retained objects: ZArray is filled by its creator and
// never changes, ZMutableArray changes through the operations below. No element
// is ever null; every element is retained once by the array and released once
// when it leaves.
//
// Nothing here locks: an immutable array may be read from several threads, a
// mutable one shared between threads is guarded by its owner. Indices are not
// checked: callers test count first. Searches report absence with kNotFound.

#include <cstdint>

#include "foundation/ZEnumerator.h"
#include "foundation/ZObject.h"
#include "foundation/ZSelector.h"
#include "foundation/ZTRawArray.h"

class ZString;
class ZMutableString;

// Order of two elements: negative when the first belongs before the second, 0
// when they are equal, positive when after.
using ZComparator = ZSelectorMethod<int64_t(ZObject*, ZObject*)>;
using ZPredicate = ZSelectorMethod<bool(ZObject*)>;
// The same order as a plain function; the context is always null.
using ZCompareFunction = int64_t (*)(ZObject* first, ZObject* second, void* context);

// Options of indexOfObjectInSortedRange, tested in this order.
inline constexpr uint32_t kZBinarySearchFirstEqual = 0x100;
inline constexpr uint32_t kZBinarySearchLastEqual = 0x200;
inline constexpr uint32_t kZBinarySearchInsertionIndex = 0x400;

class ZArray : public ZObject {
 public:
  static constexpr char kClassName[] = "ZArray";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZArray, ZObject>(this, name); }

  // The index every search answers when it finds nothing.
  static constexpr uint64_t kNotFound = 0x7FFFFFFFFFFFFFFF;

  // A null object is never stored: the creators skip it.
  static ZSmartPtr<ZArray> create();
  static ZSmartPtr<ZArray> createWithObject(ZObject* object);
  template <class... Objects>
  static ZSmartPtr<ZArray> createWithObjects(const Objects&... objects);
  static ZSmartPtr<ZArray> createWithArray(const ZArray* array);

  // Holds the listed objects in order, each retained; what the property-list
  // reader builds arrays from.
  explicit ZArray(const ZTRawArray<ZObject*>& objects);

  virtual ZSmartPtr<ZEnumerator> objectEnumerator() const;
  virtual ZSmartPtr<ZObject> objectAtIndex(uint64_t index) const { return ZSmartPtr<ZObject>(m_storage[index]); }
  // Borrowed: valid while the array holds the element.
  virtual ZObject* objectAtIndexNoRetain(uint64_t index) const { return m_storage[index]; }
  // Both need a non-empty array.
  virtual ZSmartPtr<ZObject> firstObject() const { return objectAtIndex(0); }
  virtual ZSmartPtr<ZObject> lastObject() const { return objectAtIndex(count() - 1); }
  virtual uint64_t count() const { return m_storage.count(); }
  // The first element that answers isEqual for the object (the element is the
  // receiver).
  virtual uint64_t indexOfObject(const ZObject* object) const;
  // The same within [location, location + length); the part of the range past
  // the end of the array is not searched.
  virtual uint64_t indexOfObjectInRange(const ZObject* object, uint64_t location, uint64_t length) const;
  virtual bool containsObject(const ZObject* object) const { return indexOfObject(object) != kNotFound; }
  // The elements' descriptions joined by the separator.
  virtual ZSmartPtr<ZMutableString> componentsJoinedByString(const ZString* separator) const;
  // Binary search of a range sorted ascending by the comparator. The options
  // pick the first equal element, the last equal one, or the index after the
  // match or where the object would be inserted; without one of them the
  // answer is kNotFound. A range reaching past the end is cut at the end.
  virtual uint64_t indexOfObjectInSortedRange(ZObject* object, uint64_t location, uint64_t length, uint32_t options,
                                              ZComparator* comparator) const;
  virtual bool isSorted(ZComparator* comparator) const;
  virtual bool allObjectsPass(ZPredicate* predicate) const;

  // Retained and cast; null when the index is out of range or the element is no T.
  template <class T>
  ZSmartPtr<T> objectAtIndexAs(uint64_t index) const {
    return index < count() ? zCast<T>(m_storage[index]) : nullptr;
  }
  // The first element as a string, or null.
  ZSmartPtr<ZString> firstString() const;

  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  ZSmartPtr<ZString> description() const override;
  ZSmartPtr<ZObject> copy() const override;
  ZSmartPtr<ZObject> mutableCopy() const override;

 protected:
  explicit ZArray(uint8_t storageFlags = 0) : m_storage(storageFlags) {}
  ~ZArray() override;

  // Appends a non-null object, retained.
  void appendRetained(ZObject* object);

  ZTRawArray<ZObject*> m_storage;
};

class ZMutableArray : public ZArray {
 public:
  static constexpr char kClassName[] = "ZMutableArray";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMutableArray, ZArray>(this, name); }

  static ZSmartPtr<ZMutableArray> create();
  static ZSmartPtr<ZMutableArray> createWithObject(ZObject* object);
  static ZSmartPtr<ZMutableArray> createWithArray(const ZArray* array);

  ZSmartPtr<ZEnumerator> objectEnumerator() const override;

  // A null object is not added (nor inserted, nor stored by a replacement).
  virtual void addObject(ZObject* object);
  // A null array adds nothing.
  virtual void addObjectsFromArray(const ZArray* array);
  // index: 0 to count.
  virtual void insertObjectAtIndex(ZObject* object, uint64_t index);
  virtual void removeObjectAtIndex(uint64_t index);
  // Removes every element equal to the object.
  virtual void removeObject(const ZObject* object);
  virtual void removeAllObjects();
  virtual void removeFirstObject();
  virtual void removeLastObject();
  virtual void removeObjectsInRange(uint64_t location, uint64_t length);
  virtual void replaceObjectAtIndexWithObject(uint64_t index, ZObject* object);
  virtual void exchangeObjectAtIndex(uint64_t index, uint64_t otherIndex);
  // In-place quicksort; not stable.
  virtual void sortUsingFunction(ZCompareFunction compare);
  virtual void sortUsingComparator(ZComparator* comparator);
  // Keeps, in order, the elements the predicate accepts.
  virtual void filterUsingPredicate(ZPredicate* predicate);

  template <class T>
  void addObject(const ZSmartPtr<T>& object) {
    addObject(static_cast<ZObject*>(object.get()));
  }

 protected:
  ZMutableArray() : ZArray(ZTRawArray<ZObject*>::kGrowable) {}
};

// The stack cursor of a loop over an array: holds the array and walks it by
// index, so a mutable array may change under it (an insertion before the
// cursor repeats an element, a removal before it skips one).
class ZArrayIterator {
 public:
  explicit ZArrayIterator(const ZArray* array) : m_array(array) {}

  // The next element, or null at the end.
  ZSmartPtr<ZObject> next() {
    if (!m_array || m_index >= m_array->count()) return nullptr;
    return m_array->objectAtIndex(m_index++);
  }
  // The next element as a T; null at the end and also at an element that is no
  // T, so a loop over the typed steps ends at the first element of another class.
  template <class T>
  ZSmartPtr<T> nextAs() {
    return zCast<T>(next());
  }

 private:
  uint64_t m_index = 0;
  ZSmartPtr<const ZArray> m_array;
};

class ZArrayEnumerator : public ZEnumerator {
 public:
  static constexpr char kClassName[] = "ZArrayEnumerator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZArrayEnumerator, ZEnumerator>(this, name); }

  explicit ZArrayEnumerator(const ZArray* array) : m_cursor(array) {}
  ZSmartPtr<ZObject> nextObject() override { return m_cursor.next(); }

 private:
  ZArrayIterator m_cursor;
};

// What a mutable array hands out: the same walk under its own class name.
class ZMutableArrayEnumerator : public ZEnumerator {
 public:
  static constexpr char kClassName[] = "ZMutableArrayEnumerator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMutableArrayEnumerator, ZEnumerator>(this, name); }

  explicit ZMutableArrayEnumerator(const ZArray* array) : m_cursor(array) {}
  ZSmartPtr<ZObject> nextObject() override { return m_cursor.next(); }

 private:
  ZArrayIterator m_cursor;
};

// What the fixed-length builders accept: plain object pointers and smart pointers.
inline ZObject* zObjectArgument(ZObject* object) { return object; }
template <class T>
ZObject* zObjectArgument(const ZSmartPtr<T>& object) {
  return object.get();
}

template <class... Objects>
ZSmartPtr<ZArray> ZArray::createWithObjects(const Objects&... objects) {
  ZSmartPtr<ZArray> array = create();
  (array->appendRetained(zObjectArgument(objects)), ...);
  return array;
}
