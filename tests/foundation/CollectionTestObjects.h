#pragma once
// Objects the collection tests fill their arrays, dictionaries and sets with:
// values whose hash the test chooses, a judge whose member functions serve as
// comparators and predicates, and short ways to make and read strings.

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/ZArray.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

namespace collection_test {

inline ZSmartPtr<ZString> str(const char* text) { return ZString::createWithUTF8String(text); }

inline std::string textOf(const ZString* string) { return string ? string->utf8String() : std::string("(none)"); }

inline std::string describe(const ZObject* object) {
  return object ? textOf(object->description().get()) : std::string("(null)");
}

// An integer value with a hash of the test's choice (its value unless given);
// equal by value. Counts its destructions so tests can see every release.
class TestValue : public ZObject {
 public:
  static constexpr char kClassName[] = "TestValue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<TestValue, ZObject>(this, name); }

  static ZSmartPtr<TestValue> create(int64_t value) { return zNew<TestValue>(value, static_cast<uint64_t>(value)); }
  static ZSmartPtr<TestValue> createWithHash(int64_t value, uint64_t hash) { return zNew<TestValue>(value, hash); }

  TestValue(int64_t value, uint64_t hash) : m_value(value), m_hash(hash) {}

  int64_t value() const { return m_value; }

  bool isEqual(const ZObject* other) const override {
    const TestValue* value = zCastBorrowed<TestValue>(other);
    return value && value->m_value == m_value;
  }
  uint64_t hash() const override { return m_hash; }
  ZSmartPtr<ZString> description() const override {
    return ZString::createWithUTF8String(std::to_string(m_value).c_str());
  }
  void destroy() override {
    ++destroyed;
    ZObject::destroy();
  }

  static inline std::atomic<int> destroyed{0};

 private:
  int64_t m_value;
  uint64_t m_hash;
};

inline int64_t valueOf(const ZObject* object) {
  const TestValue* value = zCastBorrowed<TestValue>(object);
  return value ? value->value() : -1;
}

// The member functions that comparators and predicates are bound to. Counts
// its calls.
class Judge : public ZObject {
 public:
  static constexpr char kClassName[] = "Judge";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Judge, ZObject>(this, name); }

  // The difference of the two values.
  int64_t compare(ZObject* a, ZObject* b) {
    ++calls;
    return valueOf(a) - valueOf(b);
  }
  bool isEven(ZObject* object) {
    ++calls;
    return valueOf(object) % 2 == 0;
  }

  ZSmartPtr<ZComparator> comparator() { return ZComparator::create(this, &Judge::compare); }
  ZSmartPtr<ZPredicate> evenPredicate() { return ZPredicate::create(this, &Judge::isEven); }

  int calls = 0;
};

}  // namespace collection_test
