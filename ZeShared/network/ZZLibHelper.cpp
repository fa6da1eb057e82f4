#include "network/ZZLibHelper.h"

#include <algorithm>
#include <limits>

#include "foundation/ZLogger.h"
#include "network/ZNetworkResults.h"

namespace {

constexpr char kLogTag[] = "ZZLibHelper";
constexpr int32_t kLogLevel = 2;

// zInflateData's output grows by at most this much per inflate step.
constexpr uint64_t kInflateDataChunk = 65536;

// zlib leaves msg null for some failures; its table has a text for each code.
const char* messageOf(const z_stream& stream, int code) { return stream.msg ? stream.msg : zError(code); }

// What one inflate or deflate step answered, as a result code.
int32_t stepResult(int code) {
  switch (code) {
    case Z_OK: return 0;
    case Z_STREAM_END: return kZResultEndOfStream;
    case Z_BUF_ERROR: return kZResultZLibNoProgress;
    default: return kZResultZLibError;
  }
}

// zlib counts a step's input and output in 32-bit lengths.
uInt stepLength(uint64_t length) {
  return static_cast<uInt>(std::min<uint64_t>(length, std::numeric_limits<uInt>::max()));
}

// After a gzip member: skips the zero bytes gzip allows as padding and, when
// anything else follows, sets the stream up for the next member, whose header
// check refuses what is not one. False when the input is used up.
bool startNextMember(z_stream& stream) {
  while (stream.avail_in > 0 && *stream.next_in == 0) {
    ++stream.next_in;
    --stream.avail_in;
  }
  if (stream.avail_in == 0) return false;
  inflateReset(&stream);
  return true;
}

}  // namespace

int zLibWindowBits(int32_t format) {
  switch (format) {
    case kZLibFormatRaw: return -MAX_WBITS;
    case kZLibFormatGZip: return MAX_WBITS + 16;
    default: return MAX_WBITS;
  }
}

ZSmartPtr<ZZLibHelper> ZZLibHelper::create(bool checkSums) {
  return ZSmartPtr<ZZLibHelper>(new ZZLibHelper(checkSums));
}

ZZLibHelper::~ZZLibHelper() {
  if (m_inflateReady) inflateEnd(&m_inflate);
  if (m_deflateReady) deflateEnd(&m_deflate);
}

void ZZLibHelper::resetInflate() {
  m_memberEnded = false;
  if (m_inflateReady) inflateReset(&m_inflate);
  if (m_fast) {
    m_fast->reset();
    m_fastRunning = true;
    m_inflate.total_in = 0;
    m_inflate.total_out = 0;
  }
}

int32_t ZZLibHelper::setUpInflate(int32_t format, const char* caller) {
  if (m_fast || m_inflateReady) return 0;
  if (m_fastAllowed && format != kZLibFormatGZip) m_fast = ZFastInflate::create(format != kZLibFormatRaw);
  m_fastRunning = m_fast != nullptr;
  return m_fast ? 0 : setUpZLibInflate(zLibWindowBits(format), caller);
}

// A failed set-up leaves the stream as it was, so the next call tries again.
int32_t ZZLibHelper::setUpZLibInflate(int windowBits, const char* caller) {
  if (m_inflateReady) return 0;
  const int code = inflateInit2(&m_inflate, windowBits);
  if (code != Z_OK) {
    zLog(kLogTag, nullptr, kLogLevel, "%s(): init error %d %s", caller, code, messageOf(m_inflate, code));
    return kZResultZLibError;
  }
  if (!m_checkSums) inflateValidate(&m_inflate, 0);
  m_inflateReady = true;
  return 0;
}

int ZZLibHelper::inflateStep(int flush) { return m_fastRunning ? fastStep() : inflate(&m_inflate, flush); }

int ZZLibHelper::fastStep() {
  const uint32_t inputBefore = m_inflate.avail_in;
  const uint32_t spaceBefore = m_inflate.avail_out;
  const int code = m_fast->step(&m_inflate.next_in, &m_inflate.avail_in, &m_inflate.next_out, &m_inflate.avail_out);
  m_inflate.total_in += inputBefore - m_inflate.avail_in;
  m_inflate.total_out += spaceBefore - m_inflate.avail_out;
  return code == ZFastInflate::kHandOver ? handOver() : code;
}

