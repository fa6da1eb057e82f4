#include "http/ZJSON.h"

#include <charconv>
#include <cmath>
#include <string>

#include "foundation/ZAllocation.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNull.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"

namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Whether every surrogate has its partner. A lone one has no UTF-8 form, so a
// string holding it could not be logged, stored as a file name or sent on.
bool isWellFormedUTF16(const char16_t* units, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    if (isLowSurrogate(units[i])) return false;
    if (isHighSurrogate(units[i])) {
      if (i + 1 >= count || !isLowSurrogate(units[i + 1])) return false;
      ++i;
    }
  }
  return true;
}

// How many distinct keys one reader shares. A listing repeats a handful of
// names thousands of times; text with ever new keys stops filling the table
// here and makes each further key its own string.
constexpr size_t kSharedKeys = 1024;

bool isTokenCharacter(char16_t unit) {
  return zIsASCIIAlphanumeric(unit) || unit == u'+' || unit == u'-' || unit == u'.';
}

// The token against a lower-case ASCII word, without regard to letter case.
bool tokenIs(const char16_t* units, uint64_t count, std::u16string_view word) {
  if (count != word.size()) return false;
  for (uint64_t i = 0; i < count; ++i) {
    char16_t unit = units[i];
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    if (unit != word[i]) return false;
  }
  return true;
}

// Builds the text in a plain buffer and makes the string once at the end.
class Writer {
 public:
  bool write(const ZObject* value) {
    if (!value || zCastBorrowed<ZNull>(value)) {
      m_text += u"null";
      return true;
    }
    if (const auto* string = zCastBorrowed<ZString>(value)) return writeString(string);
    if (const auto* number = zCastBorrowed<ZNumber>(value)) return writeNumber(number);
    if (const auto* array = zCastBorrowed<ZArray>(value)) return writeArray(array);
    if (const auto* dictionary = zCastBorrowed<ZDictionary>(value)) return writeDictionary(dictionary);
    return false;
  }

  ZSmartPtr<ZString> result() const {
    ZSmartPtr<ZMutableString> string = ZMutableString::create();
    string->appendCharacters(m_text.data(), static_cast<int64_t>(m_text.size()));
    return string;
  }

 private:
  // Every unit beyond ASCII is escaped one by one, so that is also where a
  // lone surrogate is caught, in the same pass.
  bool writeString(const ZString* string) {
    const char16_t* units = string->characters();
    const auto count = static_cast<uint64_t>(string->length());
    m_text += u'"';
    uint64_t runStart = 0;
    for (uint64_t i = 0; i < count; ++i) {
      const char16_t unit = units[i];
      if (unit >= 32 && unit <= 127 && unit != u'"' && unit != u'\\') continue;
      m_text.append(units + runStart, i - runStart);
      runStart = i + 1;
      if (isLowSurrogate(unit)) return false;
      if (isHighSurrogate(unit)) {
        if (i + 1 >= count || !isLowSurrogate(units[i + 1])) return false;
        appendEscape(unit);
        appendEscape(units[++i]);
        runStart = i + 1;
        continue;
      }
      switch (unit) {
        case u'\t': m_text += u"\\t"; break;
        case u'\n': m_text += u"\\n"; break;
        case u'\r': m_text += u"\\r"; break;
        case u'"': m_text += u"\\\""; break;
        case u'\\': m_text += u"\\\\"; break;
        default: appendEscape(unit);
      }
    }
    m_text.append(units + runStart, count - runStart);
    m_text += u'"';
    return true;
  }

  void appendEscape(char16_t unit) {
    char16_t escape[6] = {u'\\', u'u'};
    zHexByteToUTF16(static_cast<uint8_t>(unit >> 8), escape + 2, true);
    zHexByteToUTF16(static_cast<uint8_t>(unit & 0xFF), escape + 4, true);
    m_text.append(escape, 6);
  }

