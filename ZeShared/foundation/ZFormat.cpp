#include "foundation/ZFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "foundation/ZUnicode.h"

ZFormatArg::ZFormatArg(const MObject* object) noexcept
    : m_kind(Kind::kObject), m_slot{.pointer = object ? object->primaryObject() : nullptr} {}

uint64_t ZFormatArg::bits() const noexcept {
  return m_kind == Kind::kInteger ? m_slot.integer : reinterpret_cast<uintptr_t>(pointer());
}

const char* ZFormatArg::cString() const noexcept {
  return m_kind == Kind::kCString ? static_cast<const char*>(m_slot.pointer) : nullptr;
}
const char16_t* ZFormatArg::utf16String() const noexcept {
  return m_kind == Kind::kUTF16String ? static_cast<const char16_t*>(m_slot.pointer) : nullptr;
}
const ZObject* ZFormatArg::object() const noexcept {
  return m_kind == Kind::kObject ? static_cast<const ZObject*>(m_slot.pointer) : nullptr;
}
const void* ZFormatArg::pointer() const noexcept {
  switch (m_kind) {
    case Kind::kCString:
    case Kind::kUTF16String:
    case Kind::kObject:
    case Kind::kPointer: return m_slot.pointer;
    case Kind::kNone:
    case Kind::kInteger:
    case Kind::kDouble: break;
  }
  return nullptr;
}

namespace {

enum : uint32_t { kFlagZero = 1, kFlagLeft = 2, kFlagPlus = 4, kFlagSpace = 8 };

struct Directive {
  uint32_t flags = 0;
  int32_t width = -1;
  int32_t precision = -1;
  bool isLong = false;
  bool isLongLong = false;

