#include "foundation/ZPropertyList.h"

#include <bit>
#include <cstring>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDebugPrint.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZSet.h"
#include "foundation/ZString.h"
#include "foundation/ZTRawArray.h"

namespace {

// Big-endian, keeping the low 64 bits of longer values.
uint64_t readBigEndian(const uint8_t* at, uint64_t size) {
  switch (size) {
    case 1: return at[0];
    case 2: return static_cast<uint64_t>(at[0]) << 8 | at[1];
    case 4:
      return static_cast<uint64_t>(at[0]) << 24 | static_cast<uint64_t>(at[1]) << 16 |
             static_cast<uint64_t>(at[2]) << 8 | at[3];
    default: {
      uint64_t value = 0;
      for (uint64_t i = 0; i < size; ++i) value = value << 8 | at[i];
      return value;
    }
  }
}

// One reading of one property list. Each object index is parsed once and
// kept, so an object referenced from many places costs one parse and the
// tree shares it (every container it builds is immutable).
//
// In a property list every object has bytes of its own between the header
// and the offset table. The reader charges every byte it takes for an object
// to that area and refuses the list once more is taken than the area holds:
// hostile offsets that make objects share their bytes could otherwise make
// a short input expand into quadratic work and memory.
class BinaryReader {
 public:
  BinaryReader(const uint8_t* bytes, uint64_t length) : m_bytes(bytes), m_length(length) {}

  int32_t read(ZSmartPtr<ZObject>* top);

 private:
  enum : uint8_t { kUnread, kReading, kRead };

  struct Entry {
    ZSmartPtr<ZObject> object;
    // The containers on the longest path down from the object, itself included.
    uint32_t nesting = 0;
    uint8_t state = kUnread;
  };

  // The object of an index, borrowed from the entries. `depth` counts the
  // containers above it.
  int32_t objectAt(uint64_t index, uint32_t depth, ZObject** object, uint32_t* nesting);
  int32_t parse(uint64_t offset, uint32_t depth, ZSmartPtr<ZObject>* object, uint32_t* nesting);
  int32_t parseContainer(uint8_t type, uint64_t count, uint64_t* cursor, uint32_t depth, ZSmartPtr<ZObject>* object,
                         uint32_t* nesting);
  // Resolves `count` references starting at `at` into `objects`.
  int32_t resolve(const uint8_t* at, uint64_t count, uint32_t depth, ZTRawArray<ZObject*>* objects, uint32_t* deepest);
  int32_t readCount(uint8_t marker, uint64_t* cursor, uint64_t* count);
  // The next `count` bytes of the object area from the cursor, charged to it.
  int32_t take(uint64_t* cursor, uint64_t count, const uint8_t** at);
  // Whether `count` items of `size` bytes fit between the cursor and the
  // offset table; checked before multiplying.
  bool fits(uint64_t cursor, uint64_t count, uint64_t size) const { return count <= (m_tableOffset - cursor) / size; }