int ZZLibHelper::handOver() {
  m_fastRunning = false;
  if (setUpZLibInflate(MAX_WBITS, "handOver")) return Z_MEM_ERROR;
  inflateReset(&m_inflate);
  const Bytef* input = m_inflate.next_in;
  const uInt inputLength = m_inflate.avail_in;
  Bytef* output = m_inflate.next_out;
  const uInt space = m_inflate.avail_out;
  // The header alone, with no room to write: zlib judges it, and a bad one
  // fails here as it would have in one call.
  Bytef unused = 0;
  m_inflate.next_in = m_fast->header();
  m_inflate.avail_in = m_fast->headerLength();
  m_inflate.next_out = &unused;
  m_inflate.avail_out = 0;
  int code = inflate(&m_inflate, Z_SYNC_FLUSH);
  m_inflate.next_in = input;
  m_inflate.avail_in = inputLength;
  m_inflate.next_out = output;
  m_inflate.avail_out = space;
  if (code == Z_OK || code == Z_BUF_ERROR) code = inflate(&m_inflate, Z_SYNC_FLUSH);
  // The header was taken either way.
  return code == Z_BUF_ERROR ? Z_OK : code;
}

int32_t ZZLibHelper::decompressBuffer(const void* source, uint32_t sourceLength, void* destination, uint32_t capacity) {
  if (const int32_t result = setUpInflate(kZLibFormatZLib, "decompressBuffer")) return result;
  m_inflate.next_in = static_cast<const Bytef*>(source);
  m_inflate.avail_in = sourceLength;
  m_inflate.next_out = static_cast<Bytef*>(destination);
  m_inflate.avail_out = capacity;
  const int code = inflateStep(Z_SYNC_FLUSH);
  if (code == Z_OK) return 0;
  zLog(kLogTag, nullptr, kLogLevel, "decompressBuffer(): inflate error %d %s.", code, messageOf(m_inflate, code));
  zLog(kLogTag, nullptr, kLogLevel, "decompressBuffer(): initial src: %p %d dst: %p %d.", source, sourceLength,
       destination, capacity);
  zLog(kLogTag, nullptr, kLogLevel, "decompressBuffer(): now in: %p %d, out: %p %d.",
       static_cast<const void*>(m_inflate.next_in), m_inflate.avail_in, static_cast<const void*>(m_inflate.next_out),
       m_inflate.avail_out);
  return kZResultZLibError;
}

int32_t ZZLibHelper::decompressBufferPart(const uint8_t** source, uint32_t* sourceLength, uint8_t** destination,
                                          uint32_t* destinationSpace, bool syncFlush, int32_t format) {
  if (const int32_t result = setUpInflate(format, "decompressBufferPart")) return result;
  m_inflate.next_in = *source;
  m_inflate.avail_in = *sourceLength;
  m_inflate.next_out = *destination;
  m_inflate.avail_out = *destinationSpace;
  int code = Z_STREAM_END;
  for (;;) {
    if (m_memberEnded) {
      // A full output waits for the next call before a new member starts.
      if (m_inflate.avail_out == 0 && m_inflate.avail_in > 0) {
        code = Z_OK;
        break;
      }
      if (!startNextMember(m_inflate)) break;
      m_memberEnded = false;
    }
    code = inflateStep(syncFlush ? Z_SYNC_FLUSH : Z_NO_FLUSH);
    if (code != Z_STREAM_END || format != kZLibFormatGZip) break;
    m_memberEnded = true;
  }
  *source = m_inflate.next_in;
  *sourceLength = m_inflate.avail_in;
  *destination = m_inflate.next_out;
  *destinationSpace = m_inflate.avail_out;
  const int32_t result = stepResult(code);
  if (result == kZResultZLibError)
    zLog(kLogTag, nullptr, kLogLevel, "decompressBufferPart(): inflate error %d %s", code, messageOf(m_inflate, code));
  return result;
}

