#pragma once
// The text type of the whole system: UTF-16 code units, with cached C-string,
// UTF-16 and file-system forms. Lengths, indexes and ranges count UTF-16 units;
// a range that reaches outside the text is cut to the text.
//
// ZString is the read-only interface and ZMutableString adds the mutating
// operations; one implementation serves both (created by the creators below),
// and a flag tells mutable strings from immutable ones. Code knows a string is
// mutable from the creator it used.
//
// Strings take no lock: an immutable string may be read from any thread, a
// mutable one is changed by one thread at a time. Only the cached forms are
// shared, under one process-wide recursive mutex.

#include <cstdarg>
#include <cstdint>

#include "foundation/ZFormat.h"
#include "foundation/ZObject.h"
#include "foundation/ZRange.h"

class ZData;
class ZMutableArray;
class ZMutableString;

// Encoding numbers; every number not listed is read as MacRoman.
using ZStringEncoding = uint32_t;
inline constexpr ZStringEncoding kZStringEncodingASCII = 1;
inline constexpr ZStringEncoding kZStringEncodingUTF8 = 4;
// UTF-16 with a byte-order mark: a mark is honoured when read, big-endian
// without one. The C-string form carries a mark and is big-endian; the data
// form is big-endian without a mark (unless the text starts with U+FEFF or
// U+FFFE), so that it reads back unchanged.
inline constexpr ZStringEncoding kZStringEncodingUnicode = 10;
inline constexpr ZStringEncoding kZStringEncodingWindowsCP1251 = 11;
inline constexpr ZStringEncoding kZStringEncodingMacRoman = 30;
inline constexpr ZStringEncoding kZStringEncodingUTF16BE = 0x90000100;
inline constexpr ZStringEncoding kZStringEncodingUTF16LE = 0x94000100;
inline constexpr ZStringEncoding kZStringEncodingUTF32BE = 0x98000100;
inline constexpr ZStringEncoding kZStringEncodingUTF32LE = 0x9C000100;

// Search and compare options. Searching honours case-insensitive, backwards
// and anchored; comparing honours case-insensitive and numeric.
using ZStringOptions = uint32_t;
inline constexpr ZStringOptions kZStringCaseInsensitive = 1;
inline constexpr ZStringOptions kZStringLiteral = 2;
inline constexpr ZStringOptions kZStringBackwards = 4;
inline constexpr ZStringOptions kZStringAnchored = 8;
inline constexpr ZStringOptions kZStringNumeric = 64;

class ZString : public ZObject {
 public:
  static constexpr char kClassName[] = "ZString";
  void* castTo(ZClassName name) override { return zCastChain<ZString, ZObject>(this, name); }

  // --- Creators: a new reference, or null for a null pointer or bytes that are
  // not valid in the encoding. An odd trailing byte of UTF-16 is ignored.
  static ZSmartPtr<ZString> createWithCString(const char* bytes, ZStringEncoding encoding);
  static ZSmartPtr<ZString> createWithUTF8String(const char* bytes);
  static ZSmartPtr<ZString> createWithBytes(const void* bytes, uint64_t length, ZStringEncoding encoding);
  static ZSmartPtr<ZString> createWithData(const ZData* data, ZStringEncoding encoding);
  template <class... Args>
  static ZSmartPtr<ZString> createWithFormat(const ZString* format, const Args&... args) {
    return zWithFormatArgs([&](ZFormatArgList list) { return createWithFormatV(format, list); }, args...);
  }
  template <class... Args>
  static ZSmartPtr<ZString> createWithCFormat(const char* format, const Args&... args) {
    return zWithFormatArgs([&](ZFormatArgList list) { return createWithCFormatV(format, list); }, args...);
  }
  static ZSmartPtr<ZString> createWithFormatV(const ZString* format, ZFormatArgList args);
  static ZSmartPtr<ZString> createWithCFormatV(const char* format, ZFormatArgList args);
  // The application's translation of the UTF-8 key into the user's language
  // (ZLocalization.h); the key's own text when there is none; null for a
  // null key. The comment is for translators only.
  static ZSmartPtr<ZString> localized(const char* key);
  static ZSmartPtr<ZString> localized(const char* key, const char* comment);

