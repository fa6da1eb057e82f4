#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLStreams.h"

#include <openssl/ssl.h>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLBIO.h"
#include "PlusModules/SSLStream/OpenSSL/ZSSL.h"
#include "foundation/ZClock.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZRunLoop.h"
#include "network/ZSocket.h"

namespace {

ZSmartPtr<ZSocket> socketUnder(ZStream* stream) {
  auto* info = zCastBorrowed<MStreamSocketInfo>(stream);
  return info ? info->socket() : nullptr;
}

}  // namespace

// --- Input.

ZSmartPtr<ZOpenSSLInputStream> ZOpenSSLInputStream::create(ZSSL* session, ZInputStream* input, ZOutputStream* output) {
  return ZSmartPtr<ZOpenSSLInputStream>(new ZOpenSSLInputStream(session, input, output));
}

ZOpenSSLInputStream::ZOpenSSLInputStream(ZSSL* session, ZInputStream* input, ZOutputStream* output)
    : m_session(session), m_input(input), m_output(output) {}

ZOpenSSLInputStream::~ZOpenSSLInputStream() = default;

int32_t ZOpenSSLInputStream::waitForDataWithTimeout(double seconds) {
  if (isCancelled()) return kZResultCancelled;
  // One deadline for the handshake and the wait after it. Negative seconds
  // wait without limit, as the stream beneath does.
  const double deadline = seconds < 0 ? -1 : ZClock::monotonic()->now() + seconds;
  int32_t handshake;
  {
    const ZOpenSSLBIO::WaitBound bound(deadline);
    handshake = m_session->handshake();
  }
  if (handshake < 0) return isCancelled() ? kZResultCancelled : handshake;
  // Readable transport bytes may be only part of a record: the wait ends
  // when a read has something to report, data or the end.
  for (;;) {
    const int32_t state = m_session->peek();
    if (state != SSL_ERROR_WANT_READ && state != SSL_ERROR_WANT_WRITE) return 0;
    double remaining = seconds < 0 ? seconds : deadline - ZClock::monotonic()->now();
    if (seconds > 0 && remaining <= 0) return kZResultWouldBlock;
    if (seconds >= 0 && remaining < 0) remaining = 0;
    const int32_t waited = m_input->waitForDataWithTimeout(remaining);
    if (isCancelled()) return kZResultCancelled;
    // At the end of the transport the next look finds out how it ended.
    if (waited == kZResultEndOfStream) continue;
    if (waited < 0) return waited;
  }
}

int32_t ZOpenSSLInputStream::read(void* buffer, uint64_t size, uint64_t* count) {
  std::lock_guard lock(m_readMutex);
  if (isCancelled()) return kZResultCancelled;
  const int32_t handshake = m_session->handshake();
  if (handshake < 0) return isCancelled() ? kZResultCancelled : handshake;
  uint64_t done = 0;
  if (count) *count = 0;
  switch (m_session->read(buffer, size, &done)) {
    case SSL_ERROR_NONE:
      addBytesRead(done);
      if (count) *count = done;
      return 0;
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE: return kZResultWouldBlock;
    case SSL_ERROR_ZERO_RETURN: return kZResultEndOfStream;
    case SSL_ERROR_SYSCALL: return isCancelled() ? kZResultCancelled : kZResultConnectionReset;
    default: return isCancelled() ? kZResultCancelled : kZResultFail;
  }
}

void ZOpenSSLInputStream::cancel() {
  ZSSLInputStream::cancel();
  m_input->cancel();
  m_output->cancel();
}

ZSmartPtr<MRunLoopSource> ZOpenSSLInputStream::runLoopSource() { return m_input->runLoopSource(); }

ZSmartPtr<ZSocket> ZOpenSSLInputStream::socket() { return socketUnder(m_input.get()); }

// --- Output.

ZSmartPtr<ZOpenSSLOutputStream> ZOpenSSLOutputStream::create(ZSSL* session, ZInputStream* input,
                                                             ZOutputStream* output) {
  return ZSmartPtr<ZOpenSSLOutputStream>(new ZOpenSSLOutputStream(session, input, output));
}

ZOpenSSLOutputStream::ZOpenSSLOutputStream(ZSSL* session, ZInputStream* input, ZOutputStream* output)
    : m_session(session), m_input(input), m_output(output) {}

