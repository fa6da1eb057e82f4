#include "security/ZCryptStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/ZData.h"
#include "foundation/ZRandom.h"
#include "foundation/ZResultCodes.h"
#include "security/ZAESCryptor.h"

namespace {

constexpr uint32_t kBlock = static_cast<uint32_t>(kZAESBlockSize);
// The length field at the start of a frame, and the data that fits behind it
// in the frame's first block.
constexpr uint32_t kLengthField = 2;
constexpr uint32_t kHeadData = kBlock - kLengthField;

// Ciphertext bytes of a frame carrying this many data bytes.
uint64_t frameSize(uint64_t length) { return (length + kLengthField + kBlock - 1) / kBlock * kBlock; }

// Puts a cipher for a 16-byte key, chained from the zero vector, in place of
// the stream's, under the stream's mutex; no cipher when the key is refused.
int32_t replaceCryptor(const ZData* key, ZMutexInline& mutex, ZSmartPtr<ZAESCryptorCBC>* cryptor) {
  ZSmartPtr<ZAESCryptorCBC> made;
  int32_t result = kZResultInvalidArguments;
  if (key && key->length() == kZCryptStreamKeyLength) {
    made = ZAESCryptorCBC::create(key->bytes(), kZCryptStreamKeyLength * 8, nullptr);
    result = made ? 0 : kZResultNotImplemented;
  }
  std::lock_guard lock(mutex);
  *cryptor = made;
  return result;
}

}  // namespace

ZSmartPtr<ZCryptOutputStream> ZCryptOutputStream::create(ZOutputStream* destination) {
  if (!destination) return nullptr;
  return ZSmartPtr<ZCryptOutputStream>(new ZCryptOutputStream(destination));
}

ZCryptOutputStream::ZCryptOutputStream(ZOutputStream* destination)
    : m_destination(destination),
      m_destinationAsync(zCastBorrowed<MOutputStreamAsyncWrite>(destination)),
      m_frames(ZMutableData::createWithCapacity(kZCryptStreamMaximumFrame + kBlock)) {}

ZCryptOutputStream::~ZCryptOutputStream() = default;

int32_t ZCryptOutputStream::setKey(const ZData* key) { return replaceCryptor(key, m_cryptMutex, &m_cryptor); }

int32_t ZCryptOutputStream::writeCheck() const {
  if (isCancelled()) return kZResultCancelled;
  if (!m_cryptor) return kZResultNotReady;
  return m_failure;
}

int32_t ZCryptOutputStream::write(const void* bytes, uint64_t length) {
  if (length == 0) return 0;
  if (!bytes) return kZResultInvalidArguments;
  std::lock_guard lock(m_cryptMutex);
  if (const int32_t refused = writeCheck(); refused < 0) return refused;
  const auto* at = static_cast<const uint8_t*>(bytes);
  uint64_t remaining = length;
  while (remaining > 0) {
    const uint64_t chunk = std::min(remaining, kZCryptStreamMaximumChunk);
    m_frames->setLength(0);
    int32_t result = appendFrame(at, chunk);
    // The mutex stays held while the destination writes: a second writer must
    // not chain its blocks in before these have left.
    if (result == 0) result = m_destination->write(m_frames->bytes(), m_frames->length());
    if (result < 0) {
      m_failure = result;
      return result;
    }
    addBytesWritten(chunk);
    at += chunk;
    remaining -= chunk;
  }
  return 0;
}

int32_t ZCryptOutputStream::appendFrames(const uint8_t* bytes, uint64_t length) {
  while (length > 0) {
    const uint64_t chunk = std::min(length, kZCryptStreamMaximumChunk);
    if (const int32_t result = appendFrame(bytes, chunk); result < 0) return result;
    bytes += chunk;
    length -= chunk;
  }
  return 0;
}

int32_t ZCryptOutputStream::appendFrame(const uint8_t* chunk, uint64_t length) {
  const uint64_t start = m_frames->length();
  const uint64_t size = frameSize(length) + (m_leadPending ? kBlock : 0);
  if (const int32_t grown = m_frames->setLength(start + size); grown < 0) return grown;
  uint8_t* out = m_frames->mutableBytes() + start;
  uint8_t block[kBlock];
  if (m_leadPending) {
    if (const int32_t drawn = randomBytes(block, kBlock); drawn < 0) return drawn;
    if (const int32_t result = m_cryptor->encryptBytes(block, kBlock, out); result < 0) return result;
    out += kBlock;
    m_leadPending = false;
  }
  // The head block: the length, then as much data as fits, then padding.
  const uint64_t head = std::min<uint64_t>(length, kHeadData);
  block[0] = static_cast<uint8_t>(length >> 8);
  block[1] = static_cast<uint8_t>(length);
  std::memcpy(block + kLengthField, chunk, head);
  if (head < kHeadData) {
    if (const int32_t drawn = randomBytes(block + kLengthField + head, kHeadData - head); drawn < 0) return drawn;
  }
  if (const int32_t result = m_cryptor->encryptBytes(block, kBlock, out); result < 0) return result;
  out += kBlock;
  // Whole data blocks straight from the caller's bytes, then the padded tail.
  const uint64_t rest = length - head;
  const uint64_t whole = rest / kBlock * kBlock;
  if (whole > 0) {
    if (const int32_t result = m_cryptor->encryptBytes(chunk + head, whole, out); result < 0) return result;
    out += whole;
  }
  const uint64_t tail = rest - whole;
  if (tail > 0) {
    std::memcpy(block, chunk + head + whole, tail);
    if (const int32_t drawn = randomBytes(block + tail, kBlock - tail); drawn < 0) return drawn;
    if (const int32_t result = m_cryptor->encryptBytes(block, kBlock, out); result < 0) return result;
  }
  return 0;
}

