#include "foundation/ZAttributedString.h"

ZSmartPtr<ZAttributedString> ZAttributedString::create(const ZString* string, const ZRange* runs, uint64_t runCount,
                                                       const ZArray* attributes) {
  const uint64_t attributeCount = attributes ? attributes->count() : 0;
  if (!string || attributeCount != runCount || (runCount && !runs)) return nullptr;
  for (uint64_t index = 0; index < attributeCount; ++index)
    if (!zCastBorrowed<ZDictionary>(attributes->objectAtIndexNoRetain(index))) return nullptr;

  ZSmartPtr<ZAttributedString> text(new ZAttributedString());
  text->m_string.reset(const_cast<ZString*>(string));
  text->m_runs.replace(0, 0, runs, runCount);
  text->m_attributes = attributes ? ZArray::createWithArray(attributes) : ZArray::create();
  return text;
}

ZAttributedString::~ZAttributedString() = default;

ZSmartPtr<ZAttributedStringEnumerator> ZAttributedString::attributeEnumerator() const {
  return ZSmartPtr<ZAttributedStringEnumerator>(new ZAttributedStringEnumerator(this));
}

ZAttributedStringEnumerator::ZAttributedStringEnumerator(const ZAttributedString* text)
    : m_text(text), m_attributes(text->m_attributes) {}

ZAttributedStringEnumerator::~ZAttributedStringEnumerator() = default;

ZSmartPtr<ZObject> ZAttributedStringEnumerator::nextObject() { return nextObject(nullptr); }

ZSmartPtr<ZDictionary> ZAttributedStringEnumerator::nextObject(ZRange* range) {
  if (m_index >= m_text->m_runs.count()) return nullptr;
  if (range) *range = m_text->m_runs[m_index];
  return m_attributes->objectAtIndexAs<ZDictionary>(m_index++);
}
