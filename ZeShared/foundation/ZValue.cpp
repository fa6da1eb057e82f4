#include "foundation/ZValue.h"

#include <algorithm>
#include <cstring>

#include "foundation/ZGeometry.h"
#include "foundation/ZString.h"

namespace {

bool startsName(char c) { return zIsASCIILetter(static_cast<unsigned char>(c)) || c == '_'; }
bool continuesName(char c) { return zIsASCIIAlphanumeric(static_cast<unsigned char>(c)) || c == '_'; }

// The size of the one type that starts at `at`, which moves past it; -1 when
// it cannot be sized.
int64_t typeSize(const char*& at) {
  switch (*at++) {
    case 'c':
    case 'C':
    case 'B': return 1;
    case 's':
    case 'S': return 2;
    case 'i':
    case 'I':
    case 'f': return 4;
    case 'l':
    case 'L':
    case 'q':
    case 'Q':
    case 'd':
    case '*': return 8;
    case 'v': return 0;
    case '^': return typeSize(at) < 0 ? -1 : 8;
    case '{': {
      if (!startsName(*at)) return -1;
      while (continuesName(*at)) ++at;
      if (*at++ != '=') return -1;
      int64_t sum = 0;
      while (*at != '}') {
        const int64_t member = typeSize(at);
        if (member < 0) return -1;
        sum += member;
      }
      ++at;
      return sum;
    }
    default: return -1;
  }
}

// The foundation's own tags spell floats and longs, but name records of
// doubles and 64-bit integers: sized by their letters, a point or a rectangle
// would lose half its bytes.
int64_t recordSize(const char* encoding) {
  struct Record {
    const char* encoding;
    int64_t size;
  };
  static constexpr Record kRecords[] = {
      {kZPointTypeEncoding, sizeof(ZPoint)},     {kZSizeTypeEncoding, sizeof(ZSize)},
      {kZRectTypeEncoding, sizeof(ZRect)},       {kZIntPointTypeEncoding, sizeof(ZIntPoint)},
      {kZIntSizeTypeEncoding, sizeof(ZIntSize)}, {kZIntRectTypeEncoding, sizeof(ZIntRect)},
      {kZRangeTypeEncoding, sizeof(ZRange)},
  };
  for (const Record& record : kRecords)
    if (std::strcmp(record.encoding, encoding) == 0) return record.size;
  return zTypeEncodingSize(encoding);
}

template <class T>
T readRecord(const uint8_t* bytes) {
  T record;
  std::memcpy(&record, bytes, sizeof(T));
  return record;
}

}  // namespace

int64_t zTypeEncodingSize(const char* encoding) {
  if (!encoding) return -1;
  const char* at = encoding;
  const int64_t size = typeSize(at);
  return size >= 0 && *at == 0 ? size : -1;
}

ZValue::ZValue(const void* bytes, uint64_t length, const char* typeEncoding, uint64_t typeLength) {
  m_bytes.replace(0, 0, static_cast<const uint8_t*>(bytes), length);
  m_type.replace(0, 0, typeEncoding, typeLength);
}

ZSmartPtr<ZValue> ZValue::createWithBytes(const void* bytes, const char* typeEncoding) {
  if (!typeEncoding) return nullptr;
  const int64_t size = recordSize(typeEncoding);
  if (size < 0 || (size > 0 && !bytes)) return nullptr;
  return ZSmartPtr<ZValue>(new ZValue(bytes, static_cast<uint64_t>(size), typeEncoding, std::strlen(typeEncoding) + 1));
}

bool ZValue::isEqual(const ZObject* other) const {
  if (other == this) return true;
  const ZValue* value = zCastBorrowed<ZValue>(other);
  if (!value || value->length() != length() || value->m_type.count() != m_type.count()) return false;
  return (length() == 0 || std::memcmp(value->bytes(), bytes(), length()) == 0) &&
         std::memcmp(value->typeEncoding(), typeEncoding(), m_type.count()) == 0;
}

uint64_t ZValue::hash() const {
  const uint64_t count = length();
  if (count == 0) return 0;
  if (count < 8) {
    uint32_t bits = 0;
    for (uint64_t i = 0; i < count; ++i) bits |= static_cast<uint32_t>(bytes()[i]) << (8 * i % 32);
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(bits)));
  }
  uint64_t hash = count;
  const uint64_t words = std::min<uint64_t>(count / 8, 16);
  for (uint64_t i = 0; i < words; ++i) hash ^= readRecord<uint64_t>(bytes() + 8 * i);
  return hash;
}

ZSmartPtr<ZString> ZValue::description() const {
  // The creator sized every record tag by its record, so the bytes are there.
  // "%d" shows the low 32 bits of the 64-bit fields.
  const char* type = typeEncoding();
  const uint8_t* data = bytes();
  auto low = [](int64_t value) { return static_cast<int32_t>(value); };
  auto is = [type](const char* encoding) { return std::strcmp(type, encoding) == 0; };
  if (is(kZRangeTypeEncoding)) {
    const auto range = readRecord<ZRange>(data);
    return ZString::createWithCFormat("<ZValue: ZRange %d.%d>", low(range.location), low(range.length));
  }
  if (is(kZPointTypeEncoding)) {
    const auto point = readRecord<ZPoint>(data);
    return ZString::createWithCFormat("<ZValue: ZPoint %f.%f>", point.x, point.y);
  }
  if (is(kZSizeTypeEncoding)) {
    const auto size = readRecord<ZSize>(data);
    return ZString::createWithCFormat("<ZValue: ZSize %f.%f>", size.width, size.height);
  }
  if (is(kZRectTypeEncoding)) {
    const auto rect = readRecord<ZRect>(data);
    return ZString::createWithCFormat("<ZValue: ZRect %f.%f %f.%f>", rect.x, rect.y, rect.width, rect.height);
  }
  if (is(kZIntPointTypeEncoding)) {
    const auto point = readRecord<ZIntPoint>(data);
    return ZString::createWithCFormat("<ZValue: ZIntPoint %d.%d>", low(point.x), low(point.y));
  }
  if (is(kZIntSizeTypeEncoding)) {
    const auto size = readRecord<ZIntSize>(data);
    return ZString::createWithCFormat("<ZValue: ZIntSize %d.%d>", low(size.width), low(size.height));
  }
  if (is(kZIntRectTypeEncoding)) {
    const auto rect = readRecord<ZIntRect>(data);
    return ZString::createWithCFormat("<ZValue: ZIntRect %d.%d %d.%d>", low(rect.x), low(rect.y), low(rect.width),
                                      low(rect.height));
  }
  if (is(kZPointerTypeEncoding))
    return ZString::createWithCFormat("<ZValue: ptr 0x%08llx>", readRecord<uint64_t>(data));
  return ZString::createWithCFormat("<ZValue: type %s size %d>", type, static_cast<int32_t>(length()));
}

ZSmartPtr<ZObject> ZValue::copy() const {
  return ZSmartPtr<ZObject>(new ZValue(bytes(), length(), typeEncoding(), m_type.count()));
}
