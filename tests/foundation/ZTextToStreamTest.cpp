#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StreamTestSupport.h"
#include "foundation/ZString.h"
#include "foundation/ZTextToStream.h"

namespace {

ZSmartPtr<ZMutableString> stringOf(std::u16string_view units) {
  ZSmartPtr<ZMutableString> string = ZMutableString::create();
  string->appendCharacters(units.data(), static_cast<int64_t>(units.size()));
  return string;
}

class ZTextToStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { text->setOutputStream(sink.get()); }

  ZSmartPtr<RecordingOutputStream> sink = RecordingOutputStream::create();
  ZSmartPtr<ZTextToStream> text = ZTextToStream::create();
};

TEST_F(ZTextToStreamTest, CastsAnswerTheTextOutput) {
  MObject* object = static_cast<ZObject*>(text.get());
  EXPECT_EQ(zCastBorrowed<ZTextToStream>(object), text.get());
  EXPECT_EQ(zCastBorrowed<ZObject>(object), text.get());
  MTextOutput* output = zCastBorrowed<MTextOutput>(object);
  ASSERT_EQ(output, static_cast<MTextOutput*>(text.get()));
  EXPECT_EQ(output->writeUTF8CString("via interface"), 0);
  EXPECT_EQ(sink->text(), "via interface");
}

TEST_F(ZTextToStreamTest, WithoutDestinationNothingIsWritten) {
  auto idle = ZTextToStream::create();
  const char16_t unit = u'a';
  auto string = stringOf(u"abc");
  EXPECT_EQ(idle->writeCString("x", kZStringEncodingUTF8), -120);
  EXPECT_EQ(idle->writeCString("x", kZStringEncodingASCII), -120);
  EXPECT_EQ(idle->writeUTF8CString("x"), -120);
  EXPECT_EQ(idle->writeString(string.get()), -120);
  EXPECT_EQ(idle->writeSubstring(string.get(), 0, 1), -120);
  EXPECT_EQ(idle->writeCharacters(&unit, 1), -120);
  EXPECT_EQ(idle->writeBytes("x", 1), -120);
  EXPECT_EQ(idle->writeCharacter(unit), -120);
  EXPECT_EQ(idle->writeCharacterRepeated(unit, 3), -120);
  EXPECT_EQ(idle->writeCFormat("%d", 1), -120);
}

TEST_F(ZTextToStreamTest, TheDestinationIsHeldAndReplaced) {
  auto second = RecordingOutputStream::create();
  EXPECT_EQ(sink->retainCount(), 2);
  EXPECT_EQ(text->setOutputStream(second.get()), 0);
  EXPECT_EQ(sink->retainCount(), 1);
  text->writeUTF8CString("b");
  EXPECT_EQ(second->text(), "b");
  EXPECT_EQ(sink->text(), "");
}

TEST_F(ZTextToStreamTest, CStrings) {
  EXPECT_EQ(text->writeCString("h\xC3\xA9llo", kZStringEncodingUTF8), 0);
  EXPECT_EQ(text->writeCString("ascii", kZStringEncodingASCII), -7);
  EXPECT_EQ(text->writeCString(nullptr, kZStringEncodingUTF8), 0);
  EXPECT_EQ(sink->text(), "h\xC3\xA9llo");
  EXPECT_EQ(sink->m_pieces.size(), 1u);
}

