#include "foundation/ZPropertyListWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDebugPrint.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNull.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZSet.h"
#include "foundation/ZString.h"

// The kinds of values, which share one object among equal values, come first.
enum class ZPropertyListWriter::Kind : uint8_t { kNumber, kData, kDate, kString, kArray, kSet, kDictionary, kNull };

struct ZPropertyListWriter::Entry {
  const ZObject* object;
  // The object cast to the class its kind names (null for the null object).
  const void* typed;
  Kind kind;
  // Set while the container's children are collected: meeting it again then
  // means it contains itself.
  bool collecting;
  uint32_t nesting;
  // The container's child indexes in m_references: `count` of them, twice
  // that for a dictionary (keys, then values).
  uint64_t firstReference;
  uint64_t count;
};

namespace {}  // namespace

bool ZPropertyListWriter::SameValue::operator()(const ZObject* a, const ZObject* b) const {
  if (a == b) return true;
  const ZNumber* first = zCastBorrowed<ZNumber>(a);
  const ZNumber* second = zCastBorrowed<ZNumber>(b);
  if (!first || !second) return !first && !second && a->isEqual(b);
  if (first->type() != second->type()) return false;
  switch (first->type()) {
    case kZNumberFloat:
      return std::bit_cast<uint32_t>(first->floatValue()) == std::bit_cast<uint32_t>(second->floatValue());
    case kZNumberDouble:
      return std::bit_cast<uint64_t>(first->doubleValue()) == std::bit_cast<uint64_t>(second->doubleValue());
    default: return first->isEqual(second);
  }
}

ZPropertyListWriter::ZPropertyListWriter(ZMutableData* data)
    : m_data(data), m_start(data->length()), m_end(data->length()) {}

ZPropertyListWriter::~ZPropertyListWriter() = default;

ZSmartPtr<ZMutableData> ZPropertyListWriter::dataWithObject(const ZObject* object) {
  ZSmartPtr<ZMutableData> data = ZMutableData::create();
  if (writeToData(object, data.get()) != 0) return nullptr;
  return data;
}

int32_t ZPropertyListWriter::writeToData(const ZObject* object, ZMutableData* data) {
  if (!data) return kZResultInvalidArguments;
  ZSmartPtr<ZPropertyListWriter> writer(new ZPropertyListWriter(data));
  const int32_t result = writer->write(object);
  // The data grew ahead of the writing; it keeps exactly what was written, or
  // nothing of it after a failure. Shrinking never fails.
  data->setLength(result == 0 ? writer->m_end : writer->m_start);
  return result;
}

int32_t ZPropertyListWriter::write(const ZObject* object) {
  uint64_t top = 0;
  uint32_t nesting = 0;
  if (const int32_t result = collect(object, 0, &top, &nesting); result != 0) return result;

  const uint64_t count = m_entries.size();
  const uint32_t referenceSize = count < 256 ? 1 : count <= 65536 ? 2 : count <= 0xFFFFFFFF ? 4 : 8;
  appendBytes("bplist00", ZPropertyList::kHeaderLength);
  m_offsets.reserve(count);
  for (const Entry& entry : m_entries) {
    m_offsets.push_back(m_end - m_start);
    if (const int32_t result = writeObject(entry, referenceSize); result != 0) return result;
  }

  const uint64_t tableOffset = m_end - m_start;
  const uint32_t offsetSize = tableOffset < 256 ? 1 : tableOffset <= 65536 ? 2 : tableOffset <= INT32_MAX ? 4 : 8;
  for (uint64_t offset : m_offsets) appendUnsigned(offset, offsetSize);
  const uint8_t sizes[8] = {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(offsetSize), static_cast<uint8_t>(referenceSize)};
  appendBytes(sizes, sizeof sizes);
  appendUnsigned(count, 8);
  appendUnsigned(0, 8);  // the top object is always the first
  appendUnsigned(tableOffset, 8);
  return m_result;
}

