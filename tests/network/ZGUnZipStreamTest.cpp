#include "network/ZGUnZipStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/foundation/StreamTestSupport.h"
#include "tests/network/ZLibTestSupport.h"

namespace {

using ZGUnZipStreamTest = zlib_test::WithExternalSamples;
using zlib_test::formatName;
using zlib_test::kFormats;

// The bytes in pieces of the given size; each piece becomes readable only
// after a wait, so the stream sees -102 between them. A final end follows.
ZSmartPtr<ScriptedInputStream> trickling(const std::string& bytes, size_t pieceSize) {
  std::vector<ScriptedRead> arrivals;
  for (size_t at = 0; at < bytes.size(); at += pieceSize) arrivals.push_back({0, bytes.substr(at, pieceSize)});
  arrivals.push_back({-103, ""});
  return ScriptedInputStream::create({}, arrivals);
}

// All the bytes readable at once, then the end.
ZSmartPtr<ScriptedInputStream> atOnce(const std::string& bytes) {
  return ScriptedInputStream::create({{0, bytes}, {-103, ""}});
}

ZSmartPtr<ZGUnZipStream> over(int32_t format, ZInputStream* source) {
  ZSmartPtr<ZGUnZipStream> stream = ZGUnZipStream::create(format);
  stream->setSourceStream(source);
  return stream;
}

// Reads with read and waitForData, readSize bytes at a time, until a failure
// or the end; the result is the code that ended it.
int32_t readAll(ZGUnZipStream* stream, uint64_t readSize, std::string* output) {
  std::vector<char> buffer(readSize);
  for (;;) {
    uint64_t count = 0;
    const int32_t result = stream->read(buffer.data(), readSize, &count);
    output->append(buffer.data(), count);
    if (result == -102) {
      const int32_t waited = stream->waitForDataWithTimeout(5);
      if (waited != 0) return waited;
      continue;
    }
    if (result != 0) return result;
    if (count == 0) return 1;  // success without bytes breaks the contract
  }
}

TEST_F(ZGUnZipStreamTest, ReadsWhatPythonAndTheGZipToolWrite) {
  struct Case {
    size_t pieceSize;
    uint64_t readSize;
  };
  for (int32_t format : kFormats) {
    std::vector<std::string> inputs = {samples.python[format]};
    if (format == kZLibFormatGZip) inputs.push_back(samples.gzipTool);
    for (const std::string& input : inputs) {
      for (Case c : {Case{1, 65536}, Case{7, 1}, Case{input.size(), 100}, Case{3000, 4096}}) {
        SCOPED_TRACE(std::string(formatName(format)) + " pieces " + std::to_string(c.pieceSize) + " reads " +
                     std::to_string(c.readSize));
        ZSmartPtr<ZGUnZipStream> stream = over(format, trickling(input, c.pieceSize).get());
        std::string output;
        EXPECT_EQ(readAll(stream.get(), c.readSize, &output), -103);
        EXPECT_TRUE(output == samples.payload);
        EXPECT_EQ(stream->totalBytesRead(), samples.payload.size());
        uint64_t count = 1;
        char byte;
        EXPECT_EQ(stream->read(&byte, 1, &count), -103);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(stream->waitForDataWithTimeout(0), -103);
      }
    }
  }
}

TEST_F(ZGUnZipStreamTest, ReadFullyAndReadToEnd) {
  const std::string& input = samples.gzipTool;
  ZSmartPtr<ZGUnZipStream> stream = over(kZLibFormatGZip, trickling(input, 5).get());
  std::string head(1000, '\0');
  uint64_t total = 0;
  EXPECT_EQ(stream->readFully(head.data(), head.size(), &total), 0);
  EXPECT_EQ(total, head.size());
  EXPECT_EQ(head, samples.payload.substr(0, 1000));
  ZSmartPtr<ZMutableData> rest = stream->readToEnd();
  EXPECT_TRUE(zlib_test::textOf(rest.get()) == samples.payload.substr(1000));
}

// A read that inflates nothing has nothing now, so its reader waits rather
// than spinning on empty successes.
TEST_F(ZGUnZipStreamTest, ReadThatProducesNothingAnswersEmpty) {
  const std::string& input = samples.gzipTool;
  // The gzip header, with the file name, inflates to nothing.
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, input.substr(0, 12)}});
  ZSmartPtr<ZGUnZipStream> stream = over(kZLibFormatGZip, source.get());
  char buffer[64];
  uint64_t count = 1;
  EXPECT_EQ(stream->read(buffer, sizeof buffer, &count), -102);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(stream->waitForDataWithTimeout(0), -102);
  source->arrive({0, input.substr(12)});
  EXPECT_EQ(stream->waitForDataWithTimeout(0), 0);
  EXPECT_EQ(stream->read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), samples.payload.substr(0, sizeof buffer));
}

