#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNull.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "http/ZJSON.h"
#include "platform/CoreFoundation/ZMutableStringICU.h"
#include "tests/foundation/CollectionTestObjects.h"
#include "tests/foundation/TemporaryFolder.h"

namespace {

using collection_test::describe;
using collection_test::str;

ZSmartPtr<ZObject> num(int64_t value) { return ZNumber::numberWithLongLong(value); }
ZSmartPtr<ZObject> dbl(double value) { return ZNumber::numberWithDouble(value); }
ZSmartPtr<ZObject> boolean(bool value) { return ZNumber::numberWithBool(value); }
ZSmartPtr<ZObject> null() { return ZNull::null(); }

ZSmartPtr<ZObject> arr(std::vector<ZSmartPtr<ZObject>> elements) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const auto& element : elements) array->addObject(element);
  return array;
}

ZSmartPtr<ZObject> dict(std::vector<std::pair<ZSmartPtr<ZObject>, ZSmartPtr<ZObject>>> pairs) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  for (const auto& [key, value] : pairs) dictionary->setObjectForKey(value, key);
  return dictionary;
}

// A string of raw UTF-16 units, lone surrogates included.
ZSmartPtr<ZObject> units(std::u16string text) {
  ZSmartPtr<ZMutableString> string = ZMutableString::create();
  string->appendCharacters(text.data(), static_cast<int64_t>(text.size()));
  return string;
}

ZSmartPtr<ZObject> parse(const std::string& utf8) { return ZJSON::parse(str(utf8.c_str()).get()); }

std::string serialize(const ZObject* value) {
  ZSmartPtr<ZString> text = ZJSON::serialize(value);
  return text ? text->utf8String() : "(failed)";
}

std::string nested(int depth, const char* open, const char* inner, const char* close) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

struct ReadCase {
  std::string text;
  ZSmartPtr<ZObject> expected;
  ZNumberType kind = -1;  // checked when the value is a number
};

TEST(ZJSONTest, ReadsValues) {
  const ReadCase cases[] = {
      {"  42", num(42), kZNumberInt32},
      {"-7", num(-7), kZNumberInt32},
      {"+7", num(7), kZNumberInt32},
      {"3000000000", num(3000000000), kZNumberInt64},
      {"9223372036854775807", num(std::numeric_limits<int64_t>::max()), kZNumberInt64},
      {"-9223372036854775808", num(std::numeric_limits<int64_t>::min()), kZNumberInt64},
      // Beyond 64 bits an integer becomes the nearest double.
      {"9223372036854775808", dbl(9223372036854775808.0), kZNumberDouble},
      {"123456789012345678901234567890", dbl(1.2345678901234568e29), kZNumberDouble},
      {"-" + std::string(300, '9'), dbl(-1e300), kZNumberDouble},
      {"1.5", dbl(1.5), kZNumberDouble},
      {"1e5", dbl(100000.0), kZNumberDouble},
      {"-2.5E-3", dbl(-0.0025), kZNumberDouble},
      {"1e-400", dbl(0.0), kZNumberDouble},
      {"abc", dbl(0.0), kZNumberDouble},
      {"1.5.7", dbl(1.5), kZNumberDouble},
      {"TRUE", boolean(true), kZNumberBool},
      {"false", boolean(false), kZNumberBool},
      {"Null", null()},
      {"\"\"", str("")},
      {"\"\\u00e9\"", str("\xC3\xA9")},
      {"\"\\u00E9t\\u00e9\"", str("\xC3\xA9t\xC3\xA9")},
      {"\"\\ud83d\\ude00 and \\uD83D\\uDE00\"", str("\xF0\x9F\x98\x80 and \xF0\x9F\x98\x80")},
      {"\"\xF0\x9F\x98\x80\"", str("\xF0\x9F\x98\x80")},
      {"\"\\/\\\"\\\\\"", str("/\"\\")},
      {"\"\\b\\f\\n\\r\\t\"", str("\b\f\n\r\t")},
      {"\"\\q\"", str("q")},
      {"\"raw\ttab\x01\"", str("raw\ttab\x01")},
      {"\"nul \\u0000 inside\"", units(std::u16string(u"nul \0 inside", 12))},
      {"[1] x", arr({num(1)})},
      {"[]", arr({})},
      {"{}", dict({})},
      {" [ 1 ,\r\n\t[ 2 ] , { \"k\" : null } ] ", arr({num(1), arr({num(2)}), dict({{str("k"), null()}})})},
      {"{\"k\":[1,true,null]}", dict({{str("k"), arr({num(1), boolean(true), null()})}})},
      {"{1:2}", dict({{num(1), num(2)}})},
      {"{\"a\":1,\"a\":2}", dict({{str("a"), num(2)}})},
      {"{\"entries\":[{\"name\":\"B\xC3\xBCro.txt\",\"size\":1024}],\"has_more\":false}",
       dict({{str("entries"), arr({dict({{str("name"), str("B\xC3\xBCro.txt")}, {str("size"), num(1024)}})})},
             {str("has_more"), boolean(false)}})},
  };
  for (const ReadCase& c : cases) {
    ZSmartPtr<ZObject> value = parse(c.text);
    ASSERT_NE(value, nullptr) << c.text;
    EXPECT_TRUE(value->isEqual(c.expected.get())) << c.text << " gave " << describe(value.get());
    if (c.kind >= 0) {
      ZSmartPtr<ZNumber> number = zCast<ZNumber>(value);
      ASSERT_NE(number, nullptr) << c.text;
      EXPECT_EQ(number->type(), c.kind) << c.text;
    }
  }
}

