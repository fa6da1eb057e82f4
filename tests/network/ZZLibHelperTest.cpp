#include "network/ZZLibHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/network/ZLibTestSupport.h"

namespace {

using ZZLibHelperTest = zlib_test::WithExternalSamples;
using zlib_test::dataOf;
using zlib_test::formatName;
using zlib_test::kFormats;
using zlib_test::textOf;

// Compressed input, the output space or cap it is inflated with, and the
// result expected.
struct InflateCase {
  const char* name;
  std::string input;
  uint64_t space;
  int32_t result;
};

// Every step of the helper's inflate, with the cursors it moved.
struct PartRun {
  std::string output;
  int32_t last = 0;
  size_t consumed = 0;
};

// Feeds the input to decompressBufferPart inputStep bytes at a time with
// outputStep bytes of space per call, until the end or a failure.
PartRun inflateInParts(const std::string& input, int32_t format, uint32_t inputStep, uint32_t outputStep) {
  ZSmartPtr<ZZLibHelper> helper = ZZLibHelper::create();
  PartRun run;
  const auto* at = reinterpret_cast<const uint8_t*>(input.data());
  const uint8_t* const end = at + input.size();
  std::vector<uint8_t> space(outputStep);
  for (;;) {
    uint32_t offered = static_cast<uint32_t>(std::min<size_t>(inputStep, static_cast<size_t>(end - at)));
    uint8_t* out = space.data();
    uint32_t outLeft = outputStep;
    run.last = helper->decompressBufferPart(&at, &offered, &out, &outLeft, false, format);
    run.output.append(reinterpret_cast<char*>(space.data()), outputStep - outLeft);
    // A gzip member's end is the stream's only when no input is left.
    if (run.last == -103 && (format != kZLibFormatGZip || at == end)) break;
    if (run.last < 0 && run.last != -103 && run.last != -131) break;
    if (run.last == -131 && at == end) break;
  }
  run.consumed = static_cast<size_t>(at - reinterpret_cast<const uint8_t*>(input.data()));
  return run;
}

TEST_F(ZZLibHelperTest, DecompressBufferPartEndsACompleteStreamWithCursorsAfterIt) {
  for (int32_t format : {kZLibFormatRaw, kZLibFormatZLib}) {
    SCOPED_TRACE(formatName(format));
    // Bytes after the compressed stream stay unconsumed.
    const std::string input = samples.python[format] + "trailing";
    ZSmartPtr<ZZLibHelper> helper = ZZLibHelper::create();
    std::vector<uint8_t> output(samples.payload.size() + 100);
    const auto* source = reinterpret_cast<const uint8_t*>(input.data());
    auto sourceLength = static_cast<uint32_t>(input.size());
    uint8_t* destination = output.data();
    auto space = static_cast<uint32_t>(output.size());
    EXPECT_EQ(helper->decompressBufferPart(&source, &sourceLength, &destination, &space, false, format), -103);
    EXPECT_EQ(source, reinterpret_cast<const uint8_t*>(input.data()) + samples.python[format].size());
    EXPECT_EQ(sourceLength, 8u);
    EXPECT_EQ(destination, output.data() + samples.payload.size());
    EXPECT_EQ(space, 100u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(output.data()), samples.payload.size()), samples.payload);
  }
}

TEST_F(ZZLibHelperTest, DecompressBufferPartFedByteAtATime) {
  struct Case {
    uint32_t inputStep;
    uint32_t outputStep;
  };
  for (int32_t format : kFormats) {
    for (Case c : {Case{1, 65536}, Case{65536, 1}, Case{1, 1}, Case{3, 7}}) {
      SCOPED_TRACE(std::string(formatName(format)) + " in " + std::to_string(c.inputStep) + " out " +
                   std::to_string(c.outputStep));
      const std::string& input = format == kZLibFormatGZip ? samples.gzipTool : samples.python[format];
      const PartRun run = inflateInParts(input, format, c.inputStep, c.outputStep);
      EXPECT_EQ(run.last, -103);
      EXPECT_EQ(run.consumed, input.size());
      EXPECT_TRUE(run.output == samples.payload);
    }
  }
}

// gzip data of several members inflates as all of them, as gzip and Python's
// gzip.decompress read it; after a member only zero padding or another member
// may follow, anything else is bad data rather than an end.
struct MembersCase {
  const char* name;
  std::string input;
  int32_t result;
  std::string output;
};

std::vector<MembersCase> membersCases(const zlib_test::ExternalSamples& samples) {
  const std::string& first = samples.python[kZLibFormatGZip];
  const std::string& second = samples.gzipTool;
  const std::string twice = samples.payload + samples.payload;
  const std::string zeros(5, '\0');
  return {
      {"two members", first + second, -103, twice},
      {"three members", first + second + first, -103, twice + samples.payload},
      {"zero padding between and after", first + zeros + second + zeros, -103, twice},
      {"garbage after a member", first + "trailing garbage", -130, samples.payload},
      {"a zlib stream after a member", first + samples.python[kZLibFormatZLib], -130, samples.payload},
      {"second member cut short", first + second.substr(0, second.size() / 2), -131, ""},
  };
}

