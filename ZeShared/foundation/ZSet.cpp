#include "foundation/ZSet.h"

#include <utility>

#include "foundation/ZString.h"

// --- ZSet

ZSet::ZSet(const ZTRawArray<ZObject*>& objects) {
  for (uint64_t i = 0; i < objects.count(); ++i) insertIntoHashTable(objects[i]);
}

void ZSet::insertIntoHashTable(ZObject* object) {
  if (!object) return;
  const uint64_t hash = object->hash();
  ZTSetCons** link = m_table.find(object, hash);
  ZObject::retain(object);
  if (ZTSetCons* node = *link) {
    ZObject::release(std::exchange(node->element, object));
    return;
  }
  m_table.attach(link, new ZTSetCons{nullptr, hash, object});
}

void ZSet::insertElementsOf(const ZSet* other) {
  if (!other) return;
  other->m_table.forEach([this](const ZTSetCons* node) { insertIntoHashTable(node->element); });
}

ZSmartPtr<ZMutableArray> ZSet::allObjects() const {
  ZSmartPtr<ZMutableArray> objects = ZMutableArray::create();
  m_table.forEach([&objects](const ZTSetCons* node) { objects->addObject(node->element); });
  return objects;
}

ZSmartPtr<ZEnumerator> ZSet::objectEnumerator() const { return zNew<ZSetEnumerator>(this); }

ZSmartPtr<ZObject> ZSet::member(const ZObject* object) const {
  const ZTSetCons* node = m_table.lookup(object);
  return node ? ZSmartPtr<ZObject>(node->element) : nullptr;
}

bool ZSet::isEqual(const ZObject* other) const {
  const ZSet* set = zCastBorrowed<ZSet>(other);
  if (!set || set->count() != count()) return false;
  bool equal = true;
  m_table.forEach([&](const ZTSetCons* node) {
    if (!equal) return;
    const ZTSetCons* match = set->m_table.lookup(node->element);
    equal = match && node->element->isEqual(match->element);
  });
  return equal;
}

uint64_t ZSet::hash() const {
  uint64_t hash = 0;
  int hashed = 0;
  m_table.forEach([&](const ZTSetCons* node) {
    if (hashed++ < 10) hash ^= node->element->hash();
  });
  return hash;
}

ZSmartPtr<ZString> ZSet::description() const {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  text->appendUTF8String("{s: ");
  m_table.forEach([&text](const ZTSetCons* node) {
    text->appendString(node->element->description().get());
    text->appendCharacter(u' ');
  });
  text->appendCharacter(u'}');
  return text;
}

ZSmartPtr<ZObject> ZSet::copy() const {
  ZSmartPtr<ZSet> copy(new ZSet());
  copy->insertElementsOf(this);
  return copy;
}

ZSmartPtr<ZObject> ZSet::mutableCopy() const {
  ZSmartPtr<ZMutableSet> copy = ZMutableSet::create();
  copy->insertElementsOf(this);
  return copy;
}

// --- ZMutableSet

ZSmartPtr<ZMutableSet> ZMutableSet::create() { return ZSmartPtr<ZMutableSet>(new ZMutableSet()); }

void ZMutableSet::addObjectsFromArray(const ZArray* array) {
  if (!array) return;
  for (uint64_t i = 0; i < array->count(); ++i) insertIntoHashTable(array->objectAtIndexNoRetain(i));
}

// --- ZSetIterator

ZSmartPtr<ZObject> ZSetIterator::next() {
  if (!m_set) return nullptr;
  m_node = m_set->m_table.next(m_node, &m_bucketIndex);
  return m_node ? ZSmartPtr<ZObject>(m_node->element) : nullptr;
}
