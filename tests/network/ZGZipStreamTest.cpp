#include "network/ZGZipStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/ZGUnZipStream.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/network/ZLibTestSupport.h"

namespace {

using ZGZipStreamTest = zlib_test::WithExternalSamples;
using zlib_test::formatName;
using zlib_test::kFormats;

struct Compressor {
  ZSmartPtr<ZGZipStream> stream;
  ZSmartPtr<RecordingOutputStream> destination;
};

Compressor compressor(int32_t format) {
  Compressor made{ZGZipStream::create(format), RecordingOutputStream::create()};
  made.stream->setDestination(made.destination.get());
  return made;
}

// Writes the bytes in pieces of growing sizes, so small and large writes mix.
int32_t writeInPieces(ZGZipStream* stream, const std::string& bytes) {
  size_t piece = 1;
  for (size_t at = 0; at < bytes.size(); at += piece, piece = piece * 3 + 1) {
    const std::string part = bytes.substr(at, piece);
    if (const int32_t result = stream->write(part.data(), part.size())) return result;
  }
  return 0;
}

const char kCheckOurs[] = R"PY(
import gzip, os, sys, zlib
folder = sys.argv[1]
def read(name): return open(os.path.join(folder, name), "rb").read()
payload = read("payload.bin")
failures = []
for name, bits in (("raw", -15), ("zlib", 15), ("gzip", 31)):
    for text, expected in (("payload", payload), ("empty", b"")):
        data = read("%s.%s" % (text, name))
        d = zlib.decompressobj(bits)
        if d.decompress(data) != expected or not d.eof or d.unused_data:
            failures.append("%s.%s" % (text, name))
if gzip.decompress(read("payload.gzip")) != payload:
    failures.append("gzip module")
if failures:
    sys.exit("not read back: " + ", ".join(failures))
)PY";

TEST_F(ZGZipStreamTest, PythonAndTheGZipToolReadWhatWeWrite) {
  file_test::TemporaryFolder folder;
  file_test::writeFile(folder.path("payload.bin"), samples.payload);
  for (int32_t format : kFormats) {
    SCOPED_TRACE(formatName(format));
    Compressor full = compressor(format);
    EXPECT_EQ(writeInPieces(full.stream.get(), samples.payload), 0);
    EXPECT_EQ(full.stream->flush(), 0);
    EXPECT_EQ(full.stream->totalBytesWritten(), samples.payload.size());
    for (const std::string& piece : full.destination->m_pieces) EXPECT_LE(piece.size(), 128u);
    file_test::writeFile(folder.path(std::string("payload.") + formatName(format)), full.destination->text());
    // A stream flushed before anything was written is complete and empty.
    Compressor empty = compressor(format);
    EXPECT_EQ(empty.stream->flush(), 0);
    file_test::writeFile(folder.path(std::string("empty.") + formatName(format)), empty.destination->text());
  }
  EXPECT_EQ(zlib_test::runPython(folder, kCheckOurs), 0);
  const std::string tool = "gzip -t " + folder.path("payload.gzip") + " && gzip -dc < " + folder.path("payload.gzip") +
                           " | cmp -s - " + folder.path("payload.bin");
  EXPECT_EQ(std::system(tool.c_str()), 0) << tool;
}

const char kCheckSyncFlushes[] = R"PY(
import os, sys, zlib
folder = sys.argv[1]
def read(name): return open(os.path.join(folder, name), "rb").read()
d = zlib.decompressobj(15)
for i in range(4):
    if d.decompress(read("piece%d" % i)) != read("message%d" % i) or d.eof:
        sys.exit("message %d not read back" % i)
if d.decompress(read("final")) != b"" or not d.eof or d.unused_data:
    sys.exit("no clean end")
)PY";

// With sync flushes, what has been written so far can be inflated at once and
// the stream goes on; a flush without them then ends it.
TEST_F(ZGZipStreamTest, SyncFlushesLetEachMessageBeReadAsItComes) {
  file_test::TemporaryFolder folder;
  Compressor zip = compressor(kZLibFormatZLib);
  EXPECT_EQ(zip.stream->setSyncFlush(true), 0);
  std::vector<std::string> pieces;
  size_t sent = 0;
  for (size_t i = 0; i < samples.messages.size(); ++i) {
    EXPECT_EQ(writeInPieces(zip.stream.get(), samples.messages[i]), 0);
    EXPECT_EQ(zip.stream->flush(), 0);
    // A second flush has nothing to add.
    EXPECT_EQ(zip.stream->flush(), 0);
    const std::string all = zip.destination->text();
    pieces.push_back(all.substr(sent));
    sent = all.size();
    file_test::writeFile(folder.path("piece" + std::to_string(i)), pieces.back());
    file_test::writeFile(folder.path("message" + std::to_string(i)), samples.messages[i]);
  }
  zip.stream->setSyncFlush(false);
  EXPECT_EQ(zip.stream->flush(), 0);
  const std::string finalPiece = zip.destination->text().substr(sent);
  file_test::writeFile(folder.path("final"), finalPiece);
  EXPECT_EQ(zlib_test::runPython(folder, kCheckSyncFlushes), 0);

  // Our own reader takes the same pieces message by message.
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, zip.destination->text()}});
  ZSmartPtr<ZGUnZipStream> unzip = ZGUnZipStream::create(kZLibFormatZLib);
  unzip->setSourceStream(source.get());
  for (size_t i = 0; i < samples.messages.size(); ++i) {
    unzip->setCompressedLength(static_cast<int64_t>(pieces[i].size()));
    std::string message(samples.messages[i].size(), '\0');
    EXPECT_EQ(unzip->readFully(message.data(), message.size(), nullptr), 0);
    EXPECT_TRUE(message == samples.messages[i]) << i;
    char byte;
    uint64_t count = 0;
    EXPECT_EQ(unzip->read(&byte, 1, &count), -1);
  }
  unzip->setCompressedLength(static_cast<int64_t>(finalPiece.size()));
  char byte;
  uint64_t count = 0;
  EXPECT_EQ(unzip->read(&byte, 1, &count), -103);
}

