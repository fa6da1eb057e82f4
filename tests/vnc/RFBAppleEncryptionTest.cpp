// Apple stream encryption both ways against the scripted server's own
// framing (OpenSSL): our writer's frames open on its side, its frames read
// back through our decrypting stream, however the transport cuts them; a
// tampered, replayed or reordered frame is refused; and the size limits.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/vnc/RFBAppleEncryptedInputStream.h"
#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBNetworkSource.h"
#include "security/ZAESCryptor.h"
#include "tests/fakerfb/FakeRFBServer.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/foundation/StreamTestSupport.h"

namespace {

using fakerfb::Bytes;
using fakerfb::FrameCipher;

struct Keys {
  uint8_t key[16];
  uint8_t iv[16];
  Keys() {
    for (int i = 0; i < 16; ++i) {
      key[i] = static_cast<uint8_t>(0x30 + 7 * i);
      iv[i] = static_cast<uint8_t>(0xC0 ^ i);
    }
  }
};

ZSmartPtr<ZAESCryptorCBC> cryptorFor(const Keys& keys) { return ZAESCryptorCBC::create(keys.key, 128, keys.iv); }

std::string text(const Bytes& bytes) { return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()); }

// Our decrypting stream over the scripted reads.
struct Reader {
  Reader(const Keys& keys, std::vector<ScriptedRead> reads)
      : transport(ScriptedInputStream::create(std::move(reads))), source(new RFBNetworkSource(transport.get())) {
    transport->setTimeout(1);
    source->enableDecryption(cryptorFor(keys).get());
  }
  ZSmartPtr<ScriptedInputStream> transport;
  ZSmartPtr<RFBNetworkSource> source;
};

// Frames of the scripted server's sealing, one read each, then the end.
std::vector<ScriptedRead> frames(const Keys& keys, const std::vector<std::string>& payloads) {
  FrameCipher cipher(keys.key, keys.iv, true);
  std::vector<ScriptedRead> reads;
  for (const std::string& payload : payloads) {
    const Bytes frame = cipher.seal(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    reads.push_back({0, text(frame)});
  }
  return reads;
}

TEST(RFBAppleEncryption, FramesWeWriteOpenOnTheServerSide) {
  const Keys keys;
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(output.get()));
  ASSERT_EQ(dest->writeBytes("plain", 5), 0);
  dest->enableEncryption(cryptorFor(keys).get());
  // Payload lengths and the frame lengths they must get.
  const std::vector<std::pair<size_t, size_t>> cases = {{10, 32}, {11, 48}, {0, 32}, {26, 48}, {27, 64}, {32768, 32800}};
  for (const auto& [length, frameLength] : cases) ASSERT_EQ(dest->writeBytes(std::string(length, 'q').data(), length), 0);
  ASSERT_EQ(output->m_pieces.size(), cases.size() + 1);
  EXPECT_EQ(output->m_pieces[0], "plain");
  FrameCipher server(keys.key, keys.iv, false);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& frame = output->m_pieces[i + 1];
    const size_t blockLength = static_cast<uint8_t>(frame[0]) << 8 | static_cast<uint8_t>(frame[1]);
    EXPECT_EQ(blockLength, cases[i].second);
    ASSERT_EQ(frame.size(), blockLength + 2);
    Bytes payload;
    std::string why;
    ASSERT_TRUE(server.open(reinterpret_cast<const uint8_t*>(frame.data()) + 2, blockLength, &payload, &why)) << why;
    EXPECT_EQ(text(payload), std::string(cases[i].first, 'q'));
  }
}

TEST(RFBAppleEncryption, AWriteLongerThanOneFrameTravelsInSeveral) {
  const Keys keys;
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(output.get()));
  dest->enableEncryption(cryptorFor(keys).get());
  std::string big(70000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  ASSERT_EQ(dest->writeBytes(big.data(), big.size()), 0);
  ASSERT_EQ(output->m_pieces.size(), 3u);
  FrameCipher server(keys.key, keys.iv, false);
  std::string joined;
  for (const std::string& frame : output->m_pieces) {
    const size_t blockLength = static_cast<uint8_t>(frame[0]) << 8 | static_cast<uint8_t>(frame[1]);
    Bytes payload;
    std::string why;
    ASSERT_TRUE(server.open(reinterpret_cast<const uint8_t*>(frame.data()) + 2, blockLength, &payload, &why)) << why;
    EXPECT_LE(payload.size(), 32768u);
    joined += text(payload);
  }
  EXPECT_EQ(joined, big);
}

