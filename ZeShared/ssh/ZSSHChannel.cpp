#include "ssh/ZSSHChannel.h"

#include <libssh2.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/ZDate.h"
#include "foundation/ZResultCodes.h"
#include "ssh/ZSSHSession.h"

namespace {

// How long a wait for input sleeps between looks at the channel.
constexpr double kPollInterval = 0.01;

}  // namespace

ZSmartPtr<ZSSHChannel> ZSSHChannel::create(LIBSSH2_CHANNEL* channel, ZSSHSession* session) {
  if (!channel || !session) return nullptr;
  return ZSmartPtr<ZSSHChannel>(new ZSSHChannel(channel, session));
}

ZSSHChannel::ZSSHChannel(LIBSSH2_CHANNEL* channel, ZSSHSession* session)
    : m_socket(session->socket()), m_session(session), m_channel(channel) {}

ZSSHChannel::~ZSSHChannel() {
  // Closing tells the server; a session whose socket is gone frees at once.
  LIBSSH2_SESSION* session = m_session->nativeSession();
  const int wasBlocking = libssh2_session_get_blocking(session);
  const long timeout = libssh2_session_get_timeout(session);
  libssh2_session_set_timeout(session, 2000);
  libssh2_session_set_blocking(session, 1);
  libssh2_channel_free(m_channel);
  libssh2_session_set_blocking(session, wasBlocking);
  libssh2_session_set_timeout(session, timeout);
}

uint64_t ZSSHChannel::readWindow() {
  std::lock_guard lock(m_mutex);
  return libssh2_channel_window_read_ex(m_channel, nullptr, nullptr);
}

int ZSSHChannel::adjustReceiveWindow(uint64_t bytes) {
  std::lock_guard lock(m_mutex);
  unsigned int window = 0;
  return libssh2_channel_receive_window_adjust2(m_channel, static_cast<unsigned long>(bytes), 0, &window);
}

int64_t ZSSHChannel::read(void* buffer, uint64_t length) {
  std::lock_guard lock(m_mutex);
  return libssh2_channel_read_ex(m_channel, 0, static_cast<char*>(buffer), length);
}

int64_t ZSSHChannel::write(const void* bytes, uint64_t length) {
  std::lock_guard lock(m_mutex);
  return libssh2_channel_write_ex(m_channel, 0, static_cast<const char*>(bytes), length);
}

int32_t ZSSHChannel::checkEOF() {
  std::lock_guard lock(m_mutex);
  const int result = libssh2_channel_eof(m_channel);
  if (result == 1) return kZResultEndOfStream;
  if (result == 0) return 0;
  return ZSSHSession::mapError(result);
}

bool ZSSHChannel::isBlockedOnServer() {
  std::lock_guard lock(m_mutex);
  return libssh2_session_block_directions(m_session->nativeSession()) == LIBSSH2_SESSION_BLOCK_INBOUND;
}

int32_t ZSSHChannel::waitForSocket(double seconds) {
  int directions;
  {
    std::lock_guard lock(m_mutex);
    directions = libssh2_session_block_directions(m_session->nativeSession());
  }
  const bool inbound = directions & LIBSSH2_SESSION_BLOCK_INBOUND;
  const bool outbound = directions & LIBSSH2_SESSION_BLOCK_OUTBOUND;
  if (inbound && !outbound) return m_socket->waitReadable(seconds);
  if (outbound && !inbound) return m_socket->waitWritable(seconds);
  bool readable = false;
  bool writable = false;
  return m_socket->waitReady(seconds, &readable, &writable);
}

ZSmartPtr<ZSSHInputStream> ZSSHInputStream::create(ZSSHChannel* channel) {
  if (!channel) return nullptr;
  return ZSmartPtr<ZSSHInputStream>(new ZSSHInputStream(channel));
}

ZSSHInputStream::ZSSHInputStream(ZSSHChannel* channel) : m_channel(channel), m_socket(channel->socket()) {}

ZSmartPtr<MRunLoopSource> ZSSHInputStream::runLoopSource() {
  return ZSmartPtr<MRunLoopSource>(static_cast<MRunLoopSource*>(m_socket.get()));
}

int32_t ZSSHInputStream::ensureWindow() {
  if (m_channel->readWindow() >= kMinimumWindow) return 0;
  return m_channel->adjustReceiveWindow(kWindowStep) == LIBSSH2_ERROR_EAGAIN ? kZResultInProgress : 0;
}