  // --- Reading.
  virtual int64_t length() const = 0;
  // 0 outside the text.
  virtual char16_t characterAtIndex(int64_t index) const = 0;
  // The units themselves, not terminated; valid until the string changes.
  virtual const char16_t* characters() const = 0;

  // A null string appends nothing.
  ZSmartPtr<ZString> stringByAppendingString(const ZString* other) const;
  // Formats with the C library's own printf (not the foundation formatter);
  // the format is taken as UTF-8 and the result read as UTF-8, up to its first
  // ill-formed sequence.
  ZSmartPtr<ZString> stringByAppendingPlatformFormat(const ZString* format, ...) const;
  virtual ZSmartPtr<ZString> stringByAppendingPlatformFormatV(const ZString* format, va_list args) const = 0;
  ZSmartPtr<ZString> substringWithRange(int64_t location, int64_t length) const;
  ZSmartPtr<ZString> substringFromIndex(int64_t index) const;
  ZSmartPtr<ZString> substringToIndex(int64_t index) const;

  // Numbers. The parsers return 0 on success, -1 on a syntax error and -4 when
  // the value does not fit, and write the value only on success; the
  // convenience readers return 0 on any failure. Integers: optional white
  // space (tab, line feed, carriage return, space), an optional sign, digits
  // 0-9 and letters below the base (2 to 36), optional white space; no prefix
  // for the base.
  int32_t intValue() const;
  int64_t longValue() const;
  int64_t longLongValue() const;
  uint64_t unsignedLongLongValue() const;
  double doubleValue() const;
  int32_t parseInt32(int32_t* value, int base) const;
  int32_t parseLong(int64_t* value, int base) const;
  int32_t parseInt64(int64_t* value, int base) const;
  // Only "+" is accepted as a sign.
  int32_t parseUInt64(uint64_t* value, int base) const;
  // Always 0; the value of a leading decimal number (optional sign, digits,
  // fraction, exponent) read the same in every locale, 0.0 when there is none.
  int32_t parseDouble(double* value) const;
  // The same parsers over a run of units that is not a string of its own,
  // such as a number inside a longer text.
  static int32_t parseInt64Units(const char16_t* units, int64_t count, int64_t* value, int base);
  static int32_t parseDoubleUnits(const char16_t* units, int64_t count, double* value);

  // Cached forms, owned by the string: valid until it changes, is asked for
  // another form, or is destroyed. Null when the text has no such form.
  const char* utf8String() const { return cStringUsingEncoding(kZStringEncodingUTF8); }
  // Ends with four zero bytes, so the UTF-16 and UTF-32 forms end with a zero
  // character too.
  virtual const char* cStringUsingEncoding(ZStringEncoding encoding) const = 0;
  // Host order, terminated by a zero unit.
  virtual const char16_t* utf16Characters() const = 0;
  // The UTF-8 form; null when the text holds a zero character, has no UTF-8
  // form or is longer than the system's longest path.
  virtual const char* fileSystemRepresentation() const = 0;
  // The whole text without byte-order mark or terminator; null when a
  // character cannot be converted.
  virtual ZSmartPtr<ZData> dataUsingEncoding(ZStringEncoding encoding) const = 0;

  // Searching; a failed search, and a search for the empty string, give
  // location ZRange::kNotFound. A match lies wholly inside the range.
  ZRange rangeOfString(const ZString* other, ZStringOptions options) const;
  virtual ZRange rangeOfStringInRange(const ZString* other, ZStringOptions options, int64_t location,
                                      int64_t length) const = 0;
  int64_t indexOfString(const ZString* other) const { return rangeOfString(other, 0).location; }
  // Literal tests. Like a search, they never find the empty or null string.
  bool hasPrefix(const ZString* prefix) const;
  bool hasSuffix(const ZString* suffix) const;

