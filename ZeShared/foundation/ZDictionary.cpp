#include "foundation/ZDictionary.h"

#include <algorithm>
#include <utility>

#include "foundation/ZNumber.h"
#include "foundation/ZString.h"

// --- ZDictionary

ZSmartPtr<ZDictionary> ZDictionary::create() { return ZSmartPtr<ZDictionary>(new ZDictionary()); }

ZSmartPtr<ZDictionary> ZDictionary::createWithObjectForKey(ZObject* object, ZObject* key) {
  ZSmartPtr<ZDictionary> dictionary = create();
  dictionary->insertIntoHashTable(key, object);
  return dictionary;
}

ZDictionary::ZDictionary(const ZTRawArray<ZObject*>& keys, const ZTRawArray<ZObject*>& values) {
  const uint64_t pairs = std::min(keys.count(), values.count());
  for (uint64_t i = 0; i < pairs; ++i) insertIntoHashTable(keys[i], values[i]);
}

void ZDictionary::insertIntoHashTable(ZObject* key, ZObject* value) {
  if (!key || !value) return;
  const uint64_t hash = key->hash();
  ZTDictionaryCons** link = m_table.find(key, hash);
  ZObject::retain(value);
  if (ZTDictionaryCons* node = *link) {
    ZObject::release(std::exchange(node->value, value));
    return;
  }
  ZObject::retain(key);
  m_table.attach(link, new ZTDictionaryCons{nullptr, hash, key, value});
}

void ZDictionary::insertEntriesOf(const ZDictionary* other) {
  if (!other) return;
  other->m_table.forEach([this](const ZTDictionaryCons* node) { insertIntoHashTable(node->key, node->value); });
}

ZSmartPtr<ZMutableArray> ZDictionary::allKeys() const {
  ZSmartPtr<ZMutableArray> keys = ZMutableArray::create();
  m_table.forEach([&keys](const ZTDictionaryCons* node) { keys->addObject(node->key); });
  return keys;
}

ZSmartPtr<ZMutableArray> ZDictionary::allValues() const {
  ZSmartPtr<ZMutableArray> values = ZMutableArray::create();
  m_table.forEach([&values](const ZTDictionaryCons* node) { values->addObject(node->value); });
  return values;
}

ZSmartPtr<ZEnumerator> ZDictionary::keyEnumerator() const { return zNew<ZDictionaryEnumerator>(this, true); }

ZSmartPtr<ZEnumerator> ZDictionary::objectEnumerator() const { return zNew<ZDictionaryEnumerator>(this, false); }

ZSmartPtr<ZObject> ZDictionary::objectForKey(const ZObject* key) const {
  const ZTDictionaryCons* node = m_table.lookup(key);
  return node ? ZSmartPtr<ZObject>(node->value) : nullptr;
}

bool ZDictionary::boolForKey(const ZObject* key) const {
  ZSmartPtr<ZNumber> number = objectForKeyAs<ZNumber>(key);
  return number && number->boolValue();
}

int32_t ZDictionary::intForKey(const ZObject* key) const {
  ZSmartPtr<ZNumber> number = objectForKeyAs<ZNumber>(key);
  return number ? number->intValue() : 0;
}

int64_t ZDictionary::longForKey(const ZObject* key) const {
  ZSmartPtr<ZNumber> number = objectForKeyAs<ZNumber>(key);
  return number ? number->longValue() : 0;
}

int64_t ZDictionary::longLongForKey(const ZObject* key) const {
  ZSmartPtr<ZNumber> number = objectForKeyAs<ZNumber>(key);
  return number ? number->longLongValue() : 0;
}

ZSmartPtr<ZString> ZDictionary::stringForKey(const ZObject* key) const { return objectForKeyAs<ZString>(key); }

bool ZDictionary::isEqual(const ZObject* other) const {
  const ZDictionary* dictionary = zCastBorrowed<ZDictionary>(other);
  if (!dictionary || dictionary->count() != count()) return false;
  bool equal = true;
  m_table.forEach([&](const ZTDictionaryCons* node) {
    if (!equal) return;
    const ZTDictionaryCons* match = dictionary->m_table.lookup(node->key);
    equal = match && node->value->isEqual(match->value);
  });
  return equal;
}

uint64_t ZDictionary::hash() const {
  uint64_t hash = 0;
  int hashed = 0;
  m_table.forEach([&](const ZTDictionaryCons* node) {
    if (hashed++ < 5) hash ^= node->key->hash() ^ node->value->hash();
  });
  return hash ^ count();
}

ZSmartPtr<ZString> ZDictionary::description() const {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  text->appendUTF8String("{\n");
  bool first = true;
  m_table.forEach([&](const ZTDictionaryCons* node) {
    if (!first) text->appendUTF8String(", \n");
    first = false;
    text->appendUTF8String("  ");
    text->appendDescription(node->key);
    text->appendUTF8String(": ");
    text->appendDescription(node->value);
  });
  text->appendUTF8String("}\n");
  return text;
}

ZSmartPtr<ZObject> ZDictionary::copy() const {
  ZSmartPtr<ZDictionary> copy = create();
  copy->insertEntriesOf(this);
  return copy;
}

ZSmartPtr<ZObject> ZDictionary::mutableCopy() const {
  ZSmartPtr<ZMutableDictionary> copy = ZMutableDictionary::create();
  copy->insertEntriesOf(this);
  return copy;
}

// --- ZMutableDictionary

ZSmartPtr<ZMutableDictionary> ZMutableDictionary::create() {
  return ZSmartPtr<ZMutableDictionary>(new ZMutableDictionary());
}

ZSmartPtr<ZMutableDictionary> ZMutableDictionary::createWithObjectForKey(ZObject* object, ZObject* key) {
  ZSmartPtr<ZMutableDictionary> dictionary = create();
  dictionary->insertIntoHashTable(key, object);
  return dictionary;
}

void ZMutableDictionary::setOrRemoveObjectForKey(ZObject* object, ZObject* key) {
  if (object) {
    insertIntoHashTable(key, object);
  } else {
    m_table.remove(key);
  }
}

void ZMutableDictionary::setBoolForKey(bool flag, ZObject* key) {
  insertIntoHashTable(key, ZNumber::numberWithBool(flag).get());
}

// --- ZDictionaryIterator

ZSmartPtr<ZObject> ZDictionaryIterator::next() {
  if (!m_dictionary) return nullptr;
  m_node = m_dictionary->m_table.next(m_node, &m_bucketIndex);
  if (!m_node) return nullptr;
  return ZSmartPtr<ZObject>(m_keys ? m_node->key : m_node->value);
}
