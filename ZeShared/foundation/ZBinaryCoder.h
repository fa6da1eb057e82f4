#pragma once
// The binary form of MDataCoding messages. A message is a sequence of fields
// with nothing before, between or after them (its length comes from the frame
// that carries it). A field is a tag, the zigzag varint (ZVarInt.h) of
// (key << 3) | wire type, followed by its value:
//   0 integer   varint of the value
//   1 float     4 bytes, IEEE 754 single, little-endian
//   2 double    8 bytes, IEEE 754 double, little-endian
//   3 bytes     varint length, then the bytes
//   4 string    varint length, then the UTF-8 bytes (no terminator)
//   5 null      nothing
//   6 nested    varint length, then the nested message's fields
//   7           invalid: such a message is refused
// Unsigned integers are written as the varint of the same 64 bits read as a
// signed value, so every unsigned value reads back unchanged.

#include <cstdint>

#include "foundation/MDataCoding.h"
#include "foundation/ZData.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStream.h"
#include "foundation/ZTRawArray.h"

enum ZBinaryWireType : uint8_t {
  kZBinaryWireInteger = 0,
  kZBinaryWireFloat = 1,
  kZBinaryWireDouble = 2,
  kZBinaryWireBytes = 3,
  kZBinaryWireString = 4,
  kZBinaryWireNull = 5,
  kZBinaryWireNested = 6,
  kZBinaryWireInvalid = 7,
};

// Limits shared by both directions, so that whatever is written can be read.
struct ZBinaryCoding {
  // Keys are 0 to this; a larger key would not survive the shift into the tag.
  static constexpr int64_t kMaximumKey = (int64_t{1} << 60) - 1;
  static constexpr bool isValidKey(int64_t key) { return key >= 0 && key <= kMaximumKey; }
  // The most messages a path from the outermost one may pass through, the
  // outermost one included. Message classes read nested messages
  // recursively, so a hostile peer must not be able to nest without bound.
  static constexpr uint32_t kMaximumNesting = 512;
};

// Writes a message to an output stream (usually a ZWriteByteBuffer), or, as a
// nested encoder, into its own data until the parent writes it as a field.
// Each operation writes its whole field or reports the first failing write; a
// key outside 0 to kMaximumKey gives -1 and writes nothing. One thread, one
// message.
class ZBinaryEncoder : public ZObject, public MDataEncoder {
 public:
  static constexpr char kClassName[] = "ZBinaryEncoder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZBinaryEncoder, ZObject, MDataEncoder>(this, name); }

  // Null for a null stream.
  static ZSmartPtr<ZBinaryEncoder> createWithStream(ZOutputStream* stream);

  int32_t encodeUInt8(int64_t value, int64_t key) override { return encodeInteger(value, key); }
  int32_t encodeUInt16(int64_t value, int64_t key) override { return encodeInteger(value, key); }
  int32_t encodeUInt32(uint32_t value, int64_t key) override { return encodeInteger(value, key); }
  int32_t encodeUInt64(uint64_t value, int64_t key) override { return encodeInteger(static_cast<int64_t>(value), key); }
  int32_t encodeInt8(int32_t value, int64_t key) override { return encodeInteger(value, key); }
  int32_t encodeInt16(int32_t value, int64_t key) override { return encodeInteger(value, key); }
  int32_t encodeInt32(int32_t value, int64_t key) override { return encodeInteger(value, key); }
  int32_t encodeInt64(int64_t value, int64_t key) override { return encodeInteger(value, key); }
  int32_t encodeInteger(int64_t value, int64_t key) override;
  int32_t encodeFloat(float value, int64_t key) override;
  int32_t encodeDouble(double value, int64_t key) override;
  int32_t encodeBytes(const void* bytes, uint64_t length, int64_t key) override;
  // -1 for a null number or an unknown kind.
  int32_t encodeNumber(const ZNumber* number, int64_t key) override;
  // The whole text as UTF-8, including any U+0000; -1 for a null string or
  // one with a lone surrogate, which has no UTF-8 form.
  int32_t encodeString(const ZString* string, int64_t key) override;
  // A nested object's own failure is returned; nesting deeper than
  // kMaximumNesting (an object that contains itself, say) gives -1.
  int32_t encodeObject(MObject* object, int64_t key) override;
  ZSmartPtr<MDataEncoder> createNestedEncoder() override;
  // -1 for an encoder not made by some encoder's createNestedEncoder, or this
  // encoder itself.
  int32_t encodeNested(MDataEncoder* nested, int64_t key) override;

 private:
  ZBinaryEncoder(ZOutputStream* stream, ZMutableData* data, uint32_t depth);

  int32_t write(const void* bytes, uint64_t length);
  // The tag, the varint of the value and the bytes behind it, in one write
  // when they are short.
  int32_t writeField(int64_t key, ZBinaryWireType type, int64_t varint, const void* bytes, uint64_t length);

  // Exactly one of the two is set.
  ZSmartPtr<ZOutputStream> m_stream;
  ZSmartPtr<ZMutableData> m_data;
  // 1 for the outermost message.
  uint32_t m_depth;
};

