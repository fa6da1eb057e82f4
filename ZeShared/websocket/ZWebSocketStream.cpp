#include "websocket/ZWebSocketStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/ZRandom.h"
#include "network/ZNetworkResults.h"
#include "network/ZSocket.h"

namespace {

constexpr uint8_t kFinBit = 0x80;
constexpr uint8_t kReservedBits = 0x70;
constexpr uint8_t kOpcodeBits = 0x0F;
constexpr uint8_t kMaskBit = 0x80;
constexpr uint8_t kLengthBits = 0x7F;
constexpr uint8_t kLength16 = 126;
constexpr uint8_t kLength64 = 127;
constexpr uint8_t kOpcodeContinuation = 0;
constexpr uint8_t kOpcodeText = 1;
constexpr uint8_t kOpcodeBinary = 2;

uint64_t bigEndian(const uint8_t* bytes, uint32_t size) {
  uint64_t value = 0;
  for (uint32_t index = 0; index < size; ++index) value = value << 8 | bytes[index];
  return value;
}

}  // namespace

void zWebSocketApplyMask(uint8_t* out, const uint8_t* in, uint64_t length, const uint8_t key[4], uint64_t offset) {
  uint8_t rotated[8];
  for (uint32_t index = 0; index < 8; ++index) rotated[index] = key[(offset + index) % 4];
  uint64_t word;
  std::memcpy(&word, rotated, sizeof word);
  uint64_t done = 0;
  for (; done + 8 <= length; done += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, in + done, sizeof chunk);
    chunk ^= word;
    std::memcpy(out + done, &chunk, sizeof chunk);
  }
  for (; done < length; ++done) out[done] = in[done] ^ rotated[done % 8];
}

// --- Reading.

ZSmartPtr<ZWebSocketInputStream> ZWebSocketInputStream::create(ZInputStream* source) {
  if (!source) return nullptr;
  return ZSmartPtr<ZWebSocketInputStream>(new ZWebSocketInputStream(source));
}

ZWebSocketInputStream::ZWebSocketInputStream(ZInputStream* source) : m_source(source) {}

ZWebSocketInputStream::~ZWebSocketInputStream() = default;

int32_t ZWebSocketInputStream::waitForDataWithTimeout(double seconds) {
  if (isCancelled()) return kZResultCancelled;
  {
    std::lock_guard lock(m_frameMutex);
    if (m_failure) return 0;
  }
  const int32_t waited = m_source->waitForDataWithTimeout(seconds);
  return isCancelled() ? kZResultCancelled : waited;
}

int32_t ZWebSocketInputStream::sourceEnded() {
  if (m_state == State::Header && m_held == 0) return kZResultEndOfStream;
  m_failure = kZWebSocketTruncated;
  return m_failure;
}

int32_t ZWebSocketInputStream::assembleHeader() {
  while (m_state == State::Header) {
    uint64_t got = 0;
    const int32_t result = m_source->read(m_header + m_held, m_needed - m_held, &got);
    if (result == kZResultEndOfStream) return sourceEnded();
    if (result < 0) return result;
    if (got == 0) return kZResultWouldBlock;
    m_held += static_cast<uint32_t>(std::min<uint64_t>(got, m_needed - m_held));
    if (const int32_t parsed = parseHeader(); parsed < 0) return parsed;
  }
  return 0;
}

int32_t ZWebSocketInputStream::parseHeader() {
  if (m_held < m_needed) return 0;
  // Reserved bits mean an extension nobody negotiated: what follows cannot be
  // framed.
  if (m_header[0] & kReservedBits) return m_failure = kZWebSocketBadFrame;
  const uint8_t code = m_header[1] & kLengthBits;
  const bool masked = (m_header[1] & kMaskBit) != 0;
  const uint32_t lengthSize = code == kLength64 ? 8 : code == kLength16 ? 2 : 0;
  const uint32_t size = 2 + lengthSize + (masked ? 4 : 0);
  if (m_held < size) {
    m_needed = size;
    return 0;
  }
  m_fin = (m_header[0] & kFinBit) != 0;
  m_opcode = m_header[0] & kOpcodeBits;
  m_masked = masked;
  m_remaining = lengthSize ? bigEndian(m_header + 2, lengthSize) : code;
  // The top bit of a 64-bit length must be clear.
  if (lengthSize == 8 && (m_remaining >> 63)) return m_failure = kZWebSocketBadFrame;
  if (masked) std::memcpy(m_maskKey, m_header + 2 + lengthSize, 4);
  m_maskOffset = 0;
  switch (m_opcode) {
    case kOpcodeContinuation:
      m_state = m_messageKind == kOpcodeText     ? State::Text
                : m_messageKind == kOpcodeBinary ? State::Binary
                                                 : State::Control;
      break;
    case kOpcodeText:
      m_state = State::Text;
      m_messageKind = kOpcodeText;
      break;
    case kOpcodeBinary:
      m_state = State::Binary;
      m_messageKind = kOpcodeBinary;
      break;
    default:
      // Control frames leave the message kind alone, so a continuation after
      // a ping between fragments still belongs to its message.
      m_state = State::Control;
      break;
  }
  return 0;
}