TEST_F(ZTextToStreamTest, Substrings) {
  struct Case {
    const char* name;
    std::u16string units;
    int64_t start;
    int64_t count;
    int32_t result;
    std::string written;
  };
  const Case cases[] = {
      {"whole", u"abc", 0, 3, 0, "abc"},
      {"middle", u"abcdef", 2, 3, 0, "cde"},
      {"empty range", u"abc", 1, 0, 0, ""},
      {"two and three bytes", u"\u00E9\u20AC", 0, 2, 0, "\xC3\xA9\xE2\x82\xAC"},
      {"surrogate pair", u"a\U0001F600b", 1, 2, 0, "\xF0\x9F\x98\x80"},
      {"ends on a high surrogate", u"ab\U0001F600", 0, 3, -1, "ab"},
      {"starts on a low surrogate", u"\U0001F600z", 1, 2, -1, ""},
      {"lone surrogate in the middle",
       u"ab\xDC00"
       u"cd",
       0, 5, -1, "ab"},
      {"past the end", u"abc", 2, 2, -5, ""},
      {"negative start", u"abc", -1, 2, -5, ""},
      {"negative count", u"abc", 1, -1, -5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink->m_pieces.clear();
    EXPECT_EQ(text->writeSubstring(stringOf(c.units).get(), c.start, c.count), c.result);
    EXPECT_EQ(sink->text(), c.written);
  }
}

TEST_F(ZTextToStreamTest, WholeStrings) {
  EXPECT_EQ(text->writeString(stringOf(u"x\u00FCy").get()), 0);
  EXPECT_EQ(text->writeString(nullptr), 0);
  EXPECT_EQ(sink->text(), "x\xC3\xBCy");
}

TEST_F(ZTextToStreamTest, CharactersGoOutInPiecesOfAtMost170Units) {
  const std::u16string units(400, u'a');
  EXPECT_EQ(text->writeCharacters(units.data(), 400), 0);
  ASSERT_EQ(sink->m_pieces.size(), 3u);
  EXPECT_EQ(sink->m_pieces[0].size(), 170u);
  EXPECT_EQ(sink->m_pieces[1].size(), 170u);
  EXPECT_EQ(sink->m_pieces[2].size(), 60u);
  EXPECT_EQ(text->writeCharacters(units.data(), 0), 0);
  EXPECT_EQ(sink->m_pieces.size(), 3u);
}

TEST_F(ZTextToStreamTest, APairAcrossAPieceBoundaryIsKeptWhole) {
  std::u16string units(169, u'a');
  units += u"\U0001F600";
  units += u"b";
  EXPECT_EQ(text->writeCharacters(units.data(), static_cast<int64_t>(units.size())), 0);
  ASSERT_EQ(sink->m_pieces.size(), 2u);
  EXPECT_EQ(sink->m_pieces[0], std::string(169, 'a'));
  EXPECT_EQ(sink->m_pieces[1],
            "\xF0\x9F\x98\x80"
            "b");
}

TEST_F(ZTextToStreamTest, UnconvertibleCharactersStopTheWrite) {
  const std::u16string units = u"ok\xD800z";
  EXPECT_EQ(text->writeCharacters(units.data(), 4), -1);
  EXPECT_EQ(sink->text(), "ok");
  EXPECT_EQ(text->writeCharacter(u'\xDC00'), -1);
  EXPECT_EQ(text->writeCharacters(nullptr, 2), -5);
  EXPECT_EQ(sink->text(), "ok");
}

TEST_F(ZTextToStreamTest, SingleAndRepeatedCharacters) {
  EXPECT_EQ(text->writeCharacter(u'\u00E9'), 0);
  EXPECT_EQ(text->writeCharacterRepeated(u'-', 3), 0);
  EXPECT_EQ(text->writeCharacterRepeated(u'-', 0), 0);
  EXPECT_EQ(text->writeCharacterRepeated(u'-', -2), 0);
  EXPECT_EQ(sink->text(), "\xC3\xA9---");
  sink->m_pieces.clear();
  EXPECT_EQ(text->writeCharacterRepeated(u'.', 500), 0);
  EXPECT_EQ(sink->text(), std::string(500, '.'));
  EXPECT_EQ(text->writeCharacterRepeated(u'\xD800', 2), -1);
}

TEST_F(ZTextToStreamTest, BytesPassUnchanged) {
  EXPECT_EQ(text->writeBytes("\xFF\x00\x01", 3), 0);
  EXPECT_EQ(sink->text(), std::string("\xFF\x00\x01", 3));
}

TEST_F(ZTextToStreamTest, WriteFailuresAreReported) {
  auto failing = RecordingOutputStream::create(-109);
  text->setOutputStream(failing.get());
  auto string = stringOf(u"abc");
  const char16_t unit = u'a';
  EXPECT_EQ(text->writeUTF8CString("abc"), -109);
  EXPECT_EQ(text->writeString(string.get()), -109);
  EXPECT_EQ(text->writeSubstring(string.get(), 1, 1), -109);
  EXPECT_EQ(text->writeCharacters(&unit, 1), -109);
  EXPECT_EQ(text->writeBytes("a", 1), -109);
  EXPECT_EQ(text->writeCharacterRepeated(unit, 400), -109);
  EXPECT_EQ(text->writeCFormat("x%dy", 5), -109);
}

TEST_F(ZTextToStreamTest, CFormatsWritePieceByPiece) {
  EXPECT_EQ(text->writeCFormat("n=%d s=%s|%5s|%-4s|%%%c", 42, "ab", "cd", "ef", 'z'), 0);
  EXPECT_EQ(sink->text(), "n=42 s=ab|   cd|ef  |%z");
  // Literal runs, numbers, padding and text are separate writes: nothing is
  // gathered into a string first.
  const std::vector<std::string> pieces = {"n=", "42", " s=", "ab", "|", "   ", "cd", "|", "ef", "  ", "|", "%", "z"};
  EXPECT_EQ(sink->m_pieces, pieces);
}

TEST_F(ZTextToStreamTest, CFormatLiteralsAreNotDecoded) {
  EXPECT_EQ(text->writeCFormat("\xFF%d\xFE", 1), 0);
  EXPECT_EQ(sink->text(),
            "\xFF"
            "1\xFE");
}

TEST_F(ZTextToStreamTest, StringFormatsAndObjects) {
  auto format = stringOf(u"\u00E9 %@ %@ %lld");
  auto name = stringOf(u"Z\U0001F600");
  EXPECT_EQ(text->writeFormat(format.get(), name, nullptr, int64_t{-7}), 0);
  EXPECT_EQ(sink->text(), "\xC3\xA9 Z\xF0\x9F\x98\x80 (null) -7");
}

TEST_F(ZTextToStreamTest, AFormatReportsItsFirstFailure) {
  // The lone surrogate fails its piece; the rest is still written.
  auto format = stringOf(u"a%Cb");
  EXPECT_EQ(text->writeFormat(format.get(), 0xD800), -1);
  EXPECT_EQ(sink->text(), "ab");
  EXPECT_EQ(text->writeFormat(nullptr), 0);
}

}  // namespace