TEST_F(ZZLibHelperTest, DecompressBufferPartInflatesEveryGZipMember) {
  for (const MembersCase& c : membersCases(samples)) {
    for (auto [inputStep, outputStep] :
         {std::pair<uint32_t, uint32_t>{1, 65536}, {65536, 1}, {3, 7}, {1 << 20, 4096}}) {
      SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(inputStep) + " out " + std::to_string(outputStep));
      const PartRun run = inflateInParts(c.input, kZLibFormatGZip, inputStep, outputStep);
      EXPECT_EQ(run.last, c.result);
      if (c.result != -131) {
        EXPECT_TRUE(run.output == c.output);
      }
      if (c.result == -103) {
        EXPECT_EQ(run.consumed, c.input.size());
      }
    }
  }
}

TEST_F(ZZLibHelperTest, InflateDataInflatesEveryGZipMember) {
  for (const MembersCase& c : membersCases(samples)) {
    SCOPED_TRACE(c.name);
    int32_t result = 1;
    ZSmartPtr<ZMutableData> output = zInflateData(dataOf(c.input).get(), kZLibFormatGZip, UINT64_MAX, &result);
    EXPECT_EQ(result, c.result == -103 ? 0 : c.result == -131 ? -1 : c.result);
    if (c.result == -103) {
      EXPECT_TRUE(textOf(output.get()) == c.output);
    }
  }
  // The cap counts every member.
  int32_t result = 1;
  const std::string two = samples.python[kZLibFormatGZip] + samples.gzipTool;
  EXPECT_EQ(zInflateData(dataOf(two).get(), kZLibFormatGZip, 2 * samples.payload.size() - 1, &result), nullptr);
  EXPECT_EQ(result, -4);
}

TEST_F(ZZLibHelperTest, DecompressBufferPartOnTruncatedAndBadData) {
  for (int32_t format : kFormats) {
    SCOPED_TRACE(formatName(format));
    const std::string& whole = samples.python[format];
    // Everything given is used, and then no progress is possible.
    const PartRun truncated = inflateInParts(whole.substr(0, whole.size() - 5), format, 4096, 4096);
    EXPECT_EQ(truncated.last, -131);
    EXPECT_EQ(truncated.consumed, whole.size() - 5);
    EXPECT_EQ(inflateInParts("\xff\xff\xff\xff not compressed", format, 4096, 4096).last, -130);
  }
}

// A protocol's continuous zlib stream: each message ends with a sync flush,
// and the stream never ends.
TEST_F(ZZLibHelperTest, DecompressBufferContinuesASyncFlushedStream) {
  ZSmartPtr<ZZLibHelper> helper = ZZLibHelper::create();
  for (size_t i = 0; i < samples.messages.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string& piece = samples.syncPieces[i];
    std::vector<char> output(samples.messages[i].size() + 16);
    const uLong outBefore = helper->inflateStream().total_out;
    EXPECT_EQ(helper->decompressBuffer(piece.data(), static_cast<uint32_t>(piece.size()), output.data(),
                                       static_cast<uint32_t>(output.size())),
              0);
    EXPECT_EQ(helper->inflateStream().avail_in, 0u);
    const uLong produced = helper->inflateStream().total_out - outBefore;
    EXPECT_EQ(std::string(output.data(), produced), samples.messages[i]);
  }
}

TEST_F(ZZLibHelperTest, DecompressBufferAtTheStreamsEndFailsAndLogsThreeLines) {
  ZSmartPtr<ZZLibHelper> helper = ZZLibHelper::create();
  const std::string& whole = samples.python[kZLibFormatZLib];
  std::vector<char> output(samples.payload.size());
  testing::internal::CaptureStdout();
  const int32_t result = helper->decompressBuffer(whole.data(), static_cast<uint32_t>(whole.size()), output.data(),
                                                  static_cast<uint32_t>(output.size()));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, -130);
  EXPECT_NE(log.find("decompressBuffer(): inflate error 1 "), std::string::npos) << log;
  EXPECT_NE(log.find("decompressBuffer(): initial src: "), std::string::npos) << log;
  EXPECT_NE(log.find("decompressBuffer(): now in: "), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  // Everything was inflated all the same.
  EXPECT_EQ(helper->inflateStream().total_out, samples.payload.size());
}

