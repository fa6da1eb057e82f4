#pragma once
// The string implementation: UTF-16 units in our own storage, with ICU for
// case mapping, case folding, normalization and the legacy byte encodings.
// Immutable and mutable strings are both instances of this class; a flag tells
// them apart.

#include <atomic>
#include <string>

#include <unicode/utypes.h>

#include "foundation/ZString.h"

class ZMutableStringICU final : public ZMutableString {
 public:
  static constexpr char kClassName[] = "ZMutableStringICU";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMutableStringICU, ZMutableString>(this, name); }

  static ZSmartPtr<ZMutableStringICU> createWithText(std::u16string text, bool isMutable);

  bool isMutable() const { return m_mutable; }

  // ZObject
  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  ZSmartPtr<ZString> description() const override;
  ZSmartPtr<ZObject> copy() const override;
  ZSmartPtr<ZObject> mutableCopy() const override;

  // ZString
  int64_t length() const override { return static_cast<int64_t>(m_text.size()); }
  char16_t characterAtIndex(int64_t index) const override {
    return index >= 0 && index < length() ? m_text[static_cast<size_t>(index)] : u'\0';
  }
  const char16_t* characters() const override { return m_text.data(); }
  ZSmartPtr<ZString> stringByAppendingPlatformFormatV(const ZString* format, va_list args) const override;
  const char* cStringUsingEncoding(ZStringEncoding encoding) const override;
  const char16_t* utf16Characters() const override { return m_text.c_str(); }
  const char* fileSystemRepresentation() const override;
  ZSmartPtr<ZData> dataUsingEncoding(ZStringEncoding encoding) const override;
  ZRange rangeOfStringInRange(const ZString* other, ZStringOptions options, int64_t location,
                              int64_t length) const override;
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
  using ZMutableString::replaceCharactersInRange;

 private:
  // What the cached buffer holds besides a C string in an encoding.
  static constexpr ZStringEncoding kCacheFileSystem = 0x10001;
  // A hash that has not been computed yet; a text whose hash happens to be
  // this value is simply hashed again each time.
  static constexpr uint64_t kHashUnknown = 0;

  enum class NormalizationForm : uint8_t { kD, kC, kKD, kKC };

  ZMutableStringICU(std::u16string text, bool isMutable);
  ~ZMutableStringICU() override;

  // Every change marks the cached form stale and forgets the hash; both are
  // rebuilt on the next request. Only the owning thread changes a string, so
  // this takes no lock.
  void changed() {
    m_stale = true;
    m_hash.store(kHashUnknown, std::memory_order_relaxed);
  }
  // u_strToUpper or u_strToLower.
  using CaseMapping = int32_t (*)(char16_t*, int32_t, const char16_t*, int32_t, const char*, UErrorCode*);
  void mapCase(CaseMapping mapping);
  // The cached buffer for `kind`, rebuilt when missing, of another kind or
  // stale; null when the text has no such form. Called with the cache mutex
  // held.
  const char* cachedForm(ZStringEncoding kind) const;
  ZSmartPtr<ZMutableString> normalized(NormalizationForm form) const;

  std::u16string m_text;
  const bool m_mutable;
  // The hash of the text, computed on first use: dictionaries ask a key for
  // it on every insert and lookup. Several threads may read one immutable
  // string, so the value is atomic; each writes the same number.
  mutable std::atomic<uint64_t> m_hash{kHashUnknown};
  // The cache fields are guarded by the process-wide cache mutex.
  mutable bool m_stale = false;
  // The last C-string or file-system form handed out, and what it holds.
  mutable char* m_cache = nullptr;
  mutable ZStringEncoding m_cacheKind = 0;
};
