#include "foundation/ZString.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "foundation/ZArray.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZUnicode.h"

namespace {

// The formatter's output over a mutable string.
class StringFormatOutput final : public ZFormatOutput {
 public:
  explicit StringFormatOutput(ZMutableString* string) : m_string(string) {}
  void appendUnits(const char16_t* units, size_t count) override {
    m_string->appendCharacters(units, static_cast<int64_t>(count));
  }
  void appendUTF8Bytes(const char* bytes, size_t length) override {
    m_string->appendUTF8Bytes(bytes, static_cast<int64_t>(length));
  }
  void appendUnit(char16_t unit) override { m_string->appendCharacter(unit); }
  void appendUnitRepeated(char16_t unit, size_t count) override {
    char16_t run[64];
    std::fill_n(run, std::min(count, std::size(run)), unit);
    while (count > 0) {
      const size_t chunk = std::min(count, std::size(run));
      m_string->appendCharacters(run, static_cast<int64_t>(chunk));
      count -= chunk;
    }
  }
  void appendUTF8CString(const char* text) override { m_string->appendUTF8String(text); }
  void appendString(const ZString* string) override { m_string->appendString(string); }

 private:
  ZMutableString* m_string;
};

std::u16string_view textOf(const ZString* string) {
  return string ? std::u16string_view(string->characters(), static_cast<size_t>(string->length()))
                : std::u16string_view();
}

ZSmartPtr<ZString> emptyString() { return ZString::createWithUTF8String(""); }

// --- Numbers.

// Where the digits of an integer stand, after the text was checked the way it
// is read: from the end, optional white space, digits below the base, an
// optional sign right before them, and nothing but white space before that.
struct IntegerText {
  bool valid = false;
  bool negative = false;
  const char16_t* digits = nullptr;
  const char16_t* digitsEnd = nullptr;
};

IntegerText scanInteger(std::u16string_view text, int base, bool allowMinus) {
  IntegerText scanned;
  if (base < 2 || base > 36) return scanned;
  size_t end = text.size();
  while (end > 0 && zIsSpaceCharacter(text[end - 1])) --end;
  size_t start = end;
  while (start > 0) {
    const int digit = zDigitValue(text[start - 1]);
    if (digit < 0 || digit >= base) break;
    --start;
  }
  if (start == end) return scanned;
  size_t rest = start;
  if (rest > 0 && (text[rest - 1] == u'+' || (allowMinus && text[rest - 1] == u'-'))) {
    scanned.negative = text[rest - 1] == u'-';
    --rest;
  }
  for (size_t i = 0; i < rest; ++i)
    if (!zIsSpaceCharacter(text[i])) return scanned;
  scanned.valid = true;
  scanned.digits = text.data() + start;
  scanned.digitsEnd = text.data() + end;
  return scanned;
}

// The value of the digits; false when it does not fit in 64 bits.
bool accumulateDigits(const IntegerText& scanned, int base, uint64_t* magnitude) {
  uint64_t value = 0;
  for (const char16_t* at = scanned.digits; at != scanned.digitsEnd; ++at) {
    const auto digit = static_cast<uint64_t>(zDigitValue(*at));
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / static_cast<uint64_t>(base)) return false;
    value = value * static_cast<uint64_t>(base) + digit;
  }
  *magnitude = value;
  return true;
}

// strtod in the C locale, so a decimal point is "." whatever the user's locale.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// --- Percent escapes.

// Legal in a URL and left as they are: letters, digits, the marks and the
// reserved characters of RFC 2396, except ":" and "/".
bool isLeftUnescaped(char16_t unit) {
  if (zIsASCIIAlphanumeric(unit)) return true;
  static constexpr std::u16string_view kLegal = u"-_.!~*'();?@&=+$,";
  return unit < 0x80 && kLegal.find(unit) != std::u16string_view::npos;
}

void appendEscapedByte(std::u16string& out, uint8_t byte) {
  char16_t hex[2];
  zHexByteToUTF16(byte, hex, true);
  out.push_back(u'%');
  out.append(hex, 2);
}