int32_t ZPropertyListWriter::collect(const ZObject* object, uint32_t depth, uint64_t* index, uint32_t* nesting) {
  Kind kind;
  const void* typed = nullptr;
  if (!object || zCastBorrowed<ZNull>(object)) {
    kind = Kind::kNull;
  } else if ((typed = zCastBorrowed<ZNumber>(object))) {
    kind = Kind::kNumber;
  } else if ((typed = zCastBorrowed<ZData>(object))) {
    kind = Kind::kData;
  } else if ((typed = zCastBorrowed<ZDate>(object))) {
    kind = Kind::kDate;
  } else if ((typed = zCastBorrowed<ZString>(object))) {
    kind = Kind::kString;
  } else if ((typed = zCastBorrowed<ZArray>(object))) {
    kind = Kind::kArray;
  } else if ((typed = zCastBorrowed<ZSet>(object))) {
    kind = Kind::kSet;
  } else if ((typed = zCastBorrowed<ZDictionary>(object))) {
    kind = Kind::kDictionary;
  } else {
    zDebugPrint("ZPropertyListWriter: unsupported data type %s", object->className());
    return kZResultFail;
  }

  *nesting = 0;
  const uint64_t next = m_entries.size();
  if (kind <= Kind::kString) {
    const auto [found, added] = m_valueIndexes.try_emplace(object, next);
    *index = found->second;
    if (added) m_entries.push_back({object, typed, kind, false, 0, 0, 0});
    return 0;
  }

  const auto [found, added] = m_objectIndexes.try_emplace(object, next);
  *index = found->second;
  if (!added) {
    const Entry& entry = m_entries[found->second];
    if (entry.collecting) {
      zDebugPrint("ZPropertyListWriter: a container contains itself");
      return kZResultInvalidArguments;
    }
    if (depth + entry.nesting > ZPropertyList::kMaximumNesting) {
      zDebugPrint("ZPropertyListWriter: nested too deeply");
      return kZResultInvalidArguments;
    }
    *nesting = entry.nesting;
    return 0;
  }
  m_entries.push_back({object, typed, kind, false, 0, 0, 0});
  if (kind == Kind::kNull) return 0;
  if (depth >= ZPropertyList::kMaximumNesting) {
    zDebugPrint("ZPropertyListWriter: nested too deeply");
    return kZResultInvalidArguments;
  }
  return collectChildren(next, depth, nesting);
}

int32_t ZPropertyListWriter::collectChildren(uint64_t index, uint32_t depth, uint32_t* nesting) {
  // m_entries and m_references grow while the children are collected, so
  // both are reached by index only.
  const Kind kind = m_entries[index].kind;
  const void* typed = m_entries[index].typed;
  uint64_t count = 0;
  switch (kind) {
    case Kind::kArray: count = static_cast<const ZArray*>(typed)->count(); break;
    case Kind::kSet: count = static_cast<const ZSet*>(typed)->count(); break;
    default: count = static_cast<const ZDictionary*>(typed)->count(); break;
  }
  const uint64_t first = m_references.size();
  m_references.resize(first + (kind == Kind::kDictionary ? 2 * count : count));
  m_entries[index].firstReference = first;
  m_entries[index].count = count;
  m_entries[index].collecting = true;

  uint32_t deepest = 0;
  auto visit = [&](const ZObject* child, uint64_t slot) {
    uint64_t childIndex = 0;
    uint32_t childNesting = 0;
    const int32_t result = collect(child, depth + 1, &childIndex, &childNesting);
    m_references[slot] = childIndex;
    deepest = std::max(deepest, childNesting);
    return result;
  };

  int32_t result = 0;
  if (kind == Kind::kArray) {
    const auto* array = static_cast<const ZArray*>(typed);
    for (uint64_t i = 0; i < count && result == 0; ++i) result = visit(array->objectAtIndexNoRetain(i), first + i);
  } else if (kind == Kind::kSet) {
    ZSetIterator elements(static_cast<const ZSet*>(typed));
    for (uint64_t i = 0; i < count && result == 0; ++i) result = visit(elements.next().get(), first + i);
  } else {
    const auto* dictionary = static_cast<const ZDictionary*>(typed);
    ZDictionaryIterator keys(dictionary, true);
    for (uint64_t i = 0; i < count && result == 0; ++i) result = visit(keys.next().get(), first + i);
    ZDictionaryIterator values(dictionary, false);
    for (uint64_t i = 0; i < count && result == 0; ++i) result = visit(values.next().get(), first + count + i);
  }
  if (result != 0) return result;

  m_entries[index].collecting = false;
  m_entries[index].nesting = deepest + 1;
  *nesting = deepest + 1;
  return 0;
}

