#include "http/ZHTTPMessageInputStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/ZResultCodes.h"
#include "network/ZSocket.h"

namespace {

// Room for a head and what follows it before the kept bytes must grow.
constexpr uint64_t kPendingCapacity = 32768;

}  // namespace

ZSmartPtr<ZHTTPMessageInputStream> ZHTTPMessageInputStream::create(ZInputStream* source, bool readsRequests) {
  if (!source) return nullptr;
  return ZSmartPtr<ZHTTPMessageInputStream>(new ZHTTPMessageInputStream(source, readsRequests));
}

ZHTTPMessageInputStream::ZHTTPMessageInputStream(ZInputStream* source, bool readsRequests)
    : m_readsRequests(readsRequests),
      m_source(source),
      m_pending(ZMutableData::createWithCapacity(kPendingCapacity)),
      m_reader(ZInputStreamAsyncReader::create()) {
  m_readCompletion = ZInputStreamReadCompletion::create(this, &ZHTTPMessageInputStream::onReadComplete);
}

ZHTTPMessageInputStream::~ZHTTPMessageInputStream() = default;

void ZHTTPMessageInputStream::start(ZRunLoop* runLoop) {
  int32_t failure = 0;
  {
    std::lock_guard lock(m_mutex);
    m_runLoop.reset(runLoop);
    if (!runLoop) {
      failure = kZResultInvalidArguments;
    } else if (m_cancelled) {
      failure = kZResultCancelled;
    } else {
      if (!m_message)
        m_message = m_readsRequests ? ZHTTPMessage::createIncomingRequest() : ZHTTPMessage::createIncomingResponse();
      // A message that its head already ended (no body) has nothing left to
      // parse: advance reports it. For the body the parser is fed even when
      // nothing is kept, so an empty "Content-Length" body ends here instead
      // of waiting for bytes that will not come.
      if (!m_message->isComplete() && (pendingLength() > 0 || !m_waitingForHead)) {
        // Take the kept bytes out first: feed keeps again what the parser
        // leaves.
        ZSmartPtr<ZData> kept = ZData::createWithBytes(m_pending->bytes() + m_pendingOffset, pendingLength());
        m_pending->setLength(0);
        m_pendingOffset = 0;
        failure = feed(kept->bytes(), kept->length());
      }
    }
  }
  if (failure < 0) {
    fail(failure);
    return;
  }
  advance();
}

void ZHTTPMessageInputStream::stop() {
  m_reader->stop();
  ZSmartPtr<ZHTTPMessageInputStream> hold;
  std::lock_guard lock(m_mutex);
  m_reading = false;
  hold = std::move(m_readHold);
}

void ZHTTPMessageInputStream::readMore() {
  ZSmartPtr<ZRunLoop> runLoop;
  {
    std::lock_guard lock(m_mutex);
    // Kept bytes belong to the stream's user.
    if (pendingLength() > 0) return;
    m_reading = true;
    m_readHold.reset(this);
    runLoop = m_runLoop;
  }
  // The reader reads this stream, so a cancel is seen by its read too.
  const int32_t started =
      m_reader->start(this, runLoop.get(), m_readBuffer, kReadSize, &m_readCount, m_readCompletion.get());
  if (started < 0) {
    ZSmartPtr<ZHTTPMessageInputStream> hold;
    {
      std::lock_guard lock(m_mutex);
      m_reading = false;
      hold = std::move(m_readHold);
    }
    fail(started);
  }
}

void ZHTTPMessageInputStream::onReadComplete(int32_t result) {
  // Released last, after the listeners ran.
  ZSmartPtr<ZHTTPMessageInputStream> hold;
  int32_t failure = 0;
  {
    std::lock_guard lock(m_mutex);
    // Stopped while the completion was on its way.
    if (!m_reading) return;
    m_reading = false;
    hold = std::move(m_readHold);
    if (m_cancelled) {
      failure = kZResultCancelled;
    } else {
      const uint64_t count = std::min(m_readCount, kReadSize);
      if ((result == 0 || result == kZResultEndOfStream) && count > 0) failure = feed(m_readBuffer, count);
      // A close-delimited body ends with the stream; anything else cut short
      // is reported, never taken for complete.
      if (failure == 0 && result == kZResultEndOfStream) {
        failure = m_message->appendEndOfStream();
      } else if (failure == 0 && result < 0) {
        failure = result;
      }
    }
  }
  if (failure < 0) {
    fail(failure);
    return;
  }
  advance();
}

void ZHTTPMessageInputStream::onCancelled() {
  ZSmartPtr<ZHTTPMessageInputStream> hold;
  {
    std::lock_guard lock(m_mutex);
    if (!m_reading) return;
    m_reading = false;
    hold = std::move(m_readHold);
  }
  m_reader->stop();
  fail(kZResultCancelled);
}

