#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../foundation/StreamTestSupport.h"
#include "../foundation/TemporaryFolder.h"
#include "CryptoTestSupport.h"
#include "foundation/ZData.h"
#include "foundation/ZResultCodes.h"
#include "network/ZSocketStream.h"
#include "security/ZAESCryptor.h"
#include "security/ZCryptStream.h"
#include "tests/network/SocketTestSupport.h"

namespace {

using crypto_test::dataOf;
using crypto_test::fromHex;
using crypto_test::patternBytes;
using crypto_test::toHex;

const std::string kKeyHex = "000102030405060708090a0b0c0d0e0f";

std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> asBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// One frame as the reader of the plaintext sees it.
struct Frame {
  uint32_t length = 0;
  std::string data;
};

// Splits the plaintext of frames (lead block already removed) by their length
// fields; the frame sizes must add up exactly.
std::vector<Frame> parseFrames(const std::string& plain) {
  std::vector<Frame> frames;
  size_t at = 0;
  while (at < plain.size()) {
    Frame frame;
    frame.length = static_cast<uint8_t>(plain[at]) << 8 | static_cast<uint8_t>(plain[at + 1]);
    const size_t size = (frame.length + 2 + 15) / 16 * 16;
    EXPECT_LE(at + size, plain.size()) << "a frame runs past the end";
    if (at + size > plain.size()) break;
    frame.data = plain.substr(at + 2, frame.length);
    frames.push_back(frame);
    at += size;
  }
  return frames;
}

class ZCryptStreamTest : public ::testing::Test {
 protected:
  ZSmartPtr<ZData> key() const { return dataOf(fromHex(kKeyHex)); }

  ZSmartPtr<ZCryptOutputStream> writerInto(ZOutputStream* destination) {
    ZSmartPtr<ZCryptOutputStream> writer = ZCryptOutputStream::create(destination);
    EXPECT_EQ(writer->setKey(key().get()), 0);
    return writer;
  }
  ZSmartPtr<ZCryptInputStream> readerOf(ZInputStream* source) {
    ZSmartPtr<ZCryptInputStream> reader = ZCryptInputStream::create(source);
    EXPECT_EQ(reader->setKey(key().get()), 0);
    return reader;
  }

  // The wire of one fresh writer given these writes.
  std::string wireOf(const std::vector<std::string>& writes) {
    ZSmartPtr<RecordingOutputStream> sink = RecordingOutputStream::create();
    ZSmartPtr<ZCryptOutputStream> writer = writerInto(sink.get());
    for (const std::string& data : writes) EXPECT_EQ(writer->write(data.data(), data.size()), 0);
    return sink->text();
  }

  // The whole wire through a bare cipher chained from the zero vector.
  std::string bareDecrypt(const std::string& wire) {
    ZSmartPtr<ZAESCryptorCBC> cipher = ZAESCryptorCBC::create(fromHex(kKeyHex).data(), 128, nullptr);
    ZSmartPtr<ZMutableData> plain = cipher->decryptData(dataOf(wire).get());
    return plain ? std::string(reinterpret_cast<const char*>(plain->bytes()), plain->length()) : std::string();
  }

  // Reads until anything but data, collecting the data; the final code out.
  static std::string drain(ZInputStream* reader, int32_t* final, uint64_t bufferSize = 4096) {
    std::string data;
    std::vector<char> buffer(bufferSize);
    for (;;) {
      uint64_t count = 0;
      const int32_t result = reader->read(buffer.data(), buffer.size(), &count);
      if (result != 0) {
        EXPECT_EQ(count, 0u);
        *final = result;
        return data;
      }
      EXPECT_GT(count, 0u);
      data.append(buffer.data(), count);
    }
  }

