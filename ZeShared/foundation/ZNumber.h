#pragma once
// Boxed booleans, integers and floating-point numbers, for containers,
// property lists, settings and messages, which hold only objects. A number
// remembers which kind of value it was made from; numbers never change.
//
// False, true and the integers 0 to 9 are shared instances: settings and
// messages create them all the time, so they are never allocated.

#include <cstdint>

#include "foundation/ZObject.h"

class ZString;

using ZNumberType = int32_t;
inline constexpr ZNumberType kZNumberBool = 0;
inline constexpr ZNumberType kZNumberInt32 = 1;
inline constexpr ZNumberType kZNumberInt64 = 2;
inline constexpr ZNumberType kZNumberFloat = 3;
inline constexpr ZNumberType kZNumberDouble = 4;
inline constexpr ZNumberType kZNumberUInt32 = 5;
inline constexpr ZNumberType kZNumberUInt64 = 6;

class ZNumber : public ZObject {
 public:
  static constexpr char kClassName[] = "ZNumber";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNumber, ZObject>(this, name); }

  // Creators. Integers are stored in the narrowest of the kinds below that
  // holds them: 0 to 9 are shared, anything that fits a signed 32-bit integer
  // is one, larger values keep their signedness.
  static ZSmartPtr<ZNumber> numberWithBool(bool flag);
  static ZSmartPtr<ZNumber> trueNumber();
  static ZSmartPtr<ZNumber> falseNumber();
  static ZSmartPtr<ZNumber> numberWithInt(int32_t value);
  static ZSmartPtr<ZNumber> numberWithUnsignedInt(uint32_t value);
  static ZSmartPtr<ZNumber> numberWithLong(int64_t value) { return numberWithLongLong(value); }
  static ZSmartPtr<ZNumber> numberWithLongLong(int64_t value);
  // 0xFFFFFFFF is stored as unsigned 64-bit, everything else above
  // 0x7FFFFFFF that fits 32 bits as unsigned 32-bit.
  static ZSmartPtr<ZNumber> numberWithUnsignedLongLong(uint64_t value);
  static ZSmartPtr<ZNumber> numberWithFloat(float value);
  static ZSmartPtr<ZNumber> numberWithDouble(double value);

  // Readers: every kind converts to every reader. Narrower integers take the
  // low bits; floating values are truncated toward zero and saturate at the
  // limits of the reader's type (NaN reads as 0).
  bool boolValue() const;
  int32_t intValue() const;
  uint32_t unsignedIntValue() const;
  int64_t longValue() const { return longLongValue(); }
  int64_t longLongValue() const;
  uint64_t unsignedLongLongValue() const;
  float floatValue() const { return static_cast<float>(doubleValue()); }
  double doubleValue() const;
  ZNumberType type() const { return m_type; }

  // Integers are equal when their values are, whatever their kinds (so an
  // unsigned 2^64 - 1 is not the signed -1); floats and doubles when their
  // doubles are; a boolean only equals a boolean. An integer never equals a
  // floating value: 1 and 1.0 are different numbers.
  bool isEqual(const ZObject* other) const override;
  // Equal numbers hash equally: integers by value, floating values as doubles.
  uint64_t hash() const override;
  ZSmartPtr<ZString> description() const override;
  // A new number of the same kind and value, never a shared instance.
  ZSmartPtr<ZObject> copy() const override;
  ZSmartPtr<ZObject> mutableCopy() const override { return copy(); }

 private:
  union Storage {
    bool flag;
    int32_t int32;
    uint32_t uint32;
    int64_t int64;
    uint64_t uint64;
    float float32;
    double float64;
  };

  ZNumber(ZNumberType type, Storage value) : m_value(value), m_type(type) {}

  struct Shared;
  static const Shared& shared();
  static ZSmartPtr<ZNumber> make(ZNumberType type, Storage value);
  bool isInteger() const;
  bool isFloating() const { return m_type == kZNumberFloat || m_type == kZNumberDouble; }

  const Storage m_value;
  const ZNumberType m_type;
};