TEST(RFBAppleEncryption, ServerFramesReadBackHoweverTheyAreCut) {
  const Keys keys;
  const std::vector<std::string> payloads = {std::string(100, 'a'), "", std::string(32768, 'b'), "tail"};
  std::string wire;
  for (const ScriptedRead& read : frames(keys, payloads)) wire += read.bytes;
  std::string expected;
  for (const std::string& p : payloads) expected += p;
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, wire.size()}) {
    std::vector<ScriptedRead> reads;
    for (size_t at = 0; at < wire.size(); at += piece) {
      reads.push_back({0, wire.substr(at, piece)});
      // The transport has nothing now and then.
      reads.push_back({-102, ""});
    }
    Reader reader(keys, reads);
    std::string got(expected.size(), '\0');
    ASSERT_EQ(reader.source->readExactly(got.data(), got.size()), 0) << piece;
    EXPECT_EQ(got, expected) << piece;
  }
}

// The first encrypted frame may come in the same transport read as the last
// plain bytes before the switch; the bytes already taken from the transport
// must reach the decrypting stream.
TEST(RFBAppleEncryption, CiphertextReadAheadBeforeTheSwitchIsDecrypted) {
  const Keys keys;
  const std::vector<ScriptedRead> sealed = frames(keys, {"secret"});
  ZSmartPtr<ScriptedInputStream> transport = ScriptedInputStream::create({{0, "plain" + sealed[0].bytes}});
  transport->setTimeout(1);
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(transport.get()));
  char plain[5];
  ASSERT_EQ(source->readExactly(plain, 5), 0);
  EXPECT_EQ(std::string(plain, 5), "plain");
  source->enableDecryption(cryptorFor(keys).get());
  char secret[6];
  ASSERT_EQ(source->readExactly(secret, 6), 0);
  EXPECT_EQ(std::string(secret, 6), "secret");
}