TEST(ZJSONTest, ReadsContainersAsMutableAndNullAsTheSharedInstance) {
  ZSmartPtr<ZObject> value = parse("{\"a\":[\"s\",null]}");
  ZSmartPtr<ZMutableDictionary> dictionary = zCast<ZMutableDictionary>(value);
  ASSERT_NE(dictionary, nullptr);
  ZSmartPtr<ZMutableArray> array = dictionary->objectForKeyAs<ZMutableArray>(str("a").get());
  ASSERT_NE(array, nullptr);
  EXPECT_NE(array->objectAtIndexAs<ZMutableString>(0), nullptr);
  EXPECT_EQ(array->objectAtIndexNoRetain(1), ZNull::null().get());
}

// The keys of one reply that repeat are one immutable string, so that a
// listing of thousands of entries holds each name once; a key with escapes is
// read as any string and still finds the same entries.
TEST(ZJSONTest, RepeatedKeysAreOneImmutableString) {
  ZSmartPtr<ZArray> rows = zCast<ZArray>(parse("[{\"name\":1},{ \"name\" : 2},{\"na\\u006De\":3},{7:4}]"));
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->count(), 4u);
  auto keyOf = [&](uint64_t row) {
    ZSmartPtr<ZDictionary> entry = rows->objectAtIndexAs<ZDictionary>(row);
    return entry->allKeys()->objectAtIndexAs<ZObject>(0);
  };
  ZSmartPtr<ZObject> first = keyOf(0);
  EXPECT_EQ(keyOf(1).get(), first.get());
  EXPECT_FALSE(zCastBorrowed<ZMutableStringICU>(first.get())->isMutable());
  EXPECT_TRUE(first->isEqual(str("name").get()));
  for (uint64_t row = 0; row < 3; ++row) {
    ZSmartPtr<ZDictionary> entry = rows->objectAtIndexAs<ZDictionary>(row);
    EXPECT_EQ(entry->intForKey(str("name").get()), static_cast<int32_t>(row + 1));
  }
  EXPECT_TRUE(keyOf(3)->isEqual(num(7).get()));
  // Another reply gets keys of its own.
  ZSmartPtr<ZDictionary> other = zCast<ZDictionary>(parse("{\"name\":1}"));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->allKeys()->objectAtIndexAs<ZObject>(0).get(), first.get());
}

TEST(ZJSONTest, RefusesMalformedText) {
  const std::string cases[] = {
      "",
      "   \r\n",
      "[1 2]",
      "{\"a\":1,}",
      "[1,]",
      "[1,,2]",
      "{\"a\" 1}",
      "{\"a\"}",
      "\"abc",
      "[",
      "[1",
      "{",
      "{\"a\"",
      "{\"a\":",
      "{\"a\":1",
      ",",
      "]",
      "}",
      ":",
      "\"\\",
      "\"\\u12\"",
      "\"\\u12",
      // Four hexadecimal digits or nothing.
      "\"\\u12G4\"",
      "\"\\u 123\"",
      "\"\\u-123\"",
      // Lone surrogates, escaped, at either end, or paired the wrong way round.
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud800x\"",
      "\"\\ud800\\u0041\"",
      "\"\\ude00\\ud83d\"",
      "\"x\\ud83d\"",
      "{\"\\ud800\":1}",
      // A magnitude no double holds.
      "1e400",
      "-1E999",
      "[1e309]",
      "1" + std::string(400, '0'),
      // Something other than a value where one is expected.
      "[}",
      "{\"a\":]",
      "\x7F",
      "{\"a\":1 \"b\":2}",
  };
  for (const std::string& text : cases) {
    ZSmartPtr<ZObject> value = parse(text);
    EXPECT_EQ(value, nullptr) << text << " gave " << describe(value.get());
    ZSmartPtr<ZObject> untouched = str("untouched");
    EXPECT_EQ(ZJSON::parseWithStatus(str(text.c_str()).get(), &untouched), -1) << text;
    EXPECT_TRUE(untouched->isEqual(str("untouched").get())) << text;
  }
  EXPECT_EQ(ZJSON::parse(nullptr), nullptr);
}

