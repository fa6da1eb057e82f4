#pragma once
// Randomness, in two strengths.
//
// zRandom is a cheap pseudo-random number for identifiers, request numbers and
// retry jitter: predictable to anyone who can guess the start time, so never
// for anything secret. Keys, nonces, masks, salts and every random value a
// peer must not be able to guess come from zRandomBytes or a ZRandomStream,
// both over the kernel's secure generator (getrandom).

#include <cstdint>

#include "foundation/ZStream.h"

// A pseudo-random integer from 0 to 2^31 - 1 (random(), seeded on first use
// from the time of day).
int32_t zRandom();

// Fills the buffer from the secure generator: 0 when every byte was filled,
// -1 otherwise (a negative size, a null buffer with bytes to fill, or a
// generator that fails). A size of 0 succeeds at once.
int32_t zRandomBytes(void* buffer, int64_t size);

// An endless input stream of secure random bytes, for code that reads its
// randomness like any other stream. It never reports the end of the stream,
// so readFully fills any size and readToEnd must not be used on it.
class ZRandomStream : public ZInputStream {
 public:
  static constexpr char kClassName[] = "ZRandomStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZRandomStream, ZInputStream>(this, name); }

  // The first implementation the class registry knows, or null.
  static ZSmartPtr<ZRandomStream> create();

 protected:
  ZRandomStream() = default;
};
