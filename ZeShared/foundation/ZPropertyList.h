#pragma once
// Reading binary property lists ("bplist00"): the storage and exchange format
// of stored computers, keychain items, cloud requests and replies and the
// property-list message stream. The bytes come from files and peers, so the
// reader trusts none of them: every offset, count and reference is checked
// against the bytes before it is followed, and malformed input gives a result
// code, never a partial tree.
//
// The result is a tree of ZDictionary, ZArray, ZSet, ZString, ZNumber, ZDate
// and ZData. A null object, a UID or a string that does not decode stands for
// no object: it is left out of its array or set, and a dictionary pair whose
// key or value is such an entry is dropped.

#include <cstdint>

#include "foundation/ZObject.h"

class ZData;

class ZPropertyList {
 public:
  ZPropertyList() = delete;

  // The most containers a path from the top object may pass through, the top
  // one included. The writer refuses what the reader would refuse, so every
  // tree that is written can be read back.
  static constexpr uint32_t kMaximumNesting = 512;

  // The length of the header and the trailer; a property list is longer than
  // both together.
  static constexpr uint64_t kHeaderLength = 8;
  static constexpr uint64_t kTrailerLength = 32;

  // Object markers. The high four bits give the type, the low four a size or
  // count; kCountFollows in the low bits says that the count follows as an
  // integer object. Multi-byte values are big-endian.
  static constexpr uint8_t kMarkerNull = 0x00;
  static constexpr uint8_t kMarkerFalse = 0x08;
  static constexpr uint8_t kMarkerTrue = 0x09;
  static constexpr uint8_t kTypeInteger = 0x10;  // 1, 2, 4, 8 or 16 bytes
  static constexpr uint8_t kMarkerFloat = 0x22;
  static constexpr uint8_t kMarkerDouble = 0x23;
  static constexpr uint8_t kMarkerDate = 0x33;  // double, seconds since 2001-01-01 UTC
  static constexpr uint8_t kTypeData = 0x40;
  static constexpr uint8_t kTypeASCIIString = 0x50;
  static constexpr uint8_t kTypeUTF16String = 0x60;  // count in UTF-16 units
  static constexpr uint8_t kTypeUID = 0x80;
  static constexpr uint8_t kTypeArray = 0xA0;
  static constexpr uint8_t kTypeSet = 0xC0;
  static constexpr uint8_t kTypeDictionary = 0xD0;  // count keys, then count values
  static constexpr uint8_t kCountFollows = 0x0F;

  // The top object, owned by the caller, or null: when the bytes are refused
  // and also when the top object is a null or a UID. The result, when asked
  // for, is 0 or the code of a refused property list:
  // kZResultInsufficientData when the bytes end before what the header and
  // trailer announce (a list of 38 bytes or fewer, an offset table or an object
  // running past its part of the bytes), kZResultFail when anything else is
  // malformed (header, trailer fields, markers, integers, offsets and
  // references out of range, objects sharing their bytes, a cycle, nesting
  // deeper than kMaximumNesting), kZResultInvalidArguments for a null pointer
  // with a length.
  static ZSmartPtr<ZObject> readBinary(const void* bytes, uint64_t length, int32_t* result = nullptr);
  // readBinary over the data's bytes; a null data gives null and
  // kZResultInvalidArguments.
  static ZSmartPtr<ZObject> readBinaryData(const ZData* data, int32_t* result = nullptr);
};