  // The wire ciphertext for frames with these raw length fields, each frame a
  // single block, so the reader sees exactly these heads.
  std::string wireWithHeads(const std::vector<uint16_t>& lengths) {
    std::vector<uint8_t> plain(16, 0x5a);  // the lead block
    for (uint16_t length : lengths) {
      std::vector<uint8_t> block(16, 'h');
      block[0] = static_cast<uint8_t>(length >> 8);
      block[1] = static_cast<uint8_t>(length);
      plain.insert(plain.end(), block.begin(), block.end());
    }
    ZSmartPtr<ZAESCryptorCBC> cipher = ZAESCryptorCBC::create(fromHex(kKeyHex).data(), 128, nullptr);
    ZSmartPtr<ZMutableData> wire = cipher->encryptData(dataOf(plain).get());
    return std::string(reinterpret_cast<const char*>(wire->bytes()), wire->length());
  }
};

struct SizeCase {
  uint64_t size;
  std::vector<uint32_t> frameLengths;
  std::vector<size_t> frameSizes;
};

const SizeCase kSizes[] = {
    {1, {1}, {16}},   {14, {14}, {16}}, {15, {15}, {32}},
    {30, {30}, {32}}, {31, {31}, {48}}, {70000, {32766, 32766, 4468}, {32768, 32768, 4480}},
};

TEST_F(ZCryptStreamTest, FirstWriteLeadsWithOneRandomBlock) {
  const std::string wire = wireOf({"x"});
  ASSERT_EQ(wire.size(), 32u);
  const std::string plain = bareDecrypt(wire);
  EXPECT_EQ(plain.substr(16, 3), std::string("\x00\x01x", 3));
  // Another stream starts its chain from other random bytes.
  EXPECT_NE(wireOf({"x"}).substr(0, 16), wire.substr(0, 16));
}

TEST_F(ZCryptStreamTest, FramesAreExactForEachSize) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.size);
    const std::string data = asText(patternBytes(c.size, static_cast<uint32_t>(c.size)));
    ZSmartPtr<RecordingOutputStream> sink = RecordingOutputStream::create();
    ZSmartPtr<ZCryptOutputStream> writer = writerInto(sink.get());
    ASSERT_EQ(writer->write("a", 1), 0);
    const size_t firstPieces = sink->m_pieces.size();
    ASSERT_EQ(writer->write(data.data(), data.size()), 0);
    // One destination write per frame, and no lead block after the first write.
    std::vector<size_t> sizes;
    for (size_t i = firstPieces; i < sink->m_pieces.size(); ++i) sizes.push_back(sink->m_pieces[i].size());
    EXPECT_EQ(sizes, c.frameSizes);
    EXPECT_EQ(writer->totalBytesWritten(), c.size + 1);

    // Lead block, the one-byte frame, then the frames of the data.
    const std::string plain = bareDecrypt(sink->text());
    ASSERT_EQ(plain.size(), sink->text().size());
    const std::vector<Frame> frames = parseFrames(plain.substr(32));
    std::vector<uint32_t> lengths;
    std::string joined;
    for (const Frame& frame : frames) {
      lengths.push_back(frame.length);
      joined += frame.data;
    }
    EXPECT_EQ(lengths, c.frameLengths);
    EXPECT_TRUE(joined == data);
    EXPECT_EQ(parseFrames(plain.substr(16, 16))[0].data, "a");
  }
}

// Every frame through openssl on its own: the vector of a frame is the last
// ciphertext block before it, so the frames form one chain from the zero
// vector that a standard tool follows.
TEST_F(ZCryptStreamTest, OpenSslDecryptsEachFrameOnItsOwn) {
  file_test::TemporaryFolder folder;
  ASSERT_TRUE(folder.valid());
  const std::string data = asText(patternBytes(70000, 7));
  ZSmartPtr<RecordingOutputStream> sink = RecordingOutputStream::create();
  ZSmartPtr<ZCryptOutputStream> writer = writerInto(sink.get());
  for (const uint64_t size : {uint64_t{1}, uint64_t{14}, uint64_t{15}, uint64_t{30}, uint64_t{31}, uint64_t{70000}})
    ASSERT_EQ(writer->write(data.data(), size), 0);
  const std::vector<std::string> pieces = sink->m_pieces;
  // The first piece carries the lead block ahead of its frame.
  std::string vector = pieces[0].substr(0, 16);
  std::vector<std::string> frames = {pieces[0].substr(16)};
  frames.insert(frames.end(), pieces.begin() + 1, pieces.end());
  std::string joined;
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::string in = folder.path("frame" + std::to_string(i));
    const std::string out = in + ".plain";
    file_test::writeFile(in, frames[i]);
    const std::string command = "openssl enc -d -aes-128-cbc -nopad -K " + kKeyHex + " -iv " + toHex(asBytes(vector)) +
                                " -in " + in + " -out " + out;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<Frame> parsed = parseFrames(file_test::readFile(out));
    ASSERT_EQ(parsed.size(), 1u) << "frame " << i;
    joined += parsed[0].data;
    vector = frames[i].substr(frames[i].size() - 16);
  }
  const std::string expected =
      data.substr(0, 1) + data.substr(0, 14) + data.substr(0, 15) + data.substr(0, 30) + data.substr(0, 31);
  ASSERT_EQ(joined.size(), expected.size() + 70000);
  EXPECT_TRUE(joined == expected + data);
}

