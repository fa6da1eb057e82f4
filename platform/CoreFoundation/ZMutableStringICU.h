#pragma once
// The string implementation: UTF-16 units in our own storage, with ICU for
// case mapping, normalization and the legacy byte encodings. Immutable and
// mutable strings are both instances of this class; a flag tells them apart.

#include <string>

#include "foundation/ZString.h"

class ZMutableStringICU final : public ZMutableString {
 public:
  static constexpr char kClassName[] = "ZMutableStringICU";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMutableStringICU, ZMutableString>(this, name); }

  static ZSmartPtr<ZMutableStringICU> createWithText(std::u16string text, bool isMutable);

  bool isMutable() const { return m_flags & kMutable; }

  // ZObject
  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  ZSmartPtr<ZString> description() const override;
  ZSmartPtr<ZObject> copy() const override;
  ZSmartPtr<ZObject> mutableCopy() const override;

  // ZString
  int64_t length() const override { return static_cast<int64_t>(m_text.size()); }
  char16_t characterAtIndex(int64_t index) const override { return m_text[static_cast<size_t>(index)]; }
  const char16_t* characters() const override { return m_text.data(); }
  ZSmartPtr<ZString> stringByAppendingPlatformFormatV(const ZString* format, va_list args) const override;
  const char* cStringUsingEncoding(ZStringEncoding encoding) const override;
  const char16_t* utf16Characters() const override;
  const char* fileSystemRepresentation() const override;
  ZSmartPtr<ZData> dataUsingEncoding(ZStringEncoding encoding) const override;
  int compareInRange(const ZString* other, ZStringOptions options, int64_t location, int64_t length) const override;
  ZSmartPtr<ZMutableString> decomposedString() const override;
  ZSmartPtr<ZMutableString> precomposedString() const override;
  ZSmartPtr<ZMutableString> decomposedCompatibilityString() const override;
  ZSmartPtr<ZMutableString> precomposedCompatibilityString() const override;

  // ZMutableString
  void appendCharacters(const char16_t* units, int64_t count) override;
  void uppercase() override;
  void lowercase() override;
  void trimWhitespace() override;
  void replaceCharactersInRange(int64_t location, int64_t length, const char16_t* units, int64_t count) override;

 private:
  enum : uint8_t { kMutable = 1, kStale = 2 };

  ZMutableStringICU(std::u16string text, bool isMutable);
  ~ZMutableStringICU() override;

  void changed() { m_flags |= kStale; }

  std::u16string m_text;
  mutable uint8_t m_flags;
  // The last C-string or file-system form handed out, and what it holds.
  mutable char* m_cache = nullptr;
  mutable int64_t m_cacheEncoding = 0;
};
