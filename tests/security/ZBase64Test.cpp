#include <gtest/gtest.h>

#include <string>

#include "CryptoTestSupport.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "security/ZBase64.h"

namespace {

using crypto_test::dataOf;
using crypto_test::patternBytes;

std::string encoded(const std::string& bytes) { return encodeBase64(dataOf(bytes).get())->utf8String(); }

ZSmartPtr<ZMutableData> decoded(const std::u16string& text) {
  ZSmartPtr<ZMutableString> string = ZMutableString::create();
  string->appendCharacters(text.data(), static_cast<int64_t>(text.size()));
  return decodeBase64(string.get());
}

std::string textOf(const ZData* data) {
  return data->length() ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

struct Pair {
  const char* bytes;
  const char* text;
};

// RFC 4648, section 10.
const Pair kRfc4648[] = {{"", ""},
                         {"f", "Zg=="},
                         {"fo", "Zm8="},
                         {"foo", "Zm9v"},
                         {"foob", "Zm9vYg=="},
                         {"fooba", "Zm9vYmE="},
                         {"foobar", "Zm9vYmFy"}};

TEST(ZBase64Test, EncodesTheStandardVectors) {
  for (const Pair& pair : kRfc4648) EXPECT_EQ(encoded(pair.bytes), pair.text) << pair.bytes;
}

TEST(ZBase64Test, DecodesTheStandardVectors) {
  for (const Pair& pair : kRfc4648) {
    std::u16string text(pair.text, pair.text + std::char_traits<char>::length(pair.text));
    ZSmartPtr<ZMutableData> data = decoded(text);
    ASSERT_TRUE(data) << pair.text;
    EXPECT_EQ(textOf(data.get()), pair.bytes);
  }
}

TEST(ZBase64Test, NullAndEmptyInput) {
  EXPECT_EQ(encodeBase64(nullptr)->length(), 0);
  EXPECT_EQ(decodeBase64(nullptr), nullptr);
  for (std::u16string text : {u"", u"=", u"===="}) {
    ZSmartPtr<ZMutableData> data = decoded(text);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->length(), 0u);
  }
}

TEST(ZBase64Test, PaddingIsOptionalAndLooseTailsAreCut) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"Zg", "f"},
      {u"Zg=", "f"},
      {u"Zm8", "fo"},
      {u"Zm9v=====", "foo"},
      // One character past the whole groups carries no full byte and is ignored.
      {u"Zm9vY", "foo"},
      {u"Z", ""},
      // Low bits of a short tail are dropped without a test.
      {u"Zh", "f"},
      {u"Zm9=", "fo"},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZMutableData> data = decoded(c.text);
    ASSERT_TRUE(data);
    EXPECT_EQ(textOf(data.get()), c.bytes);
  }
}

TEST(ZBase64Test, AnyCharacterOutsideTheAlphabetGivesNull) {
  const std::u16string texts[] = {u"Zm9v\nYmFy",
                                  u"Zm9v YmFy",
                                  u" Zm9v",
                                  u"Zm9v\r",
                                  u"Zg==Zg==",
                                  u"Zm=v",
                                  u"Zm9v-_",
                                  u"Zm9v\u00e9",
                                  u"Zm9v\uff21",
                                  u"Zm9v\xd800",
                                  std::u16string(u"Zm9v\0", 5)};
  for (const std::u16string& text : texts) EXPECT_EQ(decoded(text), nullptr) << text.size();
}

TEST(ZBase64Test, EveryByteValueAndLengthRoundTrips) {
  for (size_t length : {1u, 2u, 3u, 255u, 256u, 257u, 3000u}) {
    std::vector<uint8_t> bytes = patternBytes(length, static_cast<uint32_t>(length));
    if (length == 256)
      for (size_t i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
    ZSmartPtr<ZMutableString> text = encodeBase64(dataOf(bytes).get());
    EXPECT_EQ(text->length(), static_cast<int64_t>((length + 2) / 3 * 4));
    ZSmartPtr<ZMutableData> back = decodeBase64(text.get());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(dataOf(bytes).get())) << length;
  }
}

}  // namespace
