// Every client message writer against the bytes its layout gives, written
// out by hand here; the multi-step messages travel as several writes and
// messages from several threads never interleave.

#include "app/vnc/RFBNetworkDest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZDestStreamingBuffer.h"
#include "security/ZAESCryptor.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/vnc/RFBTestSupport.h"

namespace {

using vnc_test::Bytes;

ZSmartPtr<ZArray> numbers(std::initializer_list<int32_t> values) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (int32_t v : values) array->addObject(ZNumber::numberWithInt(v));
  return array;
}

ZSmartPtr<ZData> dataOf(const std::string& text) { return ZData::createWithBytes(text.data(), text.size()); }

struct Golden {
  const char* name;
  std::function<int32_t(RFBNetworkDest*)> write;
  Bytes bytes;
};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes repeat(uint8_t value, size_t count) { return Bytes(count, value); }

std::vector<Golden> goldens() {
  const uint8_t format[16] = {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
  return {
      {"ProtocolVersion", [](RFBNetworkDest* d) { return d->writeProtocolVersion(3, 8); },
       vnc_test::bytesOf("RFB 003.008\n")},
      {"AppleVersion", [](RFBNetworkDest* d) { return d->writeProtocolVersion(3, 889); },
       vnc_test::bytesOf("RFB 003.889\n")},
      {"UInt8", [](RFBNetworkDest* d) { return d->writeUInt8(30); }, {30}},
      {"ClientInit", [](RFBNetworkDest* d) { return d->writeClientInit(193); }, {193}},
      {"SetPixelFormat", [format](RFBNetworkDest* d) { return d->writeSetPixelFormat(format); },
       concat({{0, 0, 0, 0}, Bytes(format, format + 16)})},
      {"SetEncodings", [](RFBNetworkDest* d) { return d->writeSetEncodings(numbers({7, -223, 0x7FFFFFFF}).get()); },
       {2, 0, 0, 3, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0x21, 0x7F, 0xFF, 0xFF, 0xFF}},
      {"UpdateRequest", [](RFBNetworkDest* d) { return d->writeFramebufferUpdateRequest(1, 0x10002, 640, 480, true); },
       {3, 1, 0, 1, 0, 2, 2, 0x80, 1, 0xE0}},
      {"KeyEvent", [](RFBNetworkDest* d) { return d->writeKeyEvent(0xFF0D, true); }, {4, 1, 0, 0, 0, 0, 0xFF, 0x0D}},
      {"PointerEvent", [](RFBNetworkDest* d) { return d->writePointerEvent(5, 300, 2); }, {5, 5, 1, 0x2C, 0, 2}},
      {"ClientCutText", [](RFBNetworkDest* d) { return d->writeClientCutText("hey", 3); },
       {6, 0, 0, 0, 0, 0, 0, 3, 'h', 'e', 'y'}},
      {"ExtendedCutTextNoPayload", [](RFBNetworkDest* d) { return d->writeExtendedCutText(0x01000001, nullptr); },
       {6, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFC, 1, 0, 0, 1}},
      {"ExtendedCutText", [](RFBNetworkDest* d) { return d->writeExtendedCutText(0x10000001, dataOf("ab").get()); },
       {6, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFA, 0x10, 0, 0, 1, 'a', 'b'}},
      {"UltraScale", [](RFBNetworkDest* d) { return d->writeUltraScale(2); }, {8, 2, 0, 0}},
      {"AppleScale", [](RFBNetworkDest* d) { return d->writeAppleScale(0.5); }, {8, 0, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0}},
      {"Type9FlagsClear", [](RFBNetworkDest* d) { return d->writeType9Message(0, {1, 2, 0x10003, 4}); },
       {9, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 2, 0, 3, 0, 4}},
      {"Type9FlagsSet", [](RFBNetworkDest* d) { return d->writeType9Message(1, {1, 2, 3, 4}); },
       {9, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4}},
      {"Type10", [](RFBNetworkDest* d) { return d->writeType10Message(0x1234); }, {10, 0, 0x12, 0x34}},
      {"ClipboardRequest", [](RFBNetworkDest* d) { return d->writeAppleClipboardRequest(1, 0x12345678); },
       {11, 1, 0, 0, 0x12, 0x34, 0x56, 0x78}},
      {"ScreenLockNoText", [](RFBNetworkDest* d) { return d->writeScreenLock(1, nullptr); }, {12, 0, 0, 1, 0, 0}},
      {"ScreenLockText", [](RFBNetworkDest* d) { return d->writeScreenLock(2, zString("Zürich").get()); },
       concat({{12, 0, 0, 2, 0, 7}, vnc_test::bytesOf("Zürich")})},
      {"ScreenLockLongText", [](RFBNetworkDest* d) { return d->writeScreenLock(1, zString(std::string(600, 'x')).get()); },
       concat({{12, 0, 0, 1, 2, 0}, repeat('x', 512)})},
      {"Type13", [](RFBNetworkDest* d) { return d->writeType13Message(0xA0B0C0D0, 3); },
       {13, 3, 0, 0, 0xA0, 0xB0, 0xC0, 0xD0}},
      {"DragStart", [](RFBNetworkDest* d) { return d->writeDragStart(7); }, {14, 0, 0, 0, 0, 0, 0, 7}},
      {"EncryptionRequestAck", [](RFBNetworkDest* d) { return d->writeEncryptionRequest(2, 1); },
       {18, 0, 0, 2, 0, 1, 0, 0}},
      {"EncryptionRequestAll", [](RFBNetworkDest* d) { return d->writeEncryptionRequest(1, 1); },
       {18, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1}},
      {"Type20", [](RFBNetworkDest* d) { return d->writeType20Message(9); }, {20, 0, 0, 4, 0, 0, 0, 9}},
      {"ClipboardSyncMode", [](RFBNetworkDest* d) { return d->writeClipboardSyncMode(2); }, {21, 0, 0, 2, 0, 0, 0, 0}},
      {"Capabilities",
       [](RFBNetworkDest* d) {
         const int32_t caps[] = {0, 9, 255, 256, -1};
         return d->writeClientCapabilities(1, 2, 1, 3, 0, 10, 9, 2, caps);
       },
       concat({{33, 0, 0, 62, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 9, 0, 0, 0, 2},
               {0x80, 0x40},
               repeat(0, 29),
               {0x01}})},
      {"FileTransfer", [](RFBNetworkDest* d) { return d->writeFileTransferMessage(1, 2, 3, dataOf("xyz").get()); },
       {34, 0, 0, 0, 0, 11, 0, 1, 0, 2, 0, 0, 0, 3, 'x', 'y', 'z'}},
      {"FileTransferEmpty", [](RFBNetworkDest* d) { return d->writeFileTransferMessage(1, 2, 3, nullptr); },
       {34, 0, 0, 0, 0, 8, 0, 1, 0, 2, 0, 0, 0, 3}},
      {"ClipboardTypes",
       [](RFBNetworkDest* d) {
         ZSmartPtr<ZMutableArray> types = ZMutableArray::create();
         types->addObject(zString("a.b"));
         types->addObject(zString("c"));
         return d->writeClipboardTypes(5, zString("pb").get(), types.get());
       },
       {131, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 2, 'p', 'b', 0, 0, 0, 5, 'a', '.', 'b', '\t', 'c'}},
      {"ClipboardDataRequestAbsent", [](RFBNetworkDest* d) { return d->writeClipboardDataRequest(6, nullptr, nullptr); },
       {132, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"ClipboardData",
       [](RFBNetworkDest* d) { return d->writeClipboardData(7, zString("p").get(), zString("t").get(), dataOf("DD").get()); },
       {133, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 1, 'p', 0, 0, 0, 1, 't', 0, 0, 0, 2, 'D', 'D'}},
      {"SessionSelectReply", [](RFBNetworkDest* d) { return d->writeSessionSelectReply(2); },
       concat({{0, 72, 0, 1, 0, 0, 0, 0, 2, 0}, vnc_test::bytesOf("Calyra"), repeat(0, 58)})},
      {"GestureSubtype1",
       [](RFBNetworkDest* d) {
         const int64_t ints[] = {0x01020304, 5, 6};
         return d->writeGesture(1, ints, {}, 0);
       },
       {23, 0, 0, 12, 0, 1, 0, 1, 1, 2, 3, 4, 0, 5, 0, 6}},
      {"GestureSubtype3",
       [](RFBNetworkDest* d) {
         const int64_t ints[] = {7, 8};
         return d->writeGesture(3, ints, {}, 2.0);
       },
       {23, 0, 0, 16, 0, 1, 0, 3, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 8}},
      {"GestureSubtype4",
       [](RFBNetworkDest* d) {
         const int64_t ints[] = {1, 2};
         return d->writeGesture(4, ints, {}, 0);
       },
       {23, 0, 0, 8, 0, 1, 0, 4, 0, 1, 0, 2}},
      {"GestureSubtype8",
       [](RFBNetworkDest* d) {
         const int64_t ints[] = {1, 2, 3, 4, 5};
         const float floats[] = {1.0f, -2.0f, 0.5f};
         return d->writeGesture(8, ints, floats, 0);
       },
       {23, 0, 0, 32, 0, 1, 0, 8, 0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0,
        0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 4, 0, 5}},
  };
}

class RFBNetworkDestGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(RFBNetworkDestGolden, WritesExactlyItsLayout) {
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(output.get()));
  EXPECT_EQ(GetParam().write(dest.get()), 0);
  const std::string sent = output->text();
  EXPECT_EQ(Bytes(sent.begin(), sent.end()), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Messages, RFBNetworkDestGolden, ::testing::ValuesIn(goldens()),
                         [](const ::testing::TestParamInfo<Golden>& info) { return std::string(info.param.name); });

TEST(RFBNetworkDest, GestureLayoutsHaveTheirTotalLengths) {
  struct Case {
    uint16_t subtype;
    size_t integers;
    size_t floats;
    size_t length;
  };
  for (const Case c : {Case{2, 3, 0, 16}, Case{5, 2, 0, 20}, Case{6, 6, 6, 52}, Case{7, 2, 0, 12},
                       Case{11, 15, 0, 58}}) {
    ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
    ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(output.get()));
    std::vector<int64_t> ints(c.integers, 1);
    std::vector<float> floats(c.floats, 1.0f);
    ASSERT_EQ(dest->writeGesture(c.subtype, ints, floats, 1.0), 0) << c.subtype;
    const std::string sent = output->text();
    ASSERT_EQ(sent.size(), c.length) << c.subtype;
    EXPECT_EQ(static_cast<uint8_t>(sent[3]), c.length - 4) << c.subtype;
    // A wrong argument count or an unknown subtype sends nothing.
    EXPECT_EQ(dest->writeGesture(c.subtype, std::vector<int64_t>(c.integers + 1, 1), floats, 1.0), -1);
  }
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(output.get()));
  EXPECT_EQ(dest->writeGesture(9, {}, {}, 0), -1);
  EXPECT_TRUE(output->m_pieces.empty());
}

