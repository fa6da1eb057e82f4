#include "foundation/ZDebugPrint.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "LogTestSupport.h"
#include "ScopedTimeZone.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZString.h"

using log_test::capturedStdout;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool isStampedLine(const std::string& output, const std::string& message) {
  static const std::regex kStamp(R"(\d\d:\d\d:\d\d\.\d\d\d )");
  return output.size() == 13 + message.size() + 1 && std::regex_match(output.substr(0, 13), kStamp) &&
         output.substr(13) == message + "\n";
}

std::string hexDumpOf(const std::string& bytes, int32_t level = 2) {
  return capturedStdout([&] { zHexDump(bytes.data(), static_cast<int32_t>(bytes.size()), level); });
}

}  // namespace

TEST(ZDebugPrintTest, PrintIsATimeStampedLine) {
  const std::string cFormat = capturedStdout([] { zDebugPrint("EPIC FAIL %d %s", 5, "now"); });
  EXPECT_TRUE(isStampedLine(cFormat, "EPIC FAIL 5 now")) << cFormat;

  ZSmartPtr<ZString> format = ZString::createWithUTF8String("decoder: %S \u00e9");
  const std::string stringFormat = capturedStdout([&] { zDebugPrint(format.get(), u"tile"); });
  EXPECT_TRUE(isStampedLine(stringFormat, "decoder: tile \u00e9")) << stringFormat;
}

TEST(ZDebugPrintTest, PrintLineAddsOnlyALineFeed) {
  EXPECT_EQ(capturedStdout([] { zDebugPrintLine("as is %d"); }), "as is %d\n");
}

TEST(ZDebugPrintTest, TimeStampForms) {
  ScopedTimeZone zone("UTC0");
  // 2001-01-01 00:00:59.0995 and 2026-12-17 23:59:59.999.
  const double early = 59.0995;
  const double late = zTimeFromComponents(17, 12, 2026, 23, 59, 59, true) + 0.9995;
  char text[kZLogTimeStampCapacity];
  EXPECT_EQ(zLogTimeStamp(text, early, false, true), 12u);
  EXPECT_STREQ(text, "00:00:59.099");
  EXPECT_EQ(zLogTimeStamp(text, late, true, true), 23u);
  EXPECT_STREQ(text, "2026-12-17 23:59:59.999");
  EXPECT_EQ(zLogTimeStamp(text, late, true, false), 0u);
  EXPECT_STREQ(text, "");
}

TEST(ZDebugPrintTest, SharedTextOutputIsOneObject) {
  ZSmartPtr<MTextOutput> output = zDebugTextOutput();
  ASSERT_TRUE(output);
  EXPECT_EQ(output.get(), zDebugTextOutput().get());
  EXPECT_STREQ(output->className(), "ZTextToStream");
}

// --- Hex dumps.

struct HexDumpCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

class ZHexDumpTest : public testing::TestWithParam<HexDumpCase> {};

TEST_P(ZHexDumpTest, Layout) { EXPECT_EQ(linesOf(hexDumpOf(GetParam().bytes)), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(
    Lines, ZHexDumpTest,
    testing::Values(
        // A full line ending on a printable byte keeps its trailing blank; a
        // short one ending on a group of four starts its characters after
        // two blanks; the unprintable bytes show as dots.
        HexDumpCase{"FullAndShort",
                    std::string("Hello, hex dump!") + std::string("\x00\x7F"
                                                                  "A\xFF",
                                                                  4),
                    {"0000  48656C6C 6F2C2068 65782064 756D7021  Hello, hex dump! ", "0010  007F41FF  ..A."}},
        // A run that stops inside a group: the characters start one column
        // after where the next pair would have gone.
        HexDumpCase{"RunEndsInsideAGroup", "ABCDE", {"0000  41424344 45 ABCDE "}},
        HexDumpCase{"OneByte", std::string("\x1F", 1), {"0000  1F ."}},
        // The characters of a short second line do not keep what the first
        // line left in the buffer.
        HexDumpCase{"ShortAfterFull",
                    std::string(16, '\x01') + "ab",
                    {"0000  01010101 01010101 01010101 01010101  ................", "0010  6162 ab "}}),
    [](const testing::TestParamInfo<HexDumpCase>& info) { return std::string(info.param.name); });

TEST(ZDebugPrintTest, HexDumpOfTwentyBytesHonoursItsLevel) {
  const std::string bytes(20, 'z');
  EXPECT_EQ(hexDumpOf(bytes, 3), "");
  const std::vector<std::string> lines = linesOf(hexDumpOf(bytes, 2));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "0010  7A7A7A7A  zzzz ");
  EXPECT_EQ(linesOf(hexDumpOf(bytes, 1)), lines);
}

TEST(ZDebugPrintTest, HexDumpOfNothingPrintsNothing) {
  EXPECT_EQ(capturedStdout([] { zHexDump(nullptr, 16, 2); }), "");
  EXPECT_EQ(capturedStdout([] { zHexDump("abc", 0, 2); }), "");
  EXPECT_EQ(capturedStdout([] { zHexDump("abc", -1, 2); }), "");
  EXPECT_EQ(capturedStdout([] { zHexDumpData(nullptr); }), "");
  EXPECT_EQ(capturedStdout([] { zHexDumpData(ZMutableData::create().get()); }), "");
}

TEST(ZDebugPrintTest, HexDumpDataDumpsAtLevelTwo) {
  ZSmartPtr<ZData> data = ZData::createWithBytes("\x01\x02", 2);
  EXPECT_EQ(capturedStdout([&] { zHexDumpData(data.get()); }), "0000  0102 ..\n");
}

// Past 64 KiB the offsets need five digits: every line widens, instead of the
// fifth digit being overwritten by the first byte.
TEST(ZDebugPrintTest, LongDumpsWidenTheOffsetColumn) {
  const std::string bytes(0x10000 + 3, 'q');
  const std::vector<std::string> lines = linesOf(hexDumpOf(bytes));
  ASSERT_EQ(lines.size(), 0x1000u + 1);
  EXPECT_EQ(lines[0], "00000  71717171 71717171 71717171 71717171  qqqqqqqqqqqqqqqq ");
  EXPECT_EQ(lines[0xFFF], "0FFF0  71717171 71717171 71717171 71717171  qqqqqqqqqqqqqqqq ");
  EXPECT_EQ(lines[0x1000], "10000  717171 qqq ");

  // Exactly 64 KiB still fits four digits.
  const std::vector<std::string> exact = linesOf(hexDumpOf(std::string(0x10000, 'q')));
  EXPECT_EQ(exact.back(), "FFF0  71717171 71717171 71717171 71717171  qqqqqqqqqqqqqqqq ");
}

// The property-list reader reports malformed input on the debug print.
TEST(ZDebugPrintTest, PropertyListReaderComplainsThroughTheDebugPrint) {
  // A valid header and trailer whose one offset points past the objects.
  std::string file = "bplist00";
  file += '\x08';  // one object: false
  file += '\x7F';  // offset table: 0x7F, out of bounds
  file += std::string(6, '\0');
  file += '\x01';                         // offset size
  file += '\x01';                         // reference size
  file += std::string(7, '\0') + '\x01';  // one object
  file += std::string(8, '\0');           // top object 0
  file += std::string(7, '\0') + '\x09';  // offset table at 9
  ZSmartPtr<ZData> data = ZData::createWithBytes(file.data(), file.size());
  const std::string output = capturedStdout([&] { EXPECT_FALSE(ZPropertyList::readBinaryData(data.get())); });
  EXPECT_TRUE(isStampedLine(output, "ZPropertyList: out of bounds")) << output;
}
