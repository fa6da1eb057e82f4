#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "platform/CoreFoundation/ZMutableStringICU.h"

namespace {

std::u16string unitsOf(const ZString* string) { return std::u16string(string->characters(), string->length()); }

std::string bytesOf(const ZData* data) {
  return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

// --- Creation from bytes.

struct DecodeCase {
  const char* name;
  std::string bytes;
  ZStringEncoding encoding;
  std::optional<std::u16string> expected;  // nullopt: the bytes are refused
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class ZStringDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(ZStringDecodeTest, DecodesOrRefuses) {
  const DecodeCase& c = GetParam();
  ZSmartPtr<ZString> immutable = ZString::createWithBytes(c.bytes.data(), c.bytes.size(), c.encoding);
  ZSmartPtr<ZMutableString> mutableString = ZMutableString::createWithBytes(c.bytes.data(), c.bytes.size(), c.encoding);
  ZSmartPtr<ZData> data = ZData::createWithBytes(c.bytes.data(), c.bytes.size());
  ZSmartPtr<ZString> fromData = ZString::createWithData(data.get(), c.encoding);
  if (!c.expected) {
    EXPECT_FALSE(immutable);
    EXPECT_FALSE(mutableString);
    EXPECT_FALSE(fromData);
    return;
  }
  ASSERT_TRUE(immutable);
  ASSERT_TRUE(mutableString);
  ASSERT_TRUE(fromData);
  EXPECT_EQ(unitsOf(immutable.get()), *c.expected);
  EXPECT_EQ(unitsOf(mutableString.get()), *c.expected);
  EXPECT_EQ(unitsOf(fromData.get()), *c.expected);
}

using namespace std::string_literals;

const DecodeCase kDecodeCases[] = {
    {"AsciiText", "abc", kZStringEncodingASCII, u"abc"},
    {"AsciiHighByte", "a\x80", kZStringEncodingASCII, std::nullopt},
    {"Utf8Text", "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", kZStringEncodingUTF8, u"hé€😀"},
    {"Utf8Empty", "", kZStringEncodingUTF8, u""},
    {"Utf8EmbeddedNul", "a\0b"s, kZStringEncodingUTF8, u"a\0b"s},
    {"Utf8Overlong2", "\xC0\x80", kZStringEncodingUTF8, std::nullopt},
    {"Utf8Overlong3", "\xE0\x80\xAF", kZStringEncodingUTF8, std::nullopt},
    {"Utf8Overlong4", "\xF0\x80\x80\xAF", kZStringEncodingUTF8, std::nullopt},
    {"Utf8Surrogate", "\xED\xA0\x80", kZStringEncodingUTF8, std::nullopt},
    {"Utf8AboveMax", "\xF4\x90\x80\x80", kZStringEncodingUTF8, std::nullopt},
    {"Utf8Truncated", "ab\xE2\x82", kZStringEncodingUTF8, std::nullopt},
    {"Utf8FiveBytes", "\xF8\x88\x80\x80\x80", kZStringEncodingUTF8, std::nullopt},
    {"Utf8SixBytes", "\xFC\x84\x80\x80\x80\x80", kZStringEncodingUTF8, std::nullopt},
    {"Utf8LoneContinuation", "\x80", kZStringEncodingUTF8, std::nullopt},
    {"Utf8ByteFF", "\xFF", kZStringEncodingUTF8, std::nullopt},
    {"Utf8BadContinuation", "\xC3\x41", kZStringEncodingUTF8, std::nullopt},
    {"Utf8Max", "\xF4\x8F\xBF\xBF", kZStringEncodingUTF8, u"\U0010FFFF"},
    // ASCII and longer sequences taken in turns, and faults right beside ASCII.
    {"Utf8MixedRuns",
     "a\xC3\xA9"
     "b\xF0\x9F\x98\x80\xE2\x82\xAC"
     "c",
     kZStringEncodingUTF8, u"aéb😀€c"},
    {"Utf8TruncatedBeforeAscii",
     "a\xE2\x82"
     "b",
     kZStringEncodingUTF8, std::nullopt},
    {"Utf8ContinuationAfterAscii",
     "ab\x80"
     "cd",
     kZStringEncodingUTF8, std::nullopt},
    {"Utf8LeadAtEnd", "abc\xC3", kZStringEncodingUTF8, std::nullopt},
    {"Utf8LongAscii", std::string(3000, 'x') + "\xC3\xA9" + std::string(1500, 'y'), kZStringEncodingUTF8,
     std::u16string(3000, u'x') + u"é" + std::u16string(1500, u'y')},
    {"UnicodeLittleEndianMark",
     "\xFF\xFE"
     "a\0\xAC\x20"s,
     kZStringEncodingUnicode, u"a€"},
    {"UnicodeBigEndianMark", "\xFE\xFF\0a\x20\xAC"s, kZStringEncodingUnicode, u"a€"},
    {"UnicodeNoMarkIsBigEndian", "\0a\x20\xAC"s, kZStringEncodingUnicode, u"a€"},
    {"UnicodeOddByteIgnored", "\0a\x20"s, kZStringEncodingUnicode, u"a"},
    {"Utf16BigEndian", "\xD8\x3D\xDE\x00"s, kZStringEncodingUTF16BE, u"😀"},
    {"Utf16BigEndianKeepsMark", "\xFE\xFF\0a"s, kZStringEncodingUTF16BE, u"\uFEFFa"},
    {"Utf16LittleEndian", "a\0b\0"s, kZStringEncodingUTF16LE, u"ab"},
    {"Utf16LittleEndianOddByte", "a\0b"s, kZStringEncodingUTF16LE, u"a"},
    {"Utf32BigEndian", "\0\x01\xF6\x00\0\0\0a"s, kZStringEncodingUTF32BE, u"😀a"},
    {"Utf32LittleEndian", "\x00\xF6\x01\0a\0\0\0"s, kZStringEncodingUTF32LE, u"😀a"},
    {"Utf32AboveMax", "\0\x11\0\0"s, kZStringEncodingUTF32BE, std::nullopt},
    {"Utf32Surrogate", "\0\0\xD8\0"s, kZStringEncodingUTF32BE, std::nullopt},
    {"Utf32Truncated", "\0\0\0a\0"s, kZStringEncodingUTF32BE, std::nullopt},
    {"WindowsCyrillic", "\xCF\xF0\xE8\xE2\xE5\xF2", kZStringEncodingWindowsCP1251, u"Привет"},
    {"MacRoman", "caf\x8E \xA5", kZStringEncodingMacRoman, u"café •"},
    {"UnknownNumberIsMacRoman", "caf\x8E", 12345, u"café"},
};

INSTANTIATE_TEST_SUITE_P(Encodings, ZStringDecodeTest, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(ZStringCreateTest, NullInputGivesNull) {
  EXPECT_FALSE(ZString::createWithCString(nullptr, kZStringEncodingUTF8));
  EXPECT_FALSE(ZString::createWithUTF8String(nullptr));
  EXPECT_FALSE(ZString::createWithBytes(nullptr, 3, kZStringEncodingUTF8));
  EXPECT_FALSE(ZString::createWithData(nullptr, kZStringEncodingUTF8));
  EXPECT_FALSE(ZMutableString::createWithCString(nullptr, kZStringEncodingUTF8));
  EXPECT_FALSE(ZMutableString::createWithData(nullptr, kZStringEncodingUTF8));
}

TEST(ZStringCreateTest, CreatorsSetTheKind) {
  auto kindOf = [](const ZString* string) { return zCastBorrowed<ZMutableStringICU>(string)->isMutable(); };
  EXPECT_FALSE(kindOf(zString("a").get()));
  EXPECT_FALSE(kindOf(ZString::createWithCString("a", kZStringEncodingASCII).get()));
  EXPECT_TRUE(kindOf(ZMutableString::create().get()));
  EXPECT_TRUE(kindOf(ZMutableString::createWithCString("a", kZStringEncodingASCII).get()));
  EXPECT_TRUE(kindOf(ZMutableString::createWithString(zString("a").get()).get()));
  ZSmartPtr<ZObject> copy = zString("a")->mutableCopy();
  EXPECT_TRUE(kindOf(zCastBorrowed<ZString>(copy.get())));
  copy = ZMutableString::create()->copy();
  EXPECT_FALSE(kindOf(zCastBorrowed<ZString>(copy.get())));
}

TEST(ZStringCreateTest, MutableCopyOfNullIsEmpty) {
  ZSmartPtr<ZMutableString> copy = ZMutableString::createWithString(nullptr);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->length(), 0);
}

// --- Object behaviour.

TEST(ZStringObjectTest, Casts) {
  ZSmartPtr<ZString> s = zString("abc");
  EXPECT_STREQ(s->className(), "ZMutableStringICU");
  // Every string casts to ZMutableString: code knows the kind from its creator.
  EXPECT_TRUE(zCastBorrowed<ZMutableString>(s.get()));
  EXPECT_TRUE(zCastBorrowed<ZString>(s.get()));
  EXPECT_TRUE(zCastBorrowed<ZObject>(s.get()));
  EXPECT_FALSE(zCastBorrowed<ZData>(s.get()));
}

TEST(ZStringObjectTest, Equality) {
  ZSmartPtr<ZString> abc = zString("abc");
  ZSmartPtr<ZMutableString> mutableAbc = ZMutableString::createWithCString("abc", kZStringEncodingUTF8);
  EXPECT_TRUE(abc->isEqual(mutableAbc.get()));
  EXPECT_TRUE(mutableAbc->isEqual(abc.get()));
  EXPECT_EQ(abc->hash(), mutableAbc->hash());
  EXPECT_FALSE(abc->isEqual(zString("ABC").get()));
  EXPECT_FALSE(abc->isEqual(zString("abcd").get()));
  EXPECT_FALSE(abc->isEqual(nullptr));
  // An object of another class is never equal, whatever its bytes.
  ZSmartPtr<ZData> data = ZData::createWithBytes("abc", 3);
  EXPECT_FALSE(abc->isEqual(data.get()));
  // Equal texts hash equally however they were made.
  ZSmartPtr<ZString> fromUTF16 = ZString::createWithBytes("\0a\0b\0c", 6, kZStringEncodingUTF16BE);
  EXPECT_TRUE(abc->isEqual(fromUTF16.get()));
  EXPECT_EQ(abc->hash(), fromUTF16->hash());
}

// A string keeps its hash once asked; every change in place must drop it, or
// the string would hash as its old text.
TEST(ZStringObjectTest, AChangedStringHashesAsItsNewText) {
  struct Change {
    const char* name;
    void (*apply)(ZMutableString*);
    const char* after;
  };
  const Change changes[] = {
      {"append", [](ZMutableString* s) { s->appendUTF8String("d"); }, " Abc d"},
      {"replace", [](ZMutableString* s) { s->replaceCharactersInRange(1, 1, zString("x").get()); }, " xbc "},
      {"delete", [](ZMutableString* s) { s->deleteCharactersInRange(0, 2); }, "bc "},
      {"uppercase", [](ZMutableString* s) { s->uppercase(); }, " ABC "},
      {"lowercase", [](ZMutableString* s) { s->lowercase(); }, " abc "},
      {"trim", [](ZMutableString* s) { s->trimWhitespace(); }, "Abc"},
      {"set", [](ZMutableString* s) { s->setString(zString("other").get()); }, "other"},
  };
  for (const Change& change : changes) {
    ZSmartPtr<ZMutableString> text = ZMutableString::createWithCString(" Abc ", kZStringEncodingUTF8);
    const uint64_t before = text->hash();
    change.apply(text.get());
    ZSmartPtr<ZString> expected = zString(change.after);
    EXPECT_EQ(text->hash(), expected->hash()) << change.name;
    EXPECT_NE(text->hash(), before) << change.name;
    EXPECT_TRUE(text->isEqual(expected.get())) << change.name;
    EXPECT_TRUE(expected->isEqual(text.get())) << change.name;
    // A dictionary filled after the change finds the string by its new text.
    ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
    dictionary->setObjectForKey(zString("value").get(), text.get());
    EXPECT_NE(dictionary->objectForKey(expected.get()), nullptr) << change.name;
  }
}

// Equal length and hashes that differ mean different texts; hashes that are
// known on one side only or on neither side still compare the units.
TEST(ZStringObjectTest, EqualityWithAndWithoutKnownHashes) {
  ZSmartPtr<ZString> a = zString("key-1");
  ZSmartPtr<ZString> b = zString("key-2");
  ZSmartPtr<ZString> same = zString("key-1");
  EXPECT_FALSE(a->isEqual(b.get()));
  EXPECT_TRUE(a->isEqual(same.get()));
  a->hash();
  EXPECT_FALSE(a->isEqual(b.get()));
  EXPECT_TRUE(a->isEqual(same.get()));
  b->hash();
  same->hash();
  EXPECT_FALSE(a->isEqual(b.get()));
  EXPECT_TRUE(a->isEqual(same.get()));
  EXPECT_TRUE(a->isEqual(a.get()));
}

// An immutable string is read from any thread: threads that ask one fresh
// string for its hash at once all get the value of its text.
TEST(ZStringObjectTest, ThreadsHashOneStringAlike) {
  ZSmartPtr<ZString> shared = zString("shared key");
  const uint64_t expected = zString("shared key")->hash();
  std::vector<uint64_t> seen(4, 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = shared->hash(); });
  for (std::thread& thread : threads) thread.join();
  for (uint64_t hash : seen) EXPECT_EQ(hash, expected);
}

TEST(ZStringObjectTest, DescriptionIsTheStringAndCopiesAreNew) {
  ZSmartPtr<ZString> s = zString("abc");
  ZSmartPtr<ZString> description = s->description();
  EXPECT_EQ(description.get(), s.get());
  ZSmartPtr<ZObject> copy = s->copy();
  EXPECT_NE(copy.get(), s.get());
  EXPECT_TRUE(s->isEqual(copy.get()));
  EXPECT_EQ(s->cocoaObject(), nullptr);
}

TEST(ZStringObjectTest, CharacterAccess) {
  ZSmartPtr<ZString> s = zString("a😀");
  EXPECT_EQ(s->length(), 3);
  EXPECT_EQ(s->characterAtIndex(0), u'a');
  EXPECT_EQ(s->characterAtIndex(1), 0xD83D);
  EXPECT_EQ(s->characterAtIndex(2), 0xDE00);
  EXPECT_EQ(s->characterAtIndex(3), 0);
  EXPECT_EQ(s->characterAtIndex(-1), 0);
}

// --- Forms in an encoding.

struct EncodeCase {
  const char* name;
  std::u16string text;
  ZStringEncoding encoding;
  std::optional<std::string> data;     // dataUsingEncoding; nullopt: no form
  std::optional<std::string> cString;  // cStringUsingEncoding without its terminator; defaults to data
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.name; }

class ZStringEncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(ZStringEncodeTest, EncodesOrRefuses) {
  const EncodeCase& c = GetParam();
  ZSmartPtr<ZString> s = ZString::createWithBytes(c.text.data(), c.text.size() * 2, kZStringEncodingUTF16LE);
  ASSERT_TRUE(s);
  ZSmartPtr<ZData> data = s->dataUsingEncoding(c.encoding);
  const char* cString = s->cStringUsingEncoding(c.encoding);
  if (!c.data) {
    EXPECT_FALSE(data);
    EXPECT_EQ(cString, nullptr);
    return;
  }
  ASSERT_TRUE(data);
  EXPECT_EQ(bytesOf(data.get()), *c.data);
  const std::string expected = c.cString.value_or(*c.data);
  ASSERT_NE(cString, nullptr);
  EXPECT_EQ(std::string(cString, expected.size()), expected);
  EXPECT_EQ(std::string(cString + expected.size(), 4), std::string(4, '\0'));
  // The data form reads back as the same text.
  ZSmartPtr<ZString> back = ZString::createWithData(data.get(), c.encoding);
  ASSERT_TRUE(back);
  EXPECT_EQ(unitsOf(back.get()), c.text);
}

const EncodeCase kEncodeCases[] = {
    {"AsciiText", u"abc", kZStringEncodingASCII, "abc", std::nullopt},
    {"AsciiAccentedLetter", u"café", kZStringEncodingASCII, std::nullopt, std::nullopt},
    {"Utf8", u"hé€😀", kZStringEncodingUTF8, "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt},
    {"Utf8Empty", u"", kZStringEncodingUTF8, "", std::nullopt},
    {"Utf8LoneSurrogate", u"a\xD800", kZStringEncodingUTF8, std::nullopt, std::nullopt},
    {"UnicodeMarkOnlyInCString", u"a€", kZStringEncodingUnicode, "\0a\x20\xAC"s, "\xFE\xFF\0a\x20\xAC"s},
    // Without a mark these texts would read back with their first unit taken
    // for one.
    {"UnicodeLeadingZeroWidthSpace", u"\uFEFFa", kZStringEncodingUnicode, "\xFE\xFF\xFE\xFF\0a"s, std::nullopt},
    {"UnicodeLeadingReversedMark", u"\uFFFEa", kZStringEncodingUnicode, "\xFE\xFF\xFF\xFE\0a"s, std::nullopt},
    {"Utf16BigEndian", u"a😀", kZStringEncodingUTF16BE, "\0a\xD8\x3D\xDE\x00"s, std::nullopt},
    {"Utf16LittleEndian", u"a😀", kZStringEncodingUTF16LE, "a\0\x3D\xD8\x00\xDE"s, std::nullopt},
    {"Utf32BigEndian", u"a😀", kZStringEncodingUTF32BE, "\0\0\0a\0\x01\xF6\x00"s, std::nullopt},
    {"Utf32LittleEndian", u"a😀", kZStringEncodingUTF32LE, "a\0\0\0\x00\xF6\x01\0"s, std::nullopt},
    {"Utf32LoneSurrogate", u"\xDC00", kZStringEncodingUTF32LE, std::nullopt, std::nullopt},
    {"WindowsCyrillic", u"Привет", kZStringEncodingWindowsCP1251, "\xCF\xF0\xE8\xE2\xE5\xF2", std::nullopt},
    {"WindowsCyrillicNoAccent", u"café", kZStringEncodingWindowsCP1251, std::nullopt, std::nullopt},
    {"MacRoman", u"café •", kZStringEncodingMacRoman, "caf\x8E \xA5", std::nullopt},
    {"MacRomanNoCyrillic", u"Ж", kZStringEncodingMacRoman, std::nullopt, std::nullopt},
    {"UnknownNumberIsMacRoman", u"café", 777, "caf\x8E", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Encodings, ZStringEncodeTest, testing::ValuesIn(kEncodeCases),
                         [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

TEST(ZStringEncodeTest, EmptyStringGivesEmptyData) {
  for (ZStringEncoding encoding : {kZStringEncodingASCII, kZStringEncodingUTF8, kZStringEncodingUnicode,
                                   kZStringEncodingUTF32LE, kZStringEncodingWindowsCP1251}) {
    ZSmartPtr<ZData> data = zString("")->dataUsingEncoding(encoding);
    ASSERT_TRUE(data) << encoding;
    EXPECT_EQ(data->length(), 0u);
  }
}

TEST(ZStringEncodeTest, LargeTextConvertsOffTheStack) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += i % 2 ? "é" : "z";
  ZSmartPtr<ZString> s = zString(text.c_str());
  ZSmartPtr<ZData> data = s->dataUsingEncoding(kZStringEncodingUTF8);
  ASSERT_TRUE(data);
  EXPECT_EQ(bytesOf(data.get()), text);
  ZSmartPtr<ZData> utf32 = s->dataUsingEncoding(kZStringEncodingUTF32BE);
  ASSERT_TRUE(utf32);
  EXPECT_EQ(utf32->length(), 3000u * 4);
  ZSmartPtr<ZString> refused = zString((text + "Ж").c_str());
  EXPECT_FALSE(refused->dataUsingEncoding(kZStringEncodingMacRoman));
}

TEST(ZStringEncodeTest, UTF16FormIsTerminatedHostOrder) {
  ZSmartPtr<ZString> s = ZString::createWithBytes("a\0\0\0b\0"s.data(), 6, kZStringEncodingUTF16LE);
  const char16_t* units = s->utf16Characters();
  EXPECT_EQ(std::u16string(units, 4), u"a\0b\0"s);
}

TEST(ZStringEncodeTest, CompareWithCString) {
  struct Case {
    const char* text;
    const char* other;
    ZStringEncoding encoding;
    int expected;
  } cases[] = {
      {"abc", "abc", kZStringEncodingUTF8, 0},    {"abd", "abc", kZStringEncodingUTF8, 1},
      {"ab", "abc", kZStringEncodingUTF8, -1},    {"é", "\xC3\xA9", kZStringEncodingUTF8, 0},
      {"é", "\x8E", kZStringEncodingMacRoman, 0}, {"é", "e", kZStringEncodingASCII, 1},
      {"a", nullptr, kZStringEncodingUTF8, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zString(c.text)->compareWithCString(c.other, c.encoding), c.expected) << c.text << " " << c.encoding;
}

// --- The cached forms.

TEST(ZStringCacheTest, SameBufferUntilTheTextChanges) {
  ZSmartPtr<ZMutableString> s = ZMutableString::createWithCString("abc", kZStringEncodingUTF8);
  const char* first = s->utf8String();
  EXPECT_STREQ(first, "abc");
  EXPECT_EQ(s->utf8String(), first);
  s->appendUTF8String("d");
  const char* second = s->utf8String();
  EXPECT_NE(second, first);
  EXPECT_STREQ(second, "abcd");
  EXPECT_EQ(s->utf8String(), second);
}

TEST(ZStringCacheTest, AnotherFormReplacesTheCache) {
  ZSmartPtr<ZString> s = zString("é");
  EXPECT_STREQ(s->utf8String(), "\xC3\xA9");
  EXPECT_STREQ(s->cStringUsingEncoding(kZStringEncodingMacRoman), "\x8E");
  EXPECT_STREQ(s->utf8String(), "\xC3\xA9");
}

TEST(ZStringCacheTest, FailedFormLeavesNothingCached) {
  ZSmartPtr<ZString> s = zString("é");
  EXPECT_EQ(s->cStringUsingEncoding(kZStringEncodingASCII), nullptr);
  EXPECT_EQ(s->cStringUsingEncoding(kZStringEncodingASCII), nullptr);
  EXPECT_STREQ(s->utf8String(), "\xC3\xA9");
}

TEST(ZStringCacheTest, FileSystemFormIsKeptApartFromEncodings) {
  ZSmartPtr<ZString> s = zString("/tmp/é");
  // An unlisted number that happens to equal the file-system marker is
  // MacRoman and must not be handed out as the file-system form.
  EXPECT_STREQ(s->cStringUsingEncoding(0x10001), "/tmp/\x8E");
  EXPECT_STREQ(s->fileSystemRepresentation(), "/tmp/\xC3\xA9");
  EXPECT_EQ(s->fileSystemRepresentation(), s->fileSystemRepresentation());
}

TEST(ZStringCacheTest, FileSystemRepresentationRefusesWhatNoPathCanHold) {
  EXPECT_EQ(ZString::createWithBytes("a\0b", 3, kZStringEncodingUTF8)->fileSystemRepresentation(), nullptr);
  EXPECT_EQ(ZString::createWithBytes("\0\xD8"s.data(), 2, kZStringEncodingUTF16LE)->fileSystemRepresentation(),
            nullptr);
  const std::string longest(PATH_MAX - 1, 'a');
  EXPECT_STREQ(zString(longest.c_str())->fileSystemRepresentation(), longest.c_str());
  const std::string tooLong(PATH_MAX, 'a');
  EXPECT_EQ(zString(tooLong.c_str())->fileSystemRepresentation(), nullptr);
}

TEST(ZStringCacheTest, ThreadsAskOneStringAtOnce) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Привет, ";
  ZSmartPtr<ZString> shared = zString(text.c_str());
  constexpr int kThreads = 8;
  // One element per thread, each its own object: std::vector<bool> packs its
  // elements into shared words, so neighbouring threads would race.
  std::array<const char*, kThreads> seen{};
  std::array<bool, kThreads> correct{};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      bool ok = true;
      const char* pointer = nullptr;
      for (int i = 0; i < 200; ++i) {
        pointer = shared->utf8String();
        ok = ok && pointer && text == pointer;
      }
      seen[t] = pointer;
      correct[t] = ok;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(correct[t]) << t;
    EXPECT_EQ(seen[t], seen[0]);
  }
}

// --- Numbers.

struct IntegerCase {
  const char* text;
  int base;
  int32_t result;
  int64_t value;
};

TEST(ZStringNumberTest, ParseInt64) {
  const IntegerCase cases[] = {
      {"42", 10, 0, 42},
      {" -42 ", 10, 0, -42},
      {"  12\t", 10, 0, 12},
      {"\r\n+7\n", 10, 0, 7},
      {"- 42", 10, -1, 0},
      {"4 2", 10, -1, 0},
      {"0x1F", 10, -1, 0},
      {"0x1F", 16, -1, 0},
      {"", 10, -1, 0},
      {"   ", 10, -1, 0},
      {"-", 10, -1, 0},
      {"+-5", 10, -1, 0},
      {"5-", 10, -1, 0},
      {"12a", 10, -1, 0},
      {"ff", 16, 0, 255},
      {"FF", 16, 0, 255},
      {"12", 2, -1, 0},
      {"101", 2, 0, 5},
      {"zz", 36, 0, 1295},
      {"10", 1, -1, 0},
      {"10", 37, -1, 0},
      {"\u00A012", 10, -1, 0},
      {"0000000000000000000000000000001", 10, 0, 1},
      {"9223372036854775807", 10, 0, INT64_MAX},
      {"-9223372036854775808", 10, 0, INT64_MIN},
      {"9223372036854775808", 10, -4, 0},
      {"-9223372036854775809", 10, -4, 0},
      {"18446744073709551616", 10, -4, 0},
      {"99999999999999999999999", 10, -4, 0},
      {"7fffffffffffffff", 16, 0, INT64_MAX},
      {"10000000000000000", 16, -4, 0},
  };
  for (const IntegerCase& c : cases) {
    int64_t value = 0;
    EXPECT_EQ(zString(c.text)->parseInt64(&value, c.base), c.result) << '"' << c.text << "\" base " << c.base;
    if (c.result == 0) {
      EXPECT_EQ(value, c.value) << c.text;
    }
    int64_t viaLong = 0;
    EXPECT_EQ(zString(c.text)->parseLong(&viaLong, c.base), c.result) << c.text;
  }
}

TEST(ZStringNumberTest, ParseUInt64) {
  struct Case {
    const char* text;
    int32_t result;
    uint64_t value;
  } cases[] = {
      {"18446744073709551615", 0, UINT64_MAX},
      {"18446744073709551616", -4, 0},
      {"-1", -1, 0},
      {"+1", 0, 1},
      {" 7 ", 0, 7},
      {"x", -1, 0},
  };
  for (const Case& c : cases) {
    uint64_t value = 0;
    EXPECT_EQ(zString(c.text)->parseUInt64(&value, 10), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(ZStringNumberTest, ParseInt32) {
  const IntegerCase cases[] = {
      {"2147483647", 10, 0, INT32_MAX}, {"-2147483648", 10, 0, INT32_MIN}, {"2147483648", 10, -4, 0},
      {"4294967296", 10, -4, 0},        {"-2147483649", 10, -4, 0},        {"12a", 10, -1, 0},
      {"7fffffff", 16, 0, INT32_MAX},
  };
  for (const IntegerCase& c : cases) {
    int32_t value = 99;
    EXPECT_EQ(zString(c.text)->parseInt32(&value, c.base), c.result) << c.text;
    EXPECT_EQ(value, c.result == 0 ? c.value : 99) << c.text;
  }
}

TEST(ZStringNumberTest, ConvenienceReadersGiveZeroOnFailure) {
  EXPECT_EQ(zString("  12\t")->intValue(), 12);
  EXPECT_EQ(zString("12a")->intValue(), 0);
  EXPECT_EQ(zString("4294967296")->intValue(), 0);
  EXPECT_EQ(zString("4294967296")->longValue(), 4294967296);
  EXPECT_EQ(zString("-5")->longLongValue(), -5);
  EXPECT_EQ(zString("99999999999999999999")->longLongValue(), 0);
  EXPECT_EQ(zString("18446744073709551615")->unsignedLongLongValue(), UINT64_MAX);
  EXPECT_EQ(zString("-1")->unsignedLongLongValue(), 0u);
  EXPECT_EQ(zString("2.5")->doubleValue(), 2.5);
}

TEST(ZStringNumberTest, ParseDouble) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"3.5", 3.5},        {"  -2.5e3xyz", -2500.0},
      {"+.5", 0.5},        {"5.", 5.0},
      {"1e", 1.0},         {"1e+", 1.0},
      {"2E-2", 0.02},      {"abc", 0.0},
      {"", 0.0},           {".", 0.0},
      {"-", 0.0},          {"inf", 0.0},
      {"nan", 0.0},        {"0x10", 0.0},
      {"1,5", 1.0},        {"\t7 ", 7.0},
      {"1e999", HUGE_VAL}, {"-1e999", -HUGE_VAL},
      {"1e-999", 0.0},     {"12345678901234567890", 12345678901234567890.0},
  };
  for (const Case& c : cases) {
    double value = -1.0;
    EXPECT_EQ(zString(c.text)->parseDouble(&value), 0) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// A German locale, compiled for the test into a folder of its own, so that
// the C library's strtod reads "1.5" as 1 and a reader that followed the
// locale would show it.
class ZStringDecimalCommaTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zstring-locale-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    const std::string command = "localedef -i de_DE -f UTF-8 " + m_folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef could not build de_DE";
    setenv("LOCPATH", m_folder.c_str(), 1);
    m_previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);
  }
  void TearDown() override {
    if (!m_previous.empty()) std::setlocale(LC_NUMERIC, m_previous.c_str());
    unsetenv("LOCPATH");
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }

 private:
  std::string m_folder;
  std::string m_previous;
};

TEST_F(ZStringDecimalCommaTest, ParseDoubleIgnoresTheLocale) {
  EXPECT_EQ(zString("1.5")->doubleValue(), 1.5);
  EXPECT_EQ(zString("-2.25e1")->doubleValue(), -22.5);
  EXPECT_EQ(zString("1,5")->doubleValue(), 1.0);
}

// --- Appending.

TEST(ZStringAppendTest, AppendUTF8BytesStopsAtTheFirstBadSequence) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"\x80", u""},
      {"ab\xC3", u"ab"},
      {"a\xC3\xA9z", u"aéz"},
      {"a\xF0\x9F\x98\x80"
       "b",
       u"a😀b"},
      {"a\xC0\x80"
       "b",
       u"a"},
      {"a\xED\xA0\x80"
       "b",
       u"a"},
      {"a\xF8\x88\x80\x80\x80"
       "b",
       u"a"},
      {"x\0y"s, u"x\0y"s},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZMutableString> s = ZMutableString::create();
    s->appendUTF8Bytes(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    EXPECT_EQ(unitsOf(s.get()), c.expected);
  }
}

TEST(ZStringAppendTest, AppendUTF8BytesLongText) {
  std::string text;
  std::u16string expected;
  for (int i = 0; i < 1000; ++i) {
    text += "é😀";
    expected += u"é😀";
  }
  ZSmartPtr<ZMutableString> s = ZMutableString::create();
  s->appendUTF8Bytes(text.data(), static_cast<int64_t>(text.size()));
  EXPECT_EQ(unitsOf(s.get()), expected);
}

TEST(ZStringAppendTest, Appends) {
  ZSmartPtr<ZMutableString> s = ZMutableString::create();
  s->appendString(nullptr);
  s->appendUTF8String(nullptr);
  s->appendCString("\x80", kZStringEncodingASCII);
  EXPECT_EQ(s->length(), 0);
  s->appendCString("\xCF", kZStringEncodingWindowsCP1251);
  s->appendCharacter(u'-');
  s->appendUInt64(UINT64_MAX)->appendCharacter(u' ');
  s->appendInt64(INT64_MIN)->appendInteger(-7)->appendInteger(0);
  EXPECT_EQ(unitsOf(s.get()), u"П-18446744073709551615 -9223372036854775808-70");
  s->setString(zString("ab").get());
  s->appendString(s.get());
  EXPECT_EQ(unitsOf(s.get()), u"abab");
  s->appendSubstring(zString("xyz").get(), 1, 0);
  s->appendSubstring(zString("xyz").get(), 1, 5);
  EXPECT_EQ(unitsOf(s.get()), u"ababyz");
  s->appendStringUnchecked(zString("!").get());
  EXPECT_EQ(unitsOf(s.get()), u"ababyz!");
}

TEST(ZStringAppendTest, AppendingToAStringMakesANewOne) {
  ZSmartPtr<ZString> s = zString("ab");
  EXPECT_EQ(unitsOf(s->stringByAppendingString(zString("cd").get()).get()), u"abcd");
  EXPECT_EQ(unitsOf(s->stringByAppendingString(nullptr).get()), u"ab");
  EXPECT_EQ(unitsOf(s.get()), u"ab");
}

TEST(ZStringAppendTest, PlatformFormat) {
  ZSmartPtr<ZString> base = zString("n: ");
  ZSmartPtr<ZString> format = zString("%d-%s-%5.2f-%x");
  ZSmartPtr<ZString> result = base->stringByAppendingPlatformFormat(format.get(), 42, "é", 3.14159, 255u);
  EXPECT_EQ(unitsOf(result.get()), u"n: 42-é- 3.14-ff");
  std::string longText(1000, 'q');
  ZSmartPtr<ZString> longResult = base->stringByAppendingPlatformFormat(zString("%s|").get(), longText.c_str());
  EXPECT_EQ(longResult->length(), 3 + 1000 + 1);
  EXPECT_EQ(unitsOf(base->stringByAppendingPlatformFormat(nullptr).get()), u"n: ");
  EXPECT_EQ(unitsOf(base.get()), u"n: ");
}

// --- Changing in place.

TEST(ZStringMutateTest, ReplaceInsertDelete) {
  ZSmartPtr<ZMutableString> s = ZMutableString::createWithCString("hello", kZStringEncodingUTF8);
  s->insertString(zString(">> ").get(), 0);
  s->insertString(zString("!").get(), 100);
  s->insertString(nullptr, 1);
  EXPECT_EQ(unitsOf(s.get()), u">> hello!");
  s->replaceCharactersInRange(3, 5, zString("bye").get());
  EXPECT_EQ(unitsOf(s.get()), u">> bye!");
  s->replaceCharactersInRange(0, 3, nullptr);
  EXPECT_EQ(unitsOf(s.get()), u"bye!");
  s->deleteCharactersInRange(3, 10);
  EXPECT_EQ(unitsOf(s.get()), u"bye");
  s->replaceCharactersInRange(1, 1, s->characters(), s->length());
  EXPECT_EQ(unitsOf(s.get()), u"bbyee");
  s->setString(s.get());
  EXPECT_EQ(unitsOf(s.get()), u"bbyee");
  s->removeAll();
  EXPECT_EQ(s->length(), 0);
  s->setString(zString("x").get());
  s->setString(nullptr);
  EXPECT_EQ(s->length(), 0);
}

TEST(ZStringMutateTest, Substrings) {
  struct Case {
    int64_t location;
    int64_t length;
    std::u16string expected;
  } cases[] = {
      {0, 3, u"abc"}, {2, 2, u"cd"}, {4, 10, u"ef"}, {-2, 3, u"abc"}, {9, 1, u""}, {1, -1, u""},
  };
  ZSmartPtr<ZString> s = zString("abcdef");
  for (const Case& c : cases)
    EXPECT_EQ(unitsOf(s->substringWithRange(c.location, c.length).get()), c.expected) << c.location << "," << c.length;
  EXPECT_EQ(unitsOf(s->substringFromIndex(4).get()), u"ef");
  EXPECT_EQ(unitsOf(s->substringToIndex(2).get()), u"ab");
}

TEST(ZStringMutateTest, CaseMapping) {
  struct Case {
    const char* text;
    std::u16string upper;
    std::u16string lower;
  } cases[] = {
      {"straße", u"STRASSE", u"straße"}, {"ÀbÇ", u"ÀBÇ", u"àbç"}, {"ΣΑΣ", u"ΣΑΣ", u"σας"}, {"", u"", u""},
      {"123 !", u"123 !", u"123 !"},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZString> s = zString(c.text);
    const std::u16string before = unitsOf(s.get());
    EXPECT_EQ(unitsOf(s->uppercaseString().get()), c.upper) << c.text;
    EXPECT_EQ(unitsOf(s->lowercaseString().get()), c.lower) << c.text;
    EXPECT_EQ(unitsOf(s.get()), before);
  }
}

TEST(ZStringMutateTest, TrimWhitespace) {
  struct Case {
    std::u16string text;
    std::u16string expected;
  } cases[] = {
      {u"  a b \t\n", u"a b"},
      {u"\u00A0\u2003x\u3000\u2028", u"x"},
      {u"", u""},
      {u" \r\n ", u""},
      {u"\u200Bx", u"\u200Bx"},
      {u"x", u"x"},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZString> s = ZString::createWithBytes(c.text.data(), c.text.size() * 2, kZStringEncodingUTF16LE);
    EXPECT_EQ(unitsOf(s->stringByTrimmingWhitespace().get()), c.expected);
  }
}

TEST(ZStringMutateTest, Normalization) {
  struct Case {
    std::u16string text;
    std::u16string d, c, kd, kc;
  } cases[] = {
      {u"é", u"e\u0301", u"é", u"e\u0301", u"é"},
      {u"e\u0301", u"e\u0301", u"é", u"e\u0301", u"é"},
      {u"ﬁ①", u"ﬁ①", u"ﬁ①", u"fi1", u"fi1"},
      {u"한", u"\u1112\u1161\u11AB", u"한", u"\u1112\u1161\u11AB", u"한"},
      {u"", u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZString> s = ZString::createWithBytes(c.text.data(), c.text.size() * 2, kZStringEncodingUTF16LE);
    EXPECT_EQ(unitsOf(s->decomposedString().get()), c.d);
    EXPECT_EQ(unitsOf(s->precomposedString().get()), c.c);
    EXPECT_EQ(unitsOf(s->decomposedCompatibilityString().get()), c.kd);
    EXPECT_EQ(unitsOf(s->precomposedCompatibilityString().get()), c.kc);
  }
}

}  // namespace