  // The number's own text form ("%d", "%lld", "%u", "%llu", "%f"), made here
  // without a string object per number.
  bool writeNumber(const ZNumber* number) {
    char digits[400];
    std::to_chars_result written{};
    switch (number->type()) {
      case kZNumberBool: m_text += number->boolValue() ? u"true" : u"false"; return true;
      case kZNumberInt32:
      case kZNumberInt64: written = std::to_chars(digits, digits + sizeof digits, number->longLongValue()); break;
      case kZNumberUInt32:
      case kZNumberUInt64:
        written = std::to_chars(digits, digits + sizeof digits, number->unsignedLongLongValue());
        break;
      default: {
        // Not-a-number and the infinities have no JSON form.
        const double value = number->doubleValue();
        if (!std::isfinite(value)) return false;
        written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
      }
    }
    if (written.ec != std::errc()) return false;
    m_text.append(digits, written.ptr);
    return true;
  }

  bool enter() { return ++m_depth <= ZJSON::kMaximumDepth; }

  bool writeArray(const ZArray* array) {
    if (!enter()) return false;
    m_text += u'[';
    const uint64_t count = array->count();
    for (uint64_t i = 0; i < count; ++i) {
      if (i > 0) m_text += u',';
      if (!write(array->objectAtIndexNoRetain(i))) return false;
    }
    m_text += u']';
    --m_depth;
    return true;
  }

  bool writeDictionary(const ZDictionary* dictionary) {
    if (!enter()) return false;
    m_text += u'{';
    bool first = true;
    bool written = true;
    dictionary->forEachKeyAndObject([&](const ZObject* key, const ZObject* value) {
      if (!written) return;
      if (!first) m_text += u',';
      first = false;
      written = write(key);
      m_text += u':';
      written = written && write(value);
    });
    if (!written) return false;
    m_text += u'}';
    --m_depth;
    return true;
  }

  std::u16string m_text;
  int32_t m_depth = 0;
};

}  // namespace

ZJSON::ZJSON(const ZString* text)
    : m_text(text), m_units(text->characters()), m_length(static_cast<uint64_t>(text->length())) {}

ZJSON::~ZJSON() = default;

ZSmartPtr<ZObject> ZJSON::parse(const ZString* text) {
  if (!text) return nullptr;
  ZSmartPtr<ZJSON> reader(new ZJSON(text));
  return reader->readValue();
}

int32_t ZJSON::parseWithStatus(const ZString* text, ZSmartPtr<ZObject>* value) {
  ZSmartPtr<ZObject> parsed = parse(text);
  if (!parsed) return kZResultFail;
  if (value) *value = std::move(parsed);
  return 0;
}

ZSmartPtr<ZString> ZJSON::serialize(const ZObject* value) {
  Writer writer;
  if (!writer.write(value)) return nullptr;
  return writer.result();
}

bool ZJSON::skipWhitespace() {
  while (m_position < m_length && zIsSpaceCharacter(m_units[m_position])) ++m_position;
  return m_position < m_length;
}

ZSmartPtr<ZObject> ZJSON::readValue() {
  if (!skipWhitespace()) return nullptr;
  switch (m_units[m_position]) {
    case u'"': return readString();
    case u'{':
    case u'[': {
      if (++m_depth > kMaximumDepth) return nullptr;
      ZSmartPtr<ZObject> container = readContainer();
      --m_depth;
      return container;
    }
    default: return readToken();
  }
}

ZSmartPtr<ZObject> ZJSON::readString() {
  ++m_position;
  ZSmartPtr<ZMutableString> string = ZMutableString::create();
  for (;;) {
    // Plain runs go in whole; only escapes are looked at one by one.
    const uint64_t runStart = m_position;
    while (m_position < m_length && m_units[m_position] != u'"' && m_units[m_position] != u'\\') ++m_position;
    string->appendCharacters(m_units + runStart, static_cast<int64_t>(m_position - runStart));
    if (m_position >= m_length) return nullptr;
    if (m_units[m_position] == u'"') {
      ++m_position;
      break;
    }
    if (++m_position >= m_length) return nullptr;
    char16_t unit = m_units[m_position];
    switch (unit) {
      case u'n': unit = u'\n'; break;
      case u'r': unit = u'\r'; break;
      case u't': unit = u'\t'; break;
      case u'b': unit = 8; break;
      case u'f': unit = 12; break;
      case u'u': {
        if (m_length - m_position <= 4) return nullptr;
        unit = 0;
        for (int i = 1; i <= 4; ++i) {
          const char16_t digit = m_units[m_position + i];
          if (!zIsHexDigit(digit)) return nullptr;
          unit = static_cast<char16_t>(unit << 4 | zDigitValue(digit));
        }
        m_position += 4;
        break;
      }
      default: break;
    }
    string->appendCharacter(unit);
    ++m_position;
  }
  // Escaped halves of a pair meet only here, so the whole string is checked.
  if (!isWellFormedUTF16(string->characters(), static_cast<uint64_t>(string->length()))) return nullptr;
  return string;
}

