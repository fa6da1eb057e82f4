// SHA-256 and AES-128-CBC through our classes against the same work done
// with OpenSSL's EVP calls directly, on the same buffers: what the hasher's
// open-ended finish (a context copy per digest) and the cryptors' checks and
// status mapping cost on top of the library. Sizes: a small message, a
// network packet, a large block.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "foundation/ZData.h"
#include "security/ZAESCryptor.h"
#include "security/ZSHA.h"

namespace {

std::vector<uint8_t> buffer(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  return bytes;
}

void sizes(benchmark::internal::Benchmark* benchmark) { benchmark->Arg(64)->Arg(1472)->Arg(65536); }

void BM_Sha256_ZSHA(benchmark::State& state) {
  const std::vector<uint8_t> message = buffer(static_cast<size_t>(state.range(0)));
  ZSmartPtr<ZSHA> hasher = ZSHA::createSHA256();
  for (auto _ : state) {
    hasher->reset();
    hasher->update(message.data(), message.size());
    benchmark::DoNotOptimize(hasher->finish()->bytes());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256_ZSHA)->Apply(sizes);

void BM_Sha256_EVP(benchmark::State& state) {
  const std::vector<uint8_t> message = buffer(static_cast<size_t>(state.range(0)));
  EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  uint8_t digest[32];
  for (auto _ : state) {
    EVP_DigestInit_ex(context, sha256, nullptr);
    EVP_DigestUpdate(context, message.data(), message.size());
    EVP_DigestFinal_ex(context, digest, nullptr);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(context);
  EVP_MD_free(sha256);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256_EVP)->Apply(sizes);

const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

void BM_Aes128Cbc_ZAESCryptorCBC(benchmark::State& state) {
  std::vector<uint8_t> data = buffer(static_cast<size_t>(state.range(0)));
  ZSmartPtr<ZAESCryptorCBC> cryptor = ZAESCryptorCBC::create(kKey, 128, nullptr);
  for (auto _ : state) {
    cryptor->encryptBytes(data.data(), data.size(), nullptr);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Aes128Cbc_ZAESCryptorCBC)->Apply(sizes);

void BM_Aes128Cbc_EVP(benchmark::State& state) {
  std::vector<uint8_t> data = buffer(static_cast<size_t>(state.range(0)));
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  const uint8_t vector[16] = {};
  EVP_EncryptInit_ex(context, cipher, nullptr, kKey, vector);
  EVP_CIPHER_CTX_set_padding(context, 0);
  int written = 0;
  for (auto _ : state) {
    EVP_EncryptUpdate(context, data.data(), &written, data.data(), static_cast<int>(data.size()));
    benchmark::DoNotOptimize(data.data());
  }
  EVP_CIPHER_CTX_free(context);
  EVP_CIPHER_free(cipher);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Aes128Cbc_EVP)->Apply(sizes);

}  // namespace
