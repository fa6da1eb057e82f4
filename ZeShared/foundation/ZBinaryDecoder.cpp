#include <bit>
#include <cstring>

#include "foundation/ZBinaryCoder.h"
#include "foundation/ZByteReader.h"
#include "foundation/ZNull.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZVarInt.h"

namespace {

template <class Bits>
Bits loadLittleEndian(const uint8_t* bytes) {
  Bits bits = 0;
  for (size_t index = 0; index < sizeof(Bits); ++index) bits |= static_cast<Bits>(bytes[index]) << (8 * index);
  return bits;
}

// Most tags and integers of a message take one byte: those are read here
// without the call.
int32_t readVarInt(ZByteReader* reader, int64_t* value) {
  if (reader->m_position < reader->m_length) {
    const uint8_t byte = reader->m_bytes[reader->m_position];
    if (byte < 0x80) {
      ++reader->m_position;
      *value = zZigZagDecode(byte);
      return 0;
    }
  }
  return reader->readVarInt(value);
}

}  // namespace

ZSmartPtr<ZBinaryDecoder> ZBinaryDecoder::create() { return ZSmartPtr<ZBinaryDecoder>(new ZBinaryDecoder(1)); }

int32_t ZBinaryDecoder::indexFields(const void* bytes, uint64_t length) {
  m_fields.resize(0);
  m_bytes = nullptr;
  m_length = 0;
  if (!bytes && length > 0) return kZResultInvalidArguments;
  m_bytes = static_cast<const uint8_t*>(bytes);
  m_length = length;

  // Every field is checked whole here, so the readers never meet a value that
  // runs past the end: a field cut short is a damaged message, not a success.
  ZByteReader reader{m_bytes, length, 0};
  while (reader.m_position < length) {
    Field field{};
    int64_t tag = 0;
    if (readVarInt(&reader, &tag) < 0) return kZResultFail;
    field.key = tag >> 3;
    field.type = static_cast<ZBinaryWireType>(tag & 7);
    field.valueOffset = reader.m_position;
    switch (field.type) {
      case kZBinaryWireInteger:
        if (readVarInt(&reader, &field.integer) < 0) return kZResultFail;
        field.valueLength = reader.m_position - field.valueOffset;
        break;
      case kZBinaryWireFloat: field.valueLength = sizeof(float); break;
      case kZBinaryWireDouble: field.valueLength = sizeof(double); break;
      case kZBinaryWireNull: break;
      case kZBinaryWireBytes:
      case kZBinaryWireString:
      case kZBinaryWireNested: {
        // A negative length would move the cursor backwards.
        int64_t declared = 0;
        if (readVarInt(&reader, &declared) < 0 || declared < 0) return kZResultFail;
        field.valueOffset = reader.m_position;
        field.valueLength = static_cast<uint64_t>(declared);
        break;
      }
      case kZBinaryWireInvalid: return kZResultFail;
    }
    if (field.valueLength > length - field.valueOffset) return kZResultFail;
    reader.m_position = field.valueOffset + field.valueLength;
    m_fields.append(field);
  }
  return 0;
}

const ZBinaryDecoder::Field* ZBinaryDecoder::find(int64_t key, uint64_t occurrence) const {
  for (uint64_t index = 0; index < m_fields.count(); ++index) {
    const Field& field = m_fields[index];
    if (field.key == key && occurrence-- == 0) return &field;
  }
  return nullptr;
}

const ZBinaryDecoder::Field* ZBinaryDecoder::find(int64_t key, uint64_t occurrence, ZBinaryWireType type) const {
  const Field* field = find(key, occurrence);
  return field && field->type == type ? field : nullptr;
}

double ZBinaryDecoder::floatingValue(const Field& field) const {
  if (field.type == kZBinaryWireFloat) return std::bit_cast<float>(loadLittleEndian<uint32_t>(valueBytes(field)));
  return std::bit_cast<double>(loadLittleEndian<uint64_t>(valueBytes(field)));
}

ZSmartPtr<ZString> ZBinaryDecoder::stringValue(const Field& field) const {
  return ZString::createWithBytes(valueBytes(field), field.valueLength, kZStringEncodingUTF8);
}