int32_t ZCryptOutputStream::randomBytes(uint8_t* out, uint64_t length) {
  // Drawn from the secure generator a pool at a time: a system call per
  // frame would cost small writes more than their encryption.
  while (length > 0) {
    if (m_randomUsed == sizeof m_randomPool) {
      if (zRandomBytes(m_randomPool, sizeof m_randomPool) < 0) return kZResultFail;
      m_randomUsed = 0;
    }
    const uint64_t piece = std::min<uint64_t>(length, sizeof m_randomPool - m_randomUsed);
    std::memcpy(out, m_randomPool + m_randomUsed, piece);
    m_randomUsed += piece;
    out += piece;
    length -= piece;
  }
  return 0;
}

void ZCryptOutputStream::cancel() {
  ZOutputStream::cancel();
  m_destination->cancel();
}

int32_t ZCryptOutputStream::writeAsync(ZRunLoop* runLoop, const void* bytes, uint64_t length,
                                       ZOutputStreamAsyncCompletion* completion) {
  if (!m_destinationAsync) return kZResultNotImplemented;
  if (length == 0) return 0;
  if (!bytes) return kZResultInvalidArguments;
  std::lock_guard lock(m_cryptMutex);
  if (const int32_t refused = writeCheck(); refused < 0) return refused;
  // One call with every frame: a destination may keep only the bytes of its
  // latest call while it is not ready to send.
  m_frames->setLength(0);
  int32_t result = appendFrames(static_cast<const uint8_t*>(bytes), length);
  if (result == 0) result = m_destinationAsync->writeAsync(runLoop, m_frames->bytes(), m_frames->length(), completion);
  if (result < 0) {
    m_failure = result;
    return result;
  }
  addBytesWritten(length);
  return result;
}

void ZCryptOutputStream::cancelAsyncWrite() {
  std::lock_guard lock(m_cryptMutex);
  if (m_destinationAsync) m_destinationAsync->cancelAsyncWrite();
}

ZSmartPtr<ZStream> ZCryptOutputStream::substream() { return ZSmartPtr<ZStream>(m_destination.get()); }

ZSmartPtr<ZCryptInputStream> ZCryptInputStream::create(ZInputStream* source) {
  if (!source) return nullptr;
  return ZSmartPtr<ZCryptInputStream>(new ZCryptInputStream(source));
}

ZCryptInputStream::ZCryptInputStream(ZInputStream* source) : m_source(source) {
  m_ring.reserve(kZCryptStreamMaximumFrame);
}

ZCryptInputStream::~ZCryptInputStream() = default;

int32_t ZCryptInputStream::setKey(const ZData* key) { return replaceCryptor(key, m_cryptMutex, &m_cryptor); }

bool ZCryptInputStream::hasBufferedProgress() const {
  if (m_blockWaiting > 0) return true;
  // A complete block gives data or a failure, except the lead block, which
  // gives nothing by itself.
  const uint64_t needed = m_leadPending ? 2 * kBlock : kBlock;
  return m_ring.count() + m_blockFill >= needed;
}

int32_t ZCryptInputStream::waitForDataWithTimeout(double seconds) {
  if (isCancelled()) return kZResultCancelled;
  {
    std::lock_guard lock(m_cryptMutex);
    if (!m_cryptor) return kZResultNotReady;
    // Buffered ciphertext would otherwise wait for bytes the source already
    // gave; the end and failures are for the read to report.
    if (m_failure || m_sourceStop < 0 || hasBufferedProgress()) return 0;
  }
  const int32_t waited = m_source->waitForDataWithTimeout(seconds);
  if (isCancelled()) return kZResultCancelled;
  return waited == kZResultEndOfStream ? 0 : waited;
}

