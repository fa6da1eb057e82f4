#pragma once
// Messages as flat lists of tagged fields: a message class writes itself
// field by field into an MDataEncoder and reads the fields it knows, by key,
// from an MDataDecoder. Keys may repeat; the n-th field with a key is its
// occurrence n (from 0), which is how lists are carried. ZBinaryEncoder and
// ZBinaryDecoder are the implementation (ZBinaryCoder.h).
//
// Every operation returns 0 or a negative result code. Readers give -9 when
// the key has no such occurrence or its field holds another kind of value,
// and write their output only on success.

#include <cstdint>

#include "foundation/ZObject.h"

class ZData;
class ZNumber;
class ZString;

class MDataEncoder : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MDataEncoder";
  using InterfaceParent = MObject;

  // Integers. The 8- and 16-bit unsigned writers take any signed value, the
  // signed 8- to 32-bit writers sign-extend theirs.
  virtual int32_t encodeUInt8(int64_t value, int64_t key) = 0;
  virtual int32_t encodeUInt16(int64_t value, int64_t key) = 0;
  virtual int32_t encodeUInt32(uint32_t value, int64_t key) = 0;
  virtual int32_t encodeUInt64(uint64_t value, int64_t key) = 0;
  virtual int32_t encodeInt8(int32_t value, int64_t key) = 0;
  virtual int32_t encodeInt16(int32_t value, int64_t key) = 0;
  virtual int32_t encodeInt32(int32_t value, int64_t key) = 0;
  virtual int32_t encodeInt64(int64_t value, int64_t key) = 0;
  virtual int32_t encodeInteger(int64_t value, int64_t key) = 0;
  virtual int32_t encodeFloat(float value, int64_t key) = 0;
  virtual int32_t encodeDouble(double value, int64_t key) = 0;
  // A null pointer is allowed only with length 0.
  virtual int32_t encodeBytes(const void* bytes, uint64_t length, int64_t key) = 0;
  // By the number's kind: booleans and integers as integers, floats and
  // doubles as such.
  virtual int32_t encodeNumber(const ZNumber* number, int64_t key) = 0;
  virtual int32_t encodeString(const ZString* string, int64_t key) = 0;
  // Null as a null field, strings, numbers and data by their kind, an object
  // that implements MDataCoding as a nested message; anything else is -1.
  virtual int32_t encodeObject(MObject* object, int64_t key) = 0;
  // An empty encoder for a nested message, to be written with encodeNested;
  // null when messages are already nested as deep as they may be.
  virtual ZSmartPtr<MDataEncoder> createNestedEncoder() = 0;
  // Writes what the nested encoder (made by createNestedEncoder) collected as
  // one field.
  virtual int32_t encodeNested(MDataEncoder* nested, int64_t key) = 0;
};

class MDataDecoder : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MDataDecoder";
  using InterfaceParent = MObject;

  // Integers are stored truncated to the output's width, as senders of these
  // fields expect.
  virtual int32_t decodeUInt8(uint8_t* value, int64_t key, uint64_t occurrence) = 0;
  virtual int32_t decodeUInt16(uint16_t* value, int64_t key, uint64_t occurrence) = 0;
  virtual int32_t decodeUInt32(uint32_t* value, int64_t key, uint64_t occurrence) = 0;
  // Always the first occurrence.
  virtual int32_t decodeUInt64(uint64_t* value, int64_t key) = 0;
  virtual int32_t decodeInt8(int8_t* value, int64_t key, uint64_t occurrence) = 0;
  virtual int32_t decodeInt16(int16_t* value, int64_t key, uint64_t occurrence) = 0;
  virtual int32_t decodeInt32(int32_t* value, int64_t key, uint64_t occurrence) = 0;
  virtual int32_t decodeInt64(int64_t* value, int64_t key, uint64_t occurrence) = 0;
  virtual int32_t decodeInteger(int64_t* value, int64_t key, uint64_t occurrence) = 0;
  // A float field, or a double one converted; and the other way round.
  virtual int32_t decodeFloat(float* value, int64_t key, uint64_t occurrence) = 0;
  virtual int32_t decodeDouble(double* value, int64_t key, uint64_t occurrence) = 0;
  // Copies a byte field of exactly the expected length into the buffer; -1
  // for a field of another length.
  virtual int32_t decodeBytes(void* buffer, uint64_t expectedLength, int64_t key, uint64_t occurrence) = 0;
  // A new data or string replaces the output. A string field that is not
  // valid UTF-8 gives -1.
  virtual int32_t decodeData(ZSmartPtr<ZData>* data, int64_t key, uint64_t occurrence) = 0;
  virtual int32_t decodeString(ZSmartPtr<ZString>* string, int64_t key, uint64_t occurrence) = 0;
  // Integers and floating values as numbers, bytes as data, strings as
  // strings. A null field gives the shared ZNull with -9 (there is no value);
  // a nested message gives -1, since only its reader knows its class.
  virtual int32_t decodeObject(ZSmartPtr<ZObject>* object, int64_t key, uint64_t occurrence) = 0;
  virtual uint64_t fieldCount() const = 0;
  // -1 for an index past the fields.
  virtual int64_t keyAtIndex(uint64_t index) const = 0;
  virtual uint64_t countOfKey(int64_t key) const = 0;
  // A decoder over a nested message; it reads the same bytes in place.
  virtual int32_t decodeNested(ZSmartPtr<MDataDecoder>* nested, int64_t key, uint64_t occurrence) = 0;
};

// Objects that write and read themselves as messages.
class MDataCoding : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MDataCoding";
  using InterfaceParent = MObject;

  virtual int32_t encode(MDataEncoder* encoder) = 0;
  virtual int32_t decode(MDataDecoder* decoder) = 0;
};