int32_t ZWebSocketInputStream::read(void* buffer, uint64_t size, uint64_t* count) {
  if (count) *count = 0;
  if (isCancelled()) return kZResultCancelled;
  std::lock_guard lock(m_frameMutex);
  if (m_failure) return m_failure;
  if (const int32_t assembled = assembleHeader(); assembled < 0) return assembled;
  const uint64_t wanted = std::min(size, m_remaining);
  uint64_t got = 0;
  if (wanted > 0) {
    if (!buffer) return kZResultInvalidArguments;
    const int32_t result = m_source->read(buffer, wanted, &got);
    if (result == kZResultEndOfStream) return sourceEnded();
    if (result < 0) return result;
    got = std::min(got, wanted);
    if (m_masked) {
      auto* bytes = static_cast<uint8_t*>(buffer);
      zWebSocketApplyMask(bytes, bytes, got, m_maskKey, m_maskOffset);
    }
    m_maskOffset += got;
    m_remaining -= got;
  }
  const State state = m_state;
  if (m_remaining == 0) {
    m_held = 0;
    m_needed = 2;
    m_state = State::Header;
  }
  if (count) *count = got;
  addBytesRead(got);
  switch (state) {
    case State::Text: return kZWebSocketReadText;
    case State::Control: return kZWebSocketReadControl;
    default: return got == 0 ? kZResultWouldBlock : 0;
  }
}

void ZWebSocketInputStream::cancel() {
  m_source->cancel();
  ZInputStream::cancel();
}

ZSmartPtr<MRunLoopSource> ZWebSocketInputStream::runLoopSource() { return m_source->runLoopSource(); }

ZSmartPtr<ZSocket> ZWebSocketInputStream::socket() {
  MStreamSocketInfo* info = zCastBorrowed<MStreamSocketInfo>(m_source.get());
  return info ? info->socket() : nullptr;
}

// --- Writing.

ZSmartPtr<ZWebSocketOutputStream> ZWebSocketOutputStream::create(ZOutputStream* destination, bool masking) {
  if (!destination) return nullptr;
  return ZSmartPtr<ZWebSocketOutputStream>(new ZWebSocketOutputStream(destination, masking));
}

ZWebSocketOutputStream::ZWebSocketOutputStream(ZOutputStream* destination, bool masking)
    : m_destination(destination),
      m_destinationAsync(zCastBorrowed<MOutputStreamAsyncWrite>(destination)),
      m_masking(masking),
      m_frame(ZMutableData::createWithCapacity(32768)) {}

ZWebSocketOutputStream::~ZWebSocketOutputStream() = default;

int32_t ZWebSocketOutputStream::buildFrame(const void* bytes, uint64_t length) {
  const uint8_t code = length < kLength16 ? static_cast<uint8_t>(length) : length <= 0xFFFF ? kLength16 : kLength64;
  const uint32_t lengthSize = code == kLength64 ? 8 : code == kLength16 ? 2 : 0;
  const uint64_t headerSize = 2 + lengthSize + (m_masking ? 4 : 0);
  if (m_frame->setLength(headerSize + length) < 0) return kZResultFail;
  uint8_t* out = m_frame->mutableBytes();
  out[0] = kFinBit | kOpcodeBinary;
  out[1] = static_cast<uint8_t>((m_masking ? kMaskBit : 0) | code);
  for (uint32_t index = 0; index < lengthSize; ++index) {
    out[2 + index] = static_cast<uint8_t>(length >> (8 * (lengthSize - 1 - index)));
  }
  uint8_t* payload = out + headerSize;
  if (!m_masking) {
    if (length > 0) std::memcpy(payload, bytes, length);
    return 0;
  }
  // A client's masks must be unpredictable to anything on the path. The
  // payload is masked as it is copied, in one pass.
  uint8_t* key = out + 2 + lengthSize;
  if (zRandomBytes(key, 4) < 0) return kZResultFail;
  zWebSocketApplyMask(payload, static_cast<const uint8_t*>(bytes), length, key, 0);
  return 0;
}

int32_t ZWebSocketOutputStream::write(const void* bytes, uint64_t length) {
  if (length > 0 && !bytes) return kZResultInvalidArguments;
  if (isCancelled()) return kZResultCancelled;
  std::lock_guard lock(m_frameMutex);
  if (buildFrame(bytes, length) < 0) return kZResultFail;
  // Held while the destination writes: the frame buffer is shared, and frames
  // must not interleave on the wire.
  const int32_t result = m_destination->write(m_frame->bytes(), m_frame->length());
  if (result == 0) addBytesWritten(length);
  return result;
}

void ZWebSocketOutputStream::cancel() {
  m_destination->cancel();
  ZOutputStream::cancel();
}

int32_t ZWebSocketOutputStream::writeAsync(ZRunLoop* runLoop, const void* bytes, uint64_t length,
                                           ZOutputStreamAsyncCompletion* completion) {
  if (!m_destinationAsync) return kZResultFail;
  if (length > 0 && !bytes) return kZResultInvalidArguments;
  if (isCancelled()) return kZResultCancelled;
  std::lock_guard lock(m_frameMutex);
  if (buildFrame(bytes, length) < 0) return kZResultFail;
  const int32_t result = m_destinationAsync->writeAsync(runLoop, m_frame->bytes(), m_frame->length(), completion);
  if (result >= 0) addBytesWritten(length);
  return result;
}

void ZWebSocketOutputStream::cancelAsyncWrite() {
  if (m_destinationAsync) m_destinationAsync->cancelAsyncWrite();
}