TEST(RFBNetworkDest, EmptyEncodingListIsRefusedWithoutWriting) {
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(output.get()));
  EXPECT_EQ(dest->writeSetEncodings(ZArray::create().get()), -1);
  EXPECT_EQ(dest->writeSetEncodings(nullptr), -1);
  EXPECT_TRUE(output->m_pieces.empty());
}

std::string inflateAll(const std::string& compressed, size_t expected) {
  std::string out(expected, '\0');
  z_stream stream{};
  inflateInit(&stream);
  stream.next_in = reinterpret_cast<const Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_SYNC_FLUSH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return result == Z_OK || result == Z_STREAM_END ? out : "inflate failed";
}

uint32_t be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 | static_cast<uint8_t>(s[at + 1]) << 16 |
         static_cast<uint8_t>(s[at + 2]) << 8 | static_cast<uint8_t>(s[at + 3]);
}

TEST(RFBNetworkDest, DeflatedClipboardIsAZlibStreamWithASyncFlush) {
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(output.get()));
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "clipboard line " + std::to_string(i) + "\n";
  ASSERT_EQ(dest->writeDeflated(dataOf(text).get(), 3), 0);
  ASSERT_EQ(output->m_pieces.size(), 2u);
  const std::string& head = output->m_pieces[0];
  ASSERT_EQ(head.size(), 16u);
  EXPECT_EQ(head.substr(0, 8), std::string("\x1F\x00\x03\x00\x00\x00\x00\x00", 8));
  EXPECT_EQ(be32(head, 8), text.size());
  const std::string& body = output->m_pieces[1];
  EXPECT_EQ(be32(head, 12), body.size());
  // A sync flush ends in the empty stored block, not a final block.
  EXPECT_EQ(body.substr(body.size() - 4), std::string("\x00\x00\xFF\xFF", 4));
  EXPECT_EQ(inflateAll(body, text.size()), text);
}

