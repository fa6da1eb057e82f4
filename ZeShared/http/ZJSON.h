#pragma once
// JSON text to and from the foundation's values: an object is a dictionary, an
// array an array, a string a string, a number or true/false a number, null the
// shared ZNull.
//
// The reader is lenient where the cloud service and older peers have been
// sloppy, and strict where leniency would hand callers broken data:
//   - lenient: the words true, false and null in any letter case; a number is
//     any run of ASCII letters, digits, "+", "-" and "." (read as an int32
//     when it fits, else an int64, else the double of its leading decimal
//     number, 0.0 when it has none); an object key may be any value; control
//     characters inside strings are kept; an unknown escape stands for the
//     character itself; whatever follows the first value is not looked at.
//   - strict: every string it produces is well-formed UTF-16, so a lone
//     surrogate, escaped or not, fails the parse; "\u" takes exactly four
//     hexadecimal digits; a number too large for a double fails; nesting
//     deeper than kMaximumDepth fails.
// A failure anywhere fails the whole parse; nothing partial is returned.
// String keys without escapes that repeat within one text are one shared
// immutable string; every other string read is a new mutable one. Text
// that arrives as bytes becomes a ZString through the strict UTF-8 decoding of
// ZString::createWithData, which refuses anything that is not UTF-8.
//
// The writer produces compact text without any white space and escapes every
// code unit above 127, so its output is plain ASCII. Numbers are written in
// their own text form (a double as "%f", six decimals); a key that is not a
// string is written in its own form too.

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "foundation/ZObject.h"
#include "foundation/ZSmartPtr.h"

class ZString;

class ZJSON : public ZObject {
 public:
  static constexpr char kClassName[] = "ZJSON";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZJSON, ZObject>(this, name); }

  // Arrays and objects nested deeper than this are refused by the reader and
  // the writer (which also keeps a container that holds itself from running
  // the writer out of stack).
  static constexpr int32_t kMaximumDepth = 512;

  // The value of the text; null for a null text or malformed JSON.
  static ZSmartPtr<ZObject> parse(const ZString* text);
  // 0 with the value stored, or kZResultFail with nothing stored.
  static int32_t parseWithStatus(const ZString* text, ZSmartPtr<ZObject>* value);
  // The JSON text of a value made only of null or ZNull, strings, numbers,
  // arrays and dictionaries; null when anything else is inside, a string holds
  // a lone surrogate, a number is not finite or the nesting is too deep.
  static ZSmartPtr<ZString> serialize(const ZObject* value);

 private:
  explicit ZJSON(const ZString* text);
  ~ZJSON() override;

  ZSmartPtr<ZObject> readValue();
  ZSmartPtr<ZObject> readString();
  // An object's key: a string key without escapes is shared with every equal
  // key read before it, any other key is read as a value.
  ZSmartPtr<ZObject> readKey();
  // An object or an array, from its opening bracket.
  ZSmartPtr<ZObject> readContainer();
  ZSmartPtr<ZObject> readToken();
  // Steps over white space; false when the text ends.
  bool skipWhitespace();

  ZSmartPtr<const ZString> m_text;
  const char16_t* m_units;
  uint64_t m_length;
  uint64_t m_position = 0;
  int32_t m_depth = 0;
  // The keys read so far, by their text (which each key's own units hold).
  std::unordered_map<std::u16string_view, ZSmartPtr<ZString>> m_keys;
};
