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

class ZFormatArg {
 public:
  enum class Kind : uint8_t { kNone, kInteger, kDouble, kCString, kUTF16String, kObject, kPointer };

  constexpr ZFormatArg() noexcept = default;
  template <class I, std::enable_if_t<std::is_integral_v<I> || std::is_enum_v<I>, int> = 0>
  constexpr ZFormatArg(I value) noexcept : m_kind(Kind::kInteger) {
    if constexpr (std::is_enum_v<I>) {
      m_bits = static_cast<uint64_t>(static_cast<std::underlying_type_t<I>>(value));
    } else if constexpr (std::is_signed_v<I>) {
      m_bits = static_cast<uint64_t>(static_cast<int64_t>(value));
    } else {
      m_bits = static_cast<uint64_t>(value);
    }
  }
  constexpr ZFormatArg(double value) noexcept : m_kind(Kind::kDouble), m_double(value) {}
  constexpr ZFormatArg(float value) noexcept : m_kind(Kind::kDouble), m_double(value) {}
  ZFormatArg(const char* text) noexcept : m_kind(Kind::kCString), m_pointer(text) {}
  ZFormatArg(char* text) noexcept : m_kind(Kind::kCString), m_pointer(text) {}
  ZFormatArg(const char16_t* text) noexcept : m_kind(Kind::kUTF16String), m_pointer(text) {}
  ZFormatArg(char16_t* text) noexcept : m_kind(Kind::kUTF16String), m_pointer(text) {}
  ZFormatArg(const MObject* object) noexcept;
  template <class T>
  ZFormatArg(const ZSmartPtr<T>& object) noexcept : ZFormatArg(static_cast<const MObject*>(object.get())) {}
  ZFormatArg(const void* pointer) noexcept : m_kind(Kind::kPointer), m_pointer(pointer) {}
  ZFormatArg(std::nullptr_t) noexcept : m_kind(Kind::kPointer) {}

  Kind kind() const noexcept { return m_kind; }
  // The 64-bit slot as an integer: integers as given, pointers by address.
  uint64_t bits() const noexcept;
  double doubleValue() const noexcept { return m_kind == Kind::kDouble ? m_double : 0.0; }
  // Null unless the slot holds that kind of value (a null pointer slot counts
  // as a null string or object).
  const char* cString() const noexcept;
  const char16_t* utf16String() const noexcept;
  const ZObject* object() const noexcept;
  const void* pointer() const noexcept;

 private:
  Kind m_kind = Kind::kNone;
  uint64_t m_bits = 0;
  double m_double = 0.0;
  const void* m_pointer = nullptr;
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

// What the engine writes into.
class ZFormatOutput {
 public:
  virtual ~ZFormatOutput() = default;
  virtual void appendUnits(const char16_t* units, size_t count) = 0;
  virtual void appendUTF8Bytes(const char* bytes, size_t length) = 0;
  virtual void appendUnit(char16_t unit) = 0;
  virtual void appendUnitRepeated(char16_t unit, size_t count) = 0;
  virtual void appendUTF8CString(const char* text) = 0;
  // A null string appends nothing.
  virtual void appendString(const ZString* string) = 0;
};

// Both return the number of conversions handled.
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