// Decodes the escaped bytes gathered so far onto the text; false when they
// are not UTF-8.
bool flushEscapedBytes(std::string& bytes, std::u16string& out) {
  if (bytes.empty()) return true;
  const size_t start = out.size();
  out.resize(start + bytes.size());
  size_t units = 0;
  const bool ok =
      zUTF8ToUTF16(out.data() + start, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &units);
  out.resize(start + units);
  bytes.clear();
  return ok;
}

// --- Paths.

// The path with every run of "/" made one "/", and one trailing "/" removed
// from a text of two or more units.
std::u16string normalizedPath(std::u16string_view path) {
  std::u16string normalized;
  normalized.reserve(path.size());
  for (char16_t unit : path) {
    if (unit == u'/' && !normalized.empty() && normalized.back() == u'/') continue;
    normalized.push_back(unit);
  }
  if (normalized.size() >= 2 && normalized.back() == u'/') normalized.pop_back();
  return normalized;
}

bool isRoot(std::u16string_view text) { return text == u"/" || text == u"\\"; }

}  // namespace

// --- Formatting.

int ZMutableString::appendFormatV(const ZString* format, ZFormatArgList args) {
  if (!format) return 0;
  StringFormatOutput output(this);
  return zFormatUnits(output, format->characters(), static_cast<size_t>(format->length()), args);
}

int ZMutableString::appendCFormatV(const char* format, ZFormatArgList args) {
  if (!format) return 0;
  StringFormatOutput output(this);
  return zFormatBytes(output, format, std::strlen(format), args);
}

ZSmartPtr<ZString> ZString::stringByAppendingPlatformFormat(const ZString* format, ...) const {
  va_list args;
  va_start(args, format);
  ZSmartPtr<ZString> result = stringByAppendingPlatformFormatV(format, args);
  va_end(args);
  return result;
}

// --- New strings from this one.

ZSmartPtr<ZString> ZString::stringByAppendingString(const ZString* other) const {
  ZSmartPtr<ZMutableString> result = ZMutableString::createWithString(this);
  result->appendString(other);
  return result;
}

ZSmartPtr<ZString> ZString::substringWithRange(int64_t location, int64_t length) const {
  const ZRange range = clampRange(location, length, this->length());
  return createWithCharacters(characters() + range.location, range.length);
}

ZSmartPtr<ZString> ZString::substringFromIndex(int64_t index) const {
  return substringWithRange(index, length() - index);
}

ZSmartPtr<ZString> ZString::substringToIndex(int64_t index) const { return substringWithRange(0, index); }

ZSmartPtr<ZString> ZString::stringByReplacingOccurrencesOfString(const ZString* target,
                                                                 const ZString* replacement) const {
  return stringByReplacingOccurrencesInRange(target, replacement, 0, 0, length());
}

ZSmartPtr<ZString> ZString::stringByReplacingOccurrencesInRange(const ZString* target, const ZString* replacement,
                                                                ZStringOptions options, int64_t location,
                                                                int64_t length) const {
  ZSmartPtr<ZMutableString> result = ZMutableString::createWithString(this);
  result->replaceOccurrencesInRange(target, replacement, options, location, length);
  return result;
}

ZSmartPtr<ZString> ZString::stringByReplacingCharactersInRange(int64_t location, int64_t length,
                                                               const ZString* replacement) const {
  ZSmartPtr<ZMutableString> result = ZMutableString::createWithString(this);
  result->replaceCharactersInRange(location, length, replacement);
  return result;
}

ZSmartPtr<ZMutableString> ZString::lowercaseString() const {
  ZSmartPtr<ZMutableString> result = ZMutableString::createWithString(this);
  result->lowercase();
  return result;
}

ZSmartPtr<ZMutableString> ZString::uppercaseString() const {
  ZSmartPtr<ZMutableString> result = ZMutableString::createWithString(this);
  result->uppercase();
  return result;
}