int32_t ZPropertyListWriter::writeObject(const Entry& entry, uint32_t referenceSize) {
  switch (entry.kind) {
    case Kind::kNull: {
      const uint8_t marker = ZPropertyList::kMarkerNull;
      appendBytes(&marker, 1);
      break;
    }
    case Kind::kNumber: {
      const auto* number = static_cast<const ZNumber*>(entry.typed);
      uint8_t marker = 0;
      switch (number->type()) {
        case kZNumberBool:
          marker = number->boolValue() ? ZPropertyList::kMarkerTrue : ZPropertyList::kMarkerFalse;
          appendBytes(&marker, 1);
          break;
        case kZNumberFloat:
          marker = ZPropertyList::kMarkerFloat;
          appendBytes(&marker, 1);
          appendUnsigned(std::bit_cast<uint32_t>(number->floatValue()), 4);
          break;
        case kZNumberDouble:
          marker = ZPropertyList::kMarkerDouble;
          appendBytes(&marker, 1);
          appendUnsigned(std::bit_cast<uint64_t>(number->doubleValue()), 8);
          break;
        case kZNumberUInt64:
          // Sixteen bytes, the high eight zero: readers take an eight-byte
          // integer as signed.
          marker = ZPropertyList::kTypeInteger | 4;
          appendBytes(&marker, 1);
          appendUnsigned(0, 8);
          appendUnsigned(number->unsignedLongLongValue(), 8);
          break;
        default: appendInteger(number->longLongValue()); break;
      }
      break;
    }
    case Kind::kData: {
      const auto* data = static_cast<const ZData*>(entry.typed);
      appendMarker(ZPropertyList::kTypeData, data->length());
      appendBytes(data->bytes(), data->length());
      break;
    }
    case Kind::kDate: {
      const uint8_t marker = ZPropertyList::kMarkerDate;
      appendBytes(&marker, 1);
      appendUnsigned(std::bit_cast<uint64_t>(static_cast<const ZDate*>(entry.typed)->secondsSinceReferenceDate()), 8);
      break;
    }
    case Kind::kString: {
      const auto* string = static_cast<const ZString*>(entry.typed);
      const auto length = static_cast<uint64_t>(string->length());
      const char16_t* units = length > 0 ? string->characters() : nullptr;
      const bool ascii = std::all_of(units, units + length, [](char16_t unit) { return unit < 0x80; });
      appendMarker(ascii ? ZPropertyList::kTypeASCIIString : ZPropertyList::kTypeUTF16String, length);
      if (uint8_t* at = reserve(ascii ? length : 2 * length)) {
        for (uint64_t i = 0; i < length; ++i) {
          if (ascii) {
            at[i] = static_cast<uint8_t>(units[i]);
          } else {
            at[2 * i] = static_cast<uint8_t>(units[i] >> 8);
            at[2 * i + 1] = static_cast<uint8_t>(units[i]);
          }
        }
      }
      break;
    }
    case Kind::kArray:
    case Kind::kSet:
    case Kind::kDictionary: {
      const uint8_t type = entry.kind == Kind::kArray ? ZPropertyList::kTypeArray
                           : entry.kind == Kind::kSet ? ZPropertyList::kTypeSet
                                                      : ZPropertyList::kTypeDictionary;
      appendMarker(type, entry.count);
      const uint64_t references = entry.kind == Kind::kDictionary ? 2 * entry.count : entry.count;
      for (uint64_t i = 0; i < references; ++i) appendUnsigned(m_references[entry.firstReference + i], referenceSize);
      break;
    }
  }
  return m_result;
}

uint8_t* ZPropertyListWriter::reserve(uint64_t count) {
  if (m_result != 0) return nullptr;
  const uint64_t end = m_end + count;
  if (end > m_data->length()) {
    // Taking the whole block each time keeps the data's growth rule doing the
    // doubling, with one length change per block instead of one per object.
    if (const int32_t result = m_data->setLength(std::max(end, m_data->capacity())); result != 0) {
      m_result = result;
      return nullptr;
    }
  }
  uint8_t* at = m_data->mutableBytes() + m_end;
  m_end = end;
  return at;
}

void ZPropertyListWriter::appendBytes(const void* bytes, uint64_t count) {
  if (count == 0) return;
  if (uint8_t* at = reserve(count)) std::memcpy(at, bytes, count);
}

void ZPropertyListWriter::appendUnsigned(uint64_t value, uint32_t size) {
  if (uint8_t* at = reserve(size)) {
    for (uint32_t i = size; i > 0; --i, value >>= 8) at[i - 1] = static_cast<uint8_t>(value);
  }
}

void ZPropertyListWriter::appendMarker(uint8_t type, uint64_t count) {
  if (count < ZPropertyList::kCountFollows) {
    const uint8_t marker = type | static_cast<uint8_t>(count);
    appendBytes(&marker, 1);
    return;
  }
  const uint8_t marker = type | ZPropertyList::kCountFollows;
  appendBytes(&marker, 1);
  appendInteger(static_cast<int64_t>(count));
}

void ZPropertyListWriter::appendInteger(int64_t value) {
  uint32_t power = 3;
  if (value >= 0 && value <= 0xFF) {
    power = 0;
  } else if (value >= 0 && value <= 0xFFFF) {
    power = 1;
  } else if (value >= 0 && value <= 0xFFFFFFFF) {
    power = 2;
  }
  const uint8_t marker = ZPropertyList::kTypeInteger | static_cast<uint8_t>(power);
  appendBytes(&marker, 1);
  appendUnsigned(static_cast<uint64_t>(value), 1u << power);
}