TEST(RFBAppleEncryption, SmallReadsAreServedFromThePlaintextBuffer) {
  const Keys keys;
  Reader reader(keys, frames(keys, {std::string(100, 'x')}));
  char byte = 0;
  uint64_t count = 0;
  ASSERT_EQ(reader.source->read(&byte, 1, &count), 0);
  EXPECT_EQ(count, 1u);
  const int readsOfTransport = reader.transport->readCalls();
  for (int i = 0; i < 99; ++i) {
    ASSERT_EQ(reader.source->read(&byte, 1, &count), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(byte, 'x');
  }
  EXPECT_EQ(reader.transport->readCalls(), readsOfTransport);
}

TEST(RFBAppleEncryption, AReadGetsAtMostTheFramesPayloadPerCall) {
  const Keys keys;
  Reader reader(keys, frames(keys, std::vector<std::string>(5, std::string(100, 'y'))));
  std::string buffer(500, '\0');
  uint64_t count = 0;
  ASSERT_EQ(reader.source->read(buffer.data(), 500, &count), 0);
  EXPECT_EQ(count, 100u);
  ASSERT_EQ(reader.source->readExactly(buffer.data(), 400), 0);
}

TEST(RFBAppleEncryption, NothingYetIsReportedAsNothingYet) {
  const Keys keys;
  std::vector<ScriptedRead> reads = frames(keys, {"abc"});
  const std::string frame = reads[0].bytes;
  Reader reader(keys, {{0, frame.substr(0, 1)}, {-102, ""}, {0, frame.substr(1, 20)}, {-102, ""}, {0, frame.substr(21)}});
  char buffer[8];
  uint64_t count = 9;
  EXPECT_EQ(reader.source->read(buffer, 3, &count), -102);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(reader.source->read(buffer, 3, &count), -102);
  ASSERT_EQ(reader.source->read(buffer, 3, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "abc");
}

TEST(RFBAppleEncryption, TheEndOfTheTransportInsideAFrameIsTheEnd) {
  const Keys keys;
  const std::string frame = frames(keys, {"abc"})[0].bytes;
  Reader reader(keys, {{0, frame.substr(0, 10)}, {-103, ""}});
  char buffer[3];
  EXPECT_EQ(reader.source->readExactly(buffer, 3), -103);
}

TEST(RFBAppleEncryption, CancelReachesTheTransport) {
  const Keys keys;
  Reader reader(keys, {});
  reader.source->cancel();
  char buffer[1];
  EXPECT_EQ(reader.source->readExactly(buffer, 1), -3);
}

struct Refusal {
  const char* name;
  std::function<std::vector<ScriptedRead>(const Keys&)> wire;
  const char* logged;
};

std::string sealWithBlockLength(const Keys& keys, size_t payloadLength, size_t blockLength) {
  // A hand-built frame with the block length given (still a proper digest),
  // made with the scripted server's cipher through a padded payload.
  FrameCipher cipher(keys.key, keys.iv, true);
  Bytes frame = cipher.seal(reinterpret_cast<const uint8_t*>(std::string(payloadLength, 'z').data()), payloadLength);
  frame[0] = static_cast<uint8_t>(blockLength >> 8);
  frame[1] = static_cast<uint8_t>(blockLength);
  return text(frame);
}

std::vector<Refusal> refusals() {
  return {
      {"FlippedCiphertextBit",
       [](const Keys& keys) {
         std::vector<ScriptedRead> reads = frames(keys, {"hello"});
         reads[0].bytes[5] ^= 0x10;
         return reads;
       },
       "encrypted stream corruption!"},
      {"ReplayedFrame",
       [](const Keys& keys) {
         // The same ciphertext again continues the chain wrongly and carries
         // an old sequence number.
         std::vector<ScriptedRead> reads = frames(keys, {"one"});
         reads.push_back(reads[0]);
         return reads;
       },
       "encrypted stream corruption!"},
      {"ReorderedFrames",
       [](const Keys& keys) {
         std::vector<ScriptedRead> reads = frames(keys, {"one", "two"});
         std::swap(reads[0], reads[1]);
         return reads;
       },
       "encrypted stream corruption!"},
      {"BlockLongerThanAllowed",
       [](const Keys& keys) { return std::vector<ScriptedRead>{{0, std::string("\x80\x21", 2)}}; },
       "invalid encrypted packet size!"},
      {"BlockTooShort",
       [](const Keys& keys) { return std::vector<ScriptedRead>{{0, std::string("\x00\x15", 2)}}; },
       "invalid encrypted packet size!"},
      {"BlockNotWholeCipherBlocks",
       [](const Keys& keys) { return std::vector<ScriptedRead>{{0, std::string("\x00\x21", 2)}}; },
       "invalid encrypted packet size!"},
  };
}

class RFBAppleEncryptionRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(RFBAppleEncryptionRefusal, IsRefusedWithItsReasonAndStaysRefused) {
  const Keys keys;
  log_test::LogCapture capture;
  Reader reader(keys, GetParam().wire(keys));
  std::string buffer(64, '\0');
  int32_t result = 0;
  for (int i = 0; i < 3 && result == 0; ++i) result = reader.source->readExactly(buffer.data(), 3);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(capture.has(GetParam().logged)) << capture.text();
  EXPECT_EQ(reader.source->readExactly(buffer.data(), 1), -1);
}

INSTANTIATE_TEST_SUITE_P(Frames, RFBAppleEncryptionRefusal, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A block of exactly 32,800 bytes is the largest accepted; 32,816 (the next
// whole number of cipher blocks) is refused. A payload of 32,768 bytes is
// accepted; a decrypted length of 32,769 is refused.
TEST(RFBAppleEncryption, SizeLimitsAreExact) {
  const Keys keys;
  {
    Reader reader(keys, frames(keys, {std::string(32768, 'm')}));
    std::string got(32768, '\0');
    ASSERT_EQ(reader.source->readExactly(got.data(), got.size()), 0);
    EXPECT_EQ(got, std::string(32768, 'm'));
  }
  {
    Reader reader(keys, {{0, sealWithBlockLength(keys, 32768, 32816) + std::string(16, '\0')}});
    char buffer[1];
    EXPECT_EQ(reader.source->readExactly(buffer, 1), -1);
  }
  {
    // A decrypted length field of 32,769 in an otherwise whole 32,800-byte
    // block with a proper digest: built with OpenSSL.
    static uint8_t plain[32800] = {};
    plain[0] = 0x80;
    plain[1] = 0x01;
    const uint8_t sequence[4] = {0, 0, 0, 0};
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_sha1(), nullptr);
    EVP_DigestUpdate(md, sequence, 4);
    EVP_DigestUpdate(md, plain, sizeof plain - 20);
    EVP_DigestFinal_ex(md, plain + sizeof plain - 20, nullptr);
    EVP_MD_CTX_free(md);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, keys.key, keys.iv);
    EVP_CIPHER_CTX_set_padding(context, 0);
    std::string frame("\x80\x20", 2);
    frame.resize(2 + sizeof plain);
    int length = 0;
    EVP_EncryptUpdate(context, reinterpret_cast<uint8_t*>(frame.data()) + 2, &length, plain, sizeof plain);
    EVP_CIPHER_CTX_free(context);
    log_test::LogCapture capture;
    Reader reader(keys, {{0, frame}});
    char buffer[1];
    EXPECT_EQ(reader.source->readExactly(buffer, 1), -1);
    EXPECT_TRUE(capture.has("invalid decrypted packet size!")) << capture.text();
  }
}

// Many messages of random sizes both ways, the large ones rarer, cut into
// random pieces on the way in.
TEST(RFBAppleEncryption, RandomMessagesRoundTripBothWays) {
  const Keys keys;
  std::mt19937 random(20261219);
  constexpr int kMessages = 100000;
  // Contents are slices of one random pool.
  std::string pool(1 << 18, '\0');
  for (size_t i = 0; i < pool.size(); i += 4) {
    const uint32_t word = random();
    std::memcpy(pool.data() + i, &word, 4);
  }
  std::vector<std::string> messages(kMessages);
  for (std::string& message : messages) {
    const size_t length = random() % 50 == 0 ? random() % 70001 : random() % 200;
    message = pool.substr(random() % (pool.size() - 70000), length);
  }

  // Ours to the server's reader.
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(output.get()));
  dest->enableEncryption(cryptorFor(keys).get());
  std::string sent;
  for (const std::string& message : messages) {
    ASSERT_EQ(dest->writeBytes(message.data(), message.size()), 0);
    sent += message;
  }
  FrameCipher server(keys.key, keys.iv, false);
  std::string opened;
  for (const std::string& frame : output->m_pieces) {
    const size_t blockLength = static_cast<uint8_t>(frame[0]) << 8 | static_cast<uint8_t>(frame[1]);
    ASSERT_EQ(frame.size(), blockLength + 2);
    Bytes payload;
    std::string why;
    ASSERT_TRUE(server.open(reinterpret_cast<const uint8_t*>(frame.data()) + 2, blockLength, &payload, &why)) << why;
    opened += text(payload);
  }
  EXPECT_TRUE(opened == sent);

  // The server's frames to our reader, cut at random.
  FrameCipher sealer(keys.key, keys.iv, true);
  std::string wire;
  std::string expected;
  for (const std::string& message : messages) {
    for (size_t at = 0; at == 0 || at < message.size(); at += 32768) {
      const size_t piece = std::min<size_t>(32768, message.size() - at);
      wire += text(sealer.seal(reinterpret_cast<const uint8_t*>(message.data()) + at, piece));
      if (message.empty()) break;
    }
    expected += message;
  }
  std::vector<ScriptedRead> reads;
  for (size_t at = 0; at < wire.size();) {
    const size_t piece = std::min<size_t>(wire.size() - at, 1 + random() % 9000);
    reads.push_back({0, wire.substr(at, piece)});
    at += piece;
  }
  Reader reader(keys, std::move(reads));
  std::string got(expected.size(), '\0');
  size_t at = 0;
  while (at < got.size()) {
    const size_t piece = std::min<size_t>(got.size() - at, 1 + random() % 5000);
    ASSERT_EQ(reader.source->readExactly(got.data() + at, piece), 0);
    at += piece;
  }
  EXPECT_TRUE(got == expected);
}

}  // namespace