ZSmartPtr<ZMutableString> ZString::stringByTrimmingWhitespace() const {
  ZSmartPtr<ZMutableString> result = ZMutableString::createWithString(this);
  result->trimWhitespace();
  return result;
}

ZSmartPtr<ZMutableArray> ZString::componentsSeparatedByString(const ZString* separator) const {
  ZSmartPtr<ZMutableArray> components = ZMutableArray::create();
  const int64_t end = length();
  int64_t position = 0;
  while (position < end) {
    const ZRange match = rangeOfStringInRange(separator, 0, position, end - position);
    if (!match.found()) {
      components->addObject(substringWithRange(position, end - position));
      break;
    }
    components->addObject(substringWithRange(position, match.location - position));
    position = match.location + match.length;
  }
  return components;
}

// --- Numbers.

int32_t ZString::intValue() const {
  int32_t value = 0;
  return parseInt32(&value, 10) == 0 ? value : 0;
}

int64_t ZString::longValue() const {
  int64_t value = 0;
  return parseLong(&value, 10) == 0 ? value : 0;
}

int64_t ZString::longLongValue() const {
  int64_t value = 0;
  return parseInt64(&value, 10) == 0 ? value : 0;
}

uint64_t ZString::unsignedLongLongValue() const {
  uint64_t value = 0;
  return parseUInt64(&value, 10) == 0 ? value : 0;
}

double ZString::doubleValue() const {
  double value = 0.0;
  parseDouble(&value);
  return value;
}

int32_t ZString::parseInt32(int32_t* value, int base) const {
  int64_t wide = 0;
  if (const int32_t result = parseInt64(&wide, base)) return result;
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) return kZResultOverflow;
  if (value) *value = static_cast<int32_t>(wide);
  return 0;
}

int32_t ZString::parseLong(int64_t* value, int base) const { return parseInt64(value, base); }

int32_t ZString::parseInt64(int64_t* value, int base) const {
  return parseInt64Units(characters(), length(), value, base);
}

int32_t ZString::parseInt64Units(const char16_t* units, int64_t count, int64_t* value, int base) {
  const IntegerText scanned = scanInteger(std::u16string_view(units, static_cast<size_t>(count)), base, true);
  if (!scanned.valid) return kZResultFail;
  uint64_t magnitude = 0;
  if (!accumulateDigits(scanned, base, &magnitude)) return kZResultOverflow;
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (scanned.negative ? 1 : 0);
  if (magnitude > limit) return kZResultOverflow;
  // Negating in unsigned arithmetic reaches the smallest value without overflow.
  if (value) *value = static_cast<int64_t>(scanned.negative ? 0 - magnitude : magnitude);
  return 0;
}

int32_t ZString::parseUInt64(uint64_t* value, int base) const {
  const IntegerText scanned = scanInteger(textOf(this), base, false);
  if (!scanned.valid) return kZResultFail;
  uint64_t magnitude = 0;
  if (!accumulateDigits(scanned, base, &magnitude)) return kZResultOverflow;
  if (value) *value = magnitude;
  return 0;
}

int32_t ZString::parseDouble(double* value) const { return parseDoubleUnits(characters(), length(), value); }