TEST_F(ZCryptStreamTest, ReaderGivesBackWhatWasWritten) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.size);
    const std::string data = asText(patternBytes(c.size, 3));
    ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, wireOf({data, "tail"})}, {-103, ""}});
    ZSmartPtr<ZCryptInputStream> reader = readerOf(source.get());
    int32_t final = 0;
    EXPECT_TRUE(drain(reader.get(), &final) == data + "tail");
    EXPECT_EQ(final, -103);
    EXPECT_EQ(reader->totalBytesRead(), c.size + 4);
  }
}

TEST_F(ZCryptStreamTest, ReaderFedOneByteAtATime) {
  const std::string data = asText(patternBytes(100, 9));
  const std::string wire = wireOf({data.substr(0, 1), data.substr(1, 14), data.substr(15)});
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create();
  ZSmartPtr<ZCryptInputStream> reader = readerOf(source.get());
  std::string got;
  char buffer[64];
  for (size_t i = 0; i < wire.size(); ++i) {
    source->arrive({0, wire.substr(i, 1)});
    uint64_t count = 0;
    const int32_t result = reader->read(buffer, sizeof buffer, &count);
    // Data comes out only when a block is complete.
    if ((i + 1) % 16 != 0 || i < 16) {
      EXPECT_EQ(result, -102) << "byte " << i;
      EXPECT_EQ(count, 0u);
      continue;
    }
    ASSERT_EQ(result, 0) << "byte " << i;
    got.append(buffer, count);
  }
  EXPECT_TRUE(got == data);
}

TEST_F(ZCryptStreamTest, SmallBufferKeepsTheRestOfABlock) {
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, wireOf({"abcdefghij"})}});
  ZSmartPtr<ZCryptInputStream> reader = readerOf(source.get());
  std::string got;
  char byte = 0;
  uint64_t count = 0;
  while (reader->read(&byte, 1, &count) == 0) {
    got += byte;
    // The source has nothing more, yet the rest of the block is ready.
    if (got.size() < 10) {
      EXPECT_EQ(reader->waitForDataWithTimeout(0), 0);
    }
  }
  EXPECT_EQ(got, "abcdefghij");
  EXPECT_EQ(reader->waitForDataWithTimeout(0), -102);
}

// A source that gives several frames in one read leaves them in the reader's
// buffer; a wait must not sleep on the source while they are there.
TEST_F(ZCryptStreamTest, BufferedFramesAreReadyWithoutTheSource) {
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, wireOf({"first frame.", "second frame"})}});
  ZSmartPtr<ZCryptInputStream> reader = readerOf(source.get());
  char buffer[12];
  uint64_t count = 0;
  ASSERT_EQ(reader->read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "first frame.");
  EXPECT_EQ(reader->waitForDataWithTimeout(0), 0);
  EXPECT_EQ(source->waits(), 0);
  ASSERT_EQ(reader->read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "second frame");
}

TEST_F(ZCryptStreamTest, BadFrameLengthIsAProtocolError) {
  for (const uint16_t length : {uint16_t{0}, uint16_t{32767}, uint16_t{32768}, uint16_t{65535}}) {
    SCOPED_TRACE(length);
    // A good frame first: its data is delivered before the failure.
    ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, wireWithHeads({3, length, 3})}});
    ZSmartPtr<ZCryptInputStream> reader = readerOf(source.get());
    int32_t final = 0;
    EXPECT_EQ(drain(reader.get(), &final), "hhh");
    EXPECT_EQ(final, kZResultFail);
    // Final: the frame after it is never delivered.
    char buffer[16];
    uint64_t count = 0;
    EXPECT_EQ(reader->read(buffer, sizeof buffer, &count), kZResultFail);
    EXPECT_EQ(reader->waitForDataWithTimeout(0), 0);
  }
}

