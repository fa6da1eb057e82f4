#include "app/vnc/RFBZlibStream.h"

#include <algorithm>
#include <limits>

#include "app/vnc/RFBNetworkSource.h"
#include "app/vnc/RFBWire.h"
#include "foundation/ZLogger.h"
#include "network/ZNetworkResults.h"

namespace {

constexpr char kLogTag[] = "RFBZlibStream";
constexpr int32_t kLogLevel = 2;
constexpr int32_t kMalformed = -1;
constexpr uint32_t kSinkSize = 256;

// zlib leaves msg null for some failures; its table has a text for each code.
const char* messageOf(const z_stream& stream, int code) { return stream.msg ? stream.msg : zError(code); }

}  // namespace

RFBZlibStream::~RFBZlibStream() {
  if (m_ready) inflateEnd(&m_state);
}

// A failed set-up leaves the stream as it was, so the next call tries again.
int32_t RFBZlibStream::setUp() {
  if (m_ready) return 0;
  m_state = z_stream{};
  const int code = inflateInit(&m_state);
  if (code != Z_OK) {
    zLog(kLogTag, nullptr, kLogLevel, "inflateInit() error %d %s", code, messageOf(m_state, code));
    return kZResultZLibError;
  }
  inflateValidate(&m_state, 0);
  m_ready = true;
  return 0;
}

int32_t RFBZlibStream::readCompressed(RFBNetworkSource* source, uint64_t largest, uint32_t* length) {
  uint8_t field[4];
  if (const int32_t result = source->readExactly(field, 4); result != 0) return result;
  *length = rfbBE32(field);
  if (*length > largest) return kMalformed;
  return source->readIntoInputBuffer(*length, true);
}

int32_t RFBZlibStream::step(const uint8_t** input, uint32_t* length, uint8_t** output, uint32_t* space) {
  if (const int32_t result = setUp(); result != 0) return result;
  m_state.next_in = *input;
  m_state.avail_in = *length;
  m_state.next_out = *output;
  m_state.avail_out = *space;
  const int code = ::inflate(&m_state, Z_SYNC_FLUSH);
  *input = m_state.next_in;
  *length = m_state.avail_in;
  *output = m_state.next_out;
  *space = m_state.avail_out;
  if (code == Z_OK) return 0;
  if (code == Z_BUF_ERROR) return kZResultZLibNoProgress;
  // The stream's end comes in no encoding that uses it: the stream is then
  // as unusable as after bad data.
  zLog(kLogTag, nullptr, kLogLevel, "inflate() error %d %s", code, messageOf(m_state, code));
  return kZResultZLibError;
}

int32_t RFBZlibStream::inflate(const uint8_t* input, uint32_t length, uint8_t* output, uint64_t capacity,
                               uint64_t* produced) {
  *produced = 0;
  uint32_t left = length;
  uint8_t* to = output;
  // zlib counts its output in 32 bits; no caller's destination comes near.
  uint32_t space = static_cast<uint32_t>(std::min<uint64_t>(capacity, std::numeric_limits<uint32_t>::max()));
  bool overflow = false;
  uint64_t sunk = 0;
  uint8_t sink[kSinkSize];
  while (left > 0) {
    uint8_t* target = space > 0 ? to : sink;
    uint32_t targetSpace = space > 0 ? space : kSinkSize;
    const uint32_t before = targetSpace;
    const int32_t result = step(&input, &left, &target, &targetSpace);
    const uint32_t made = before - targetSpace;
    if (space > 0) {
      to += made;
      space -= made;
      *produced += made;
    } else if (made > 0) {
      // More pixels than the destination holds: the rectangle is bad, but
      // the rest of its bytes still belong to the stream. A stream that keeps
      // producing is cut off, so a few bytes cannot make it work forever.
      overflow = true;
      sunk += made;
      if (sunk > capacity) return kMalformed;
    }
    if (result == kZResultZLibNoProgress) break;
    if (result != 0) return result;
  }
  return overflow ? kMalformed : 0;
}