int32_t ZString::parseDoubleUnits(const char16_t* units, int64_t count, double* value) {
  const std::u16string_view text(units, static_cast<size_t>(count));
  auto isDigit = [&](size_t at) { return at < text.size() && text[at] >= u'0' && text[at] <= u'9'; };
  auto skipDigits = [&](size_t at) {
    while (isDigit(at)) ++at;
    return at;
  };
  // The extent of the leading decimal number: sign, digits, fraction, and an
  // exponent only when digits follow its letter and sign.
  size_t start = 0;
  while (start < text.size() && zIsSpaceCharacter(text[start])) ++start;
  size_t end = start;
  if (end < text.size() && (text[end] == u'+' || text[end] == u'-')) ++end;
  const size_t integerEnd = skipDigits(end);
  bool hasDigits = integerEnd > end;
  end = integerEnd;
  if (end < text.size() && text[end] == u'.') {
    const size_t fractionEnd = skipDigits(end + 1);
    hasDigits = hasDigits || fractionEnd > end + 1;
    end = fractionEnd;
  }
  if (!hasDigits) {
    if (value) *value = 0.0;
    return 0;
  }
  if (end < text.size() && (text[end] == u'e' || text[end] == u'E')) {
    size_t digitsAt = end + 1;
    if (digitsAt < text.size() && (text[digitsAt] == u'+' || text[digitsAt] == u'-')) ++digitsAt;
    if (isDigit(digitsAt)) end = skipDigits(digitsAt);
  }
  // The number is ASCII by construction; strtod reads a NUL-terminated copy.
  std::string number(end - start, '\0');
  for (size_t i = start; i < end; ++i) number[i - start] = static_cast<char>(text[i]);
  if (value) *value = strtod_l(number.c_str(), nullptr, cLocale());
  return 0;
}

// --- Searching and comparing.

ZRange ZString::rangeOfString(const ZString* other, ZStringOptions options) const {
  return rangeOfStringInRange(other, options, 0, length());
}

bool ZString::hasPrefix(const ZString* prefix) const {
  const std::u16string_view wanted = textOf(prefix);
  return !wanted.empty() && textOf(this).starts_with(wanted);
}

bool ZString::hasSuffix(const ZString* suffix) const {
  const std::u16string_view wanted = textOf(suffix);
  return !wanted.empty() && textOf(this).ends_with(wanted);
}

// The whole of both strings are compared. Comparing only the first
// min(length, other length) units and then the lengths gives wrong orders
// wherever the two sides differ in length but not in meaning: "file10" came
// before "file9" with the numeric option, "Straße" before "STRASSE" without case.
int ZString::compareWithOptions(const ZString* other, ZStringOptions options) const {
  if (!other) return 1;
  return compareInRange(other, options, 0, length());
}

int ZString::compareWithCString(const char* text, ZStringEncoding encoding) const {
  const char* mine = cStringUsingEncoding(encoding);
  if (!mine || !text) return 1;
  const int order = std::strcmp(mine, text);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int ZString::compareObjects(const ZString* a, const ZString* b, ZStringOptions options) {
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  return a->compareWithOptions(b, options);
}

// --- Percent escapes.

ZSmartPtr<ZString> ZString::stringByAddingPercentEscapes(ZStringEncoding) const {
  const std::u16string_view text = textOf(this);
  std::u16string escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (isLeftUnescaped(unit)) {
      escaped.push_back(unit);
      continue;
    }
    uint32_t codePoint = unit;
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (unit >= 0xDC00 || i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return nullptr;
      codePoint = 0x10000 + ((unit - 0xD800u) << 10) + (text[++i] - 0xDC00u);
    }
    uint8_t bytes[6];
    const int count = zUTF8EncodeCodePoint(codePoint, bytes);
    for (int b = 0; b < count; ++b) appendEscapedByte(escaped, bytes[b]);
  }
  return createWithCharacters(escaped.data(), static_cast<int64_t>(escaped.size()));
}

ZSmartPtr<ZString> ZString::stringByReplacingPercentEscapes(ZStringEncoding) const {
  const std::u16string_view text = textOf(this);
  std::u16string decoded;
  decoded.reserve(text.size());
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') {
      if (!flushEscapedBytes(bytes, decoded)) return nullptr;
      decoded.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return nullptr;
    if (!zIsHexDigit(text[i + 1]) || !zIsHexDigit(text[i + 2])) return nullptr;
    bytes.push_back(static_cast<char>(zHexPairToByte(text[i + 1], text[i + 2])));
    i += 2;
  }
  if (!flushEscapedBytes(bytes, decoded)) return nullptr;
  return createWithCharacters(decoded.data(), static_cast<int64_t>(decoded.size()));
}

// --- Paths.