ZOpenSSLOutputStream::~ZOpenSSLOutputStream() = default;

int32_t ZOpenSSLOutputStream::write(const void* bytes, uint64_t length) {
  if (isCancelled()) return kZResultCancelled;
  const int32_t handshake = m_session->handshake();
  if (handshake == kZResultWouldBlock) return kZResultInProgress;
  if (handshake < 0) return isCancelled() ? kZResultCancelled : handshake;
  if (length == 0) return 0;
  const int32_t error = m_session->write(bytes, length);
  if (isCancelled()) return kZResultCancelled;
  switch (error) {
    case SSL_ERROR_NONE: addBytesWritten(length); return 0;
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE: return kZResultInProgress;
    default: return kZResultFail;
  }
}

void ZOpenSSLOutputStream::cancel() {
  ZSSLOutputStream::cancel();
  m_input->cancel();
  m_output->cancel();
}

ZSmartPtr<ZSocket> ZOpenSSLOutputStream::socket() { return socketUnder(m_output.get()); }

int32_t ZOpenSSLOutputStream::writeAsync(ZRunLoop* runLoop, const void* bytes, uint64_t length,
                                         ZOutputStreamAsyncCompletion* completion) {
  {
    std::lock_guard lock(m_fieldMutex);
    m_completion.reset(completion);
    m_pendingRunLoop.reset(runLoop);
  }
  if (m_session->isHandshakeDone()) {
    startAsyncWrite(runLoop, bytes, length);
    return 0;
  }
  {
    std::lock_guard lock(m_fieldMutex);
    m_pending = ZMutableData::createWithBytes(bytes, length);
  }
  m_session->startAsyncHandshake(
      runLoop, ZSSLHandshakeCompletion::create(this, &ZOpenSSLOutputStream::onPendingHandshakeDone).get());
  return 0;
}

void ZOpenSSLOutputStream::startAsyncWrite(ZRunLoop* runLoop, const void* bytes, uint64_t length) {
  const ZSmartPtr<ZOutputStreamAsyncCompletion> done =
      ZOutputStreamAsyncCompletion::create(this, &ZOpenSSLOutputStream::onAsyncWriteDone);
  int32_t failure = 0;
  // After a failed handshake nothing may pass; its result is the write's.
  const int32_t handshake = m_session->handshake();
  if (handshake < 0) {
    failure = handshake;
  } else if (m_session->writeAsync(runLoop, bytes, length, done.get()) != SSL_ERROR_NONE) {
    failure = kZResultFail;
  }
  if (failure == 0) {
    addBytesWritten(length);
    return;
  }
  // Reported from the loop, as every outcome is.
  ZRunLoop::perform(ZSelectorMethod<void()>::create(this, &ZOpenSSLOutputStream::completeAsync, failure).get(),
                    runLoop);
}

void ZOpenSSLOutputStream::onPendingHandshakeDone(int32_t result) {
  ZSmartPtr<ZMutableData> pending;
  ZSmartPtr<ZRunLoop> runLoop;
  {
    std::lock_guard lock(m_fieldMutex);
    pending = std::move(m_pending);
    runLoop = m_pendingRunLoop;
  }
  if (result < 0) return completeAsync(result);
  if (pending) startAsyncWrite(runLoop.get(), pending->bytes(), pending->length());
}

void ZOpenSSLOutputStream::onAsyncWriteDone(ZOutputStream* stream, int32_t result) { completeAsync(result); }

void ZOpenSSLOutputStream::completeAsync(int32_t result) {
  ZSmartPtr<ZOutputStreamAsyncCompletion> completion;
  {
    std::lock_guard lock(m_fieldMutex);
    completion = std::move(m_completion);
  }
  if (!completion) return;
  const ZSmartPtr<ZOpenSSLOutputStream> self(this);
  completion->retainTarget();
  completion->invoke(this, isCancelled() && result < 0 ? kZResultCancelled : result);
  completion->releaseTarget();
}

void ZOpenSSLOutputStream::cancelAsyncWrite() {
  {
    std::lock_guard lock(m_fieldMutex);
    m_completion = nullptr;
    m_pending = nullptr;
  }
  m_session->cancelAsync();
}