TEST(ZJSONTest, RefusesLoneSurrogatesInTheTextItself) {
  for (const std::u16string& text :
       {std::u16string(u"\"a\xD800\""), std::u16string(u"\"\xDC00\""), std::u16string(u"\"\\ud83d\xD83D\""),
        std::u16string(u"{\"k\xD800\":1}"), std::u16string(u"[{\"k\":1},{\"k\xDC00\":2}]")}) {
    ZSmartPtr<ZObject> string = units(text);
    EXPECT_EQ(ZJSON::parse(zCastBorrowed<ZString>(string.get())), nullptr);
  }
  // A high half escaped and its low half written out pair up.
  ZSmartPtr<ZObject> pair = units(u"\"\\ud83d\xDE00\"");
  ZSmartPtr<ZObject> mixed = ZJSON::parse(zCastBorrowed<ZString>(pair.get()));
  ASSERT_NE(mixed, nullptr);
  EXPECT_TRUE(mixed->isEqual(str("\xF0\x9F\x98\x80").get()));
}

TEST(ZJSONTest, ParseWithStatusStoresTheValue) {
  ZSmartPtr<ZObject> value;
  EXPECT_EQ(ZJSON::parseWithStatus(str("{\"status\":\"ok\"}").get(), &value), 0);
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(value->isEqual(dict({{str("status"), str("ok")}}).get()));
  EXPECT_EQ(ZJSON::parseWithStatus(nullptr, &value), -1);
}

TEST(ZJSONTest, NestingIsCappedAt512) {
  for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"{\"k\":", "}"}}) {
    EXPECT_NE(parse(nested(512, open, "1", close)), nullptr) << open;
    EXPECT_EQ(parse(nested(513, open, "1", close)), nullptr) << open;
  }
  // An object key counts as one level deeper, as a value does.
  EXPECT_NE(parse(nested(510, "[", "{[1]:2}", "]")), nullptr);
  EXPECT_EQ(parse(nested(510, "[", "{[[1]]:2}", "]")), nullptr);
  // Hostile depth ends quickly with a refusal, not with the stack.
  EXPECT_EQ(parse(std::string(200000, '[')), nullptr);
  EXPECT_EQ(parse(nested(100000, "{\"a\":", "1", "}")), nullptr);
}

TEST(ZJSONTest, BytesThatAreNotUTF8NeverBecomeAValue) {
  // A reply body reaches the reader through the strict UTF-8 decoding.
  auto parseBytes = [](const std::string& bytes) {
    ZSmartPtr<ZData> data = ZData::createWithBytes(bytes.data(), bytes.size());
    ZSmartPtr<ZString> text = ZString::createWithData(data.get(), kZStringEncodingUTF8);
    return ZJSON::parse(text.get());
  };
  EXPECT_NE(parseBytes("[\"B\xC3\xBCro\"]"), nullptr);
  for (const std::string& bytes : {
           std::string("[\"\xC3\x28\"]"),              // a lead byte without its continuation
           std::string("[\"\xC0\xAF\"]"),              // overlong "/"
           std::string("[\"\xE0\x80\xA2\"]"),          // overlong
           std::string("[\"\xED\xA0\x80\"]"),          // an encoded surrogate
           std::string("[\"\xF4\x90\x80\x80\"]"),      // above U+10FFFF
           std::string("[\"\xE2\x82\"]"),              // truncated
           std::string("[\"\xFF\"]"),                  // never valid
           std::string("[\"\xF8\x88\x80\x80\x80\"]"),  // five-byte form
       }) {
    EXPECT_EQ(parseBytes(bytes), nullptr);
  }
}