int32_t ZHTTPMessageInputStream::feed(const uint8_t* bytes, uint64_t length) {
  uint64_t taken = 0;
  const int32_t result = m_message->appendBytes(bytes, length, &taken, m_waitingForHead);
  if (result < 0) return result;
  if (taken < length) {
    if (m_pendingOffset == m_pending->length()) {
      m_pending->setLength(0);
      m_pendingOffset = 0;
    }
    if (const int32_t kept = m_pending->appendBytes(bytes + taken, length - taken); kept < 0) return kept;
  }
  return 0;
}

void ZHTTPMessageInputStream::advance() {
  int32_t headResult = 1;
  int32_t messageResult = 1;
  {
    std::lock_guard lock(m_mutex);
    if (m_waitingForHead && m_message->isHeadComplete()) {
      m_waitingForHead = false;
      // The next response asked for is this head's.
      m_response = nullptr;
      headResult = 0;
    } else if (!m_waitingForHead && m_message->isComplete()) {
      bool made = false;
      if (m_readsRequests) {
        m_request = ZHTTPRequest::createWithMessage(m_message.get());
        made = m_request != nullptr;
      } else {
        m_response = ZHTTPResponse::createWithMessage(m_message.get());
        made = m_response != nullptr;
      }
      messageResult = made ? 0 : kZResultFail;
      m_waitingForHead = true;
      m_message = nullptr;
    }
  }
  if (headResult == 0) {
    m_onHead.fire(this, 0);
  } else if (messageResult <= 0) {
    m_onMessage.fire(this, messageResult);
  } else {
    readMore();
  }
}

void ZHTTPMessageInputStream::fail(int32_t result) { m_onHead.fire(this, result); }

ZSmartPtr<ZHTTPResponse> ZHTTPMessageInputStream::response() {
  std::lock_guard lock(m_mutex);
  if (m_response || m_readsRequests) return m_response;
  // A head still being read is not a response yet.
  if (!m_message || !m_message->isHeadComplete()) return nullptr;
  m_response = ZHTTPResponse::createWithMessage(m_message.get());
  return m_response;
}

ZSmartPtr<ZHTTPRequest> ZHTTPMessageInputStream::request() {
  std::lock_guard lock(m_mutex);
  return m_request;
}

int32_t ZHTTPMessageInputStream::waitForDataWithTimeout(double seconds) {
  {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) return kZResultCancelled;
    if (pendingLength() > 0) return 0;
  }
  // Without the mutex, so a cancel from another thread reaches the wait.
  const int32_t waited = m_source->waitForDataWithTimeout(seconds);
  return isCancelled() ? kZResultCancelled : waited;
}

int32_t ZHTTPMessageInputStream::read(void* buffer, uint64_t size, uint64_t* count) {
  if (count) *count = 0;
  {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) return kZResultCancelled;
    if (const uint64_t kept = pendingLength(); kept > 0) {
      const uint64_t taken = std::min(size, kept);
      if (taken > 0) std::memcpy(buffer, m_pending->bytes() + m_pendingOffset, taken);
      m_pendingOffset += taken;
      if (m_pendingOffset == m_pending->length()) {
        m_pending->setLength(0);
        m_pendingOffset = 0;
      }
      if (count) *count = taken;
      addBytesRead(taken);
      return 0;
    }
  }
  uint64_t got = 0;
  const int32_t result = m_source->read(buffer, size, &got);
  if (result >= 0 || result == kZResultEndOfStream) {
    if (count) *count = got;
    addBytesRead(got);
  }
  return result;
}

void ZHTTPMessageInputStream::cancel() {
  ZInputStream::cancel();
  ZSmartPtr<ZRunLoop> runLoop;
  {
    std::lock_guard lock(m_mutex);
    if (m_reading) runLoop = m_runLoop;
  }
  m_source->cancel();
  // A cancelled socket leaves its run loop without a word: the read in
  // progress is ended on the loop instead.
  if (runLoop) runLoop->perform(ZSelectorMethod<void()>::create(this, &ZHTTPMessageInputStream::onCancelled).get());
}

ZSmartPtr<MRunLoopSource> ZHTTPMessageInputStream::runLoopSource() {
  std::lock_guard lock(m_mutex);
  return m_source->runLoopSource();
}

ZSmartPtr<ZSocket> ZHTTPMessageInputStream::socket() {
  std::lock_guard lock(m_mutex);
  MStreamSocketInfo* info = zCastBorrowed<MStreamSocketInfo>(m_source.get());
  return info ? info->socket() : nullptr;
}
