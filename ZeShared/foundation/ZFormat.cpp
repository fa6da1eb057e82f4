#include "foundation/ZFormat.h"

#include "foundation/ZObject.h"

ZFormatArg::ZFormatArg(const MObject* object) noexcept : m_kind(Kind::kObject), m_pointer(object ? object->primaryObject() : nullptr) {}

uint64_t ZFormatArg::bits() const noexcept {
  switch (m_kind) {
    case Kind::kInteger: return m_bits;
    case Kind::kCString:
    case Kind::kUTF16String:
    case Kind::kObject:
    case Kind::kPointer: return reinterpret_cast<uintptr_t>(m_pointer);
    default: return 0;
  }
}

const char* ZFormatArg::cString() const noexcept {
  return m_kind == Kind::kCString ? static_cast<const char*>(m_pointer) : nullptr;
}
const char16_t* ZFormatArg::utf16String() const noexcept {
  return m_kind == Kind::kUTF16String ? static_cast<const char16_t*>(m_pointer) : nullptr;
}
const ZObject* ZFormatArg::object() const noexcept {
  return m_kind == Kind::kObject ? static_cast<const ZObject*>(m_pointer) : nullptr;
}
const void* ZFormatArg::pointer() const noexcept { return m_kind == Kind::kNone || m_kind == Kind::kInteger || m_kind == Kind::kDouble ? nullptr : m_pointer; }

// Placeholder engine: literal text only, until the conversions land.
int zFormatUnits(ZFormatOutput& output, const char16_t* units, size_t count, ZFormatArgList) {
  output.appendUnits(units, count);
  return 0;
}
int zFormatBytes(ZFormatOutput& output, const char* bytes, size_t length, ZFormatArgList) {
  output.appendUTF8Bytes(bytes, length);
  return 0;
}
