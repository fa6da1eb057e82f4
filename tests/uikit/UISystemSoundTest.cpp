// The system sounds: the AIFF reader takes whole uncompressed files and
// refuses every truncated or inconsistent one, and the null device records
// what is played.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UISystemSound.h"

namespace {

void put32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}
void put16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xFF));
}

struct Form {
  uint16_t channels = 1;
  uint32_t frames = 8;
  uint16_t bits = 16;
  // 44,100 Hz as an 80-bit extended float.
  std::string rate = std::string("\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10);
  int64_t soundBytes = -1;
  std::string before;

  std::string bytes() const {
    std::string comm = "COMM";
    put32(comm, 18);
    put16(comm, channels);
    put32(comm, frames);
    put16(comm, bits);
    comm += rate;
    const size_t samples = soundBytes >= 0 ? size_t(soundBytes) : size_t(frames) * channels * ((bits + 7) / 8);
    std::string sound = "SSND";
    put32(sound, static_cast<uint32_t>(8 + samples));
    put32(sound, 0);
    put32(sound, 0);
    sound += std::string(samples, '\x01');
    std::string form = "FORM";
    put32(form, static_cast<uint32_t>(4 + before.size() + comm.size() + sound.size()));
    return form + "AIFF" + before + comm + sound;
  }
};

int32_t parse(const std::string& bytes, UIAIFFInfo* info) {
  return uisystemsound::parseAIFF(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info);
}

TEST(UIAIFFReader, AWholeFileGivesItsFormatAndSamples) {
  Form form;
  form.channels = 2;
  form.before = std::string(
      "NAME\x00\x00\x00\x03"
      "abc\x00",
      12);
  const std::string bytes = form.bytes();
  UIAIFFInfo info;
  ASSERT_EQ(parse(bytes, &info), uisystemsound::kNoError);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.frames, 8u);
  EXPECT_EQ(info.bitsPerSample, 16);
  EXPECT_DOUBLE_EQ(info.sampleRate, 44100.0);
  EXPECT_EQ(info.samplesLength, 32u);
  EXPECT_EQ(info.samplesOffset, bytes.size() - 32) << "past an odd chunk's pad byte";
}

TEST(UIAIFFReader, BrokenFilesAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string whole = Form().bytes();
  Form fewer;
  fewer.soundBytes = 15;
  Form noChannels;
  noChannels.channels = 0;
  Form wideSamples;
  wideSamples.bits = 33;
  Form noRate;
  noRate.rate = std::string(10, '\0');
  std::string longChunk = whole;
  longChunk[16] = '\x7F';  // COMM's size past the form
  std::string longForm = whole;
  longForm[4] = '\x7F';  // the form past the file
  std::string compressed = whole;
  compressed.replace(8, 4, "AIFC");
  const Case cases[] = {
      {"empty", ""},
      {"cut in the header", whole.substr(0, 10)},
      {"cut in the samples", whole.substr(0, whole.size() - 1)},
      {"fewer samples than frames", fewer.bytes()},
      {"no channels", noChannels.bytes()},
      {"more than 32 bits", wideSamples.bytes()},
      {"no sample rate", noRate.bytes()},
      {"a chunk past the form", longChunk},
      {"a form past the file", longForm},
      {"compressed", compressed},
      {"cut after the COMM chunk", whole.substr(0, 12 + 26)},
  };
  for (const Case& c : cases) {
    UIAIFFInfo info;
    EXPECT_EQ(parse(c.bytes, &info), uisystemsound::kInvalidFile) << c.name;
  }
}

TEST(UISystemSound, ASoundPlaysOnTheNullDeviceUntilDisposed) {
  const std::string path = std::filesystem::temp_directory_path() / "calyra-system-sound.aiff";
  std::ofstream(path, std::ios::binary) << Form().bytes();
  uint32_t id = 0;
  ASSERT_EQ(uisystemsound::create(zString(path).get(), &id), uisystemsound::kNoError);
  EXPECT_NE(id, 0u);
  uisystemsound::clearPlayedSounds();
  uisystemsound::play(id);
  uisystemsound::play(id + 1000);
  EXPECT_EQ(uisystemsound::playedSounds(), std::vector<uint32_t>{id}) << "unknown ids are not played";
  uisystemsound::dispose(id);
  uisystemsound::play(id);
  EXPECT_EQ(uisystemsound::playedSounds().size(), 1u);
  std::filesystem::remove(path);

  uint32_t missing = 7;
  EXPECT_EQ(uisystemsound::create(zString(path).get(), &missing), uisystemsound::kFileNotFound);
  EXPECT_EQ(missing, 0u);
}

}  // namespace