  size_t fieldWidth() const { return width > 0 ? static_cast<size_t>(width) : 0; }
  // The sign of a value that is not negative.
  char16_t positiveSign() const { return flags & kFlagPlus ? u'+' : flags & kFlagSpace ? u' ' : 0; }
};

// "%f" fields are at most this wide, whatever width the format asks for.
constexpr size_t kMaxFixedWidth = 256;
// "%s" text up to this many bytes is decoded on the stack.
constexpr size_t kStackTextBytes = 4095;

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

constexpr auto kPowersOf10 = [] {
  std::array<uint64_t, 19> powers{};
  uint64_t power = 1;
  for (uint64_t& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();
// The largest precision whose scale, 10^p, fits 64 bits.
constexpr int32_t kMaxFastPrecision = static_cast<int32_t>(kPowersOf10.size()) - 1;

// How a number is padded to its width: spaces in front, or zeros between the
// sign and the digits.
struct Padding {
  size_t spaces = 0;
  size_t zeros = 0;
};

Padding padNumber(size_t length, char16_t sign, size_t width, bool zeroFill) {
  const size_t used = length + (sign ? 1 : 0);
  if (width <= used) return {};
  return zeroFill ? Padding{0, width - used} : Padding{width - used, 0};
}

// A field given piece by piece, where it does not fit a stack buffer: padding
// and the zeros past the exact digits go out as repeated units.
void emitPieces(ZFormatOutput& output, Padding padding, char16_t sign, const char16_t* body, size_t length,
                size_t trailingZeros) {
  if (padding.spaces) output.appendUnitRepeated(u' ', padding.spaces);
  if (sign) output.appendUnit(sign);
  if (padding.zeros) output.appendUnitRepeated(u'0', padding.zeros);
  output.appendUnits(body, length);
  if (trailingZeros) output.appendUnitRepeated(u'0', trailingZeros);
}

// A number's text, built backwards from the end of a stack buffer: the digits
// first, then zero fill, sign and spaces in front of them, so a whole field
// goes to the output as one run.
class NumberField {
 public:
  void prepend(char16_t unit) { *--m_start = unit; }
  template <unsigned kBase>
  void prependDigits(uint64_t value, const char* digits) {
    do {
      prepend(static_cast<char16_t>(digits[value % kBase]));
      value /= kBase;
    } while (value);
  }
  // Exactly `count` decimal digits, leading zeros kept.
  void prependDecimal(uint64_t value, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      prepend(static_cast<char16_t>(u'0' + value % 10));
      value /= 10;
    }
  }

  void emit(ZFormatOutput& output, char16_t sign, size_t width, bool zeroFill) {
    const size_t length = static_cast<size_t>(m_buffer + kCapacity - m_start);
    const Padding padding = padNumber(length, sign, width, zeroFill);
    if (padding.spaces + padding.zeros + 1 > static_cast<size_t>(m_start - m_buffer)) {
      emitPieces(output, padding, sign, m_start, length, 0);
      return;
    }
    for (size_t i = 0; i < padding.zeros; ++i) prepend(u'0');
    if (sign) prepend(sign);
    for (size_t i = 0; i < padding.spaces; ++i) prepend(u' ');
    output.appendUnits(m_start, static_cast<size_t>(m_buffer + kCapacity - m_start));
  }

 private:
  // Room for any "%f" field of the fast path and for the 64 binary digits of
  // an integer with a sign and some padding.
  static constexpr size_t kCapacity = kMaxFixedWidth + 64;
  char16_t m_buffer[kCapacity];
  char16_t* m_start = m_buffer + kCapacity;
};

void formatInteger(ZFormatOutput& output, const Directive& directive, uint64_t magnitude, bool negative,
                   char conversion) {
  NumberField field;
  switch (conversion) {
    case 'x':
    case 'p': field.prependDigits<16>(magnitude, kLowerDigits); break;
    case 'X': field.prependDigits<16>(magnitude, kUpperDigits); break;
    case 'o': field.prependDigits<8>(magnitude, kLowerDigits); break;
    case 'b': field.prependDigits<2>(magnitude, kLowerDigits); break;
    default: field.prependDigits<10>(magnitude, kLowerDigits); break;
  }
  // Numbers are always right-justified; "-" only stops the zero fill.
  const bool zeroFill = (directive.flags & kFlagZero) && !(directive.flags & kFlagLeft);
  field.emit(output, negative ? u'-' : directive.positiveSign(), directive.fieldWidth(), zeroFill);
}

// A finite magnitude as m·2^e with an integer m.
struct BinaryValue {
  uint64_t mantissa;
  int32_t exponent;
};

BinaryValue decompose(double magnitude) {
  const uint64_t bits = std::bit_cast<uint64_t>(magnitude);
  const auto biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0) return {fraction, -1074};
  return {fraction | (uint64_t{1} << 52), biased - 1075};
}

// Magnitudes below 2^64 with at most 18 decimals: exact in 128-bit integers.
// The fraction bits are part of the 53-bit mantissa, so fraction·10^p stays
// below 2^113.
void formatFixedFast(NumberField& field, double magnitude, int32_t precision) {
  const BinaryValue value = decompose(magnitude);
  uint64_t integer = 0;
  uint64_t fraction = 0;  // the decimals as an integer, below 10^precision
  if (value.exponent >= 0) {
    integer = value.mantissa << value.exponent;
  } else {
    const auto shift = static_cast<uint32_t>(-value.exponent);
    integer = shift < 64 ? value.mantissa >> shift : 0;
    const uint64_t fractionBits = shift < 64 ? value.mantissa & ((uint64_t{1} << shift) - 1) : value.mantissa;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(fractionBits) * kPowersOf10[precision];
    // Beyond a shift of 120 the scaled fraction is far below one half.
    if (shift <= 120) {
      const unsigned __int128 one = 1;
      fraction = static_cast<uint64_t>(scaled >> shift);
      const unsigned __int128 rest = scaled & ((one << shift) - 1);
      // Halves round away from zero.
      if (rest >= (one << (shift - 1)) && ++fraction == kPowersOf10[precision]) {
        fraction = 0;
        ++integer;
      }
    }
  }
  if (precision > 0) {
    field.prependDecimal(fraction, precision);
    field.prepend(u'.');
  }
  field.prependDigits<10>(integer, kLowerDigits);
}

// Decimal digits of a big integer, enough for any double times 10^1074.
class BigDecimal {
 public:
  explicit BigDecimal(uint64_t value) {
    while (value) {
      m_limbs[m_count++] = static_cast<uint32_t>(value % kBase);
      value /= kBase;
    }
  }
  void multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (size_t i = 0; i < m_count; ++i) {
      const uint64_t product = uint64_t{m_limbs[i]} * factor + carry;
      m_limbs[i] = static_cast<uint32_t>(product % kBase);
      carry = product / kBase;
    }
    while (carry) {
      m_limbs[m_count++] = static_cast<uint32_t>(carry % kBase);
      carry /= kBase;
    }
  }
  // Multiplies by base^count in steps of base^perStep, which must fit 32 bits.
  void multiplyByPower(uint32_t base, uint32_t perStep, uint32_t count) {
    uint32_t step = 1;
    for (uint32_t i = 0; i < perStep; ++i) step *= base;
    for (; count >= perStep; count -= perStep) multiply(step);
    if (count == 0) return;
    uint32_t last = 1;
    for (; count > 0; --count) last *= base;
    multiply(last);
  }
  // Writes the digits, most significant first, without leading zeros ("0" for
  // zero); returns their count.
  size_t write(char* out) const {
    if (m_count == 0) {
      *out = '0';
      return 1;
    }
    // The leading limb without its leading zeros, then nine digits a limb.
    char* at = out;
    char leading[9];
    size_t leadingCount = 0;
    for (uint32_t limb = m_limbs[m_count - 1]; limb; limb /= 10) {
      leading[leadingCount++] = static_cast<char>('0' + limb % 10);
    }
    while (leadingCount) *at++ = leading[--leadingCount];
    for (size_t i = m_count - 1; i-- > 0;) {
      uint32_t limb = m_limbs[i];
      for (int digit = 8; digit >= 0; --digit) {
        at[digit] = static_cast<char>('0' + limb % 10);
        limb /= 10;
      }
      at += 9;
    }
    return static_cast<size_t>(at - out);
  }