TEST_F(ZCryptStreamTest, LargestFrameLengthIsAccepted) {
  const std::string data = asText(patternBytes(32766, 4));
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, wireOf({data})}, {-103, ""}});
  ZSmartPtr<ZCryptInputStream> reader = readerOf(source.get());
  int32_t final = 0;
  EXPECT_TRUE(drain(reader.get(), &final) == data);
  EXPECT_EQ(final, -103);
}

struct CutCase {
  size_t cut;        // bytes of the wire that arrive before the end
  size_t delivered;  // data bytes read before the end is reported
  int32_t final;
};

// The wire of 70000 bytes: lead block, then frames of 32768, 32768 and 4480.
const CutCase kCuts[] = {
    {0, 0, -103},                  // nothing at all
    {5, 0, kZResultIncomplete},    // inside the lead block
    {16, 0, -103},                 // the lead block alone
    {20, 0, kZResultIncomplete},   // inside a head block
    {32, 14, kZResultIncomplete},  // head block of a long frame
    {40, 14, kZResultIncomplete},  // inside its second block
    {48, 30, kZResultIncomplete},
    {16 + 32768 - 1, 32766 - 16, kZResultIncomplete},  // the last block is short of one byte
    {16 + 32768, 32766, -103},                         // a frame boundary
    {16 + 32768 * 2 + 4480 - 16, 32766 * 2 + 4468 - 6, kZResultIncomplete},
    {16 + 32768 * 2 + 4480, 70000, -103},  // everything
};

TEST_F(ZCryptStreamTest, TruncatedInputIsAnErrorNeverAShortFrame) {
  const std::string data = asText(patternBytes(70000, 5));
  const std::string wire = wireOf({data});
  ASSERT_EQ(wire.size(), 16u + 32768 * 2 + 4480);
  for (const CutCase& c : kCuts) {
    SCOPED_TRACE(c.cut);
    ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{-103, ""}});
    if (c.cut > 0) source = ScriptedInputStream::create({{0, wire.substr(0, c.cut)}, {-103, ""}});
    ZSmartPtr<ZCryptInputStream> reader = readerOf(source.get());
    int32_t final = 0;
    const std::string got = drain(reader.get(), &final);
    EXPECT_EQ(got.size(), c.delivered);
    EXPECT_TRUE(got == data.substr(0, c.delivered));
    EXPECT_EQ(final, c.final);
    // The end or failure stays.
    char buffer[16];
    uint64_t count = 0;
    EXPECT_EQ(reader->read(buffer, sizeof buffer, &count), c.final);
  }
}

TEST_F(ZCryptStreamTest, ReadFullyReportsATruncatedFrame) {
  const std::string wire = wireOf({std::string(100, 'z')});
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, wire.substr(0, 64)}, {-103, ""}});
  ZSmartPtr<ZCryptInputStream> reader = readerOf(source.get());
  char buffer[100];
  uint64_t total = 0;
  EXPECT_EQ(reader->readFully(buffer, sizeof buffer, &total), kZResultIncomplete);
  EXPECT_EQ(total, 46u);
}

TEST_F(ZCryptStreamTest, SourceFailurePassesThrough) {
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, wireOf({"ok"})}, {-106, ""}});
  ZSmartPtr<ZCryptInputStream> reader = readerOf(source.get());
  int32_t final = 0;
  EXPECT_EQ(drain(reader.get(), &final), "ok");
  EXPECT_EQ(final, -106);
}

TEST_F(ZCryptStreamTest, KeysOtherThanSixteenBytesAreRefused) {
  ZSmartPtr<RecordingOutputStream> sink = RecordingOutputStream::create();
  ZSmartPtr<ZCryptOutputStream> writer = ZCryptOutputStream::create(sink.get());
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, "x"}});
  ZSmartPtr<ZCryptInputStream> reader = ZCryptInputStream::create(source.get());
  char buffer[4];
  uint64_t count = 0;
  // Without a key nothing moves.
  EXPECT_EQ(writer->write("x", 1), -120);
  EXPECT_EQ(reader->read(buffer, sizeof buffer, &count), -120);
  EXPECT_EQ(reader->waitForDataWithTimeout(0), -120);
  for (const size_t length : {size_t{0}, size_t{15}, size_t{24}, size_t{32}}) {
    const ZSmartPtr<ZData> key = dataOf(patternBytes(length));
    EXPECT_EQ(writer->setKey(key.get()), -5) << length;
    EXPECT_EQ(reader->setKey(key.get()), -5) << length;
    EXPECT_EQ(writer->write("x", 1), -120);
    EXPECT_EQ(reader->read(buffer, sizeof buffer, &count), -120);
  }
  EXPECT_EQ(writer->setKey(nullptr), -5);
  EXPECT_TRUE(sink->m_pieces.empty());
  EXPECT_EQ(source->readCalls(), 0);
}