int32_t ZZLibHelper::compressBufferPart(const uint8_t** source, uint32_t* sourceLength, uint8_t** destination,
                                        uint32_t* destinationSpace, int32_t flushMode, int32_t format, int32_t level) {
  if (!m_deflateReady) {
    const int code = deflateInit2(&m_deflate, level, Z_DEFLATED, zLibWindowBits(format), 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK) {
      zLog(kLogTag, nullptr, kLogLevel, "compressBufferPart(): init error %d %s", code, messageOf(m_deflate, code));
      return kZResultZLibError;
    }
    m_deflateReady = true;
  }
  const bool input = source && sourceLength;
  m_deflate.next_in = input ? *source : nullptr;
  m_deflate.avail_in = input ? *sourceLength : 0;
  m_deflate.next_out = *destination;
  m_deflate.avail_out = *destinationSpace;
  const int code = deflate(&m_deflate, flushMode);
  if (input) {
    *source = m_deflate.next_in;
    *sourceLength = m_deflate.avail_in;
  }
  *destination = m_deflate.next_out;
  *destinationSpace = m_deflate.avail_out;
  return stepResult(code);
}

int32_t ZZLibHelper::uncompress(const void* source, uint64_t sourceLength, void* destination,
                                uint64_t* destinationLength) {
  uLongf length = *destinationLength;
  const int code =
      ::uncompress(static_cast<Bytef*>(destination), &length, static_cast<const Bytef*>(source), sourceLength);
  *destinationLength = length;
  switch (code) {
    case Z_OK: return 0;
    case Z_BUF_ERROR: return kZResultZLibNoProgress;
    default: return kZResultFail;
  }
}

namespace {

// Runs a stream set up for inflating over the whole input into output, and
// answers 0 only at the compressed stream's end (for gzip, the last member's).
int32_t inflateWhole(z_stream& stream, bool gzip, const uint8_t* input, uint64_t inputLength, ZMutableData* output,
                     uint64_t maximumLength) {
  uint64_t inputLeft = inputLength;
  for (;;) {
    if (stream.avail_in == 0 && inputLeft > 0) {
      stream.next_in = input + (inputLength - inputLeft);
      stream.avail_in = stepLength(inputLeft);
      inputLeft -= stream.avail_in;
    }
    // One byte more than the cap allows shows that the output goes beyond it.
    const uint64_t produced = output->length();
    const uint64_t room = maximumLength - produced;
    const uint64_t chunk = room >= kInflateDataChunk ? kInflateDataChunk : room + 1;
    if (const int32_t grown = output->setLength(produced + chunk)) return grown;
    stream.next_out = output->mutableBytes() + produced;
    stream.avail_out = static_cast<uInt>(chunk);
    const int code = inflate(&stream, Z_NO_FLUSH);
    output->setLength(produced + chunk - stream.avail_out);
    if (output->length() > maximumLength) return kZResultOverflow;
    switch (code) {
      case Z_STREAM_END:
        if (!gzip) return 0;
        // More members may follow.
        for (;;) {
          if (startNextMember(stream)) break;
          if (inputLeft == 0) return 0;
          stream.next_in = input + (inputLength - inputLeft);
          stream.avail_in = stepLength(inputLeft);
          inputLeft -= stream.avail_in;
        }
        break;
      case Z_OK: break;
      // With output space given, no progress means the input ran out first.
      case Z_BUF_ERROR: return kZResultFail;
      default: return kZResultZLibError;
    }
  }
}

}  // namespace

ZSmartPtr<ZMutableData> zInflateData(const ZData* data, int32_t format, uint64_t maximumLength, int32_t* result) {
  int32_t code = kZResultInvalidArguments;
  ZSmartPtr<ZMutableData> output;
  if (data) {
    z_stream stream{};
    code = kZResultZLibError;
    if (inflateInit2(&stream, zLibWindowBits(format)) == Z_OK) {
      output = ZMutableData::create();
      code =
          inflateWhole(stream, format == kZLibFormatGZip, data->bytes(), data->length(), output.get(), maximumLength);
      inflateEnd(&stream);
    }
  }
  if (result) *result = code;
  return code == 0 ? output : nullptr;
}
