// Apple stream encryption's decrypting stream on arbitrary ciphertext arriving
// in random pieces, read in random sizes: it runs clean under the sanitizers,
// every cutting of the same bytes decodes alike (same data, same final code),
// and the final code is the end of the stream or a refusal. For inputs whose
// first byte has its top bit set, the rest is also written through the
// framing writer in random chunks and must read back exactly.
//
// Input: byte 0 (bit 7: the round trip), bytes 1-8 seed the pieces, the rest
// the ciphertext (or the plain bytes of the round trip).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "FuzzWire.h"
#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBNetworkSource.h"
#include "security/ZAESCryptor.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The key and vector the seeds were made with: 00 01 02 ... 0f and 0f 0e ... 00.
struct FuzzKeys {
  uint8_t key[16];
  uint8_t iv[16];
  FuzzKeys() {
    for (uint8_t i = 0; i < 16; ++i) {
      key[i] = i;
      iv[i] = static_cast<uint8_t>(15 - i);
    }
  }
};

struct Outcome {
  std::string data;
  int32_t result = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome decode(const std::string& wire, uint64_t pieceSeed, uint64_t readSeed) {
  const FuzzKeys keys;
  ZSmartPtr<ScriptedInputStream> transport = ScriptedInputStream::create(fuzzPiecesOf(wire, pieceSeed, 100));
  transport->setTimeout(1);
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(transport.get()));
  source->enableDecryption(ZAESCryptorCBC::create(keys.key, 128, keys.iv).get());
  std::mt19937_64 random(readSeed);
  Outcome outcome;
  std::string buffer;
  for (;;) {
    buffer.resize(1 + random() % 300);
    outcome.result = source->readExactly(buffer.data(), buffer.size());
    if (outcome.result != 0) break;
    outcome.data += buffer;
  }
  check(outcome.result == -103 || outcome.result == -1);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const uint64_t seed = fuzzSeedOf(data + 1);
  const std::string rest(reinterpret_cast<const char*>(data) + 9, size - 9);
  const Outcome first = decode(rest, seed, seed);
  check(decode(rest, ~seed, seed) == first);

  if (data[0] & 0x80) {
    const FuzzKeys keys;
    ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
    ZSmartPtr<RFBNetworkDest> dest(new RFBNetworkDest(output.get()));
    dest->enableEncryption(ZAESCryptorCBC::create(keys.key, 128, keys.iv).get());
    std::mt19937_64 random(seed);
    for (size_t at = 0; at < rest.size();) {
      const size_t chunk = std::min<size_t>(rest.size() - at, random() % 4 == 0 ? 40000 : random() % 64);
      check(dest->writeBytes(rest.data() + at, chunk) == 0);
      at += chunk;
    }
    const Outcome back = decode(output->text(), seed, ~seed);
    check(back.result == -103 && back.data == rest.substr(0, back.data.size()));
    // Only a tail shorter than the last read may stay unread.
    check(rest.size() - back.data.size() < 300);
  }
  return 0;
}