// A new key restarts the chain from the zero vector without another lead
// block; a reader keyed again at the same point follows.
TEST_F(ZCryptStreamTest, KeyingAgainRestartsTheChain) {
  ZSmartPtr<RecordingOutputStream> sink = RecordingOutputStream::create();
  ZSmartPtr<ZCryptOutputStream> writer = writerInto(sink.get());
  ASSERT_EQ(writer->write("first", 5), 0);
  ASSERT_EQ(writer->setKey(key().get()), 0);
  ASSERT_EQ(writer->write("second", 6), 0);
  ASSERT_EQ(sink->m_pieces.size(), 2u);
  ASSERT_EQ(sink->m_pieces[1].size(), 16u);
  EXPECT_EQ(parseFrames(bareDecrypt(sink->m_pieces[1]))[0].data, "second");

  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, sink->m_pieces[0]}});
  ZSmartPtr<ZCryptInputStream> reader = readerOf(source.get());
  int32_t final = 0;
  EXPECT_EQ(drain(reader.get(), &final), "first");
  ASSERT_EQ(reader->setKey(key().get()), 0);
  source->arrive({0, sink->m_pieces[1]});
  source->arrive({-103, ""});
  EXPECT_EQ(drain(reader.get(), &final), "second");
  EXPECT_EQ(final, -103);
}

TEST_F(ZCryptStreamTest, DestinationFailureIsFinal) {
  ZSmartPtr<RecordingOutputStream> sink = RecordingOutputStream::create(-106);
  ZSmartPtr<ZCryptOutputStream> writer = writerInto(sink.get());
  EXPECT_EQ(writer->write("x", 1), -106);
  EXPECT_EQ(writer->write("y", 1), -106);
  EXPECT_EQ(writer->totalBytesWritten(), 0u);
  EXPECT_EQ(writer->write("", 0), 0);
}

TEST_F(ZCryptStreamTest, CancelReachesTheDestinationButNotTheSource) {
  ZSmartPtr<RecordingOutputStream> sink = RecordingOutputStream::create();
  ZSmartPtr<ZCryptOutputStream> writer = writerInto(sink.get());
  zCastBorrowed<MCancellable>(writer.get())->cancel();
  EXPECT_TRUE(sink->cancelled());
  EXPECT_EQ(writer->write("x", 1), -3);

  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, wireOf({"x"})}});
  ZSmartPtr<ZCryptInputStream> reader = readerOf(source.get());
  reader->cancel();
  char buffer[4];
  uint64_t count = 0;
  EXPECT_EQ(reader->read(buffer, sizeof buffer, &count), -3);
  EXPECT_EQ(reader->waitForDataWithTimeout(0), -3);
  EXPECT_EQ(source->readCalls(), 0);
  EXPECT_EQ(source->waitForDataWithTimeout(0), 0);
}

TEST_F(ZCryptStreamTest, CastsAndSubstreams) {
  ZSmartPtr<RecordingOutputStream> sink = RecordingOutputStream::create();
  ZSmartPtr<ZCryptOutputStream> writer = ZCryptOutputStream::create(sink.get());
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create();
  ZSmartPtr<ZCryptInputStream> reader = ZCryptInputStream::create(source.get());
  // Casts compare the class-name constants themselves.
  for (ZClassName name : {ZCryptOutputStream::kClassName, ZOutputStream::kClassName, ZStream::kClassName,
                          MCancellable::kClassName, MOutputStreamAsyncWrite::kClassName, MSubstreamInfo::kClassName})
    EXPECT_NE(writer->castTo(name), nullptr) << name;
  for (ZClassName name : {ZCryptInputStream::kClassName, ZInputStream::kClassName, ZStream::kClassName,
                          MCancellable::kClassName, MSubstreamInfo::kClassName})
    EXPECT_NE(reader->castTo(name), nullptr) << name;
  EXPECT_EQ(reader->castTo(MOutputStreamAsyncWrite::kClassName), nullptr);
  EXPECT_EQ(zCast<MSubstreamInfo>(writer.get())->substream().get(), static_cast<ZStream*>(sink.get()));
  EXPECT_EQ(zCast<MSubstreamInfo>(reader.get())->substream().get(), static_cast<ZStream*>(source.get()));
  EXPECT_FALSE(ZCryptOutputStream::create(nullptr));
  EXPECT_FALSE(ZCryptInputStream::create(nullptr));
}

