#pragma once
// The foundation's printf-style formatter. The engine walks a format and an
// argument list and hands literal runs and converted pieces to an output, so a
// string and a text stream are formatted by the same code.
//
// Arguments travel as ZFormatArg slots that remember what kind of value they
// carry: a format that asks for more arguments than were given, or for a
// string or object where a number was given, reads an empty value instead of
// memory that was never passed.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "foundation/ZSmartPtr.h"

class MObject;
class ZObject;
class ZString;

// One argument: a single 64-bit slot and the kind of value in it.
class ZFormatArg {
 public:
  enum class Kind : uint8_t { kNone, kInteger, kDouble, kCString, kUTF16String, kObject, kPointer };

  constexpr ZFormatArg() noexcept = default;
  // Signed integers are sign-extended to 64 bits, so "%lld" of an int prints
  // its value.
  template <class I, std::enable_if_t<std::is_integral_v<I> || std::is_enum_v<I>, int> = 0>
  constexpr ZFormatArg(I value) noexcept : m_kind(Kind::kInteger), m_slot{.integer = widen(value)} {}
  constexpr ZFormatArg(double value) noexcept : m_kind(Kind::kDouble), m_slot{.real = value} {}
  constexpr ZFormatArg(float value) noexcept : m_kind(Kind::kDouble), m_slot{.real = value} {}
  ZFormatArg(const char* text) noexcept : m_kind(Kind::kCString), m_slot{.pointer = text} {}
  ZFormatArg(const char16_t* text) noexcept : m_kind(Kind::kUTF16String), m_slot{.pointer = text} {}
  // Objects are held by their primary object, the one whose description prints.
  ZFormatArg(const MObject* object) noexcept;
  template <class T>
  ZFormatArg(const ZSmartPtr<T>& object) noexcept : ZFormatArg(static_cast<const MObject*>(object.get())) {}
  ZFormatArg(const void* pointer) noexcept : m_kind(Kind::kPointer), m_slot{.pointer = pointer} {}
  ZFormatArg(std::nullptr_t) noexcept : m_kind(Kind::kPointer), m_slot{.pointer = nullptr} {}

  Kind kind() const noexcept { return m_kind; }
  // The slot as an integer: integers as given, pointers by address, 0 for a
  // double or an empty slot.
  uint64_t bits() const noexcept;
  // 0.0 unless the slot holds a double.
  double doubleValue() const noexcept { return m_kind == Kind::kDouble ? m_slot.real : 0.0; }
  // Null unless the slot holds that kind of value.
  const char* cString() const noexcept;
  const char16_t* utf16String() const noexcept;
  const ZObject* object() const noexcept;
  // The address of a pointer, string or object slot; null for the others.
  const void* pointer() const noexcept;

 private:
  template <class I>
  static constexpr uint64_t widen(I value) noexcept {
    if constexpr (std::is_enum_v<I>) {
      return widen(static_cast<std::underlying_type_t<I>>(value));
    } else if constexpr (std::is_signed_v<I>) {
      return static_cast<uint64_t>(static_cast<int64_t>(value));
    } else {
      return static_cast<uint64_t>(value);
    }
  }

  // Only the member that the kind names is ever read.
  union Slot {
    uint64_t integer;
    double real;
    const void* pointer;
  };

  Kind m_kind = Kind::kNone;
  Slot m_slot{.integer = 0};
};

// The arguments of one formatting call, read front to back; past the end every
// read gives an empty slot.
class ZFormatArgList {
 public:
  constexpr ZFormatArgList() noexcept = default;
  constexpr ZFormatArgList(const ZFormatArg* args, size_t count) noexcept : m_args(args), m_count(count) {}

  const ZFormatArg& next() noexcept {
    static constexpr ZFormatArg kEmpty;
    return m_next < m_count ? m_args[m_next++] : kEmpty;
  }

 private:
  const ZFormatArg* m_args = nullptr;
  size_t m_count = 0;
  size_t m_next = 0;
};

// What the engine writes into: a string, a text stream, or anything else that
// offers these few operations.
class ZFormatOutput {
 public:
  virtual ~ZFormatOutput() = default;
  virtual void appendUnits(const char16_t* units, size_t count) = 0;
  // Literal runs of a C-string format, undecoded.
  virtual void appendUTF8Bytes(const char* bytes, size_t length) = 0;
  virtual void appendUnit(char16_t unit) = 0;
  virtual void appendUnitRepeated(char16_t unit, size_t count) = 0;
  virtual void appendUTF8CString(const char* text) = 0;
  // A null string appends nothing.
  virtual void appendString(const ZString* string) = 0;
};

// The engines: a format of UTF-16 units, or of UTF-8 bytes (a C string passed
// with its strlen). A NUL ends the format before its counted end. Both return
// the number of conversions handled; an unknown conversion is dropped from the
// output, reads no argument and is not counted.
int zFormatUnits(ZFormatOutput& output, const char16_t* units, size_t count, ZFormatArgList args);
int zFormatBytes(ZFormatOutput& output, const char* bytes, size_t length, ZFormatArgList args);

// Calls `body` with the argument slots of a variadic call.
template <class Body, class... Args>
decltype(auto) zWithFormatArgs(Body&& body, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return body(ZFormatArgList());
  } else {
    const ZFormatArg slots[] = {ZFormatArg(args)...};
    return body(ZFormatArgList(slots, sizeof...(Args)));
  }
}