TEST_F(ZZLibHelperTest, CompressBufferPartSetUpFailureIsReportedEveryTime) {
  ZSmartPtr<ZZLibHelper> helper = ZZLibHelper::create();
  uint8_t output[64];
  for (int attempt = 0; attempt < 2; ++attempt) {
    uint8_t* out = output;
    uint32_t space = sizeof output;
    testing::internal::CaptureStdout();
    // Level 42 does not exist.
    EXPECT_EQ(helper->compressBufferPart(nullptr, nullptr, &out, &space, Z_FINISH, kZLibFormatZLib, 42), -130);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("compressBufferPart(): init error -2 "), std::string::npos) << log;
    EXPECT_EQ(space, sizeof output);
  }
}

TEST_F(ZZLibHelperTest, CompressBufferPartFinishesAStreamOthersRead) {
  for (int32_t format : kFormats) {
    SCOPED_TRACE(formatName(format));
    ZSmartPtr<ZZLibHelper> helper = ZZLibHelper::create();
    std::vector<uint8_t> output(samples.payload.size() + 1024);
    const auto* source = reinterpret_cast<const uint8_t*>(samples.payload.data());
    auto sourceLength = static_cast<uint32_t>(samples.payload.size());
    uint8_t* destination = output.data();
    auto space = static_cast<uint32_t>(output.size());
    EXPECT_EQ(helper->compressBufferPart(&source, &sourceLength, &destination, &space, Z_FINISH, format, 6), -103);
    EXPECT_EQ(sourceLength, 0u);
    // Once finished, the stream takes no more input.
    EXPECT_EQ(helper->compressBufferPart(&source, &sourceLength, &destination, &space, Z_NO_FLUSH, format, 6), -130);
    const std::string compressed(reinterpret_cast<char*>(output.data()), output.size() - space);
    int32_t result = 1;
    EXPECT_EQ(textOf(zInflateData(dataOf(compressed).get(), format, UINT64_MAX, &result).get()), samples.payload);
    EXPECT_EQ(result, 0);
  }
}

TEST_F(ZZLibHelperTest, Uncompress) {
  const std::string& zlib = samples.python[kZLibFormatZLib];
  const InflateCase cases[] = {
      {"whole", zlib, samples.payload.size(), 0},
      {"room to spare", zlib, samples.payload.size() + 10, 0},
      {"too small", zlib, samples.payload.size() - 1, -131},
      {"truncated", zlib.substr(0, zlib.size() / 2), samples.payload.size(), -1},
      {"gzip is not zlib", samples.python[kZLibFormatGZip], samples.payload.size(), -1},
  };
  for (const InflateCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> output(c.space);
    uint64_t length = c.space;
    EXPECT_EQ(ZZLibHelper::uncompress(c.input.data(), c.input.size(), output.data(), &length), c.result);
    if (c.result == 0) {
      EXPECT_EQ(std::string(output.data(), length), samples.payload);
    }
  }
}

TEST_F(ZZLibHelperTest, InflateDataRunsToTheStreamsEndOrFails) {
  const uint64_t size = samples.payload.size();
  for (int32_t format : kFormats) {
    const std::string& whole = format == kZLibFormatGZip ? samples.gzipTool : samples.python[format];
    const InflateCase cases[] = {
        {"whole", whole, UINT64_MAX, 0},
        {"cap exactly met", whole, size, 0},
        // Only gzip knows what may follow its end: more members.
        {"bytes after the end", whole + "after", size, format == kZLibFormatGZip ? -130 : 0},
        {"cap one short", whole, size - 1, -4},
        {"small cap", whole, 10, -4},
        {"truncated", whole.substr(0, whole.size() - 1), UINT64_MAX, -1},
        {"only the start", whole.substr(0, 20), UINT64_MAX, -1},
        {"empty", "", UINT64_MAX, -1},
        {"not compressed", "\xff plain text, not compressed", UINT64_MAX, -130},
    };
    for (const InflateCase& c : cases) {
      SCOPED_TRACE(std::string(formatName(format)) + ": " + c.name);
      int32_t result = 1;
      ZSmartPtr<ZMutableData> output = zInflateData(dataOf(c.input).get(), format, c.space, &result);
      EXPECT_EQ(result, c.result);
      if (c.result == 0) {
        EXPECT_TRUE(textOf(output.get()) == samples.payload);
      } else {
        EXPECT_EQ(output, nullptr);
      }
    }
  }
  int32_t result = 1;
  EXPECT_EQ(zInflateData(nullptr, kZLibFormatZLib, 100, &result), nullptr);
  EXPECT_EQ(result, -5);
}

TEST_F(ZZLibHelperTest, InflateDataChecksTheGZipTrailer) {
  std::string damaged = samples.gzipTool;
  // The last eight bytes hold the CRC-32 and the length of the payload.
  damaged[damaged.size() - 6] ^= 0x01;
  int32_t result = 1;
  EXPECT_EQ(zInflateData(dataOf(damaged).get(), kZLibFormatGZip, UINT64_MAX, &result), nullptr);
  EXPECT_EQ(result, -130);
}

}  // namespace