// Reads a received message in place: indexFields checks every field and
// records where each one starts, without copying; readers then look fields up
// by key and occurrence, in any order, any number of times. The bytes must
// stay alive and unchanged while this decoder or a nested one made from it is
// used. One thread.
class ZBinaryDecoder : public ZObject, public MDataDecoder {
 public:
  static constexpr char kClassName[] = "ZBinaryDecoder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZBinaryDecoder, ZObject, MDataDecoder>(this, name); }

  // Empty, to be filled by indexFields.
  static ZSmartPtr<ZBinaryDecoder> create();

  // Indexes the message, replacing any earlier index. 0 when every field is
  // whole; -1 for a wire type 7, or a tag, integer, floating value, length or
  // value that runs past the end, a negative length, or a varint longer than
  // ten bytes; -5 for null bytes with a length. The fields before the first
  // bad one stay indexed.
  int32_t indexFields(const void* bytes, uint64_t length);

  int32_t decodeUInt8(uint8_t* value, int64_t key, uint64_t occurrence) override {
    return decodeTruncated(value, key, occurrence);
  }
  int32_t decodeUInt16(uint16_t* value, int64_t key, uint64_t occurrence) override {
    return decodeTruncated(value, key, occurrence);
  }
  int32_t decodeUInt32(uint32_t* value, int64_t key, uint64_t occurrence) override {
    return decodeTruncated(value, key, occurrence);
  }
  int32_t decodeUInt64(uint64_t* value, int64_t key) override { return decodeTruncated(value, key, 0); }
  int32_t decodeInt8(int8_t* value, int64_t key, uint64_t occurrence) override {
    return decodeTruncated(value, key, occurrence);
  }
  int32_t decodeInt16(int16_t* value, int64_t key, uint64_t occurrence) override {
    return decodeTruncated(value, key, occurrence);
  }
  int32_t decodeInt32(int32_t* value, int64_t key, uint64_t occurrence) override {
    return decodeTruncated(value, key, occurrence);
  }
  int32_t decodeInt64(int64_t* value, int64_t key, uint64_t occurrence) override {
    return decodeTruncated(value, key, occurrence);
  }
  int32_t decodeInteger(int64_t* value, int64_t key, uint64_t occurrence) override {
    return decodeTruncated(value, key, occurrence);
  }
  int32_t decodeFloat(float* value, int64_t key, uint64_t occurrence) override;
  int32_t decodeDouble(double* value, int64_t key, uint64_t occurrence) override;
  int32_t decodeBytes(void* buffer, uint64_t expectedLength, int64_t key, uint64_t occurrence) override;
  int32_t decodeData(ZSmartPtr<ZData>* data, int64_t key, uint64_t occurrence) override;
  int32_t decodeString(ZSmartPtr<ZString>* string, int64_t key, uint64_t occurrence) override;
  int32_t decodeObject(ZSmartPtr<ZObject>* object, int64_t key, uint64_t occurrence) override;
  uint64_t fieldCount() const override { return m_fields.count(); }
  int64_t keyAtIndex(uint64_t index) const override;
  uint64_t countOfKey(int64_t key) const override;
  // -1 when this decoder is already kMaximumNesting deep, or when the nested
  // message does not index (the output is then left as it was).
  int32_t decodeNested(ZSmartPtr<MDataDecoder>* nested, int64_t key, uint64_t occurrence) override;

 private:
  // Indexing has checked that the value lies inside the message.
  struct Field {
    int64_t key;
    // The value's bytes: behind the length for the length-prefixed types,
    // the whole value (the varint of an integer) for the others.
    uint64_t valueOffset;
    uint64_t valueLength;
    // An integer's value, decoded once while indexing.
    int64_t integer;
    ZBinaryWireType type;
  };

  explicit ZBinaryDecoder(uint32_t depth) : m_fields(ZTRawArray<Field>::kGrowable), m_depth(depth) {}

  // The occurrence-th field with the key, or null.
  const Field* find(int64_t key, uint64_t occurrence) const;
  // The field when it has the wire type, else null.
  const Field* find(int64_t key, uint64_t occurrence, ZBinaryWireType type) const;
  // An integer field's value cut to the output's width.
  template <class T>
  int32_t decodeTruncated(T* value, int64_t key, uint64_t occurrence) {
    const Field* field = find(key, occurrence, kZBinaryWireInteger);
    if (!field) return kZResultNotFound;
    if (value) *value = static_cast<T>(field->integer);
    return 0;
  }
  const uint8_t* valueBytes(const Field& field) const { return m_bytes + field.valueOffset; }
  // A float widened to double, or a double.
  double floatingValue(const Field& field) const;
  // Null when the bytes are not valid UTF-8.
  ZSmartPtr<ZString> stringValue(const Field& field) const;

  const uint8_t* m_bytes = nullptr;
  uint64_t m_length = 0;
  ZTRawArray<Field> m_fields;
  // 1 for the outermost message.
  uint32_t m_depth;
};
