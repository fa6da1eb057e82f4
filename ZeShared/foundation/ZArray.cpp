#include "foundation/ZArray.h"

#include <algorithm>
#include <utility>

#include "foundation/ZString.h"

namespace {

// Quicksort over [lo, hi] with the middle element as pivot value. Only the
// smaller side of each partition recurses, so the depth stays logarithmic
// whatever the order of the input; the partitions themselves, and so the
// result, are the same as sorting the left side first.
template <class Compare>
void quickSort(ZObject** elements, int64_t lo, int64_t hi, const Compare& compare) {
  while (lo < hi) {
    ZObject* const pivot = elements[lo + (hi - lo) / 2];
    int64_t i = lo;
    int64_t j = hi;
    do {
      while (compare(elements[i], pivot) < 0) ++i;
      while (compare(elements[j], pivot) > 0) --j;
      if (i <= j) std::swap(elements[i++], elements[j--]);
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) quickSort(elements, lo, j, compare);
      lo = i;
    } else {
      if (i < hi) quickSort(elements, i, hi, compare);
      hi = j;
    }
  }
}

template <class Compare>
void sortStorage(ZTRawArray<ZObject*>& storage, const Compare& compare) {
  if (storage.count() > 1) quickSort(storage.elements(), 0, static_cast<int64_t>(storage.count()) - 1, compare);
}

// Takes [location, location + length) out of the storage and releases the
// elements in index order afterwards, so a destructor that reaches back into
// the array finds it consistent.
void removeAndRelease(ZTRawArray<ZObject*>& storage, uint64_t location, uint64_t length) {
  if (length == 0) return;
  ZTRawArray<ZObject*> removed;
  removed.replace(0, 0, storage.elements() + location, length);
  storage.replace(location, length, nullptr, 0);
  for (uint64_t i = 0; i < length; ++i) ZObject::release(removed[i]);
}

}  // namespace

// --- ZArray

ZSmartPtr<ZArray> ZArray::create() { return ZSmartPtr<ZArray>(new ZArray()); }

ZSmartPtr<ZArray> ZArray::createWithObject(ZObject* object) {
  ZSmartPtr<ZArray> array = create();
  array->appendRetained(object);
  return array;
}

ZSmartPtr<ZArray> ZArray::createWithArray(const ZArray* array) {
  if (!array) return create();
  return ZSmartPtr<ZArray>(new ZArray(array->m_storage));
}

ZArray::ZArray(const ZTRawArray<ZObject*>& objects) : m_storage(0) {
  const uint64_t present = static_cast<uint64_t>(
      std::count_if(objects.elements(), objects.elements() + objects.count(), [](ZObject* o) { return o; }));
  m_storage.resize(present);
  uint64_t next = 0;
  for (uint64_t i = 0; i < objects.count(); ++i) {
    if (!objects[i]) continue;
    ZObject::retain(objects[i]);
    m_storage[next++] = objects[i];
  }
}

ZArray::~ZArray() {
  for (uint64_t i = 0; i < m_storage.count(); ++i) ZObject::release(m_storage[i]);
}

void ZArray::appendRetained(ZObject* object) {
  if (!object) return;
  ZObject::retain(object);
  m_storage.append(object);
}

ZSmartPtr<ZEnumerator> ZArray::objectEnumerator() const { return zNew<ZArrayEnumerator>(this); }

uint64_t ZArray::indexOfObject(const ZObject* object) const {
  for (uint64_t i = 0; i < m_storage.count(); ++i)
    if (m_storage[i]->isEqual(object)) return i;
  return kNotFound;
}

uint64_t ZArray::indexOfObjectInRange(const ZObject* object, uint64_t location, uint64_t length) const {
  const uint64_t end = location + length;
  if (length == 0 || end < location) return kNotFound;
  for (uint64_t i = location; i < std::min(end, m_storage.count()); ++i)
    if (m_storage[i]->isEqual(object)) return i;
  return kNotFound;
}

