#include "network/ZGZipStream.h"

#include <algorithm>
#include <limits>

#include "network/ZNetworkResults.h"

namespace {

// Compressed bytes sent to the destination per deflate step, at most.
constexpr uint32_t kOutputChunk = 128;

}  // namespace

ZSmartPtr<ZGZipStream> ZGZipStream::create(int32_t format) { return ZSmartPtr<ZGZipStream>(new ZGZipStream(format)); }

ZGZipStream::ZGZipStream(int32_t format) : m_format(format), m_helper(ZZLibHelper::create()) {}

ZGZipStream::~ZGZipStream() = default;

int32_t ZGZipStream::setDestination(ZOutputStream* destination) {
  std::lock_guard lock(m_mutex);
  m_destination.reset(destination);
  return 0;
}

int32_t ZGZipStream::setSyncFlush(bool syncFlush) {
  std::lock_guard lock(m_mutex);
  m_syncFlush = syncFlush;
  return 0;
}

int32_t ZGZipStream::checkReady() const {
  if (m_cancelled) return kZResultCancelled;
  return m_destination ? 0 : kZResultNotReady;
}

ZGZipStream::Step ZGZipStream::deflateStep(std::unique_lock<ZMutexInline>& fields, ZOutputStream* destination,
                                           const uint8_t** source, uint32_t* sourceLength, int32_t flushMode) {
  uint8_t chunk[kOutputChunk];
  uint8_t* output = chunk;
  uint32_t space = kOutputChunk;
  Step step;
  step.result = m_helper->compressBufferPart(source, sourceLength, &output, &space, flushMode, m_format, m_level);
  step.produced = kOutputChunk - space;
  step.ended = step.result == kZResultEndOfStream;
  if (step.ended) step.result = 0;
  if (step.result < 0 || step.produced == 0) return step;
  fields.unlock();
  step.result = destination->write(chunk, step.produced);
  fields.lock();
  if (step.result == 0 && m_cancelled) step.result = kZResultCancelled;
  return step;
}

int32_t ZGZipStream::write(const void* bytes, uint64_t length) {
  if (length == 0) return kZResultFail;
  std::lock_guard order(m_order);
  std::unique_lock fields(m_mutex);
  if (const int32_t ready = checkReady()) return ready;
  const ZSmartPtr<ZOutputStream> destination = m_destination;
  const auto* input = static_cast<const uint8_t*>(bytes);
  uint64_t left = length;
  while (left > 0) {
    // zlib takes its input in 32-bit lengths.
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(left, std::numeric_limits<uint32_t>::max()));
    uint32_t pieceLeft = piece;
    const Step step = deflateStep(fields, destination.get(), &input, &pieceLeft, Z_NO_FLUSH);
    left -= piece - pieceLeft;
    if (step.result < 0) return step.result;
  }
  addBytesWritten(length);
  return 0;
}

int32_t ZGZipStream::flush() {
  std::lock_guard order(m_order);
  std::unique_lock fields(m_mutex);
  if (const int32_t ready = checkReady()) return ready;
  const ZSmartPtr<ZOutputStream> destination = m_destination;
  const int32_t mode = m_syncFlush ? Z_SYNC_FLUSH : Z_FINISH;
  for (;;) {
    const Step step = deflateStep(fields, destination.get(), nullptr, nullptr, mode);
    // No progress: everything is out already.
    if (step.result == kZResultZLibNoProgress) return 0;
    if (step.result < 0) return step.result;
    if (step.ended || step.produced == 0) return 0;
  }
}

void ZGZipStream::cancel() {
  ZSmartPtr<ZOutputStream> destination;
  {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    destination = m_destination;
  }
  if (destination) destination->cancel();
}
