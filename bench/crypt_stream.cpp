// The encrypting stream pair against the bare AES-128-CBC cryptor on the same
// bytes in the same run: what framing, padding, the lead block, the random
// bytes and the reader's ring and block buffer cost on top of the cipher.
// Writes of a small message, a network packet and a large block; the reader
// takes 4 MiB of ciphertext made of writes of that size.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MemoryStreams.h"
#include "foundation/ZData.h"
#include "security/ZAESCryptor.h"
#include "security/ZCryptStream.h"

namespace {

const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
constexpr size_t kReadTotal = size_t{4} << 20;

std::vector<uint8_t> buffer(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  return bytes;
}

void sizes(benchmark::internal::Benchmark* benchmark) { benchmark->Arg(64)->Arg(1472)->Arg(65536); }

ZSmartPtr<ZData> key() { return ZData::createWithBytes(kKey, sizeof kKey); }

void BM_CryptStream_Write(benchmark::State& state) {
  const std::vector<uint8_t> data = buffer(static_cast<size_t>(state.range(0)));
  ZSmartPtr<DiscardStream> sink(new DiscardStream());
  ZSmartPtr<ZCryptOutputStream> writer = ZCryptOutputStream::create(sink.get());
  writer->setKey(key().get());
  for (auto _ : state) benchmark::DoNotOptimize(writer->write(data.data(), data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CryptStream_Write)->Apply(sizes);

// The same bytes through the cipher alone, in place.
void BM_CryptStream_BareEncrypt(benchmark::State& state) {
  // The cipher needs whole blocks; the stream pads, so round the same way.
  std::vector<uint8_t> data = buffer((static_cast<size_t>(state.range(0)) + 15) / 16 * 16);
  ZSmartPtr<ZAESCryptorCBC> cryptor = ZAESCryptorCBC::create(kKey, 128, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(cryptor->encryptBytes(data.data(), data.size(), nullptr));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CryptStream_BareEncrypt)->Apply(sizes);

void BM_CryptStream_Read(benchmark::State& state) {
  const std::vector<uint8_t> data = buffer(static_cast<size_t>(state.range(0)));
  ZSmartPtr<ZMutableData> wire = ZMutableData::create();
  {
    ZSmartPtr<ZDataOutputStream> sink = ZDataOutputStream::create(wire.get());
    ZSmartPtr<ZCryptOutputStream> writer = ZCryptOutputStream::create(sink.get());
    writer->setKey(key().get());
    for (size_t done = 0; done < kReadTotal; done += data.size()) writer->write(data.data(), data.size());
  }
  std::vector<uint8_t> out(65536);
  int64_t delivered = 0;
  for (auto _ : state) {
    ZSmartPtr<MemoryStream> source(new MemoryStream(wire.get()));
    ZSmartPtr<ZCryptInputStream> reader = ZCryptInputStream::create(source.get());
    reader->setKey(key().get());
    uint64_t count = 0;
    while (reader->read(out.data(), out.size(), &count) == 0) delivered += static_cast<int64_t>(count);
  }
  state.SetBytesProcessed(delivered);
}
BENCHMARK(BM_CryptStream_Read)->Apply(sizes);

// Decrypting the same ciphertext with the cipher alone.
void BM_CryptStream_BareDecrypt(benchmark::State& state) {
  std::vector<uint8_t> wire = buffer(kReadTotal);
  std::vector<uint8_t> out(wire.size());
  for (auto _ : state) {
    ZSmartPtr<ZAESCryptorCBC> cryptor = ZAESCryptorCBC::create(kKey, 128, nullptr);
    benchmark::DoNotOptimize(cryptor->decryptBytes(wire.data(), wire.size(), out.data()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(wire.size()));
}
BENCHMARK(BM_CryptStream_BareDecrypt);

}  // namespace
