#pragma once
// Fuzz input played as a peer's bytes: a seed taken from the input, the rest
// cut into pieces of random size that arrive one read at a time and end with
// the end of the stream; and what a stream still holds afterwards.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/ZStream.h"
#include "tests/foundation/StreamTestSupport.h"

// The big-endian number in the eight bytes.
inline uint64_t fuzzSeedOf(const uint8_t* bytes) {
  uint64_t seed = 0;
  for (int i = 0; i < 8; ++i) seed = seed << 8 | bytes[i];
  return seed;
}

// The wire in pieces of 1 to maxPiece bytes, then the end of the stream.
inline std::vector<ScriptedRead> fuzzPiecesOf(const std::string& wire, uint64_t seed, size_t maxPiece) {
  std::mt19937_64 random(seed);
  std::vector<ScriptedRead> reads;
  for (size_t at = 0; at < wire.size();) {
    const size_t piece = std::min<size_t>(wire.size() - at, 1 + random() % maxPiece);
    reads.push_back({0, wire.substr(at, piece)});
    at += piece;
  }
  reads.push_back({-103, ""});
  return reads;
}

// Input laid out as a choice byte, eight seed bytes and the wire: whether
// run (choice, wire, seed) gives the same outcome for two different cuttings
// of the wire; true for input too short for the head.
template <typename Run>
bool fuzzSameForTwoCuttings(const uint8_t* data, size_t size, Run run) {
  if (size < 9) return true;
  const uint64_t seed = fuzzSeedOf(data + 1);
  const std::string wire(reinterpret_cast<const char*>(data) + 9, size - 9);
  return run(data[0], wire, seed) == run(data[0], wire, ~seed);
}

// Everything the stream delivers until its first read that is not 0.
inline std::string fuzzReadRest(ZInputStream* stream) {
  std::string rest;
  char buffer[4096];
  for (;;) {
    uint64_t count = 0;
    const int32_t result = stream->read(buffer, sizeof buffer, &count);
    rest.append(buffer, count);
    if (result != 0) return rest;
  }
}