int32_t ZCryptInputStream::read(void* buffer, uint64_t size, uint64_t* count) {
  if (count) *count = 0;
  if (isCancelled()) return kZResultCancelled;
  std::lock_guard lock(m_cryptMutex);
  if (!m_cryptor) return kZResultNotReady;
  if (m_failure) return m_failure;
  if (size == 0) return 0;
  if (!buffer) return kZResultInvalidArguments;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t delivered = 0;
  int32_t stop = kZResultWouldBlock;
  while (delivered < size) {
    if (m_blockWaiting > 0) {
      const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(m_blockWaiting, size - delivered));
      std::memcpy(out + delivered, m_block + m_blockPosition, piece);
      delivered += piece;
      m_blockPosition += piece;
      m_blockWaiting -= piece;
      continue;
    }
    // Whole data blocks before a frame's last one go straight from the ring
    // into the caller's buffer; the rest passes through the block buffer.
    if (const uint64_t run = directRun(size - delivered); run > 0) {
      if (const int32_t result = m_cryptor->decryptBytes(m_ring.readPointer(), run, out + delivered); result < 0) {
        stop = result;
        break;
      }
      m_ring.consume(run);
      m_frameRemaining -= run;
      delivered += run;
      continue;
    }
    int32_t result = nextBlock();
    if (result == 0) result = takeBlock();
    if (result < 0) {
      stop = result;
      break;
    }
  }
  // A bad frame length and a truncation stay: nothing after them can be read.
  if (stop == kZResultFail || stop == kZResultIncomplete) m_failure = stop;
  if (delivered == 0) return stop;
  // What stopped the read is reported by the next one.
  addBytesRead(delivered);
  if (count) *count = delivered;
  return 0;
}

uint64_t ZCryptInputStream::directRun(uint64_t room) const {
  if (m_atFrameHead || m_leadPending || m_blockFill > 0 || m_frameRemaining <= kBlock) return 0;
  const uint64_t run = std::min({room, m_ring.contiguousReadLength(), m_frameRemaining - kBlock});
  return run / kBlock * kBlock;
}

int32_t ZCryptInputStream::nextBlock() {
  while (m_blockFill < kBlock) {
    if (m_ring.count() == 0) {
      const int32_t filled = fillRing();
      if (filled == kZResultEndOfStream) {
        // Only a stream that ends between frames has ended cleanly.
        const bool betweenFrames = m_blockFill == 0 && m_atFrameHead;
        return betweenFrames ? kZResultEndOfStream : kZResultIncomplete;
      }
      if (filled < 0) return filled;
    }
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(kBlock - m_blockFill, m_ring.count()));
    m_ring.read(m_block + m_blockFill, piece);
    m_blockFill += piece;
  }
  m_blockFill = 0;
  return m_cryptor->decryptBytes(m_block, kBlock, nullptr);
}

int32_t ZCryptInputStream::takeBlock() {
  if (m_leadPending) {
    m_leadPending = false;
    return 0;
  }
  if (!m_atFrameHead) {
    m_frameRemaining -= kBlock;
    m_blockPosition = 0;
    m_blockWaiting = m_frameRemaining == 0 ? m_lastBlockCount : kBlock;
    m_atFrameHead = m_frameRemaining == 0;
    return 0;
  }
  const uint32_t length = static_cast<uint32_t>(m_block[0]) << 8 | m_block[1];
  // A writer never sends an empty or oversized frame: such a length means
  // corrupt data or another key, and what follows cannot be framed.
  // Corrupt data, or data encrypted with another key.
  if (length == 0 || length > kZCryptStreamMaximumChunk) return kZResultFail;
  m_blockPosition = kLengthField;
  if (length <= kHeadData) {
    m_blockWaiting = length;
    return 0;
  }
  m_blockWaiting = kHeadData;
  m_frameRemaining = frameSize(length) - kBlock;
  m_lastBlockCount = (length - kHeadData - 1) % kBlock + 1;
  m_atFrameHead = false;
  return 0;
}

int32_t ZCryptInputStream::fillRing() {
  if (m_sourceStop < 0) return m_sourceStop;
  // Empty here, so starting over gives the longest run of free space.
  m_ring.clear();
  while (m_ring.freeSpace() > 0) {
    const uint64_t room = m_ring.contiguousWriteLength();
    uint64_t got = 0;
    const int32_t result = m_source->read(m_ring.writePointer(), room, &got);
    if (result >= 0 || result == kZResultEndOfStream) m_ring.commitWrite(std::min(got, room));
    if (result == kZResultWouldBlock || (result >= 0 && got == 0)) break;
    if (result < 0) {
      // The end or a failure of the source is final; it is reported once the
      // bytes that came before it are used up.
      m_sourceStop = result;
      break;
    }
  }
  if (m_ring.count() > 0) return 0;
  return m_sourceStop < 0 ? m_sourceStop : kZResultWouldBlock;
}

ZSmartPtr<MRunLoopSource> ZCryptInputStream::runLoopSource() { return m_source->runLoopSource(); }

ZSmartPtr<ZStream> ZCryptInputStream::substream() { return ZSmartPtr<ZStream>(m_source.get()); }