ZSmartPtr<ZMutableString> ZArray::componentsJoinedByString(const ZString* separator) const {
  ZSmartPtr<ZMutableString> joined = ZMutableString::create();
  for (uint64_t i = 0; i < m_storage.count(); ++i) {
    if (i > 0) joined->appendString(separator);
    joined->appendString(m_storage[i]->description().get());
  }
  return joined;
}

uint64_t ZArray::indexOfObjectInSortedRange(ZObject* object, uint64_t location, uint64_t length, uint32_t options,
                                            ZComparator* comparator) const {
  if (!(options & (kZBinarySearchFirstEqual | kZBinarySearchLastEqual | kZBinarySearchInsertionIndex)))
    return kNotFound;
  location = std::min(location, m_storage.count());
  length = std::min(length, m_storage.count() - location);
  const int64_t first = static_cast<int64_t>(location);
  const int64_t last = first + static_cast<int64_t>(length) - 1;

  int64_t lo = first;
  int64_t hi = last;
  int64_t found = -1;
  while (hi >= lo) {
    const int64_t mid = (lo + hi) / 2;
    const int64_t order = comparator->invoke(m_storage[mid], object);
    if (order < 0) {
      lo = mid + 1;
    } else if (order > 0) {
      hi = mid - 1;
    } else {
      found = mid;
      break;
    }
  }

  if (options & kZBinarySearchFirstEqual) {
    if (found < 0) return kNotFound;
    int64_t result = found;
    for (int64_t i = found - 1; i >= first; --i)
      if (comparator->invoke(m_storage[found], m_storage[i]) == 0) result = i;
    return static_cast<uint64_t>(result);
  }
  if (options & kZBinarySearchLastEqual) {
    if (found < 0) return kNotFound;
    int64_t result = found;
    for (int64_t i = found + 1; i <= last; ++i)
      if (comparator->invoke(m_storage[found], m_storage[i]) == 0) result = i;
    return static_cast<uint64_t>(result);
  }
  return static_cast<uint64_t>((found >= 0 ? found : hi) + 1);
}

bool ZArray::isSorted(ZComparator* comparator) const {
  for (uint64_t i = 1; i < m_storage.count(); ++i)
    if (comparator->invoke(m_storage[i - 1], m_storage[i]) > 0) return false;
  return true;
}

bool ZArray::allObjectsPass(ZPredicate* predicate) const {
  for (uint64_t i = 0; i < m_storage.count(); ++i)
    if (!predicate->invoke(m_storage[i])) return false;
  return true;
}

ZSmartPtr<ZString> ZArray::firstString() const { return objectAtIndexAs<ZString>(0); }

bool ZArray::isEqual(const ZObject* other) const {
  const ZArray* array = zCastBorrowed<ZArray>(other);
  if (!array || array->count() != count()) return false;
  for (uint64_t i = 0; i < count(); ++i)
    if (!m_storage[i]->isEqual(array->objectAtIndexNoRetain(i))) return false;
  return true;
}

uint64_t ZArray::hash() const {
  const uint64_t hashed = std::min<uint64_t>(m_storage.count(), 5);
  uint64_t hash = hashed;
  for (uint64_t i = 0; i < hashed; ++i) hash ^= m_storage[i]->hash();
  return hash;
}

ZSmartPtr<ZString> ZArray::description() const {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  text->appendCharacter(u'[');
  for (uint64_t i = 0; i < m_storage.count(); ++i) {
    if (i > 0) text->appendUTF8String(", ");
    text->appendString(m_storage[i]->description().get());
  }
  text->appendCharacter(u']');
  return text;
}

ZSmartPtr<ZObject> ZArray::copy() const { return createWithArray(this); }

ZSmartPtr<ZObject> ZArray::mutableCopy() const { return ZMutableArray::createWithArray(this); }

// --- ZMutableArray

ZSmartPtr<ZMutableArray> ZMutableArray::create() { return ZSmartPtr<ZMutableArray>(new ZMutableArray()); }