  ZSmartPtr<ZMutableString> lowercaseString() const;
  ZSmartPtr<ZMutableString> uppercaseString() const;
  ZSmartPtr<ZMutableString> stringByTrimmingWhitespace() const;
  // 'a,b,' gives 'a' and 'b'; ',a,,b' gives '', 'a', '', 'b'; an empty or null
  // separator gives the whole text.
  ZSmartPtr<ZMutableArray> componentsSeparatedByString(const ZString* separator) const;
  // Escapes what RFC 2396 does not allow in a URL, and ":" and "/", as %XX of
  // the UTF-8 bytes; null when the text has no UTF-8 form. The encoding
  // argument is not used.
  ZSmartPtr<ZString> stringByAddingPercentEscapes(ZStringEncoding encoding = kZStringEncodingUTF8) const;
  // Null when an escape is malformed or the bytes are not UTF-8.
  ZSmartPtr<ZString> stringByReplacingPercentEscapes(ZStringEncoding encoding = kZStringEncodingUTF8) const;
  ZSmartPtr<ZString> stringByReplacingOccurrencesOfString(const ZString* target, const ZString* replacement) const;
  // Literal and case-sensitive: the options are not used.
  ZSmartPtr<ZString> stringByReplacingOccurrencesInRange(const ZString* target, const ZString* replacement,
                                                         ZStringOptions options, int64_t location,
                                                         int64_t length) const;
  ZSmartPtr<ZString> stringByReplacingCharactersInRange(int64_t location, int64_t length,
                                                        const ZString* replacement) const;

  // Comparing: -1, 0 or 1, by code unit unless options say otherwise;
  // independent of the locale. Case-insensitive comparing uses full Unicode
  // case folding ("Straße" equals "STRASSE"); numeric comparing orders runs of
  // ASCII digits by their value ("file9" before "file10"). A null string sorts
  // before every string.
  int compare(const ZString* other) const { return compareWithOptions(other, 0); }
  int compareWithOptions(const ZString* other, ZStringOptions options) const;
  // The range of this string against the whole other string.
  virtual int compareInRange(const ZString* other, ZStringOptions options, int64_t location, int64_t length) const = 0;
  // Byte comparison (strcmp) of the text's C string in the encoding (the cached
  // form, see below) with the C string; a text with no form in the encoding,
  // or a null C string, sorts the text last.
  int compareWithCString(const char* text, ZStringEncoding encoding) const;
  // Null sorts first.
  static int compareObjects(const ZString* a, const ZString* b, ZStringOptions options);

  // Paths: only "/" separates components.
  ZSmartPtr<ZString> stringByAppendingPathComponent(const ZString* component) const;
  ZSmartPtr<ZMutableArray> pathComponents() const;
  ZSmartPtr<ZString> stringByDeletingLastPathComponent() const;
  // Removes the last "." and what follows it in the last component.
  ZSmartPtr<ZString> stringByDeletingPathExtension() const;
  ZSmartPtr<ZString> lastPathComponent() const;
  ZSmartPtr<ZString> pathExtension() const;
  ZSmartPtr<ZString> standardizedPath() const;
  ZSmartPtr<ZString> pathWithSeparator(const ZString* separator) const;

  // Unicode normalization forms D, C, KD and KC.
  virtual ZSmartPtr<ZMutableString> decomposedString() const = 0;
  virtual ZSmartPtr<ZMutableString> precomposedString() const = 0;
  virtual ZSmartPtr<ZMutableString> decomposedCompatibilityString() const = 0;
  virtual ZSmartPtr<ZMutableString> precomposedCompatibilityString() const = 0;

 protected:
  ZString() = default;

  // A new immutable string holding a copy of the units.
  static ZSmartPtr<ZString> createWithCharacters(const char16_t* units, int64_t count);
  // A range cut to a text of `total` units.
  static ZRange clampRange(int64_t location, int64_t length, int64_t total) {
    if (location < 0) location = 0;
    if (location > total) location = total;
    if (length < 0) length = 0;
    if (length > total - location) length = total - location;
    return {location, length};
  }
};