struct WriteCase {
  ZSmartPtr<ZObject> value;
  std::string expected;
};

TEST(ZJSONTest, WritesCompactText) {
  const WriteCase cases[] = {
      {dict({{str("k"), arr({num(1), boolean(true), null()})}}), "{\"k\":[1,true,null]}"},
      {nullptr, "null"},
      {null(), "null"},
      {boolean(false), "false"},
      {num(-7), "-7"},
      {num(3000000000), "3000000000"},
      {num(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {ZNumber::numberWithUnsignedInt(4000000000u), "4000000000"},
      {ZNumber::numberWithUnsignedLongLong(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {dbl(2), "2.000000"},
      {dbl(-0.0025), "-0.002500"},
      {dbl(1e-7), "0.000000"},
      {dbl(1e20), "100000000000000000000.000000"},
      {ZNumber::numberWithFloat(1.5f), "1.500000"},
      {str("\xC3\xA9"), "\"\\u00E9\""},
      {str("\x01"), "\"\\u0001\""},
      {str("\x7F"), "\"\x7F\""},
      {str("\xF0\x9F\x98\x80"), "\"\\uD83D\\uDE00\""},
      {str("a/b \"q\" \\ \t\n\r\b\f"), "\"a/b \\\"q\\\" \\\\ \\t\\n\\r\\u0008\\u000C\""},
      {units(std::u16string(u"\0", 1)), "\"\\u0000\""},
      {arr({}), "[]"},
      {dict({}), "{}"},
      {dict({{num(1), str("x")}}), "{1:\"x\"}"},
      {arr({arr({arr({})}), dict({{str(""), str("")}})}), "[[[]],{\"\":\"\"}]"},
  };
  for (const WriteCase& c : cases) EXPECT_EQ(serialize(c.value.get()), c.expected) << describe(c.value.get());
}

TEST(ZJSONTest, RefusesToWriteWhatJSONCannotHold) {
  const ZSmartPtr<ZObject> cases[] = {
      dict({{str("blob"), ZData::createWithBytes("ab", 2)}}),
      arr({num(1), ZDate::createWithSecondsSince1970(0)}),
      dict({{ZData::createWithBytes("k", 1), num(1)}}),
      dbl(std::nan("")),
      arr({dbl(std::numeric_limits<double>::infinity())}),
      ZNumber::numberWithFloat(-std::numeric_limits<float>::infinity()),
      units(u"lone \xD800 high"),
      arr({units(u"\xDC00")}),
      units(u"ends on \xD83D"),
      units(u"halves swapped \xDE00\xD83D"),
      dict({{str("k"), units(u"\xD800")}}),
  };
  for (const auto& value : cases) EXPECT_EQ(ZJSON::serialize(value.get()), nullptr) << describe(value.get());
}

TEST(ZJSONTest, WritingIsCappedAt512Levels) {
  auto deepArrays = [](int depth) {
    ZSmartPtr<ZObject> value = num(1);
    for (int i = 0; i < depth; ++i) value = ZArray::createWithObject(value.get());
    return value;
  };
  const std::string text = serialize(deepArrays(512).get());
  EXPECT_EQ(text, nested(512, "[", "1", "]"));
  EXPECT_EQ(ZJSON::serialize(deepArrays(513).get()), nullptr);

  // A container that holds itself fails instead of running out of stack.
  ZSmartPtr<ZMutableArray> loop = ZMutableArray::create();
  loop->addObject(loop.get());
  EXPECT_EQ(ZJSON::serialize(loop.get()), nullptr);
  loop->removeAllObjects();
}

TEST(ZJSONTest, WhatIsWrittenReadsBack) {
  ZSmartPtr<ZObject> tree =
      dict({{str("name"), str("B\xC3\xBCro \xF0\x9F\x98\x80 \"quoted\" \\ \t\x01")},
            {str("list"), arr({num(1), num(-3000000000), dbl(0.25), boolean(true), boolean(false), null()})},
            {str("nested"), dict({{str("empty"), arr({})}, {str("deeper"), dict({{str("x"), str("")}})}})},
            {num(7), str("integer key")}});
  ZSmartPtr<ZString> text = ZJSON::serialize(tree.get());
  ASSERT_NE(text, nullptr);
  for (int64_t i = 0; i < text->length(); ++i) ASSERT_LT(text->characterAtIndex(i), 128) << "not ASCII at " << i;
  ZSmartPtr<ZObject> back = ZJSON::parse(text.get());
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(tree->isEqual(back.get())) << describe(back.get());
}

// ---------------------------------------------------------------------------
// Another implementation: Python's json module reads what we write and we read
// what it writes, over random documents in every style it has.

const char kPythonCheck[] = R"PY(
import json, os, random, sys

folder = sys.argv[1]
rng = random.Random(20261217)

def text():
    pool = [chr(c) for c in range(0, 0x80)] + ["\u00e9", "\u00fc", "\u65e5", "\u2028", "\ufeff",
            "\uffff", "\U0001F600", "\U0001D11E", "\U0010FFFF", "\"", "\\", "/"]
    return "".join(rng.choice(pool) for _ in range(rng.randrange(0, 12)))

def number():
    kind = rng.randrange(4)
    if kind == 0:
        return rng.randrange(-2**31, 2**31)
    if kind == 1:
        return rng.randrange(-2**63, 2**63)
    if kind == 2:
        return rng.randrange(-2**20, 2**20) / 64.0  # exact in six decimals
    return rng.choice([0, -1, 2**31 - 1, -2**31, 2**31, 2**63 - 1, -2**63, 0.5, -0.0])

def value(depth):
    kind = rng.randrange(8 if depth < 6 else 5)
    if kind == 0: return None
    if kind == 1: return rng.choice([True, False])
    if kind == 2: return number()
    if kind in (3, 4): return text()
    if kind == 5: return [value(depth + 1) for _ in range(rng.randrange(0, 5))]
    return {text(): value(depth + 1) for _ in range(rng.randrange(0, 5))}

styles = [
    dict(ensure_ascii=True),
    dict(ensure_ascii=False),
    dict(ensure_ascii=True, indent=2),
    dict(ensure_ascii=False, indent="\t", separators=(" ,", " : ")),
]
documents = [value(0) for _ in range(300)]
documents.append({"deep": json.loads("[" * 511 + "]" * 511)})
documents.append([2**63 - 1, -2**63, "\U0001F600", "\x00\x1f", ""])
for i, document in enumerate(documents):
    with open(os.path.join(folder, "doc%d.json" % i), "w", encoding="utf-8") as f:
        json.dump(document, f, **styles[i % len(styles)])
with open(os.path.join(folder, "count"), "w") as f:
    f.write(str(len(documents)))

if sys.argv[2] == "check":
    for i, document in enumerate(documents):
        with open(os.path.join(folder, "doc%d.ours.json" % i), "rb") as f:
            raw = f.read()
        raw.decode("ascii")
        ours = json.loads(raw)
        if ours != document or json.dumps(ours, sort_keys=True) != json.dumps(document, sort_keys=True):
            sys.exit("doc%d differs:\n%r\n%r" % (i, ours, document))
)PY";

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(ZJSONTest, PythonReadsWhatWeWriteAndWeReadWhatPythonWrites) {
  file_test::TemporaryFolder folder;
  const std::filesystem::path root = folder.path();
  std::ofstream(root / "check.py") << kPythonCheck;
  const std::string script = "python3 " + (root / "check.py").string() + " " + root.string();
  ASSERT_EQ(std::system((script + " write").c_str()), 0);

  const int count = std::stoi(readFile(root / "count"));
  ASSERT_GT(count, 300);
  for (int i = 0; i < count; ++i) {
    const std::string name = "doc" + std::to_string(i);
    const std::string bytes = readFile(root / (name + ".json"));
    ZSmartPtr<ZString> text = ZString::createWithBytes(bytes.data(), bytes.size(), kZStringEncodingUTF8);
    ASSERT_NE(text, nullptr) << name;
    ZSmartPtr<ZObject> value = ZJSON::parse(text.get());
    ASSERT_NE(value, nullptr) << name << ": " << bytes;
    ZSmartPtr<ZString> written = ZJSON::serialize(value.get());
    ASSERT_NE(written, nullptr) << name;
    ZSmartPtr<ZData> data = written->dataUsingEncoding(kZStringEncodingUTF8);
    ASSERT_NE(data, nullptr) << name;
    std::ofstream(root / (name + ".ours.json"), std::ios::binary)
        .write(reinterpret_cast<const char*>(data->bytes()), static_cast<std::streamsize>(data->length()));
  }
  EXPECT_EQ(std::system((script + " check").c_str()), 0);
}

}  // namespace