ZSmartPtr<ZObject> ZJSON::readKey() {
  if (!skipWhitespace()) return nullptr;
  if (m_units[m_position] != u'"') return readValue();
  uint64_t end = m_position + 1;
  while (end < m_length && m_units[end] != u'"' && m_units[end] != u'\\') ++end;
  // Escapes, and a key without its closing quote, go the general way.
  if (end >= m_length || m_units[end] != u'"') return readValue();
  // The view points into the text being read, which this reader holds.
  const std::u16string_view text(m_units + m_position + 1, end - m_position - 1);
  if (const auto found = m_keys.find(text); found != m_keys.end()) {
    m_position = end + 1;
    return found->second;
  }
  if (!isWellFormedUTF16(text.data(), text.size())) return nullptr;
  m_position = end + 1;
  // Shared keys are immutable: one changed in place would change every
  // dictionary that holds it.
  ZSmartPtr<ZMutableString> units = ZMutableString::create();
  units->appendCharacters(text.data(), static_cast<int64_t>(text.size()));
  ZSmartPtr<ZString> key = zCopyAs<ZString>(units.get());
  if (key && m_keys.size() < kSharedKeys) m_keys.emplace(text, key);
  return key;
}

ZSmartPtr<ZObject> ZJSON::readContainer() {
  const bool isObject = m_units[m_position++] == u'{';
  const char16_t close = isObject ? u'}' : u']';
  ZSmartPtr<ZMutableDictionary> dictionary = isObject ? ZMutableDictionary::create() : nullptr;
  ZSmartPtr<ZMutableArray> array = isObject ? nullptr : ZMutableArray::create();
  ZSmartPtr<ZObject> container = isObject ? ZSmartPtr<ZObject>(dictionary) : ZSmartPtr<ZObject>(array);
  if (!skipWhitespace()) return nullptr;
  if (m_units[m_position] == close) {
    ++m_position;
    return container;
  }
  for (;;) {
    ZSmartPtr<ZObject> key;
    if (isObject) {
      key = readKey();
      if (!key || !skipWhitespace() || m_units[m_position] != u':') return nullptr;
      ++m_position;
    }
    ZSmartPtr<ZObject> value = readValue();
    if (!value) return nullptr;
    if (isObject) {
      dictionary->setObjectForKey(value.get(), key.get());
    } else {
      array->addObject(value.get());
    }
    if (!skipWhitespace()) return nullptr;
    const char16_t next = m_units[m_position++];
    if (next == close) return container;
    if (next != u',') return nullptr;
  }
}

ZSmartPtr<ZObject> ZJSON::readToken() {
  const char16_t* token = m_units + m_position;
  const uint64_t start = m_position;
  while (m_position < m_length && isTokenCharacter(m_units[m_position])) ++m_position;
  const uint64_t count = m_position - start;
  if (count == 0) return nullptr;
  if (tokenIs(token, count, u"false")) return ZNumber::falseNumber();
  if (tokenIs(token, count, u"true")) return ZNumber::trueNumber();
  if (tokenIs(token, count, u"null")) return ZNull::null();
  int64_t integer = 0;
  if (ZString::parseInt64Units(token, static_cast<int64_t>(count), &integer, 10) == 0)
    return ZNumber::numberWithLongLong(integer);
  // Everything else, integers beyond 64 bits included, is read as a double; a
  // magnitude no double holds is refused rather than turned into infinity.
  double value = 0.0;
  ZString::parseDoubleUnits(token, static_cast<int64_t>(count), &value);
  if (!std::isfinite(value)) return nullptr;
  return ZNumber::numberWithDouble(value);
}
