#include "app/connection/CYClipboard.h"

#include "foundation/ZNumber.h"

namespace {

const ZString* dataKey() { return cyClipboardName<kCYClipboardItemData>(); }

// The three text types, in the order they are stored and read, and their
// encodings.
constexpr int kTextTypeCount = 3;
constexpr ZStringEncoding kTextEncodings[kTextTypeCount] = {kZStringEncodingUTF8, kZStringEncodingUTF16BE,
                                                            kZStringEncodingUTF16LE};

const ZString* textType(int index) {
  static const ZString* const kTypes[kTextTypeCount] = {cyClipboardName<kCYClipboardTypeUTF8Text>(),
                                                        cyClipboardName<kCYClipboardTypeUTF16ExternalText>(),
                                                        cyClipboardName<kCYClipboardTypeUTF16Text>()};
  return kTypes[index];
}

// The item's "data" as a data object; null for a promise or another value.
ZData* itemData(const ZObject* item) {
  const ZDictionary* dictionary = zCastBorrowed<ZDictionary>(item);
  if (!dictionary) return nullptr;
  ZSmartPtr<ZObject> value = dictionary->objectForKey(dataKey());
  return zCastBorrowed<ZData>(value.get());
}

}  // namespace

ZSmartPtr<CYClipboard> CYClipboard::create() { return zNew<CYClipboard>(); }

CYClipboard::CYClipboard()
    : m_types(ZMutableArray::create()),
      m_items(ZMutableArray::create()),
      m_filePaths(ZMutableArray::create()),
      m_typeIndex(ZMutableDictionary::create()) {}

uint64_t CYClipboard::indexOfType(const ZString* type) const {
  if (!type) return ZArray::kNotFound;
  ZSmartPtr<ZNumber> index = m_typeIndex->objectForKeyAs<ZNumber>(type);
  return index ? index->unsignedLongLongValue() : ZArray::kNotFound;
}

void CYClipboard::rebuildTypeIndex() {
  m_typeIndex->removeAllObjects();
  for (uint64_t i = 0; i < m_types->count(); ++i)
    m_typeIndex->setObjectForKey(ZNumber::numberWithUnsignedLongLong(i), m_types->objectAtIndexNoRetain(i));
}

ZSmartPtr<ZMutableDictionary> CYClipboard::setItem(const ZString* type, ZData* data) {
  if (!type) return nullptr;
  ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
  if (data) item->setObjectForKey(data, const_cast<ZString*>(dataKey()));
  listItem(type, item.get());
  return item;
}

void CYClipboard::listItem(const ZString* type, ZMutableDictionary* item) {
  const uint64_t index = indexOfType(type);
  if (index != ZArray::kNotFound) {
    m_items->replaceObjectAtIndexWithObject(index, item);
    return;
  }
  // A private immutable copy: a caller's mutable string changing later must
  // not change the listed name or its place in the index.
  ZSmartPtr<ZString> name = zCopyAs<ZString>(type);
  m_typeIndex->setObjectForKey(ZNumber::numberWithUnsignedLongLong(m_types->count()), name);
  m_types->addObject(name);
  m_items->addObject(item);
}

ZSmartPtr<ZMutableDictionary> CYClipboard::itemForType(const ZString* type) const {
  const uint64_t index = indexOfType(type);
  return index == ZArray::kNotFound ? nullptr : m_items->objectAtIndexAs<ZMutableDictionary>(index);
}

ZSmartPtr<ZData> CYClipboard::dataForType(const ZString* type) const {
  const uint64_t index = indexOfType(type);
  if (index == ZArray::kNotFound) return nullptr;
  return ZSmartPtr<ZData>(itemData(m_items->objectAtIndexNoRetain(index)));
}

void CYClipboard::clear() {
  m_types->removeAllObjects();
  m_items->removeAllObjects();
  m_filePaths->removeAllObjects();
  m_typeIndex->removeAllObjects();
  m_bitmap = nullptr;
  m_rawData = nullptr;
}