 private:
  static constexpr uint32_t kBase = 1000000000;
  // 2^1024 has 309 decimal digits and 2^53·5^1074 has 767.
  static constexpr size_t kMaxLimbs = 90;
  uint32_t m_limbs[kMaxLimbs] = {};
  size_t m_count = 0;
};

// The exact decimal expansion for magnitudes of 2^64 and above and for
// precisions beyond 18, rounded the same way, halves away from zero.
void formatFixedExact(ZFormatOutput& output, double magnitude, int32_t precision, char16_t sign, size_t width,
                      bool zeroFill) {
  const BinaryValue value = decompose(magnitude);
  // m·2^-s is m·5^s / 10^s: the digits of m·5^s with the point s places from
  // the right.
  BigDecimal number(value.mantissa);
  size_t decimals = 0;
  if (value.exponent >= 0) {
    number.multiplyByPower(2, 29, static_cast<uint32_t>(value.exponent));
  } else {
    decimals = static_cast<size_t>(-value.exponent);
    number.multiplyByPower(5, 13, static_cast<uint32_t>(decimals));
  }
  // One spare place in front for a carry, 309 integer digits or 1074 decimals.
  char digits[1 + 1100];
  char* first = digits + 1;
  size_t count = number.write(first);
  if (count <= decimals) {
    // Below one: an integer digit "0" and the leading zeros of the decimals.
    const size_t leading = decimals - count + 1;
    std::memmove(first + leading, first, count);
    std::memset(first, '0', leading);
    count += leading;
  }
  const size_t integerDigits = count - decimals;
  const size_t precisionDigits = static_cast<size_t>(precision);
  size_t kept = count;
  size_t trailingZeros = 0;
  if (precisionDigits < decimals) {
    kept = integerDigits + precisionDigits;
    if (first[kept] >= '5') {
      size_t at = kept;
      while (at > 0 && first[at - 1] == '9') first[--at] = '0';
      if (at == 0) {
        *--first = '1';
        ++kept;
      } else {
        ++first[at - 1];
      }
    }
  } else {
    trailingZeros = precisionDigits - decimals;
  }
  const size_t integerLength = kept - std::min(precisionDigits, decimals);

  char16_t body[sizeof digits + 1];
  size_t length = 0;
  for (size_t i = 0; i < integerLength; ++i) body[length++] = static_cast<char16_t>(first[i]);
  if (precision > 0) {
    body[length++] = u'.';
    for (size_t i = integerLength; i < kept; ++i) body[length++] = static_cast<char16_t>(first[i]);
  }
  emitPieces(output, padNumber(length + trailingZeros, sign, width, zeroFill), sign, body, length, trailingZeros);
}