TEST_F(ZGUnZipStreamTest, CompressedLengthLimitsWhatIsReadFromTheSource) {
  const std::string& input = samples.python[kZLibFormatZLib];
  char buffer[1];
  uint64_t count = 0;

  ZSmartPtr<ScriptedInputStream> unlimited = atOnce(input);
  ZSmartPtr<ZGUnZipStream> stream = over(kZLibFormatZLib, unlimited.get());
  EXPECT_EQ(stream->read(buffer, 1, &count), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(unlimited->totalBytesRead(), 2048u);

  ZSmartPtr<ScriptedInputStream> limited = atOnce(input);
  stream = over(kZLibFormatZLib, limited.get());
  stream->setCompressedLength(10);
  std::string output;
  // Ten bytes do not hold the whole stream: the data stopped short.
  EXPECT_EQ(readAll(stream.get(), 100, &output), -1);
  EXPECT_EQ(output, samples.payload.substr(0, output.size()));
  EXPECT_EQ(limited->totalBytesRead(), 10u);
}

// Each message of a continuous stream ends with a sync flush; its length is
// announced before it is read, and the inflater carries on across messages.
TEST_F(ZGUnZipStreamTest, ContinuesASyncFlushedStreamMessageByMessage) {
  std::string all;
  for (const std::string& piece : samples.syncPieces) all += piece;
  all += samples.finalPiece;
  ZSmartPtr<ZGUnZipStream> stream = over(kZLibFormatZLib, trickling(all, 11).get());
  for (size_t i = 0; i < samples.messages.size(); ++i) {
    SCOPED_TRACE(i);
    stream->setCompressedLength(static_cast<int64_t>(samples.syncPieces[i].size()));
    std::string message(samples.messages[i].size(), '\0');
    EXPECT_EQ(stream->readFully(message.data(), message.size(), nullptr), 0);
    EXPECT_TRUE(message == samples.messages[i]);
    // The rest of the message's compressed bytes inflates to nothing, and
    // then nothing more can come under this length.
    std::string rest;
    EXPECT_EQ(readAll(stream.get(), 100, &rest), -1);
    EXPECT_EQ(rest, "");
  }
  stream->setCompressedLength(static_cast<int64_t>(samples.finalPiece.size()));
  std::string output;
  EXPECT_EQ(readAll(stream.get(), 100, &output), -103);
  EXPECT_EQ(output, "");
}

// Compressed input, the compressed length set (-1 for none) and the code the
// reading ends with.
struct Case {
  const char* name;
  std::string input;
  int64_t compressedLength;
  int32_t result;
};

TEST_F(ZGUnZipStreamTest, DataThatStopsShortOrIsDamagedIsAnError) {
  for (int32_t format : kFormats) {
    const std::string& whole = samples.python[format];
    std::string damaged = whole;
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() - 3] ^= 0x55;
    const Case cases[] = {
        {"source ends early", whole.substr(0, whole.size() - 1), -1, -1},
        {"source ends in the header", whole.substr(0, 2), -1, -1},
        {"length ends early", whole, static_cast<int64_t>(whole.size()) - 1, -1},
        {"not compressed", "\xff\xff\xff\xff not compressed", -1, -130},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(formatName(format)) + ": " + c.name);
      ZSmartPtr<ZGUnZipStream> stream = over(format, trickling(c.input, 100).get());
      stream->setCompressedLength(c.compressedLength);
      std::string output;
      EXPECT_EQ(readAll(stream.get(), 1000, &output), c.result);
      // The failure stays.
      char byte;
      uint64_t count = 0;
      EXPECT_EQ(stream->read(&byte, 1, &count), c.result);
      stream = over(format, trickling(c.input, 100).get());
      stream->setCompressedLength(c.compressedLength);
      EXPECT_EQ(stream->readToEnd(), nullptr);
    }
    // Raw deflate has no check value, so only the formats with one must see
    // the damage.
    if (format != kZLibFormatRaw) {
      SCOPED_TRACE(std::string(formatName(format)) + ": damaged");
      ZSmartPtr<ZGUnZipStream> stream = over(format, atOnce(damaged).get());
      EXPECT_EQ(stream->readToEnd(), nullptr);
    }
  }
}

