#include "foundation/ZNumber.h"

#include <atomic>
#include <bit>
#include <mutex>

#include "foundation/ZGeometry.h"
#include "foundation/ZString.h"

struct ZNumber::Shared {
  ZNumber* falseNumber;
  ZNumber* trueNumber;
  ZNumber* digits[10];
};

const ZNumber::Shared& ZNumber::shared() {
  // Published once, read without a lock afterwards. The twelve instances stay
  // for the life of the process: code that runs during exit (static
  // destructors, other threads) may still ask for them.
  static std::atomic<const Shared*> published{nullptr};
  static std::mutex creation;
  if (const Shared* numbers = published.load(std::memory_order_acquire)) return *numbers;
  std::lock_guard lock(creation);
  if (const Shared* numbers = published.load(std::memory_order_relaxed)) return *numbers;
  auto keep = [](ZNumberType type, Storage value) {
    auto* number = new ZNumber(type, value);
    ZObject::retain(number);
    return number;
  };
  auto* numbers = new Shared{keep(kZNumberBool, {.flag = false}), keep(kZNumberBool, {.flag = true}), {}};
  for (int32_t digit = 0; digit < 10; ++digit) numbers->digits[digit] = keep(kZNumberInt32, {.int32 = digit});
  published.store(numbers, std::memory_order_release);
  return *numbers;
}

ZSmartPtr<ZNumber> ZNumber::make(ZNumberType type, Storage value) {
  return ZSmartPtr<ZNumber>(new ZNumber(type, value));
}

ZSmartPtr<ZNumber> ZNumber::numberWithBool(bool flag) { return flag ? trueNumber() : falseNumber(); }
ZSmartPtr<ZNumber> ZNumber::trueNumber() { return ZSmartPtr<ZNumber>(shared().trueNumber); }
ZSmartPtr<ZNumber> ZNumber::falseNumber() { return ZSmartPtr<ZNumber>(shared().falseNumber); }

ZSmartPtr<ZNumber> ZNumber::numberWithInt(int32_t value) {
  if (value >= 0 && value <= 9) return ZSmartPtr<ZNumber>(shared().digits[value]);
  return make(kZNumberInt32, {.int32 = value});
}

ZSmartPtr<ZNumber> ZNumber::numberWithUnsignedInt(uint32_t value) {
  if (value <= INT32_MAX) return numberWithInt(static_cast<int32_t>(value));
  return make(kZNumberUInt32, {.uint32 = value});
}

ZSmartPtr<ZNumber> ZNumber::numberWithLongLong(int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX) return numberWithInt(static_cast<int32_t>(value));
  return make(kZNumberInt64, {.int64 = value});
}

ZSmartPtr<ZNumber> ZNumber::numberWithUnsignedLongLong(uint64_t value) {
  if (value <= INT32_MAX) return numberWithInt(static_cast<int32_t>(value));
  if (value > 0xFFFFFFFEu) return make(kZNumberUInt64, {.uint64 = value});
  return make(kZNumberUInt32, {.uint32 = static_cast<uint32_t>(value)});
}

ZSmartPtr<ZNumber> ZNumber::numberWithFloat(float value) { return make(kZNumberFloat, {.float32 = value}); }
ZSmartPtr<ZNumber> ZNumber::numberWithDouble(double value) { return make(kZNumberDouble, {.float64 = value}); }

bool ZNumber::isInteger() const {
  return m_type == kZNumberInt32 || m_type == kZNumberInt64 || m_type == kZNumberUInt32 || m_type == kZNumberUInt64;
}

bool ZNumber::boolValue() const {
  switch (m_type) {
    case kZNumberBool: return m_value.flag;
    case kZNumberFloat: return m_value.float32 != 0;
    case kZNumberDouble: return m_value.float64 != 0;
    default: return unsignedLongLongValue() != 0;
  }
}

int32_t ZNumber::intValue() const {
  if (isFloating()) return zTruncateToInteger<int32_t>(doubleValue());
  return static_cast<int32_t>(unsignedLongLongValue());
}

uint32_t ZNumber::unsignedIntValue() const {
  if (isFloating()) return zTruncateToInteger<uint32_t>(doubleValue());
  return static_cast<uint32_t>(unsignedLongLongValue());
}

int64_t ZNumber::longLongValue() const {
  if (isFloating()) return zTruncateToInteger<int64_t>(doubleValue());
  return static_cast<int64_t>(unsignedLongLongValue());
}

uint64_t ZNumber::unsignedLongLongValue() const {
  switch (m_type) {
    case kZNumberBool: return m_value.flag ? 1 : 0;
    case kZNumberInt32: return static_cast<uint64_t>(static_cast<int64_t>(m_value.int32));
    case kZNumberUInt32: return m_value.uint32;
    case kZNumberInt64: return static_cast<uint64_t>(m_value.int64);
    case kZNumberUInt64: return m_value.uint64;
    default: return zTruncateToInteger<uint64_t>(doubleValue());
  }
}

double ZNumber::doubleValue() const {
  switch (m_type) {
    case kZNumberBool: return m_value.flag ? 1.0 : 0.0;
    case kZNumberInt32: return m_value.int32;
    case kZNumberUInt32: return m_value.uint32;
    case kZNumberInt64: return static_cast<double>(m_value.int64);
    case kZNumberUInt64: return static_cast<double>(m_value.uint64);
    case kZNumberFloat: return m_value.float32;
    default: return m_value.float64;
  }
}

bool ZNumber::isEqual(const ZObject* other) const {
  if (!other) return false;
  if (other == this) return true;
  const ZNumber* number = zCastBorrowed<ZNumber>(other);
  if (!number) return false;
  if (isInteger() && number->isInteger()) {
    // Same 64 bits and the same sign: the unsigned 2^64 - 1 and the signed -1
    // share their bits but not their value.
    auto negative = [](const ZNumber* n) {
      return (n->m_type == kZNumberInt32 && n->m_value.int32 < 0) ||
             (n->m_type == kZNumberInt64 && n->m_value.int64 < 0);
    };
    return negative(this) == negative(number) && unsignedLongLongValue() == number->unsignedLongLongValue();
  }
  if (m_type == kZNumberBool || number->m_type == kZNumberBool)
    return m_type == number->m_type && m_value.flag == number->m_value.flag;
  if (isFloating() && number->isFloating()) return doubleValue() == number->doubleValue();
  return false;
}

uint64_t ZNumber::hash() const {
  if (m_type == kZNumberBool) return m_value.flag ? 1 : 0;
  if (isInteger()) return unsignedLongLongValue();
  const double value = doubleValue();
  // 0.0 and -0.0 are equal, so they must hash alike.
  return value == 0 ? 0 : std::bit_cast<uint64_t>(value);
}

ZSmartPtr<ZString> ZNumber::description() const {
  switch (m_type) {
    case kZNumberBool: return ZString::createWithUTF8String(m_value.flag ? "true" : "false");
    case kZNumberInt32: return ZString::createWithCFormat("%d", m_value.int32);
    case kZNumberInt64: return ZString::createWithCFormat("%lld", m_value.int64);
    case kZNumberUInt32: return ZString::createWithCFormat("%u", m_value.uint32);
    case kZNumberUInt64: return ZString::createWithCFormat("%llu", m_value.uint64);
    default: return ZString::createWithCFormat("%f", doubleValue());
  }
}

ZSmartPtr<ZObject> ZNumber::copy() const { return make(m_type, m_value); }