void formatFixed(ZFormatOutput& output, const Directive& directive, double x) {
  const size_t width = std::min(directive.fieldWidth(), kMaxFixedWidth);
  // Negative zero has no sign, a negative value that rounds to zero keeps it.
  const char16_t sign = x < 0 ? u'-' : directive.positiveSign();
  const double magnitude = std::fabs(x);
  if (!std::isfinite(x)) {
    // Zero fill in front of letters would make no number, so these get spaces.
    NumberField field;
    const char16_t* text = std::isnan(x) ? u"nan" : u"inf";
    for (int i = 2; i >= 0; --i) field.prepend(text[i]);
    field.emit(output, sign, width, false);
    return;
  }
  const int32_t precision = directive.precision < 0 ? 6 : directive.precision;
  const bool zeroFill = directive.flags & kFlagZero;
  if (precision > kMaxFastPrecision || magnitude >= 0x1p64) {
    formatFixedExact(output, magnitude, precision, sign, width, zeroFill);
    return;
  }
  NumberField field;
  formatFixedFast(field, magnitude, precision);
  field.emit(output, sign, width, zeroFill);
}

// Text padded with spaces to the width, on the left unless flag "-".
void emitText(ZFormatOutput& output, const Directive& directive, const char16_t* units, size_t count) {
  const size_t width = directive.fieldWidth();
  const size_t padding = width > count ? width - count : 0;
  const bool left = directive.flags & kFlagLeft;
  if (padding && !left) output.appendUnitRepeated(u' ', padding);
  output.appendUnits(units, count);
  if (padding && left) output.appendUnitRepeated(u' ', padding);
}

void formatUTF8Text(ZFormatOutput& output, const Directive& directive, const char* text) {
  if (!text) return;
  const size_t length = std::strlen(text);
  char16_t stackUnits[kStackTextBytes];
  std::unique_ptr<char16_t[]> heapUnits;
  char16_t* units = stackUnits;
  if (length > kStackTextBytes) {
    heapUnits = std::make_unique_for_overwrite<char16_t[]>(length);
    units = heapUnits.get();
  }
  size_t count = 0;
  // Text that is not UTF-8 prints nothing rather than a part of it.
  if (!zUTF8ToUTF16(units, reinterpret_cast<const uint8_t*>(text), length, &count)) return;
  emitText(output, directive, units, count);
}

void formatUTF16Text(ZFormatOutput& output, const Directive& directive, const char16_t* text) {
  if (!text) return;
  emitText(output, directive, text, std::char_traits<char16_t>::length(text));
}

// A foundation object: a string as it is, anything else by its description.
void formatObject(ZFormatOutput& output, const ZObject* object, bool stringAsIs) {
  if (!object) {
    output.appendUTF8CString("(null)");
    return;
  }
  if (stringAsIs) {
    if (const ZString* string = zCastBorrowed<ZString>(object)) {
      output.appendString(string);
      return;
    }
  }
  const ZSmartPtr<ZString> description = object->description();
  output.appendString(description.get());
}

