#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "TemporaryFolder.h"
#include "foundation/MCancellable.h"
#include "foundation/MRunLoopSource.h"
#include "foundation/ZData.h"
#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZFileStream.h"
#include "foundation/ZResult.h"
#include "foundation/ZString.h"

namespace {

using namespace file_test;

std::string bytesOf(const ZData* data) {
  return data->length() ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

class ZFileStreamTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_folder.valid()); }
  std::string path(const std::string& name) const { return m_folder.path(name); }
  ZSmartPtr<ZString> zpath(const std::string& name) const { return str(m_folder.path(name)); }

  TemporaryFolder m_folder;
};

// A pipe whose ends the test holds as plain descriptors.
class Pipe {
 public:
  Pipe() {
    if (pipe2(m_ends, O_CLOEXEC) != 0) m_ends[0] = m_ends[1] = -1;
  }
  ~Pipe() {
    for (int end : m_ends)
      if (end >= 0) ::close(end);
  }
  // Hands an end over to a handle, which closes it from then on.
  int take(int index) {
    const int end = m_ends[index];
    m_ends[index] = -1;
    return end;
  }
  int end(int index) const { return m_ends[index]; }

 private:
  int m_ends[2];
};

// --- Input.

TEST_F(ZFileStreamTest, ReadToEnd) {
  std::string contents;
  for (int i = 0; i < 1000; ++i) contents += "line " + std::to_string(i) + "\n";
  writeFile(path("f"), contents);
  writeFile(path("empty"), "");
  ZSmartPtr<ZFileInputStream> stream = ZFileInputStream::createWithPath(zpath("f").get());
  ASSERT_TRUE(stream);
  ZSmartPtr<ZMutableData> data = stream->readToEnd();
  ASSERT_TRUE(data);
  EXPECT_EQ(bytesOf(data.get()), contents);
  EXPECT_EQ(stream->totalBytesRead(), 0u) << "file streams do not count";

  ZSmartPtr<ZFileInputStream> empty = ZFileInputStream::createWithPath(zpath("empty").get());
  ASSERT_TRUE(empty);
  ZSmartPtr<ZMutableData> nothing = empty->readToEnd();
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->length(), 0u);

  EXPECT_FALSE(ZFileInputStream::createWithPath(zpath("missing").get()));
  EXPECT_FALSE(ZFileInputStream::createWithPath(nullptr));
}