  const uint8_t* m_bytes;
  uint64_t m_length;
  uint64_t m_objectCount = 0;
  uint64_t m_tableOffset = 0;
  uint64_t m_offsetSize = 0;
  uint64_t m_referenceSize = 0;
  // Bytes of the object area not yet taken by an object.
  uint64_t m_unclaimed = 0;
  std::vector<Entry> m_entries;
};

int32_t BinaryReader::read(ZSmartPtr<ZObject>* top) {
  constexpr uint64_t kShortest = 38;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (m_length <= kShortest) return kZResultInsufficientData;
  if (std::memcmp(m_bytes, "bplist0", 7) != 0) return kZResultFail;

  const uint8_t* trailer = m_bytes + m_length - ZPropertyList::kTrailerLength;
  m_offsetSize = trailer[6];
  m_referenceSize = trailer[7];
  m_objectCount = readBigEndian(trailer + 8, 8);
  const uint64_t topIndex = readBigEndian(trailer + 16, 8);
  m_tableOffset = readBigEndian(trailer + 24, 8);
  if (m_objectCount == 0 || m_objectCount >= kLimit || m_tableOffset >= kLimit ||
      m_tableOffset <= ZPropertyList::kHeaderLength || topIndex >= m_objectCount || m_offsetSize == 0 ||
      m_referenceSize == 0)
    return kZResultFail;
  const uint64_t tableEnd = m_length - ZPropertyList::kTrailerLength;
  if (m_tableOffset >= tableEnd || m_objectCount > (tableEnd - m_tableOffset) / m_offsetSize)
    return kZResultInsufficientData;
  // Every object takes at least its marker byte of the area.
  m_unclaimed = m_tableOffset - ZPropertyList::kHeaderLength;
  if (m_objectCount > m_unclaimed) return kZResultFail;

  m_entries.resize(m_objectCount);
  ZObject* object = nullptr;
  uint32_t nesting = 0;
  if (const int32_t result = objectAt(topIndex, 0, &object, &nesting); result != 0) return result;
  top->reset(object);
  return 0;
}

int32_t BinaryReader::objectAt(uint64_t index, uint32_t depth, ZObject** object, uint32_t* nesting) {
  Entry& entry = m_entries[index];
  if (entry.state == kReading) {
    zDebugPrint("ZPropertyList: cycle");
    return kZResultFail;
  }
  if (entry.state == kUnread) {
    const uint64_t offset = readBigEndian(m_bytes + m_tableOffset + index * m_offsetSize, m_offsetSize);
    if (offset < ZPropertyList::kHeaderLength || offset >= m_tableOffset) {
      zDebugPrint("ZPropertyList: out of bounds");
      return kZResultFail;
    }
    // The entries never move while parsing: the vector was sized up front.
    entry.state = kReading;
    if (const int32_t result = parse(offset, depth, &entry.object, &entry.nesting); result != 0) return result;
    entry.state = kRead;
  } else if (depth + entry.nesting > ZPropertyList::kMaximumNesting) {
    // Met again deeper down than where it was first read.
    zDebugPrint("ZPropertyList: nested too deeply");
    return kZResultFail;
  }
  *object = entry.object.get();
  *nesting = entry.nesting;
  return 0;
}

int32_t BinaryReader::take(uint64_t* cursor, uint64_t count, const uint8_t** at) {
  if (count > m_tableOffset - *cursor) return kZResultInsufficientData;
  if (count > m_unclaimed) {
    zDebugPrint("ZPropertyList: objects overlap");
    return kZResultFail;
  }
  m_unclaimed -= count;
  *at = m_bytes + *cursor;
  *cursor += count;
  return 0;
}

int32_t BinaryReader::readCount(uint8_t marker, uint64_t* cursor, uint64_t* count) {
  if ((marker & 0x0F) != ZPropertyList::kCountFollows) {
    *count = marker & 0x0F;
    return 0;
  }
  const uint8_t* at = nullptr;
  if (const int32_t result = take(cursor, 1, &at); result != 0) return result;
  if ((*at & 0xF0) != ZPropertyList::kTypeInteger) {
    zDebugPrint("ZPropertyList: bad int");
    return kZResultFail;
  }
  const uint64_t size = uint64_t{1} << (*at & 0x0F);
  if (const int32_t result = take(cursor, size, &at); result != 0) return result;
  *count = readBigEndian(at, size);
  return 0;
}

int32_t BinaryReader::parse(uint64_t offset, uint32_t depth, ZSmartPtr<ZObject>* object, uint32_t* nesting) {
  uint64_t cursor = offset;
  const uint8_t* at = nullptr;
  if (const int32_t result = take(&cursor, 1, &at); result != 0) return result;
  const uint8_t marker = *at;
  const uint8_t type = marker & 0xF0;
  *nesting = 0;

  switch (type) {
    case 0x00:
      if (marker == ZPropertyList::kMarkerNull) return 0;
      if (marker == ZPropertyList::kMarkerFalse || marker == ZPropertyList::kMarkerTrue) {
        *object = ZNumber::numberWithBool(marker == ZPropertyList::kMarkerTrue);
        return 0;
      }
      break;
    case ZPropertyList::kTypeInteger: {
      const uint8_t power = marker & 0x0F;
      if (power > 4) {
        zDebugPrint("int bigger than 16 bytes in bin plist");
        return kZResultFail;
      }
      const uint64_t size = uint64_t{1} << power;
      if (const int32_t result = take(&cursor, size, &at); result != 0) return result;
      if (power < 3) {
        *object = ZNumber::numberWithUnsignedInt(static_cast<uint32_t>(readBigEndian(at, size)));
      } else if (power == 3) {
        *object = ZNumber::numberWithLongLong(static_cast<int64_t>(readBigEndian(at, 8)));
      } else {
        *object = ZNumber::numberWithUnsignedLongLong(readBigEndian(at + 8, 8));
      }
      return 0;
    }
    case 0x20:
      if (marker == ZPropertyList::kMarkerFloat) {
        if (const int32_t result = take(&cursor, 4, &at); result != 0) return result;
        *object = ZNumber::numberWithFloat(std::bit_cast<float>(static_cast<uint32_t>(readBigEndian(at, 4))));
        return 0;
      }
      if (marker == ZPropertyList::kMarkerDouble) {
        if (const int32_t result = take(&cursor, 8, &at); result != 0) return result;
        *object = ZNumber::numberWithDouble(std::bit_cast<double>(readBigEndian(at, 8)));
        return 0;
      }
      zDebugPrint("float less than 4 or bigger than 8 bytes in bin plist");
      return kZResultFail;
    case 0x30:
      if (marker != ZPropertyList::kMarkerDate) break;
      if (const int32_t result = take(&cursor, 8, &at); result != 0) return result;
      *object = ZDate::createWithSecondsSinceReferenceDate(std::bit_cast<double>(readBigEndian(at, 8)));
      return 0;
    case ZPropertyList::kTypeData:
    case ZPropertyList::kTypeASCIIString:
    case ZPropertyList::kTypeUTF16String: {
      uint64_t count = 0;
      if (const int32_t result = readCount(marker, &cursor, &count); result != 0) return result;
      const uint64_t unit = type == ZPropertyList::kTypeUTF16String ? 2 : 1;
      if (!fits(cursor, count, unit)) return kZResultInsufficientData;
      if (const int32_t result = take(&cursor, count * unit, &at); result != 0) return result;
      if (type == ZPropertyList::kTypeData) {
        *object = ZData::createWithBytes(at, count);
      } else {
        // Text that does not decode stands for no object; the list is still read.
        *object = ZString::createWithBytes(
            at, count * unit,
            type == ZPropertyList::kTypeASCIIString ? kZStringEncodingASCII : kZStringEncodingUTF16BE);
      }
      return 0;
    }
    case ZPropertyList::kTypeUID:
      // Keyed archives' object links have no object of their own here.
      return 0;
    case ZPropertyList::kTypeArray:
    case ZPropertyList::kTypeSet:
    case ZPropertyList::kTypeDictionary: {
      uint64_t count = 0;
      if (const int32_t result = readCount(marker, &cursor, &count); result != 0) return result;
      return parseContainer(type, count, &cursor, depth, object, nesting);
    }
    default: break;
  }
  zDebugPrint("unknown encoding in bin plist");
  return kZResultFail;
}

int32_t BinaryReader::parseContainer(uint8_t type, uint64_t count, uint64_t* cursor, uint32_t depth,
                                     ZSmartPtr<ZObject>* object, uint32_t* nesting) {
  if (depth >= ZPropertyList::kMaximumNesting) {
    zDebugPrint("ZPropertyList: nested too deeply");
    return kZResultFail;
  }
  const uint64_t lists = type == ZPropertyList::kTypeDictionary ? 2 : 1;
  if (!fits(*cursor, count, lists * m_referenceSize)) return kZResultInsufficientData;
  const uint8_t* at = nullptr;
  if (const int32_t result = take(cursor, count * lists * m_referenceSize, &at); result != 0) return result;

  uint32_t deepest = 0;
  ZTRawArray<ZObject*> first;
  if (const int32_t result = resolve(at, count, depth + 1, &first, &deepest); result != 0) return result;
  if (type == ZPropertyList::kTypeDictionary) {
    ZTRawArray<ZObject*> values;
    if (const int32_t result = resolve(at + count * m_referenceSize, count, depth + 1, &values, &deepest);
        result != 0) {
      zDebugPrint("ZPropertyList: fail");
      return result;
    }
    *object = zNew<ZDictionary>(first, values);
  } else if (type == ZPropertyList::kTypeSet) {
    *object = zNew<ZSet>(first);
  } else {
    *object = zNew<ZArray>(first);
  }
  *nesting = deepest + 1;
  return 0;
}

int32_t BinaryReader::resolve(const uint8_t* at, uint64_t count, uint32_t depth, ZTRawArray<ZObject*>* objects,
                              uint32_t* deepest) {
  objects->resize(count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t index = readBigEndian(at + i * m_referenceSize, m_referenceSize);
    if (index >= m_objectCount) {
      zDebugPrint("ZPropertyList: out of bounds");
      return kZResultFail;
    }
    uint32_t nesting = 0;
    if (const int32_t result = objectAt(index, depth, &(*objects)[i], &nesting); result != 0) return result;
    if (nesting > *deepest) *deepest = nesting;
  }
  return 0;
}

}  // namespace

ZSmartPtr<ZObject> ZPropertyList::readBinary(const void* bytes, uint64_t length, int32_t* result) {
  ZSmartPtr<ZObject> top;
  int32_t code = kZResultInvalidArguments;
  if (bytes || length == 0) code = BinaryReader(static_cast<const uint8_t*>(bytes), length).read(&top);
  if (result) *result = code;
  return top;
}

ZSmartPtr<ZObject> ZPropertyList::readBinaryData(const ZData* data, int32_t* result) {
  if (!data) {
    if (result) *result = kZResultInvalidArguments;
    return nullptr;
  }
  return readBinary(data->bytes(), data->length(), result);
}