// Makes one conversion; false for a conversion character that has none, which
// reads no argument.
bool convert(ZFormatOutput& output, const Directive& directive, uint32_t conversion, ZFormatArgList& args) {
  switch (conversion) {
    case '%': output.appendUnit(u'%'); return true;
    case '@': formatObject(output, args.next().object(), true); return true;
    case 'Z':
    case 'O':
    case 'n': formatObject(output, args.next().object(), false); return true;
    case 'C': output.appendUnit(static_cast<char16_t>(args.next().bits())); return true;
    // The low byte as a Latin-1 character, whether the char was signed or not.
    case 'c': output.appendUnit(static_cast<char16_t>(args.next().bits() & 0xFF)); return true;
    case 'd':
    case 'i': {
      const uint64_t bits = args.next().bits();
      const int64_t value = directive.isLongLong ? static_cast<int64_t>(bits) : static_cast<int32_t>(bits);
      const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
      formatInteger(output, directive, magnitude, value < 0, 'd');
      return true;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'b': {
      const uint64_t bits = args.next().bits();
      formatInteger(output, directive, directive.isLongLong ? bits : static_cast<uint32_t>(bits), false,
                    static_cast<char>(conversion));
      return true;
    }
    case 'p': formatInteger(output, directive, args.next().bits(), false, 'p'); return true;
    case 'f': formatFixed(output, directive, args.next().doubleValue()); return true;
    case 's':
      if (directive.isLong) {
        formatUTF16Text(output, directive, args.next().utf16String());
      } else {
        formatUTF8Text(output, directive, args.next().cString());
      }
      return true;
    case 'S': formatUTF16Text(output, directive, args.next().utf16String()); return true;
    default: return false;
  }
}

uint32_t unitValue(char16_t unit) { return unit; }
uint32_t unitValue(char byte) { return static_cast<uint8_t>(byte); }

uint32_t flagOf(uint32_t unit) {
  switch (unit) {
    case '0': return kFlagZero;
    case '-': return kFlagLeft;
    case '+': return kFlagPlus;
    case ' ': return kFlagSpace;
    default: return 0;
  }
}

void emitLiteral(ZFormatOutput& output, const char16_t* start, const char16_t* end) {
  if (end > start) output.appendUnits(start, static_cast<size_t>(end - start));
}
void emitLiteral(ZFormatOutput& output, const char* start, const char* end) {
  if (end > start) output.appendUTF8Bytes(start, static_cast<size_t>(end - start));
}

// A dropped conversion character is a whole character: the second unit of a
// surrogate pair or the continuation bytes of a UTF-8 sequence go with it, so
// no broken half is left in the literal text.
const char16_t* skipRestOfCharacter(const char16_t* next, const char16_t* end, char16_t conversion) {
  if (conversion >= 0xD800 && conversion <= 0xDBFF && next < end && *next >= 0xDC00 && *next <= 0xDFFF) ++next;
  return next;
}
const char* skipRestOfCharacter(const char* next, const char* end, char conversion) {
  int continuations = zUTF8SequenceLength(static_cast<uint8_t>(conversion)) - 1;
  while (continuations-- > 0 && next < end && (static_cast<uint8_t>(*next) & 0xC0) == 0x80) ++next;
  return next;
}

const char16_t* findEnd(const char16_t* format, size_t count) {
  const char16_t* nul = std::char_traits<char16_t>::find(format, count, u'\0');
  return nul ? nul : format + count;
}
const char* findEnd(const char* format, size_t length) {
  const void* nul = std::memchr(format, 0, length);
  return nul ? static_cast<const char*>(nul) : format + length;
}

// Up to `maxDigits` decimal digits; a value beyond 32 bits counts as the
// largest 32-bit one.
template <class Unit>
int32_t readNumber(const Unit*& at, const Unit* end, int maxDigits) {
  int64_t value = 0;
  for (int i = 0; i < maxDigits && at < end && *at >= '0' && *at <= '9'; ++i, ++at) value = value * 10 + (*at - '0');
  return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

template <class Unit>
int formatWith(ZFormatOutput& output, const Unit* format, size_t length, ZFormatArgList args) {
  if (!format) return 0;
  const Unit* const end = findEnd(format, length);
  const Unit* run = format;  // the pending literal run starts here
  const Unit* at = format;
  int conversions = 0;
  while (at < end) {
    if (*at != '%') {
      ++at;
      continue;
    }
    emitLiteral(output, run, at);
    const Unit* const start = at++;
    Directive directive;
    for (; at < end && flagOf(unitValue(*at)); ++at) directive.flags |= flagOf(unitValue(*at));
    if (at < end && *at >= '1' && *at <= '9') directive.width = readNumber(at, end, 10);
    if (at < end && *at == '.') {
      ++at;
      directive.precision = readNumber(at, end, 10);
    }
    if (at < end && *at == 'l') {
      if (++at < end && *at == 'l') {
        ++at;
        directive.isLongLong = true;
      } else {
        directive.isLong = true;
      }
    } else if (at < end && *at == 'h') {
      if (++at < end && *at == 'h') ++at;
    }
    if (at == end) {
      // An unfinished conversion at the end is printed as it stands.
      run = start;
      break;
    }
    const Unit conversion = *at++;
    if (convert(output, directive, unitValue(conversion), args)) {
      ++conversions;
    } else {
      at = skipRestOfCharacter(at, end, conversion);
    }
    run = at;
  }
  emitLiteral(output, run, end);
  return conversions;
}

}  // namespace

int zFormatUnits(ZFormatOutput& output, const char16_t* units, size_t count, ZFormatArgList args) {
  return formatWith(output, units, count, args);
}

int zFormatBytes(ZFormatOutput& output, const char* bytes, size_t length, ZFormatArgList args) {
  return formatWith(output, bytes, length, args);
}