void CYClipboard::setItems(const ZDictionary* items) {
  clear();
  if (!items) return;
  ZDictionaryIterator keys(items, true);
  while (ZSmartPtr<ZObject> key = keys.next()) {
    const ZString* type = zCastBorrowed<ZString>(key.get());
    ZSmartPtr<ZMutableDictionary> item =
        zMutableCopyAs<ZMutableDictionary>(zCastBorrowed<ZDictionary>(items->objectForKey(key.get()).get()));
    if (type && item) listItem(type, item.get());
  }
}

void CYClipboard::removeType(const ZString* type) {
  const uint64_t index = indexOfType(type);
  if (index == ZArray::kNotFound) return;
  m_types->removeObjectAtIndex(index);
  m_items->removeObjectAtIndex(index);
  rebuildTypeIndex();
}

void CYClipboard::clearDataForType(const ZString* type) {
  ZSmartPtr<ZMutableDictionary> item = itemForType(type);
  if (item) item->setObjectForKey(ZData::createWithBytes(nullptr, 0), const_cast<ZString*>(dataKey()));
}

bool CYClipboard::hasNoData() const {
  for (uint64_t i = 0; i < m_items->count(); ++i)
    if (itemData(m_items->objectAtIndexNoRetain(i))) return false;
  return true;
}

uint64_t CYClipboard::totalDataLength() const {
  uint64_t total = 0;
  for (uint64_t i = 0; i < m_items->count(); ++i)
    if (const ZData* data = itemData(m_items->objectAtIndexNoRetain(i))) total += data->length();
  return total;
}

ZSmartPtr<ZString> CYClipboard::largestType() const {
  uint64_t longest = 0;
  uint64_t found = ZArray::kNotFound;
  for (uint64_t i = 0; i < m_items->count(); ++i) {
    const ZData* data = itemData(m_items->objectAtIndexNoRetain(i));
    if (data && data->length() > longest) {
      longest = data->length();
      found = i;
    }
  }
  return found == ZArray::kNotFound ? nullptr : m_types->objectAtIndexAs<ZString>(found);
}

ZSmartPtr<ZString> CYClipboard::description() const {
  if (hasNoData()) return ZString::createWithCFormat("CYClipboard\ntypes: %Z", m_types);
  return ZString::createWithCFormat("CYClipboard\ntypes: %Z\ncontents: %Z", m_types, m_items);
}

int32_t CYClipboard::setText(const ZString* text) {
  for (int i = 0; i < kTextTypeCount; ++i) {
    ZSmartPtr<ZData> encoded = text ? text->dataUsingEncoding(kTextEncodings[i]) : nullptr;
    setItem(textType(i), encoded.get());
  }
  return 0;
}

ZSmartPtr<ZString> CYClipboard::text() const {
  if (ZSmartPtr<ZData> utf8 = dataForType(textType(0)))
    return ZString::createWithData(utf8.get(), kZStringEncodingUTF8);
  if (ZSmartPtr<ZData> external = dataForType(textType(1))) {
    const uint8_t* bytes = external->bytes();
    const bool littleEndian = external->length() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    return ZString::createWithData(external.get(), littleEndian ? kZStringEncodingUTF16LE : kZStringEncodingUTF16BE);
  }
  if (ZSmartPtr<ZData> utf16 = dataForType(textType(2)))
    return ZString::createWithData(utf16.get(), kZStringEncodingUTF16LE);
  return nullptr;
}

bool CYClipboard::hasText() const {
  for (int i = 0; i < kTextTypeCount; ++i)
    if (indexOfType(textType(i)) != ZArray::kNotFound) return true;
  return false;
}

bool CYClipboard::isTextType(const ZString* type) {
  for (int i = 0; i < kTextTypeCount; ++i)
    if (ZObject::isEqualObjects(type, textType(i))) return true;
  return false;
}

int32_t CYClipboard::setRTF(const ZString* rtf) {
  if (!rtf) return setRTFData(nullptr);
  ZSmartPtr<ZData> bytes = rtf->dataUsingEncoding(kZStringEncodingUTF8);
  if (bytes) setRTFData(bytes.get());
  return 0;
}

ZSmartPtr<ZString> CYClipboard::rtf() const {
  ZSmartPtr<ZData> bytes = dataForType(cyClipboardName<kCYClipboardTypeRTF>());
  return bytes ? ZString::createWithData(bytes.get(), kZStringEncodingUTF8) : nullptr;
}
