// The decrypting reader on arbitrary ciphertext arriving in random pieces,
// with "nothing yet" between some of them, read through buffers of random
// sizes; and, for inputs whose first byte has its top bit set, the rest of
// the input written through the encrypting writer in random chunks and read
// back. Besides running clean under the sanitizers: every way of cutting the
// same ciphertext must decode alike (same data, same final code), the final
// code is the end, a bad frame or a truncation, and a round trip gives back
// exactly what was written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzPieces.h"
#include "foundation/ZData.h"
#include "foundation/ZResultCodes.h"
#include "security/ZCryptStream.h"

namespace {

// The key the seeds were encrypted with: 00 01 02 ... 0f.
ZSmartPtr<ZData> fuzzKey() {
  uint8_t key[16];
  for (uint8_t i = 0; i < 16; ++i) key[i] = i;
  return ZData::createWithBytes(key, sizeof key);
}

struct Outcome {
  std::string data;
  int32_t result = 0;

  bool operator==(const Outcome&) const = default;
};

Outcome decode(const uint8_t* bytes, size_t size, Dice* dice) {
  ZSmartPtr<PieceStream> source(new PieceStream(bytes, size, dice, 48));
  ZSmartPtr<ZCryptInputStream> reader = ZCryptInputStream::create(source.get());
  if (reader->setKey(fuzzKey().get()) != 0) std::abort();
  Outcome outcome;
  outcome.result = drainInPieces(reader.get(), dice, &outcome.data);
  if (outcome.data.size() > size) std::abort();
  return outcome;
}

void roundTrip(const uint8_t* bytes, size_t size, Dice* dice) {
  ZSmartPtr<ZMutableData> wire = ZMutableData::create();
  ZSmartPtr<ZDataOutputStream> sink = ZDataOutputStream::create(wire.get());
  ZSmartPtr<ZCryptOutputStream> writer = ZCryptOutputStream::create(sink.get());
  if (writer->setKey(fuzzKey().get()) != 0) std::abort();
  writeInPieces(writer.get(), bytes, size, dice, 40000, 1, 100);
  const Outcome back = decode(wire->bytes(), wire->length(), dice);
  if (back.result != -103 || back.data.size() != size || std::memcmp(back.data.data(), bytes, size) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  return fuzzStreamDecoder(input, size, decode, roundTrip, {-103, kZResultFail, kZResultIncomplete});
}
