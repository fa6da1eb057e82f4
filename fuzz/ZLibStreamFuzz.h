#pragma once
// What the gzip and zlib stream targets share. The first two bytes of an input
// steer how it is fed, the rest is the compressed data:
//   byte 0, bits 0-5: source piece size - 1; bit 6: sync flush in the round
//     trip; bit 7: a compressed length (the data's length less byte 1's low
//     four bits) instead of none;
//   byte 1: read size - 1, times 37.
// The inflating stream must agree with a whole-buffer inflation of the same
// bytes, result code and output, and what the deflating stream writes must
// inflate back to the data.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ZStream.h"
#include "network/ZGUnZipStream.h"
#include "network/ZGZipStream.h"
#include "network/ZZLibHelper.h"
#include "tests/foundation/StreamTestSupport.h"

namespace zlib_fuzz {

// Longer inputs only slow the search down; a bomb of this size inflates to a
// few megabytes at most.
inline constexpr size_t kMaximumInput = 4096;

inline void silenceLog() {
  // Damaged data is logged line by line; thousands of lines a second would
  // only slow the run down.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

// Reads the stream to its end or a failure; the code that ended it.
inline int32_t readAll(ZGUnZipStream* stream, uint64_t readSize, std::string* output) {
  std::vector<char> buffer(readSize);
  for (;;) {
    uint64_t count = 0;
    const int32_t result = stream->read(buffer.data(), readSize, &count);
    if (count > readSize || (result != 0 && count != 0)) std::abort();
    output->append(buffer.data(), count);
    if (result == -102) {
      if (stream->waitForDataWithTimeout(1) != 0) std::abort();
      continue;
    }
    if (result != 0) return result;
    if (count == 0) std::abort();
  }
}

inline void checkInflate(int32_t format, const uint8_t* control, const std::string& compressed) {
  const size_t pieceSize = (control[0] & 63) + 1;
  const uint64_t readSize = control[1] * 37 + 1;
  const bool limited = control[0] & 0x80;
  const int64_t shortBy = control[1] & 15;
  const int64_t length = limited ? std::max<int64_t>(0, static_cast<int64_t>(compressed.size()) - shortBy) : -1;

  std::vector<ScriptedRead> arrivals;
  for (size_t at = 0; at < compressed.size(); at += pieceSize)
    arrivals.push_back({0, compressed.substr(at, pieceSize)});
  arrivals.push_back({-103, ""});
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({}, arrivals);
  ZSmartPtr<ZGUnZipStream> stream = ZGUnZipStream::create(format);
  stream->setSourceStream(source.get());
  stream->setCompressedLength(length);
  std::string streamed;
  const int32_t result = readAll(stream.get(), readSize, &streamed);
  if (result != -103 && result != -1 && result != -130) std::abort();
  if (length >= 0 && source->totalBytesRead() > static_cast<uint64_t>(length)) std::abort();
  if (stream->totalBytesRead() != streamed.size()) std::abort();

  const std::string seen = compressed.substr(0, length >= 0 ? static_cast<size_t>(length) : compressed.size());
  int32_t whole = 1;
  ZSmartPtr<ZMutableData> inflated =
      zInflateData(ZData::createWithBytes(seen.data(), seen.size()).get(), format, UINT64_MAX, &whole);
  if (result == -103) {
    if (whole != 0) std::abort();
    if (std::string(reinterpret_cast<const char*>(inflated->bytes()), inflated->length()) != streamed) std::abort();
  } else if (whole != result) {
    std::abort();
  }
}

inline void checkRoundTrip(int32_t format, bool syncFlush, const std::string& bytes) {
  ZSmartPtr<ZMutableData> compressed = ZMutableData::create();
  ZSmartPtr<ZGZipStream> zip = ZGZipStream::create(format);
  zip->setDestination(ZDataOutputStream::create(compressed.get()).get());
  const size_t half = bytes.size() / 2;
  if (half > 0 && zip->write(bytes.data(), half) != 0) std::abort();
  if (syncFlush) {
    zip->setSyncFlush(true);
    if (zip->flush() != 0) std::abort();
    zip->setSyncFlush(false);
  }
  if (bytes.size() > half && zip->write(bytes.data() + half, bytes.size() - half) != 0) std::abort();
  if (zip->flush() != 0) std::abort();
  int32_t result = 1;
  ZSmartPtr<ZMutableData> back = zInflateData(compressed.get(), format, bytes.size(), &result);
  if (result != 0) std::abort();
  if (std::string(reinterpret_cast<const char*>(back->bytes()), back->length()) != bytes) std::abort();
}

inline int fuzzStreams(int32_t format, const uint8_t* input, size_t size) {
  if (size < 2 || size > kMaximumInput) return 0;
  const std::string rest(reinterpret_cast<const char*>(input) + 2, size - 2);
  checkInflate(format, input, rest);
  checkRoundTrip(format, input[0] & 0x40, rest);
  return 0;
}

}  // namespace zlib_fuzz