TEST_F(ZGZipStreamTest, AFinishedStreamTakesNoMoreInput) {
  Compressor zip = compressor(kZLibFormatGZip);
  EXPECT_EQ(zip.stream->write("abc", 3), 0);
  EXPECT_EQ(zip.stream->flush(), 0);
  const std::string finished = zip.destination->text();
  EXPECT_EQ(zip.stream->write("more", 4), -130);
  EXPECT_EQ(zip.stream->flush(), 0);
  EXPECT_EQ(zip.destination->text(), finished);
  int32_t result = 1;
  EXPECT_EQ(zlib_test::textOf(zInflateData(zlib_test::dataOf(finished).get(), kZLibFormatGZip, 100, &result).get()),
            "abc");
}

// A destination that yields before it takes the bytes, so writers on other
// threads get the chance to come in between.
class SlowDestination : public ZOutputStream {
 public:
  static constexpr char kClassName[] = "SlowDestination";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<SlowDestination, ZOutputStream>(this, name); }

  static ZSmartPtr<SlowDestination> create() { return ZSmartPtr<SlowDestination>(new SlowDestination()); }

  int32_t write(const void* bytes, uint64_t length) override {
    std::this_thread::yield();
    std::lock_guard lock(m_bytesMutex);
    m_bytes.append(static_cast<const char*>(bytes), length);
    return 0;
  }
  std::string bytes() {
    std::lock_guard lock(m_bytesMutex);
    return m_bytes;
  }

 private:
  SlowDestination() = default;

  std::mutex m_bytesMutex;
  std::string m_bytes;
};

// Writes from two threads each go into the compressed stream whole, and the
// compressed bytes reach the destination in the order they were made.
TEST_F(ZGZipStreamTest, WritesFromSeveralThreadsStayWholeAndInOrder) {
  ZSmartPtr<ZGZipStream> zip = ZGZipStream::create(kZLibFormatZLib);
  ZSmartPtr<SlowDestination> destination = SlowDestination::create();
  zip->setDestination(destination.get());
  constexpr int kBlocks = 30;
  constexpr size_t kBlockSize = 4000;
  // A block is its writer's letter and its number, then bytes that do not
  // compress, so every write sends several chunks.
  auto block = [&](char writer, int number) {
    std::string bytes = std::string(1, writer) + std::to_string(number) + ":";
    uint32_t state = static_cast<uint32_t>(writer * 1000 + number);
    while (bytes.size() < kBlockSize) {
      state = state * 1103515245u + 12345u;
      bytes.push_back(static_cast<char>('a' + (state >> 24) % 26));
    }
    return bytes;
  };
  auto writer = [&](char letter) {
    for (int i = 0; i < kBlocks; ++i) {
      const std::string bytes = block(letter, i);
      EXPECT_EQ(zip->write(bytes.data(), bytes.size()), 0);
    }
  };
  std::thread first(writer, 'A');
  std::thread second(writer, 'B');
  first.join();
  second.join();
  EXPECT_EQ(zip->flush(), 0);

  int32_t result = 1;
  const std::string all = zlib_test::textOf(
      zInflateData(zlib_test::dataOf(destination->bytes()).get(), kZLibFormatZLib, UINT64_MAX, &result).get());
  ASSERT_EQ(result, 0);
  ASSERT_EQ(all.size(), 2 * kBlocks * kBlockSize);
  int next[2] = {0, 0};
  for (size_t at = 0; at < all.size(); at += kBlockSize) {
    const int writerIndex = all[at] - 'A';
    ASSERT_TRUE(writerIndex == 0 || writerIndex == 1) << at;
    EXPECT_EQ(all.substr(at, kBlockSize), block(all[at], next[writerIndex]++)) << at;
  }
}

TEST_F(ZGZipStreamTest, RefusedWrites) {
  Compressor zip = compressor(kZLibFormatZLib);
  EXPECT_EQ(zip.stream->write("", 0), -1);

  ZSmartPtr<ZGZipStream> alone = ZGZipStream::create(kZLibFormatZLib);
  EXPECT_EQ(alone->write("abc", 3), -120);
  EXPECT_EQ(alone->flush(), -120);

  // The destination's failure comes back from the write that meets it; the
  // stream's header goes out with the first write.
  Compressor broken{ZGZipStream::create(kZLibFormatZLib), RecordingOutputStream::create(-109)};
  broken.stream->setDestination(broken.destination.get());
  EXPECT_EQ(broken.stream->write("abc", 3), -109);
  EXPECT_EQ(broken.stream->flush(), -109);

  zip.stream->cancel();
  EXPECT_TRUE(zip.destination->cancelled());
  EXPECT_EQ(zip.stream->write("abc", 3), -3);
  EXPECT_EQ(zip.stream->flush(), -3);
}

}  // namespace
