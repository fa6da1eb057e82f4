#pragma once
// System sounds: short uncompressed AIFF files registered once and played by
// id. This host has no sound device; the null device it plays on records
// every sound played, in order, for whoever asks.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/ZString.h"

// What an AIFF file's COMM and SSND chunks say.
struct UIAIFFInfo {
  uint16_t channels = 0;
  uint32_t frames = 0;
  uint16_t bitsPerSample = 0;
  double sampleRate = 0;
  // Where the samples start in the file and how many bytes they take.
  size_t samplesOffset = 0;
  size_t samplesLength = 0;
};

namespace uisystemsound {

inline constexpr int32_t kNoError = 0;
// The file is missing or unreadable.
inline constexpr int32_t kFileNotFound = -43;
// The file is no uncompressed AIFF with its sample data whole.
inline constexpr int32_t kInvalidFile = -50;

// Reads the form, its COMM and SSND chunks: kNoError with the info filled,
// or kInvalidFile for anything truncated, inconsistent or compressed.
int32_t parseAIFF(const uint8_t* bytes, size_t length, UIAIFFInfo* info);

// Registers the file as a sound: a new id above 0, or 0 with the result.
int32_t create(const ZString* path, uint32_t* soundID);
// Unknown ids are ignored.
void play(uint32_t soundID);
void dispose(uint32_t soundID);

// The ids played on the null device since the last clear.
std::vector<uint32_t> playedSounds();
void clearPlayedSounds();

}  // namespace uisystemsound