TEST(RFBNetworkDest, DragDataWithoutDataSendsAnEmptyHeader) {
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(output.get()));
  ASSERT_EQ(dest->writeDragData(9, nullptr), 0);
  EXPECT_EQ(output->text(), std::string("\x20\x00\x00\x00\x00\x00\x00\x09\x00\x00\x00\x00\x00\x00\x00\x00", 16));
  ASSERT_EQ(dest->writeDragData(9, dataOf("drag me").get()), 0);
  ASSERT_EQ(output->m_pieces.size(), 3u);
  EXPECT_EQ(be32(output->m_pieces[1], 8), 7u);
  EXPECT_EQ(inflateAll(output->m_pieces[2], 7), "drag me");
}

TEST(RFBNetworkDest, EncryptedInputEventsEncryptBytesTwoToSeventeen) {
  uint8_t key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(0xA0 + i);
  ZSmartPtr<ZAESCryptorECB> cryptor = ZAESCryptorECB::create(key, 128);
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(output.get()));
  ASSERT_EQ(dest->writeEncryptedKeyEvent(cryptor.get(), true, 0x61, 44, 0, 0x100000002ull), 0);
  ASSERT_EQ(dest->writeEncryptedPointerEvent(cryptor.get(), 1, 0x102, 3, 7), 0);
  EXPECT_EQ(dest->writeEncryptedKeyEvent(nullptr, true, 0x61, 0, 0, 0), -1);
  ASSERT_EQ(output->m_pieces.size(), 2u);

  auto decrypt = [&](const std::string& message) {
    Bytes block(message.begin() + 2, message.end());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int length = 0;
    EVP_DecryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key, nullptr);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_DecryptUpdate(context, block.data(), &length, block.data(), 16);
    EVP_CIPHER_CTX_free(context);
    Bytes all{static_cast<uint8_t>(message[0]), static_cast<uint8_t>(message[1])};
    all.insert(all.end(), block.begin(), block.end());
    return all;
  };
  EXPECT_EQ(decrypt(output->m_pieces[0]), (Bytes{16, 1, 0xFF, 1, 0, 0, 0, 0x61, 0, 0, 0, 2, 0, 0, 0, 44, 0, 0}));
  EXPECT_EQ(decrypt(output->m_pieces[1]), (Bytes{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0xFF, 1, 1, 2, 0, 3}));
}