int32_t ZSSHInputStream::waitForDataWithTimeout(double seconds) {
  std::unique_lock lock(m_mutex);
  const int64_t deadline = zMonotonicMicroseconds() + static_cast<int64_t>(std::max(seconds, 0.0) * 1e6);
  for (;;) {
    if (m_cancelled) return kZResultCancelled;
    if (m_buffered > 0) return 0;
    if (ensureWindow() == 0) {
      const int64_t count = m_channel->read(m_buffer, kBufferSize);
      if (count > 0) {
        m_buffered = static_cast<uint64_t>(count);
        return 0;
      }
      if (count == 0) {
        if (const int32_t ended = m_channel->checkEOF()) return ended;
      } else if (count != LIBSSH2_ERROR_EAGAIN) {
        return ZSSHSession::mapError(static_cast<int>(count));
      }
    }
    const int64_t now = zMonotonicMicroseconds();
    if (now >= deadline) return kZResultWouldBlock;
    // Sleeps on the socket rather than the clock, so data that arrives ends
    // the pause at once; looks again after at most the poll interval.
    lock.unlock();
    const double pause = std::min(kPollInterval, static_cast<double>(deadline - now) / 1e6);
    const int32_t waited = m_socket->waitReadable(pause);
    lock.lock();
    if (waited != 0 && waited != kZResultWouldBlock) return m_cancelled ? kZResultCancelled : waited;
  }
}

int32_t ZSSHInputStream::read(void* buffer, uint64_t size, uint64_t* count) {
  std::lock_guard lock(m_mutex);
  *count = 0;
  if (m_cancelled) return kZResultCancelled;
  if (m_buffered > 0) {
    const uint64_t taken = std::min(size, m_buffered);
    memcpy(buffer, m_buffer, taken);
    memmove(m_buffer, m_buffer + taken, m_buffered - taken);
    m_buffered -= taken;
    *count = taken;
    addBytesRead(taken);
    return 0;
  }
  if (ensureWindow() != 0) return kZResultWouldBlock;
  const int64_t read = m_channel->read(buffer, size);
  if (read > 0) {
    *count = static_cast<uint64_t>(read);
    addBytesRead(*count);
    return 0;
  }
  if (read == LIBSSH2_ERROR_EAGAIN) return kZResultWouldBlock;
  if (read == 0) return m_channel->checkEOF() == kZResultEndOfStream ? kZResultEndOfStream : kZResultWouldBlock;
  return ZSSHSession::mapError(static_cast<int>(read));
}

ZSmartPtr<ZSSHOutputStream> ZSSHOutputStream::create(ZSSHChannel* channel) {
  if (!channel) return nullptr;
  return ZSmartPtr<ZSSHOutputStream>(new ZSSHOutputStream(channel));
}

ZSSHOutputStream::ZSSHOutputStream(ZSSHChannel* channel) : m_channel(channel), m_socket(channel->socket()) {}

int32_t ZSSHOutputStream::writeSome(const void* bytes, uint64_t length, uint64_t* count) {
  std::lock_guard lock(m_mutex);
  *count = 0;
  const int64_t written = m_channel->write(bytes, length);
  if (written < 0) return ZSSHSession::mapError(static_cast<int>(written));
  *count = static_cast<uint64_t>(written);
  addBytesWritten(*count);
  return 0;
}

int32_t ZSSHOutputStream::write(const void* bytes, uint64_t length) {
  std::unique_lock lock(m_mutex);
  const uint8_t* cursor = static_cast<const uint8_t*>(bytes);
  uint64_t left = length;
  while (left > 0) {
    if (m_cancelled) return kZResultCancelled;
    uint64_t written = 0;
    const int32_t result = writeSome(cursor, left, &written);
    if (result == 0) {
      cursor += written;
      left -= written;
      continue;
    }
    if (result != kZResultInProgress) return result;
    lock.unlock();
    const int32_t waited = m_channel->waitForSocket(kWriteTimeout);
    lock.lock();
    if (m_cancelled || waited == kZResultCancelled) return kZResultCancelled;
    if (waited == kZResultInProgress || waited == kZResultWouldBlock) return kZResultTimeout;
    if (waited != 0) return waited;
  }
  return 0;
}

void ZSSHOutputStream::cancel() {
  ZOutputStream::cancel();
  m_socket->cancel();
}