// Several gzip members are one body, as gzip and Python's gzip.decompress read
// them; the stream ends only where its input does, and what follows a member
// must be another member or zero padding.
TEST_F(ZGUnZipStreamTest, ReadsEveryGZipMember) {
  const std::string& first = samples.python[kZLibFormatGZip];
  const std::string& second = samples.gzipTool;
  const std::string twice = samples.payload + samples.payload;
  const std::string zeros(3, '\0');
  const Case cases[] = {
      {"two members", first + second, -1, -103},
      {"two members in a known length", first + second, static_cast<int64_t>(first.size() + second.size()), -103},
      {"zero padding", first + zeros + second + zeros, -1, -103},
      {"garbage after a member", first + "garbage", -1, -130},
      {"garbage within the length", first + "garbage", static_cast<int64_t>(first.size() + 7), -130},
      {"second member cut short", first + second.substr(0, 100), -1, -1},
  };
  for (const Case& c : cases) {
    for (size_t pieceSize : {size_t{1000}, c.input.size()}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(pieceSize));
      ZSmartPtr<ZGUnZipStream> stream = over(kZLibFormatGZip, trickling(c.input, pieceSize).get());
      stream->setCompressedLength(c.compressedLength);
      std::string output;
      EXPECT_EQ(readAll(stream.get(), 4096, &output), c.result);
      if (c.result == -103) {
        EXPECT_TRUE(output == twice);
      }
    }
  }
  // Bytes beyond the compressed length are not the body's.
  ZSmartPtr<ZGUnZipStream> stream = over(kZLibFormatGZip, atOnce(first + "next answer").get());
  stream->setCompressedLength(static_cast<int64_t>(first.size()));
  ZSmartPtr<ZData> inflated = stream->readToEnd();
  ASSERT_TRUE(inflated);
  EXPECT_TRUE(zlib_test::textOf(inflated.get()) == samples.payload);
}

TEST_F(ZGUnZipStreamTest, SourceFailuresArePassedOnAfterTheBytesBeforeThem) {
  const std::string& input = samples.python[kZLibFormatZLib];
  ZSmartPtr<ZGUnZipStream> stream =
      over(kZLibFormatZLib, ScriptedInputStream::create({{0, input.substr(0, 3000)}, {-106, ""}}).get());
  std::vector<char> buffer(samples.payload.size());
  uint64_t count = 0;
  EXPECT_EQ(stream->read(buffer.data(), buffer.size(), &count), 0);
  EXPECT_GT(count, 0u);
  EXPECT_EQ(std::string(buffer.data(), count), samples.payload.substr(0, count));
  EXPECT_EQ(stream->waitForDataWithTimeout(0), 0);
  EXPECT_EQ(stream->read(buffer.data(), buffer.size(), &count), -106);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(stream->read(buffer.data(), buffer.size(), &count), -106);

  ZSmartPtr<ScriptedInputStream> failing = ScriptedInputStream::create();
  failing->failWaitsWith(-105);
  stream = over(kZLibFormatZLib, failing.get());
  EXPECT_EQ(stream->waitForDataWithTimeout(1), -105);
}

TEST_F(ZGUnZipStreamTest, EndIsFinalUntilANewLength) {
  ZSmartPtr<ScriptedInputStream> source = atOnce(samples.python[kZLibFormatRaw] + "more");
  ZSmartPtr<ZGUnZipStream> stream = over(kZLibFormatRaw, source.get());
  std::string output;
  EXPECT_EQ(readAll(stream.get(), 65536, &output), -103);
  EXPECT_EQ(stream->waitForDataWithTimeout(0), -103);
  stream->setCompressedLength(4);
  // No longer at its end, the stream asks its source again.
  source->failWaitsWith(-106);
  EXPECT_EQ(stream->waitForDataWithTimeout(0), -106);
}

TEST_F(ZGUnZipStreamTest, WithoutASource) {
  ZSmartPtr<ZGUnZipStream> stream = ZGUnZipStream::create(kZLibFormatGZip);
  char byte;
  uint64_t count = 1;
  EXPECT_EQ(stream->read(&byte, 1, &count), -120);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(stream->read(&byte, 0, &count), 0);
  EXPECT_EQ(stream->waitForDataWithTimeout(0), -120);
  EXPECT_EQ(stream->runLoopSource(), nullptr);
}

TEST_F(ZGUnZipStreamTest, CancelEndsAWaitOnTheSource) {
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create();
  ZSmartPtr<ZGUnZipStream> stream = over(kZLibFormatZLib, source.get());
  int32_t waited = 0;
  const auto start = std::chrono::steady_clock::now();
  std::thread waiter([&] { waited = stream->waitForDataWithTimeout(30); });
  while (source->waits() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stream->cancel();
  waiter.join();
  EXPECT_EQ(waited, -3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  char byte;
  uint64_t count = 0;
  EXPECT_EQ(stream->read(&byte, 1, &count), -3);
}

}  // namespace
