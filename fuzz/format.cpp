// Arbitrary formats through both formatter engines. The first byte picks the
// engine and how arguments are built, the second the format's length; the
// format follows (read as UTF-16 units for the units engine) and the rest of
// the input feeds the argument values.
//
// Matched mode parses the format itself and gives every conversion an argument
// of its kind, so the engine's conversion count and the validity of its output
// can be checked. Mismatched mode passes arguments of random kinds in random
// number, fewer than the format asks for included: the engine must only ever
// read the slots it was given.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZFormat.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUnicode.h"

namespace {

// Reads the argument values from the input; zeros once it runs out.
class Source {
 public:
  Source(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint64_t word() {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | byte();
    return value;
  }
  std::string bytes() {
    std::string text;
    for (size_t length = byte() % 48; length > 0; --length) text.push_back(static_cast<char>(byte()));
    return text;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// Keeps every string and object an argument points at alive for the call.
class Arguments {
 public:
  explicit Arguments(Source& source) : m_source(source) {}

  void addInteger() { m_args.emplace_back(m_source.word()); }
  // Any unit but a surrogate, so matched output stays valid UTF-16.
  void addUnit() {
    const auto unit = static_cast<char16_t>(m_source.word());
    m_args.emplace_back(unit >= 0xD800 && unit <= 0xDFFF ? char16_t{u'?'} : unit);
  }
  void addDouble() {
    uint64_t bits = m_source.word();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    m_args.emplace_back(value);
  }
  void addPointer() { m_args.emplace_back(reinterpret_cast<const void*>(static_cast<uintptr_t>(m_source.word()))); }
  // Valid UTF-8 (a decoded-and-encoded string) or raw bytes, or null.
  void addCString(bool valid) {
    const uint8_t choice = m_source.byte();
    if (choice % 8 == 0) {
      m_args.emplace_back(static_cast<const char*>(nullptr));
      return;
    }
    std::string text = m_source.bytes();
    if (valid) {
      text = zUTF8(zString(text).get());
    } else if (choice % 8 == 1) {
      text.assign(5000, 'x');  // beyond the stack buffer
    }
    m_args.emplace_back(m_cStrings.emplace_back(std::move(text)).c_str());
  }
  void addUTF16String() {
    if (m_source.byte() % 8 == 0) {
      m_args.emplace_back(static_cast<const char16_t*>(nullptr));
      return;
    }
    std::u16string text;
    for (char16_t unit : utf8ToUnits(m_source.bytes())) {
      if (unit) text.push_back(unit);
    }
    m_args.emplace_back(m_utf16Strings.emplace_back(std::move(text)).c_str());
  }
  void addObject() {
    const uint8_t choice = m_source.byte();
    if (choice % 4 == 0) {
      m_args.emplace_back(static_cast<const ZObject*>(nullptr));
      return;
    }
    const std::u16string units = utf8ToUnits(m_source.bytes());
    ZSmartPtr<ZMutableString> string = ZMutableString::create();
    string->appendCharacters(units.data(), static_cast<int64_t>(units.size()));
    m_objects.push_back(string);
    m_args.emplace_back(string);
  }
  void addRandom() {
    switch (m_source.byte() % 7) {
      case 0: addInteger(); break;
      case 1: addUnit(); break;
      case 2: addDouble(); break;
      case 3: addPointer(); break;
      case 4: addCString(false); break;
      case 5: addUTF16String(); break;
      default: addObject(); break;
    }
  }

  ZFormatArgList list() const { return ZFormatArgList(m_args.data(), m_args.size()); }

 private:
  static std::u16string utf8ToUnits(const std::string& bytes) {
    std::u16string units(bytes.size(), u'\0');
    size_t count = 0;
    zUTF8ToUTF16(units.data(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &count);
    units.resize(count);
    return units;
  }

  Source& m_source;
  std::vector<ZFormatArg> m_args;
  std::deque<std::string> m_cStrings;
  std::deque<std::u16string> m_utf16Strings;
  std::vector<ZSmartPtr<ZString>> m_objects;
};

uint32_t unitValue(char16_t unit) { return unit; }
uint32_t unitValue(char byte) { return static_cast<uint8_t>(byte); }

// The format grammar, read independently of the engine: adds an argument of
// the right kind for each conversion and returns how many conversions there are.
template <class Unit>
int addMatchingArguments(const Unit* format, size_t length, Arguments& args) {
  const Unit* end = format;
  while (end < format + length && *end) ++end;
  const auto isDigit = [](uint32_t c) { return c >= '0' && c <= '9'; };
  const auto isFlag = [](uint32_t c) { return c == '0' || c == '-' || c == '+' || c == ' '; };
  int conversions = 0;
  for (const Unit* at = format; at < end;) {
    if (unitValue(*at++) != '%') continue;
    while (at < end && isFlag(unitValue(*at))) ++at;
    if (at < end && unitValue(*at) != '0' && isDigit(unitValue(*at))) {
      for (int digits = 0; digits < 10 && at < end && isDigit(unitValue(*at)); ++digits) ++at;
    }
    if (at < end && unitValue(*at) == '.') {
      ++at;
      for (int digits = 0; digits < 10 && at < end && isDigit(unitValue(*at)); ++digits) ++at;
    }
    bool isLong = false;
    if (at < end && (unitValue(*at) == 'l' || unitValue(*at) == 'h')) {
      const uint32_t letter = unitValue(*at++);
      if (at < end && unitValue(*at) == letter) {
        ++at;
      } else {
        isLong = letter == 'l';
      }
    }
    if (at == end) break;
    switch (unitValue(*at++)) {
      case '%': break;
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
      case 'b':
      case 'c': args.addInteger(); break;
      case 'C': args.addUnit(); break;
      case 'p': args.addPointer(); break;
      case 'f': args.addDouble(); break;
      case 's': isLong ? args.addUTF16String() : args.addCString(true); break;
      case 'S': args.addUTF16String(); break;
      case 'Z':
      case 'O':
      case 'n':
      case '@': args.addObject(); break;
      default: continue;
    }
    ++conversions;
  }
  return conversions;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "format fuzz: %s\n", what);
  std::abort();
}

// Forwards to a real string while the text stays small and checks that every
// call grows it by what the call says; past that it only counts, so a width of
// two billion costs nothing. Every unit handed over is read.
class CheckingOutput final : public ZFormatOutput {
 public:
  void appendUnits(const char16_t* units, size_t count) override {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += units[i];
    m_checksum = sum;
    grow(count, [&] { m_string->appendCharacters(units, static_cast<int64_t>(count)); });
  }
  void appendUTF8Bytes(const char* bytes, size_t length) override {
    size_t units = 0;
    for (size_t at = 0; at < length;) {
      const int sequence = zUTF8SequenceLength(static_cast<uint8_t>(bytes[at]));
      char16_t decoded[2];
      size_t count = 0;
      if (sequence == 0 || static_cast<size_t>(sequence) > length - at ||
          !zUTF8ToUTF16(decoded, reinterpret_cast<const uint8_t*>(bytes + at), static_cast<size_t>(sequence), &count))
        break;
      units += count;
      at += static_cast<size_t>(sequence);
    }
    grow(units, [&] { m_string->appendUTF8Bytes(bytes, static_cast<int64_t>(length)); });
  }
  void appendUnit(char16_t unit) override {
    grow(1, [&] { m_string->appendCharacter(unit); });
  }
  void appendUnitRepeated(char16_t unit, size_t count) override {
    grow(count, [&] {
      for (size_t i = 0; i < count; ++i) m_string->appendCharacter(unit);
    });
  }
  void appendUTF8CString(const char* text) override {
    if (std::strcmp(text, "(null)") != 0) fail("unexpected C string");
    grow(std::strlen(text), [&] { m_string->appendUTF8String(text); });
  }
  void appendString(const ZString* string) override {
    grow(string ? static_cast<size_t>(string->length()) : 0, [&] { m_string->appendString(string); });
  }

  // The formatted text, or null when it grew too long to keep.
  const ZString* string() const { return m_overflowed ? nullptr : m_string.get(); }

 private:
  static constexpr size_t kKeptUnits = size_t{1} << 20;

  template <class Append>
  void grow(size_t units, Append append) {
    m_total += units;
    if (m_overflowed || m_total > kKeptUnits) {
      m_overflowed = true;
      return;
    }
    const int64_t before = m_string->length();
    append();
    if (m_string->length() - before != static_cast<int64_t>(units)) fail("output grew by the wrong length");
  }

  ZSmartPtr<ZMutableString> m_string = ZMutableString::create();
  size_t m_total = 0;
  bool m_overflowed = false;
  volatile uint32_t m_checksum = 0;
};

bool isValidUTF16(const char16_t* units, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (units[i] >= 0xDC00 && units[i] <= 0xDFFF) return false;
    if (units[i] >= 0xD800 && units[i] <= 0xDBFF) {
      if (i + 1 == length || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

// Whether the format, up to a NUL, is valid text.
bool isValidFormat(const char16_t* format, size_t length) {
  return isValidUTF16(format, std::find(format, format + length, u'\0') - format);
}
bool isValidFormat(const char* format, size_t length) {
  const auto bytes = static_cast<size_t>(std::find(format, format + length, '\0') - format);
  std::u16string units(bytes, u'\0');
  size_t count = 0;
  return zUTF8ToUTF16(units.data(), reinterpret_cast<const uint8_t*>(format), bytes, &count);
}

template <class Unit>
void run(const Unit* format, size_t length, bool matched, Source& source) {
  Arguments args(source);
  int expected = -1;
  if (matched) {
    expected = addMatchingArguments(format, length, args);
  } else {
    for (int count = source.byte() % 8; count > 0; --count) args.addRandom();
  }
  CheckingOutput output;
  int conversions;
  if constexpr (sizeof(Unit) == 1) {
    conversions = zFormatBytes(output, format, length, args.list());
  } else {
    conversions = zFormatUnits(output, format, length, args.list());
  }
  if (conversions < 0 || static_cast<size_t>(conversions) > length) fail("impossible conversion count");
  if (!matched) return;
  if (conversions != expected) fail("conversion count differs from the format's");
  // A valid format with arguments of the right kinds gives valid text.
  const ZString* text = output.string();
  if (text && isValidFormat(format, length) && !isValidUTF16(text->characters(), static_cast<size_t>(text->length())))
    fail("invalid UTF-16 output");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const size_t length = std::min<size_t>(data[1], size - 2);
  Source source(data + 2 + length, size - 2 - length);
  const bool matched = !(mode & 2);
  // Copied to an allocation of exactly the format's size, so reading past its
  // end is caught.
  if (mode & 1) {
    const size_t count = length / 2;
    const std::unique_ptr<char16_t[]> format(new char16_t[count]);
    std::memcpy(format.get(), data + 2, count * 2);
    run(format.get(), count, matched, source);
  } else {
    const std::unique_ptr<char[]> format(new char[length]);
    std::memcpy(format.get(), data + 2, length);
    run(format.get(), length, matched, source);
  }
  return 0;
}
