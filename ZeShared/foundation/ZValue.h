#pragma once
// A boxed plain record: a copy of its bytes together with its type encoding,
// so records can travel in containers. Values never change.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZTRawArray.h"

class ZString;

// The encodings of the foundation's records. The letters are names only: the
// layouts are those of ZGeometry.h and ZRange.h (doubles and signed 64-bit
// integers).
inline constexpr char kZPointTypeEncoding[] = "{ZPoint=ff}";
inline constexpr char kZSizeTypeEncoding[] = "{ZSize=ff}";
inline constexpr char kZRectTypeEncoding[] = "{ZRect=ffff}";
inline constexpr char kZIntPointTypeEncoding[] = "{ZIntPoint=LL}";
inline constexpr char kZIntSizeTypeEncoding[] = "{ZIntSize=LL}";
inline constexpr char kZIntRectTypeEncoding[] = "{ZIntRect=LLLL}";
inline constexpr char kZRangeTypeEncoding[] = "{ZRange=LL}";
inline constexpr char kZPointerTypeEncoding[] = "^v";

// The size in bytes of the type an encoding describes (struct members summed
// without alignment), or -1 when it cannot be sized or has characters left
// over. Objects, classes, selectors, arrays, unions, bit fields and qualifiers
// cannot be sized.
int64_t zTypeEncodingSize(const char* encoding);

class ZValue : public ZObject {
 public:
  static constexpr char kClassName[] = "ZValue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZValue, ZObject>(this, name); }

  // Copies as many bytes as the encoding's type holds (a record of the
  // foundation: the record's size) and the encoding itself. Null when the
  // encoding is null or cannot be sized, or when bytes are needed and none
  // are given.
  static ZSmartPtr<ZValue> createWithBytes(const void* bytes, const char* typeEncoding);

  const uint8_t* bytes() const { return m_bytes.elements(); }
  uint64_t length() const { return m_bytes.count(); }
  // NUL-terminated.
  const char* typeEncoding() const { return m_type.elements(); }

  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  ZSmartPtr<ZString> description() const override;
  ZSmartPtr<ZObject> copy() const override;

 private:
  ZValue(const void* bytes, uint64_t length, const char* typeEncoding, uint64_t typeLength);

  ZTRawArray<uint8_t> m_bytes;
  ZTRawArray<char> m_type;
};