ZSmartPtr<ZString> ZString::stringByAppendingPathComponent(const ZString* component) const {
  if (length() == 0) return component ? ZSmartPtr<ZString>(const_cast<ZString*>(component)) : emptyString();
  ZSmartPtr<ZMutableString> path = ZMutableString::createWithString(this);
  path->appendPathComponent(component);
  return path;
}

ZSmartPtr<ZMutableArray> ZString::pathComponents() const {
  ZSmartPtr<ZMutableArray> components = ZMutableArray::create();
  const std::u16string normalized = normalizedPath(textOf(this));
  std::u16string_view rest = normalized;
  if (rest.empty()) return components;
  if (rest.front() == u'/') {
    components->addObject(createWithCharacters(u"/", 1));
    rest.remove_prefix(1);
  }
  while (!rest.empty()) {
    const size_t slash = std::min(rest.find(u'/'), rest.size());
    if (slash > 0) components->addObject(createWithCharacters(rest.data(), static_cast<int64_t>(slash)));
    rest.remove_prefix(std::min(slash + 1, rest.size()));
  }
  return components;
}

ZSmartPtr<ZString> ZString::lastPathComponent() const {
  ZSmartPtr<ZMutableArray> components = pathComponents();
  if (components->count() == 0) return emptyString();
  return components->objectAtIndexAs<ZString>(components->count() - 1);
}

ZSmartPtr<ZString> ZString::pathExtension() const {
  ZSmartPtr<ZString> last = lastPathComponent();
  const std::u16string_view name = textOf(last.get());
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return emptyString();
  return createWithCharacters(name.data() + dot + 1, static_cast<int64_t>(name.size() - dot - 1));
}

// Only a "." in the last component starts an extension: cutting at a "." of
// an earlier component ("a.b/c" to "a") would name a different file.
ZSmartPtr<ZString> ZString::stringByDeletingPathExtension() const {
  const std::u16string normalized = normalizedPath(textOf(this));
  const size_t dot = normalized.rfind(u'.');
  const size_t slash = normalized.rfind(u'/');
  size_t keep = normalized.size();
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) keep = dot;
  return createWithCharacters(normalized.data(), static_cast<int64_t>(keep));
}

ZSmartPtr<ZString> ZString::stringByDeletingLastPathComponent() const {
  const std::u16string normalized = normalizedPath(textOf(this));
  if (isRoot(normalized)) return createWithCharacters(normalized.data(), 1);
  const size_t slash = normalized.rfind(u'/');
  if (slash == std::u16string::npos) return emptyString();
  // A slash at index 0 leaves the root; at any later index, what comes before
  // it ('a/b' gives 'a').
  return createWithCharacters(normalized.data(), slash == 0 ? 1 : static_cast<int64_t>(slash));
}

ZSmartPtr<ZString> ZString::standardizedPath() const {
  ZSmartPtr<ZString> slash = createWithCharacters(u"/", 1);
  return pathWithSeparator(slash.get());
}

ZSmartPtr<ZString> ZString::pathWithSeparator(const ZString* separator) const {
  ZSmartPtr<ZMutableArray> components = pathComponents();
  ZSmartPtr<ZMutableString> path = ZMutableString::create();
  const uint64_t count = components->count();
  if (count == 0) return path;
  uint64_t next = 1;
  ZSmartPtr<ZString> first = components->objectAtIndexAs<ZString>(0);
  if (isRoot(textOf(first.get()))) {
    path->appendString(separator);
    if (count > 1) path->appendString(components->objectAtIndexAs<ZString>(next++).get());
  } else {
    path->appendString(first.get());
  }
  for (; next < count; ++next) {
    path->appendString(separator);
    path->appendString(components->objectAtIndexAs<ZString>(next).get());
  }
  return path;
}

// --- ZMutableString.

void ZMutableString::appendCString(const char* text, ZStringEncoding encoding) {
  ZSmartPtr<ZString> decoded = ZString::createWithCString(text, encoding);
  appendString(decoded.get());
}

void ZMutableString::appendString(const ZString* string) {
  if (string) appendCharacters(string->characters(), string->length());
}

