#include <bit>
#include <cstring>
#include <memory>

#include "foundation/ZBinaryCoder.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZUnicode.h"
#include "foundation/ZVarInt.h"

namespace {

// Texts up to this many UTF-16 units are converted on the stack.
constexpr size_t kStackUnits = 256;

bool hasVarInt(ZBinaryWireType type) {
  return type == kZBinaryWireInteger || type == kZBinaryWireBytes || type == kZBinaryWireString ||
         type == kZBinaryWireNested;
}

template <class Bits>
void storeLittleEndian(Bits bits, uint8_t* out) {
  for (size_t index = 0; index < sizeof(Bits); ++index) out[index] = static_cast<uint8_t>(bits >> (8 * index));
}

}  // namespace

ZSmartPtr<ZBinaryEncoder> ZBinaryEncoder::createWithStream(ZOutputStream* stream) {
  if (!stream) return nullptr;
  return ZSmartPtr<ZBinaryEncoder>(new ZBinaryEncoder(stream, nullptr, 1));
}

ZBinaryEncoder::ZBinaryEncoder(ZOutputStream* stream, ZMutableData* data, uint32_t depth)
    : m_stream(stream), m_data(data), m_depth(depth) {}

int32_t ZBinaryEncoder::write(const void* bytes, uint64_t length) {
  const int32_t result = m_stream ? m_stream->write(bytes, length) : m_data->appendBytes(bytes, length);
  return result < 0 ? result : 0;
}

int32_t ZBinaryEncoder::writeField(int64_t key, ZBinaryWireType type, int64_t varint, const void* bytes,
                                   uint64_t length) {
  if (!ZBinaryCoding::isValidKey(key)) return kZResultFail;
  // Room for the tag, the varint and a float or double.
  uint8_t head[2 * kZVarIntMaxLength + sizeof(double)];
  int count = zEncodeVarInt((key << 3) | type, head);
  if (hasVarInt(type)) count += zEncodeVarInt(varint, head + count);
  if (length > 0 && length <= sizeof(double)) {
    std::memcpy(head + count, bytes, length);
    count += static_cast<int>(length);
    length = 0;
  }
  const int32_t result = write(head, static_cast<uint64_t>(count));
  if (result < 0 || length == 0) return result;
  return write(bytes, length);
}

int32_t ZBinaryEncoder::encodeInteger(int64_t value, int64_t key) {
  return writeField(key, kZBinaryWireInteger, value, nullptr, 0);
}

int32_t ZBinaryEncoder::encodeFloat(float value, int64_t key) {
  uint8_t bytes[sizeof(float)];
  storeLittleEndian(std::bit_cast<uint32_t>(value), bytes);
  return writeField(key, kZBinaryWireFloat, 0, bytes, sizeof(bytes));
}

int32_t ZBinaryEncoder::encodeDouble(double value, int64_t key) {
  uint8_t bytes[sizeof(double)];
  storeLittleEndian(std::bit_cast<uint64_t>(value), bytes);
  return writeField(key, kZBinaryWireDouble, 0, bytes, sizeof(bytes));
}

int32_t ZBinaryEncoder::encodeBytes(const void* bytes, uint64_t length, int64_t key) {
  if (!bytes && length > 0) return kZResultInvalidArguments;
  return writeField(key, kZBinaryWireBytes, static_cast<int64_t>(length), bytes, length);
}

int32_t ZBinaryEncoder::encodeNumber(const ZNumber* number, int64_t key) {
  if (!number) return kZResultFail;
  switch (number->type()) {
    case kZNumberBool:
    case kZNumberInt32:
    case kZNumberInt64: return encodeInteger(number->longLongValue(), key);
    case kZNumberUInt32:
    case kZNumberUInt64: return encodeUInt64(number->unsignedLongLongValue(), key);
    case kZNumberFloat: return encodeFloat(number->floatValue(), key);
    case kZNumberDouble: return encodeDouble(number->doubleValue(), key);
    default: return kZResultFail;
  }
}

int32_t ZBinaryEncoder::encodeString(const ZString* string, int64_t key) {
  if (!string) return kZResultFail;
  // Converted from the units rather than taken from the C-string form, which
  // would end the text at its first U+0000.
  const auto count = static_cast<size_t>(string->length());
  uint8_t stackBytes[3 * kStackUnits];
  std::unique_ptr<uint8_t[]> heapBytes;
  uint8_t* utf8 = stackBytes;
  if (count > kStackUnits) {
    heapBytes = std::make_unique_for_overwrite<uint8_t[]>(3 * count);
    utf8 = heapBytes.get();
  }
  size_t consumed = 0;
  size_t written = 0;
  if (!zUTF16ToUTF8(utf8, string->characters(), count, &consumed, &written, true)) return kZResultFail;
  return writeField(key, kZBinaryWireString, static_cast<int64_t>(written), utf8, written);
}

int32_t ZBinaryEncoder::encodeObject(MObject* object, int64_t key) {
  if (!object) return writeField(key, kZBinaryWireNull, 0, nullptr, 0);
  if (const ZString* string = zCastBorrowed<ZString>(object)) return encodeString(string, key);
  if (const ZNumber* number = zCastBorrowed<ZNumber>(object)) return encodeNumber(number, key);
  if (const ZData* data = zCastBorrowed<ZData>(object))
    return writeField(key, kZBinaryWireBytes, static_cast<int64_t>(data->length()), data->bytes(), data->length());
  MDataCoding* coding = zCastBorrowed<MDataCoding>(object);
  if (!coding) return kZResultFail;
  // Checked before the object writes anything, so a bad key costs no work.
  if (!ZBinaryCoding::isValidKey(key)) return kZResultFail;
  ZSmartPtr<MDataEncoder> nested = createNestedEncoder();
  if (!nested) return kZResultFail;
  const int32_t result = coding->encode(nested.get());
  if (result < 0) return result;
  return encodeNested(nested.get(), key);
}

ZSmartPtr<MDataEncoder> ZBinaryEncoder::createNestedEncoder() {
  if (m_depth >= ZBinaryCoding::kMaximumNesting) return nullptr;
  ZSmartPtr<ZMutableData> data = ZMutableData::create();
  if (!data) return nullptr;
  return ZSmartPtr<MDataEncoder>(new ZBinaryEncoder(nullptr, data.get(), m_depth + 1));
}

int32_t ZBinaryEncoder::encodeNested(MDataEncoder* nested, int64_t key) {
  const ZBinaryEncoder* child = zCastBorrowed<ZBinaryEncoder>(nested);
  if (!child || child == this || !child->m_data) return kZResultFail;
  const ZMutableData* data = child->m_data.get();
  return writeField(key, kZBinaryWireNested, static_cast<int64_t>(data->length()), data->bytes(), data->length());
}