TEST_F(ZFileStreamTest, SeekingInput) {
  writeFile(path("f"), "0123456789");
  ZSmartPtr<ZFileInputStream> stream = ZFileInputStream::createWithPath(zpath("f").get());
  ASSERT_TRUE(stream);
  char buffer[4] = {};
  uint64_t count = 0;
  EXPECT_EQ(stream->read(buffer, 3, &count), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(stream->position(), 3);
  // The length leaves the position at the end.
  EXPECT_EQ(stream->length(), 10);
  EXPECT_EQ(stream->read(buffer, 1, &count), -103);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(stream->seek(8), 0);
  EXPECT_EQ(stream->read(buffer, 4, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "89");

  // The same through the seeking interface.
  MStreamSeeking* seeking = zCastBorrowed<MStreamSeeking>(stream.get());
  ASSERT_NE(seeking, nullptr);
  EXPECT_EQ(seeking->seek(5), 0);
  EXPECT_EQ(seeking->position(), 5);
  EXPECT_EQ(seeking->length(), 10);
  EXPECT_EQ(seeking->seek(-1), -1);
}

TEST_F(ZFileStreamTest, InputCasts) {
  writeFile(path("f"), "x");
  ZSmartPtr<ZFileInputStream> stream = ZFileInputStream::createWithPath(zpath("f").get());
  ASSERT_TRUE(stream);
  EXPECT_STREQ(stream->className(), "ZFileInputStream");
  EXPECT_NE(zCastBorrowed<ZInputStream>(stream.get()), nullptr);
  EXPECT_NE(zCastBorrowed<ZStream>(stream.get()), nullptr);
  EXPECT_NE(zCastBorrowed<MCancellable>(stream.get()), nullptr);
  EXPECT_NE(zCastBorrowed<MRunLoopSourcePoll>(stream.get()), nullptr);
  EXPECT_EQ(zCastBorrowed<ZOutputStream>(stream.get()), nullptr);

  // A run loop watches the file's descriptor.
  ZSmartPtr<MRunLoopSource> source = stream->runLoopSource();
  ASSERT_TRUE(source);
  MRunLoopSourceNative* native = zCastBorrowed<MRunLoopSourceNative>(source.get());
  ASSERT_NE(native, nullptr);
  EXPECT_GE(native->nativeDescriptor(), 0);
  EXPECT_STREQ(source->className(), "ZFileHandlePosix");
}

TEST_F(ZFileStreamTest, HandleReplacement) {
  writeFile(path("a"), "a");
  writeFile(path("b"), "b");
  ZSmartPtr<ZFileInputStream> stream = ZFileInputStream::create();
  EXPECT_EQ(stream->openPath(zpath("missing").get()), -1);
  EXPECT_EQ(stream->openPath(zpath("a").get()), 0);
  ZSmartPtr<ZFileHandle> handle = ZFileHandle::fileHandleForReading(zpath("b").get());
  EXPECT_EQ(stream->setFileHandle(handle.get()), 0);
  EXPECT_EQ(handle->retainCount(), 2);
  ZSmartPtr<ZMutableData> data = stream->readToEnd();
  ASSERT_TRUE(data);
  EXPECT_EQ(bytesOf(data.get()), "b");
  // Without a handle the stream only fails.
  EXPECT_EQ(stream->setFileHandle(nullptr), -1);
  EXPECT_EQ(handle->retainCount(), 1);
  char byte;
  uint64_t count = 7;
  EXPECT_LT(stream->read(&byte, 1, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_LT(stream->waitForDataWithTimeout(0), 0);
  EXPECT_FALSE(stream->runLoopSource());
  EXPECT_FALSE(stream->readToEnd());
}

TEST_F(ZFileStreamTest, ReadsAPipe) {
  Pipe pipe;
  ZSmartPtr<ZFileInputStream> stream = ZFileInputStream::create();
  stream->setFileHandle(ZFileHandlePosix::createWithDescriptor(pipe.take(0), true).get());
  EXPECT_EQ(stream->waitForDataWithTimeout(0.01), -102);
  ASSERT_EQ(::write(pipe.end(1), "hello", 5), 5);
  EXPECT_EQ(stream->waitForData(), 0);
  char buffer[8];
  uint64_t count = 0;
  EXPECT_EQ(stream->readFully(buffer, 5, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "hello");
  // A pipe has no length: seeking fails.
  EXPECT_EQ(stream->length(), -1);
}

TEST_F(ZFileStreamTest, CancelEndsAWaitOnAPipe) {
  Pipe pipe;
  ZSmartPtr<ZFileInputStream> stream = ZFileInputStream::create();
  stream->setFileHandle(ZFileHandlePosix::createWithDescriptor(pipe.take(0), true).get());
  int32_t result = 0;
  const auto start = std::chrono::steady_clock::now();
  std::thread waiter([&] { result = stream->waitForDataWithTimeout(30); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  zCastBorrowed<MCancellable>(stream.get())->cancel();
  waiter.join();
  EXPECT_EQ(result, -3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Cancelling is final: the file is closed.
  char byte;
  uint64_t count = 0;
  EXPECT_EQ(stream->read(&byte, 1, &count), -1);
  EXPECT_EQ(stream->waitForDataWithTimeout(0), -120);
}

TEST_F(ZFileStreamTest, CancelEndsAReadFullyOnAPipe) {
  Pipe pipe;
  ZSmartPtr<ZFileInputStream> stream = ZFileInputStream::create();
  stream->setFileHandle(ZFileHandlePosix::createWithDescriptor(pipe.take(0), true).get());
  // Half of what the reader wants is there; it then waits for the rest.
  ASSERT_EQ(::write(pipe.end(1), "ab", 2), 2);
  int32_t result = 0;
  const auto start = std::chrono::steady_clock::now();
  std::thread reader([&] {
    char buffer[4];
    uint64_t count = 0;
    stream->setTimeout(30);
    result = stream->readFully(buffer, sizeof buffer, &count);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stream->cancel();
  reader.join();
  EXPECT_EQ(result, -3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The cancel closes the handle; a read that starts only afterwards must still
// report the cancel, not the closed descriptor.
TEST_F(ZFileStreamTest, CancelBeforeAReadFullyStartsGivesMinus3) {
  Pipe pipe;
  ZSmartPtr<ZFileInputStream> stream = ZFileInputStream::create();
  stream->setFileHandle(ZFileHandlePosix::createWithDescriptor(pipe.take(0), true).get());
  ASSERT_EQ(::write(pipe.end(1), "ab", 2), 2);
  stream->cancel();
  char buffer[4];
  uint64_t count = 0;
  EXPECT_EQ(stream->readFully(buffer, sizeof buffer, &count), -3);
}

TEST_F(ZFileStreamTest, ReadOfAnEmptyPipeDoesNotBlock) {
  Pipe pipe;
  ZSmartPtr<ZFileInputStream> stream = ZFileInputStream::create();
  stream->setFileHandle(ZFileHandlePosix::createWithDescriptor(pipe.take(0), true).get());
  char byte;
  uint64_t count = 7;
  EXPECT_EQ(stream->read(&byte, 1, &count), -102);
  EXPECT_EQ(count, 0u);
  ::close(pipe.take(1));
  EXPECT_EQ(stream->read(&byte, 1, &count), -103);
}

// --- Output.

TEST_F(ZFileStreamTest, WritesAFile) {
  ZSmartPtr<ZFileOutputStream> stream = ZFileOutputStream::createWithFileHandle(nullptr);
  EXPECT_FALSE(stream);
  stream = ZFileOutputStream::createWithFileHandle(ZFileHandle::fileHandleForWriting(zpath("out").get()).get());
  ASSERT_TRUE(stream);
  EXPECT_EQ(modeOf(path("out")) & 0777, 0644u & ~0022u);
  EXPECT_EQ(stream->write("hello world", 11), 0);
  EXPECT_EQ(stream->position(), 11);
  EXPECT_EQ(stream->seek(-1), -1);
  EXPECT_EQ(stream->position(), 11) << "a refused seek leaves the file alone";
  EXPECT_EQ(stream->seek(0), 0);
  EXPECT_EQ(stream->write("J", 1), 0);
  EXPECT_EQ(stream->length(), 11);
  EXPECT_EQ(stream->position(), 11);
  EXPECT_EQ(stream->flush(), 0);
  EXPECT_EQ(readFile(path("out")), "Jello world");
  EXPECT_EQ(stream->totalBytesWritten(), 0u) << "file streams do not count";

  // Opening again truncates.
  EXPECT_EQ(stream->openPath(zpath("out").get()), 0);
  EXPECT_EQ(readFile(path("out")), "");
  EXPECT_EQ(stream->openPath(zpath("no/such/folder").get()), -1);
  EXPECT_LT(stream->write("x", 1), 0);
}

TEST_F(ZFileStreamTest, OutputCasts) {
  ZSmartPtr<ZFileOutputStream> stream = ZFileOutputStream::standardOutput();
  ASSERT_TRUE(stream);
  EXPECT_STREQ(stream->className(), "ZFileOutputStream");
  EXPECT_NE(zCastBorrowed<ZOutputStream>(stream.get()), nullptr);
  EXPECT_NE(zCastBorrowed<ZStream>(stream.get()), nullptr);
  EXPECT_NE(zCastBorrowed<MCancellable>(stream.get()), nullptr);
  MOutputStreamFlush* flush = zCastBorrowed<MOutputStreamFlush>(stream.get());
  ASSERT_NE(flush, nullptr);
  EXPECT_EQ(zCastBorrowed<ZInputStream>(stream.get()), nullptr);
}

TEST_F(ZFileStreamTest, StandardOutput) {
  ZSmartPtr<ZFileOutputStream> stream = ZFileOutputStream::standardOutput();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->write("file test\n", 10), 0);
  const int32_t expected = fsync(1) == 0 ? 0 : zResultFromErrno();
  EXPECT_EQ(stream->flush(), expected);
  stream = nullptr;
  EXPECT_NE(fcntl(1, F_GETFD), -1) << "standard output stays open";
}

TEST_F(ZFileStreamTest, ShortAndFailedWrites) {
  Pipe pipe;
  ASSERT_GE(fcntl(pipe.end(1), F_SETPIPE_SZ, 4096), 0);
  ASSERT_EQ(fcntl(pipe.end(1), F_SETFL, O_NONBLOCK), 0);
  ZSmartPtr<ZFileOutputStream> stream =
      ZFileOutputStream::createWithFileHandle(ZFileHandlePosix::createWithDescriptor(pipe.take(1), true).get());
  const std::string block(10000, 'x');
  EXPECT_EQ(stream->write(block.data(), block.size()), -103) << "fewer bytes than asked went out";
  EXPECT_EQ(stream->write(block.data(), block.size()), -1) << "the full pipe takes nothing";
}

TEST_F(ZFileStreamTest, CancellingOutputOnlyMarksIt) {
  ZSmartPtr<ZFileOutputStream> stream =
      ZFileOutputStream::createWithFileHandle(ZFileHandle::fileHandleForWriting(zpath("out").get()).get());
  ASSERT_TRUE(stream);
  stream->cancel();
  EXPECT_EQ(stream->write("still", 5), 0);
  EXPECT_EQ(readFile(path("out")), "still");
}

}  // namespace