void ZMutableString::appendUTF8Bytes(const char* bytes, int64_t length) {
  if (!bytes) return;
  const auto* at = reinterpret_cast<const uint8_t*>(bytes);
  // Decoded in batches, so a long text is not appended a sequence at a time.
  char16_t batch[256];
  size_t used = 0;
  while (length > 0) {
    const int sequence = zUTF8SequenceLength(*at);
    if (sequence == 0 || sequence > length) break;
    if (used + 2 > std::size(batch)) {
      appendCharacters(batch, static_cast<int64_t>(used));
      used = 0;
    }
    if (sequence == 1) {
      batch[used++] = *at;
    } else {
      size_t count = 0;
      if (!zUTF8ToUTF16(batch + used, at, static_cast<size_t>(sequence), &count)) break;
      used += count;
    }
    at += sequence;
    length -= sequence;
  }
  appendCharacters(batch, static_cast<int64_t>(used));
}

void ZMutableString::appendSubstring(const ZString* string, int64_t location, int64_t length) {
  if (!string || length == 0) return;
  const ZRange range = clampRange(location, length, string->length());
  appendCharacters(string->characters() + range.location, range.length);
}

ZMutableString* ZMutableString::appendUInt64(uint64_t value) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  appendUTF8Bytes(digits, end - digits);
  return this;
}

ZMutableString* ZMutableString::appendInt64(int64_t value) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  appendUTF8Bytes(digits, end - digits);
  return this;
}

ZMutableString* ZMutableString::appendInteger(int32_t value) { return appendInt64(value); }

ZMutableString* ZMutableString::appendDescription(const ZObject* object) {
  if (object) {
    appendString(object->description().get());
  } else {
    appendUTF8String("(null)");
  }
  return this;
}

void ZMutableString::replaceCharactersInRange(int64_t location, int64_t length, const ZString* string) {
  if (string) {
    replaceCharactersInRange(location, length, string->characters(), string->length());
  } else {
    replaceCharactersInRange(location, length, nullptr, 0);
  }
}

int64_t ZMutableString::replaceOccurrencesInRange(const ZString* target, const ZString* replacement, ZStringOptions,
                                                  int64_t location, int64_t length) {
  const ZRange range = clampRange(location, length, this->length());
  const int64_t end = range.location + range.length;
  const std::u16string_view with = textOf(replacement);
  // The replaced range is built aside and put in once, so many replacements
  // cost one pass; the replacement may be this very string.
  std::u16string replaced;
  int64_t position = range.location;
  int64_t count = 0;
  for (;;) {
    const ZRange match = rangeOfStringInRange(target, 0, position, end - position);
    if (!match.found()) break;
    replaced.append(characters() + position, static_cast<size_t>(match.location - position));
    replaced.append(with);
    position = match.location + match.length;
    ++count;
  }
  if (count == 0) return 0;
  replaced.append(characters() + position, static_cast<size_t>(end - position));
  replaceCharactersInRange(range.location, range.length, replaced.data(), static_cast<int64_t>(replaced.size()));
  return count;
}

int64_t ZMutableString::replaceOccurrences(const ZString* target, const ZString* replacement, ZStringOptions options) {
  return replaceOccurrencesInRange(target, replacement, options, 0, length());
}

void ZMutableString::setString(const ZString* string) { replaceCharactersInRange(0, length(), string); }

void ZMutableString::insertString(const ZString* string, int64_t index) {
  if (string) replaceCharactersInRange(index, 0, string);
}

void ZMutableString::appendPathComponent(const ZString* component) {
  const int64_t count = length();
  if (count == 0 || characterAtIndex(count - 1) != u'/') appendCharacter(u'/');
  appendString(component);
}

void ZMutableString::deleteLastPathComponent() {
  const std::u16string_view text = textOf(this);
  if (isRoot(text)) return;
  const size_t slash = text.rfind(u'/');
  if (slash != std::u16string_view::npos) deleteCharactersInRange(static_cast<int64_t>(slash), length());
}