// Records asynchronous writes as a socket stream would take them.
class AsyncRecordingStream : public ZOutputStream, public MOutputStreamAsyncWrite {
 public:
  static constexpr char kClassName[] = "AsyncRecordingStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<AsyncRecordingStream, ZOutputStream, MOutputStreamAsyncWrite>(this, name);
  }
  int32_t write(const void*, uint64_t) override { return -1; }
  int32_t writeAsync(ZRunLoop* runLoop, const void* bytes, uint64_t length, ZOutputStreamAsyncCompletion*) override {
    m_runLoop = runLoop;
    m_calls.emplace_back(static_cast<const char*>(bytes), length);
    return 0;
  }
  void cancelAsyncWrite() override { ++m_cancels; }

  ZRunLoop* m_runLoop = nullptr;
  std::vector<std::string> m_calls;
  int m_cancels = 0;
};

TEST_F(ZCryptStreamTest, AsyncWriteHandsAllFramesOverAtOnce) {
  ZSmartPtr<AsyncRecordingStream> sink(new AsyncRecordingStream());
  ZSmartPtr<ZCryptOutputStream> writer = writerInto(sink.get());
  ZSmartPtr<ScriptedRunLoop> loop = ScriptedRunLoop::create();
  const std::string data = asText(patternBytes(70000, 6));
  EXPECT_EQ(writer->writeAsync(loop.get(), data.data(), data.size(), nullptr), 0);
  ASSERT_EQ(sink->m_calls.size(), 1u);
  EXPECT_EQ(sink->m_runLoop, loop.get());
  EXPECT_EQ(sink->m_calls[0].size(), 16u + 32768 * 2 + 4480);
  writer->cancelAsyncWrite();
  EXPECT_EQ(sink->m_cancels, 1);

  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, sink->m_calls[0]}, {-103, ""}});
  ZSmartPtr<ZCryptInputStream> reader = readerOf(source.get());
  int32_t final = 0;
  EXPECT_TRUE(drain(reader.get(), &final) == data);
  EXPECT_EQ(final, -103);

  // A destination that cannot write asynchronously.
  ZSmartPtr<RecordingOutputStream> plain = RecordingOutputStream::create();
  EXPECT_EQ(writerInto(plain.get())->writeAsync(loop.get(), "x", 1, nullptr), -7);
}

// Both directions of a loopback TCP link, each written by one thread and read
// by another, with large writes that the socket takes in many pieces.
TEST_F(ZCryptStreamTest, LargeTransferOverLoopbackSockets) {
  ConnectedPair pair = connectedPair(kZSocketFamilyIPv4);
  ASSERT_TRUE(pair.client && pair.server);
  ZSmartPtr<ZCryptOutputStream> writer = writerInto(ZSocketOutputStream::create(pair.client.get()).get());
  ZSmartPtr<ZCryptInputStream> reader = readerOf(ZSocketInputStream::create(pair.server.get()).get());
  const std::string data = asText(patternBytes(4 << 20, 8));
  std::thread sender([&] {
    for (size_t at = 0; at < data.size(); at += 100000)
      EXPECT_EQ(writer->write(data.data() + at, std::min<size_t>(100000, data.size() - at)), 0);
  });
  std::string got(data.size(), '\0');
  uint64_t total = 0;
  EXPECT_EQ(reader->readFully(got.data(), got.size(), &total), 0);
  sender.join();
  EXPECT_EQ(total, data.size());
  EXPECT_TRUE(got == data);
}

}  // namespace