TEST(RFBNetworkDest, AFailedHeaderWriteSendsNoBody) {
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create(-106);
  ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(output.get()));
  EXPECT_EQ(dest->writeClientCutText("abc", 3), -106);
  EXPECT_EQ(dest->writeFileTransferMessage(1, 1, 1, dataOf("x").get()), -106);
  EXPECT_TRUE(output->m_pieces.empty());
}

TEST(RFBNetworkDest, OutputIsFlushedOnceTheStreamingBufferIsEmpty) {
  ZSmartPtr<RecordingOutputStream> sink = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> plain(new RFBNetworkDest(sink.get()));
  EXPECT_TRUE(plain->isOutputFlushed());
  // Without a destination the bytes wait in the ring until one is set.
  ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(nullptr, 32768);
  ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(buffer.get()));
  EXPECT_TRUE(dest->isOutputFlushed());
  ASSERT_EQ(dest->writeKeyEvent(0x20, true), 0);
  EXPECT_FALSE(dest->isOutputFlushed());
  buffer->setDestination(sink.get());
  ASSERT_EQ(buffer->flush(), 0);
  EXPECT_TRUE(dest->isOutputFlushed());
  buffer->cancel();
}

// Four threads each write whole cut-text messages (header and body as two
// writes); the recorded stream must parse as whole messages only.
TEST(RFBNetworkDest, MessagesFromSeveralThreadsNeverInterleave) {
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(output.get()));
  std::vector<std::thread> threads;
  for (char c = 'a'; c < 'e'; ++c) {
    threads.emplace_back([&, c] {
      const std::string text(100 + (c - 'a'), c);
      for (int i = 0; i < 200; ++i) ASSERT_EQ(dest->writeClientCutText(text.data(), text.size()), 0);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string all = output->text();
  size_t at = 0;
  int messages = 0;
  while (at < all.size()) {
    ASSERT_EQ(all[at], 6);
    const uint32_t length = be32(all, at + 4);
    const std::string body = all.substr(at + 8, length);
    ASSERT_EQ(body, std::string(length, body[0]));
    at += 8 + length;
    ++messages;
  }
  EXPECT_EQ(messages, 800);
}

}  // namespace