ZSmartPtr<ZMutableArray> ZMutableArray::createWithObject(ZObject* object) {
  ZSmartPtr<ZMutableArray> array = create();
  array->appendRetained(object);
  return array;
}

ZSmartPtr<ZMutableArray> ZMutableArray::createWithArray(const ZArray* array) {
  ZSmartPtr<ZMutableArray> copy = create();
  if (!array) return copy;
  const uint64_t count = array->count();
  copy->m_storage.resize(count);
  for (uint64_t i = 0; i < count; ++i) {
    ZObject* element = array->objectAtIndexNoRetain(i);
    ZObject::retain(element);
    copy->m_storage[i] = element;
  }
  return copy;
}

ZSmartPtr<ZEnumerator> ZMutableArray::objectEnumerator() const { return zNew<ZMutableArrayEnumerator>(this); }

void ZMutableArray::addObject(ZObject* object) { appendRetained(object); }

void ZMutableArray::addObjectsFromArray(const ZArray* array) {
  if (!array) return;
  // Counted once, so an array appended to itself doubles instead of growing forever.
  const uint64_t count = array->count();
  for (uint64_t i = 0; i < count; ++i) addObject(array->objectAtIndexNoRetain(i));
}

void ZMutableArray::insertObjectAtIndex(ZObject* object, uint64_t index) {
  if (!object) return;
  ZObject::retain(object);
  m_storage.replace(index, 0, &object, 1);
}

void ZMutableArray::removeObjectAtIndex(uint64_t index) {
  ZObject* removed = m_storage[index];
  m_storage.removeAtIndex(index);
  ZObject::release(removed);
}

void ZMutableArray::removeObject(const ZObject* object) {
  // The object may be one of the elements, borrowed from this very array: hold
  // it until the walk is over, so removing its last reference cannot free it
  // under the comparisons still to come.
  const ZSmartPtr<const ZObject> held(object);
  uint64_t i = 0;
  while (i < count()) {
    if (m_storage[i]->isEqual(object)) {
      removeObjectAtIndex(i);
    } else {
      ++i;
    }
  }
}

void ZMutableArray::removeAllObjects() { removeAndRelease(m_storage, 0, m_storage.count()); }

void ZMutableArray::removeFirstObject() {
  ZObject* removed = m_storage[0];
  m_storage.removeAtIndex(0);
  ZObject::release(removed);
}

void ZMutableArray::removeLastObject() {
  ZObject* removed = m_storage[m_storage.count() - 1];
  m_storage.removeAtIndex(m_storage.count() - 1);
  ZObject::release(removed);
}

void ZMutableArray::removeObjectsInRange(uint64_t location, uint64_t length) {
  removeAndRelease(m_storage, location, length);
}

void ZMutableArray::replaceObjectAtIndexWithObject(uint64_t index, ZObject* object) {
  if (!object) return;
  ZObject::retain(object);
  ZObject* old = std::exchange(m_storage[index], object);
  ZObject::release(old);
}

void ZMutableArray::exchangeObjectAtIndex(uint64_t index, uint64_t otherIndex) {
  std::swap(m_storage[index], m_storage[otherIndex]);
}

void ZMutableArray::sortUsingFunction(ZCompareFunction compare) {
  sortStorage(m_storage, [compare](ZObject* a, ZObject* b) { return compare(a, b, nullptr); });
}

void ZMutableArray::sortUsingComparator(ZComparator* comparator) {
  const ZSmartPtr<ZComparator> held(comparator);
  sortStorage(m_storage, [comparator](ZObject* a, ZObject* b) { return comparator->invoke(a, b); });
}

void ZMutableArray::filterUsingPredicate(ZPredicate* predicate) {
  uint64_t i = 0;
  while (i < count()) {
    if (predicate->invoke(m_storage[i])) {
      ++i;
    } else {
      removeObjectAtIndex(i);
    }
  }
}