int32_t ZBinaryDecoder::decodeFloat(float* value, int64_t key, uint64_t occurrence) {
  double decoded = 0;
  const int32_t result = decodeDouble(&decoded, key, occurrence);
  if (result == 0 && value) *value = static_cast<float>(decoded);
  return result;
}

int32_t ZBinaryDecoder::decodeDouble(double* value, int64_t key, uint64_t occurrence) {
  const Field* field = find(key, occurrence);
  if (!field || (field->type != kZBinaryWireFloat && field->type != kZBinaryWireDouble)) return kZResultNotFound;
  if (value) *value = floatingValue(*field);
  return 0;
}

int32_t ZBinaryDecoder::decodeBytes(void* buffer, uint64_t expectedLength, int64_t key, uint64_t occurrence) {
  const Field* field = find(key, occurrence, kZBinaryWireBytes);
  if (!field) return kZResultNotFound;
  if (field->valueLength != expectedLength) return kZResultFail;
  if (buffer && expectedLength > 0) std::memcpy(buffer, valueBytes(*field), expectedLength);
  return 0;
}

int32_t ZBinaryDecoder::decodeData(ZSmartPtr<ZData>* data, int64_t key, uint64_t occurrence) {
  const Field* field = find(key, occurrence, kZBinaryWireBytes);
  if (!field) return kZResultNotFound;
  ZSmartPtr<ZData> decoded = ZData::createWithBytes(valueBytes(*field), field->valueLength);
  if (!decoded) return kZResultFail;
  if (data) *data = std::move(decoded);
  return 0;
}

int32_t ZBinaryDecoder::decodeString(ZSmartPtr<ZString>* string, int64_t key, uint64_t occurrence) {
  const Field* field = find(key, occurrence, kZBinaryWireString);
  if (!field) return kZResultNotFound;
  ZSmartPtr<ZString> decoded = stringValue(*field);
  if (!decoded) return kZResultFail;
  if (string) *string = std::move(decoded);
  return 0;
}

int32_t ZBinaryDecoder::decodeObject(ZSmartPtr<ZObject>* object, int64_t key, uint64_t occurrence) {
  const Field* field = find(key, occurrence);
  if (!field) return kZResultNotFound;
  ZSmartPtr<ZObject> decoded;
  switch (field->type) {
    case kZBinaryWireInteger: decoded = ZNumber::numberWithLongLong(field->integer); break;
    case kZBinaryWireFloat:
    case kZBinaryWireDouble: decoded = ZNumber::numberWithDouble(floatingValue(*field)); break;
    case kZBinaryWireBytes: decoded = ZData::createWithBytes(valueBytes(*field), field->valueLength); break;
    case kZBinaryWireString: decoded = stringValue(*field); break;
    case kZBinaryWireNull:
      // The field is there but holds no value: callers get the null object
      // and know from -9 that there was nothing to read.
      if (object) *object = ZNull::null();
      return kZResultNotFound;
    case kZBinaryWireNested:
    case kZBinaryWireInvalid: return kZResultFail;
  }
  if (!decoded) return kZResultFail;
  if (object) *object = std::move(decoded);
  return 0;
}

int64_t ZBinaryDecoder::keyAtIndex(uint64_t index) const { return index < m_fields.count() ? m_fields[index].key : -1; }

uint64_t ZBinaryDecoder::countOfKey(int64_t key) const {
  uint64_t count = 0;
  for (uint64_t index = 0; index < m_fields.count(); ++index) count += m_fields[index].key == key;
  return count;
}

int32_t ZBinaryDecoder::decodeNested(ZSmartPtr<MDataDecoder>* nested, int64_t key, uint64_t occurrence) {
  const Field* field = find(key, occurrence, kZBinaryWireNested);
  if (!field) return kZResultNotFound;
  if (m_depth >= ZBinaryCoding::kMaximumNesting) return kZResultFail;
  ZSmartPtr<ZBinaryDecoder> decoder(new ZBinaryDecoder(m_depth + 1));
  const int32_t result = decoder->indexFields(valueBytes(*field), field->valueLength);
  if (result < 0) return result;
  if (nested) *nested = std::move(decoder);
  return 0;
}
