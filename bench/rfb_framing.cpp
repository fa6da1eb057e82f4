// Apple stream encryption against OpenSSL doing the same framing work
// directly (AES-128-CBC without padding and SHA-1 through EVP, the frame
// built in one buffer) in the same run: what the writer and the decrypting
// stream cost on top of the cipher and the digest. Writes of a small
// message, a network packet and a full frame; the reader takes 4 MiB of
// frames of that payload size.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "MemoryStreams.h"
#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBNetworkSource.h"
#include "foundation/ZData.h"
#include "security/ZAESCryptor.h"

namespace {

const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const uint8_t kVector[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr size_t kReadTotal = size_t{4} << 20;

std::vector<uint8_t> payload(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  return bytes;
}

void sizes(benchmark::internal::Benchmark* benchmark) { benchmark->Arg(16)->Arg(1400)->Arg(32768); }

ZSmartPtr<ZAESCryptorCBC> cryptor() { return ZAESCryptorCBC::create(kKey, 128, kVector); }

// One direction of the framing written straight on OpenSSL.
class BareFraming {
 public:
  explicit BareFraming(bool encrypt) : m_cipher(EVP_CIPHER_CTX_new()), m_digest(EVP_MD_CTX_new()), m_frame(65536) {
    EVP_CipherInit_ex(m_cipher, EVP_aes_128_cbc(), nullptr, kKey, kVector, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(m_cipher, 0);
  }
  ~BareFraming() {
    EVP_CIPHER_CTX_free(m_cipher);
    EVP_MD_CTX_free(m_digest);
  }
  void digest(const uint8_t* block, int length, uint8_t* out) {
    const uint8_t counter[4] = {static_cast<uint8_t>(m_sequence >> 24), static_cast<uint8_t>(m_sequence >> 16),
                                static_cast<uint8_t>(m_sequence >> 8), static_cast<uint8_t>(m_sequence)};
    ++m_sequence;
    EVP_DigestInit_ex(m_digest, EVP_sha1(), nullptr);
    EVP_DigestUpdate(m_digest, counter, 4);
    EVP_DigestUpdate(m_digest, block, static_cast<size_t>(length));
    EVP_DigestFinal_ex(m_digest, out, nullptr);
  }
  // The frame of the bytes, in the framing buffer; its length.
  int seal(const uint8_t* bytes, int length) {
    const int blockLength = (length + 37) / 16 * 16;
    uint8_t* block = m_frame.data() + 2;
    m_frame[0] = static_cast<uint8_t>(blockLength >> 8);
    m_frame[1] = static_cast<uint8_t>(blockLength);
    block[0] = static_cast<uint8_t>(length >> 8);
    block[1] = static_cast<uint8_t>(length);
    std::memcpy(block + 2, bytes, static_cast<size_t>(length));
    RAND_bytes(block + 2 + length, blockLength - length - 22);
    digest(block, blockLength - 20, block + blockLength - 20);
    int out = 0;
    EVP_CipherUpdate(m_cipher, block, &out, block, blockLength);
    return blockLength + 2;
  }
  // Opens the frame in place: its payload length, or -1.
  int open(uint8_t* block, int blockLength) {
    int out = 0;
    EVP_CipherUpdate(m_cipher, block, &out, block, blockLength);
    uint8_t check[20];
    digest(block, blockLength - 20, check);
    if (std::memcmp(check, block + blockLength - 20, 20) != 0) return -1;
    return block[0] << 8 | block[1];
  }
  const uint8_t* frame() const { return m_frame.data(); }

 private:
  EVP_CIPHER_CTX* m_cipher;
  EVP_MD_CTX* m_digest;
  std::vector<uint8_t> m_frame;
  uint32_t m_sequence = 0;
};

void BM_RFBFraming_Write(benchmark::State& state) {
  const std::vector<uint8_t> data = payload(static_cast<size_t>(state.range(0)));
  ZSmartPtr<DiscardStream> sink(new DiscardStream());
  ZSmartPtr<RFBNetworkDest> writer(new RFBNetworkDest(sink.get()));
  writer->enableEncryption(cryptor().get());
  for (auto _ : state) benchmark::DoNotOptimize(writer->writeBytes(data.data(), data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RFBFraming_Write)->Apply(sizes);

void BM_RFBFraming_BareWrite(benchmark::State& state) {
  const std::vector<uint8_t> data = payload(static_cast<size_t>(state.range(0)));
  BareFraming framing(true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(framing.seal(data.data(), static_cast<int>(data.size())));
    benchmark::DoNotOptimize(framing.frame());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RFBFraming_BareWrite)->Apply(sizes);

// 4 MiB of payload in frames of the size, sealed once.
std::vector<uint8_t> wire(size_t payloadSize) {
  const std::vector<uint8_t> data = payload(payloadSize);
  BareFraming framing(true);
  std::vector<uint8_t> all;
  for (size_t done = 0; done < kReadTotal; done += payloadSize) {
    const int length = framing.seal(data.data(), static_cast<int>(payloadSize));
    all.insert(all.end(), framing.frame(), framing.frame() + length);
  }
  return all;
}

void BM_RFBFraming_Read(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> frames = wire(size);
  ZSmartPtr<ZData> bytes = ZData::createWithBytes(frames.data(), frames.size());
  std::vector<uint8_t> out(size);
  int64_t delivered = 0;
  for (auto _ : state) {
    ZSmartPtr<MemoryStream> transport(new MemoryStream(bytes.get()));
    ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(transport.get()));
    source->enableDecryption(cryptor().get());
    while (source->readExactly(out.data(), out.size()) == 0) delivered += static_cast<int64_t>(size);
  }
  state.SetBytesProcessed(delivered);
}
BENCHMARK(BM_RFBFraming_Read)->Apply(sizes);

void BM_RFBFraming_BareRead(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> frames = wire(size);
  std::vector<uint8_t> copy(frames.size());
  std::vector<uint8_t> out(size);
  int64_t delivered = 0;
  for (auto _ : state) {
    std::memcpy(copy.data(), frames.data(), frames.size());
    BareFraming framing(false);
    for (size_t at = 0; at + 2 <= copy.size();) {
      const int blockLength = copy[at] << 8 | copy[at + 1];
      const int length = framing.open(copy.data() + at + 2, blockLength);
      if (length < 0) break;
      std::memcpy(out.data(), copy.data() + at + 4, static_cast<size_t>(length));
      delivered += length;
      at += 2 + static_cast<size_t>(blockLength);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(delivered);
}
BENCHMARK(BM_RFBFraming_BareRead)->Apply(sizes);

}  // namespace