class ZMutableString : public ZString {
 public:
  static constexpr char kClassName[] = "ZMutableString";
  void* castTo(ZClassName name) override { return zCastChain<ZMutableString, ZString>(this, name); }

  static ZSmartPtr<ZMutableString> create();
  static ZSmartPtr<ZMutableString> createWithCString(const char* bytes, ZStringEncoding encoding);
  static ZSmartPtr<ZMutableString> createWithBytes(const void* bytes, uint64_t length, ZStringEncoding encoding);
  static ZSmartPtr<ZMutableString> createWithData(const ZData* data, ZStringEncoding encoding);
  static ZSmartPtr<ZMutableString> createWithString(const ZString* string);
  template <class... Args>
  static ZSmartPtr<ZMutableString> createWithFormat(const ZString* format, const Args&... args) {
    ZSmartPtr<ZMutableString> string = create();
    string->appendFormat(format, args...);
    return string;
  }

  // Appending. Each returns nothing unless said; the format forms return the
  // number of conversions handled.
  // Appends nothing when the text is null or not valid in the encoding.
  void appendCString(const char* text, ZStringEncoding encoding);
  void appendUTF8String(const char* text) { appendCString(text, kZStringEncodingUTF8); }
  template <class... Args>
  int appendFormat(const ZString* format, const Args&... args) {
    return zWithFormatArgs([&](ZFormatArgList list) { return appendFormatV(format, list); }, args...);
  }
  template <class... Args>
  int appendCFormat(const char* format, const Args&... args) {
    return zWithFormatArgs([&](ZFormatArgList list) { return appendCFormatV(format, list); }, args...);
  }
  int appendFormatV(const ZString* format, ZFormatArgList args);
  int appendCFormatV(const char* format, ZFormatArgList args);
  // A null string appends nothing.
  void appendString(const ZString* string);
  void appendStringUnchecked(const ZString* string) { appendCharacters(string->characters(), string->length()); }
  virtual void appendCharacters(const char16_t* units, int64_t count) = 0;
  // Appends whole UTF-8 sequences and stops at the first one that does not decode.
  void appendUTF8Bytes(const char* bytes, int64_t length);
  void appendCharacter(char16_t unit) { appendCharacters(&unit, 1); }
  void appendSubstring(const ZString* string, int64_t location, int64_t length);
  // Decimal numbers; each returns the string for chained appends.
  ZMutableString* appendUInt64(uint64_t value);
  ZMutableString* appendInt64(int64_t value);
  ZMutableString* appendInteger(int32_t value);
  // The object's description, or "(null)"; returns this string for chaining.
  ZMutableString* appendDescription(const ZObject* object);

  // Changing in place. Case mapping follows the default locale; trimming
  // removes Unicode white space at both ends.
  virtual void uppercase() = 0;
  virtual void lowercase() = 0;
  virtual void trimWhitespace() = 0;
  // The units may point into this string.
  virtual void replaceCharactersInRange(int64_t location, int64_t length, const char16_t* units, int64_t count) = 0;
  // A null string deletes the range.
  void replaceCharactersInRange(int64_t location, int64_t length, const ZString* string);
  // Literal and case-sensitive (the options are not used); returns the number
  // of replacements. An empty target replaces nothing.
  int64_t replaceOccurrencesInRange(const ZString* target, const ZString* replacement, ZStringOptions options,
                                    int64_t location, int64_t length);
  int64_t replaceOccurrences(const ZString* target, const ZString* replacement, ZStringOptions options);
  // A null string empties the text.
  void setString(const ZString* string);
  void deleteCharactersInRange(int64_t location, int64_t length) {
    replaceCharactersInRange(location, length, nullptr, 0);
  }
  void removeAll() { deleteCharactersInRange(0, length()); }
  void insertString(const ZString* string, int64_t index);
  void appendPathComponent(const ZString* component);
  void deleteLastPathComponent();

 protected:
  ZMutableString() = default;
};
