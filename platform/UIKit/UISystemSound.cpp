#include "platform/UIKit/UISystemSound.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "foundation/ZData.h"

namespace {

uint32_t bigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint16_t bigEndian16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The 80-bit extended float of the sample rate.
double extended80(const uint8_t* p) {
  const int exponent = ((p[0] & 0x7F) << 8) | p[1];
  uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa = (mantissa << 8) | p[2 + i];
  if (exponent == 0 && mantissa == 0) return 0;
  const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (p[0] & 0x80) ? -value : value;
}

constexpr size_t kCommLength = 18;
constexpr size_t kChunkHeader = 8;

struct Registry {
  std::mutex mutex;
  std::map<uint32_t, UIAIFFInfo> sounds;
  std::vector<uint32_t> played;
  uint32_t nextID = 1;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

namespace uisystemsound {

int32_t parseAIFF(const uint8_t* bytes, size_t length, UIAIFFInfo* info) {
  if (!bytes || length < 12 || std::memcmp(bytes, "FORM", 4) != 0 || std::memcmp(bytes + 8, "AIFF", 4) != 0) {
    return kInvalidFile;
  }
  // The form may claim less than the file holds, never more.
  const uint64_t formEnd = uint64_t(bigEndian32(bytes + 4)) + kChunkHeader;
  if (formEnd > length) return kInvalidFile;
  UIAIFFInfo found;
  bool haveComm = false;
  bool haveSound = false;
  uint64_t offset = 12;
  while (offset + kChunkHeader <= formEnd) {
    const uint8_t* chunk = bytes + offset;
    const uint64_t size = bigEndian32(chunk + 4);
    const uint64_t body = offset + kChunkHeader;
    if (size > formEnd - body) return kInvalidFile;
    if (std::memcmp(chunk, "COMM", 4) == 0) {
      if (size < kCommLength) return kInvalidFile;
      found.channels = bigEndian16(bytes + body);
      found.frames = bigEndian32(bytes + body + 2);
      found.bitsPerSample = bigEndian16(bytes + body + 6);
      found.sampleRate = extended80(bytes + body + 8);
      haveComm = true;
    } else if (std::memcmp(chunk, "SSND", 4) == 0) {
      if (size < 8) return kInvalidFile;
      const uint64_t dataOffset = bigEndian32(bytes + body);
      if (dataOffset > size - 8) return kInvalidFile;
      found.samplesOffset = static_cast<size_t>(body + 8 + dataOffset);
      found.samplesLength = static_cast<size_t>(size - 8 - dataOffset);
      haveSound = true;
    }
    // Chunks are padded to an even length.
    offset = body + size + (size & 1);
  }
  if (!haveComm || !haveSound || found.channels == 0 || found.bitsPerSample == 0 || found.bitsPerSample > 32 ||
      !(found.sampleRate > 0)) {
    return kInvalidFile;
  }
  const uint64_t frameBytes = uint64_t(found.channels) * ((found.bitsPerSample + 7) / 8);
  if (uint64_t(found.frames) * frameBytes > found.samplesLength) return kInvalidFile;
  *info = found;
  return kNoError;
}

int32_t create(const ZString* path, uint32_t* soundID) {
  *soundID = 0;
  const ZSmartPtr<ZData> data = path ? ZData::createWithContentsOfFile(path) : nullptr;
  if (!data) return kFileNotFound;
  UIAIFFInfo info;
  const int32_t result = parseAIFF(data->bytes(), static_cast<size_t>(data->length()), &info);
  if (result != kNoError) return result;
  Registry& sounds = registry();
  const std::lock_guard lock(sounds.mutex);
  *soundID = sounds.nextID++;
  sounds.sounds[*soundID] = info;
  return kNoError;
}

void play(uint32_t soundID) {
  Registry& sounds = registry();
  const std::lock_guard lock(sounds.mutex);
  if (sounds.sounds.contains(soundID)) sounds.played.push_back(soundID);
}

void dispose(uint32_t soundID) {
  Registry& sounds = registry();
  const std::lock_guard lock(sounds.mutex);
  sounds.sounds.erase(soundID);
}

std::vector<uint32_t> playedSounds() {
  Registry& sounds = registry();
  const std::lock_guard lock(sounds.mutex);
  return sounds.played;
}

void clearPlayedSounds() {
  Registry& sounds = registry();
  const std::lock_guard lock(sounds.mutex);
  sounds.played.clear();
}

}  // namespace uisystemsound
