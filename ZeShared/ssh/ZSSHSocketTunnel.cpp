#include "ssh/ZSSHSocketTunnel.h"

#include <libssh2.h>
#include <unistd.h>

#include <mutex>

#include "foundation/ZLogger.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZSelector.h"
#include "network/ZSocketPeerUser.h"

namespace {

constexpr char kLogTag[] = "ZSSHSocketTunnel";
constexpr char kThreadName[] = "SSHSocketTunnel";
constexpr double kPollInterval = 0.01;
constexpr int64_t kPollMicroseconds = 10000;

MRunLoopSourceNative* pollSource(ZSocket* socket) { return zCastBorrowed<MRunLoopSourceNative>(socket); }

}  // namespace

ZSmartPtr<ZSSHSocketTunnel> ZSSHSocketTunnel::create(ZSSHSession* session, ZHostEndpoint* target,
                                                     ZSocketEndpoint* local) {
  if (!session || !target || !local) return nullptr;
  ZSmartPtr<ZSSHSocketTunnel> tunnel(new ZSSHSocketTunnel(session, target, local));
  if (tunnel->listen() != 0) return nullptr;
  return tunnel;
}

ZSSHSocketTunnel::ZSSHSocketTunnel(ZSSHSession* session, ZHostEndpoint* target, ZSocketEndpoint* local)
    : m_session(session), m_target(target), m_localEndpoint(local) {
  m_downstream.reserve(kBufferSize);
  m_upstream.reserve(kBufferSize);
}

ZSSHSocketTunnel::~ZSSHSocketTunnel() {
  if (m_listener) m_listener->cancel();
}

int32_t ZSSHSocketTunnel::listen() {
  std::lock_guard lock(m_mutex);
  ZSmartPtr<ZServerSocket> listener = m_localEndpoint->createServerSocket(false);
  if (!listener) return kZResultFail;
  if (const int32_t result = listener->listen(2)) return result;
  if (ZSmartPtr<ZSocketEndpoint> bound = listener->localEndpoint()) m_localEndpoint = bound;
  m_listener = listener;
  return 0;
}

void ZSSHSocketTunnel::start() {
  std::lock_guard lock(m_mutex);
  if (m_thread) return;
  m_thread = ZThread::create(ZSelectorMethod<void()>::create(this, &ZSSHSocketTunnel::run).get(), kThreadName, true);
  m_thread->start();
}

void ZSSHSocketTunnel::stop() {
  ZSmartPtr<ZThread> thread;
  {
    std::lock_guard lock(m_mutex);
    thread = m_thread;
    if (thread) thread->cancel();
  }
  if (thread) thread->join();
}

ZSmartPtr<ZSocketEndpoint> ZSSHSocketTunnel::localEndpoint() {
  std::lock_guard lock(m_mutex);
  return m_localEndpoint;
}

void ZSSHSocketTunnel::report(ZThread* thread, int32_t code) {
  if (thread->isCancelled()) return;
  m_listeners.fire(code);
}

void ZSSHSocketTunnel::run() {
  ZSmartPtr<ZThread> thread = ZThread::current();
  std::unique_lock lock(m_mutex);
  ZSmartPtr<ZServerSocket> listener = m_listener;
  for (;;) {
    if (thread->isCancelled()) return;
    lock.unlock();
    int32_t result = listener->waitReadable(kPollInterval);
    lock.lock();
    if (result == kZResultWouldBlock) continue;
    if (result != 0) {
      report(thread.get(), result);
      return;
    }
    ZSmartPtr<ZSocket> accepted;
    result = listener->accept(&accepted);
    // -1: the connection went away between the wake-up and the accept.
    if (result == kZResultFail) continue;
    if (result != 0) {
      report(thread.get(), result);
      return;
    }
    if (const char* stranger = zSocketStrangerKind(accepted.get())) {
      zLog(kLogTag, this, kZLogLevelNotice, "refused a connection from %s: %Z", stranger,
           accepted->remoteEndpoint().get());
      accepted->cancel();
      continue;
    }
    ZSmartPtr<ZSSHChannel> channel;
    result = openChannel(lock, thread.get(), &channel);
    if (result == kZResultCancelled) {
      accepted->cancel();
      return;
    }
    if (result != 0) {
      report(thread.get(), result);
      accepted->cancel();
      return;
    }
    m_channel = channel;
    m_session->setBlocking(false);
    m_downstream.clear();
    m_upstream.clear();
    result = relay(lock, thread.get(), accepted.get(), channel.get());
    if (result != 0) report(thread.get(), result);
    accepted->cancel();
    // Closing the channel at once lets the server close its connection to
    // the target instead of holding it until the next client comes.
    m_channel = nullptr;
    channel = nullptr;
  }
}

int32_t ZSSHSocketTunnel::openChannel(std::unique_lock<ZMutexInline>& lock, ZThread* thread,
                                      ZSmartPtr<ZSSHChannel>* channel) {
  m_session->setBlocking(false);
  for (;;) {
    const int32_t result = m_session->openDirectTcpip(m_target->host(), m_target->port(), channel);
    if (result != kZResultInProgress) return result;
    if (thread->isCancelled()) return kZResultCancelled;
    lock.unlock();
    ZThread::sleep(kPollInterval);
    lock.lock();
    if (thread->isCancelled()) return kZResultCancelled;
  }
}

struct ZSSHSocketTunnel::RelayedConnection {
  ZSocket* m_local;
  ZSSHChannel* m_channel;
  ZSocketPoll* m_poll;
  MRunLoopSourceNative* m_localSource;
  MRunLoopSourceNative* m_sshSource;
  int32_t m_localEvents = 1;
  int32_t m_sshEvents = 1;
  // An end on one side still lets the bytes already taken from it reach the
  // other side before the connection ends.
  bool m_localEnded = false;
  bool m_channelEnded = false;
  // Set while a channel write waits for the server to open its window: the
  // socket being writable is then no reason to wake up.
  bool m_waitingForWindow = false;
};

int32_t ZSSHSocketTunnel::relay(std::unique_lock<ZMutexInline>& lock, ZThread* thread, ZSocket* local,
                                ZSSHChannel* channel) {
  ZSmartPtr<ZSocketPoll> poll = ZSocketPoll::create();
  RelayedConnection connection{local, channel, poll.get(), pollSource(local), pollSource(channel->socket())};
  if (!poll || !connection.m_localSource || !connection.m_sshSource) return kZResultFail;
  int32_t result = 0;
  if (poll->add(connection.m_localSource, connection.m_localEvents) != 0 ||
      poll->add(connection.m_sshSource, connection.m_sshEvents) != 0)
    result = kZResultFail;
  bool progress = true;
  while (result == 0 && !thread->isCancelled()) {
    watchSides(connection);
    if (!progress) {
      result = waitForSides(lock, connection);
      if (result != 0) break;
    }
    uint64_t moved = 0;
    result = pump(connection, &moved);
    if (result == 0 && hasEnded(connection)) result = kZResultEndOfStream;
    progress = moved > 0;
  }
  poll->remove(connection.m_localSource);
  poll->remove(connection.m_sshSource);
  return result;
}

void ZSSHSocketTunnel::watchSides(RelayedConnection& connection) {
  const int32_t wantLocal =
      (!connection.m_localEnded && m_upstream.freeSpace() > 0 ? 1 : 0) | (m_downstream.count() > 0 ? 2 : 0);
  const int32_t wantSSH =
      ((!connection.m_channelEnded && m_downstream.freeSpace() > 0) || connection.m_waitingForWindow ? 1 : 0) |
      (m_upstream.count() > 0 && !connection.m_waitingForWindow ? 2 : 0);
  if (wantLocal != connection.m_localEvents) {
    connection.m_localEvents = wantLocal;
    connection.m_poll->modify(connection.m_localSource, wantLocal);
  }
  if (wantSSH != connection.m_sshEvents) {
    connection.m_sshEvents = wantSSH;
    connection.m_poll->modify(connection.m_sshSource, wantSSH);
  }
}

int32_t ZSSHSocketTunnel::waitForSides(std::unique_lock<ZMutexInline>& lock, RelayedConnection& connection) {
  ZSocketPollItem items[64];
  int32_t count = 0;
  lock.unlock();
  const int32_t waited = connection.m_poll->wait(items, 64, &count, kPollMicroseconds);
  lock.lock();
  return waited == kZResultWouldBlock ? 0 : waited;
}

bool ZSSHSocketTunnel::hasEnded(const RelayedConnection& connection) const {
  return (connection.m_localEnded && m_upstream.count() == 0) ||
         (connection.m_channelEnded && m_downstream.count() == 0);
}

int32_t ZSSHSocketTunnel::pump(RelayedConnection& connection, uint64_t* moved) {
  for (auto move : {&ZSSHSocketTunnel::sendDownstream, &ZSSHSocketTunnel::writeUpstream,
                    &ZSSHSocketTunnel::receiveUpstream, &ZSSHSocketTunnel::readDownstream}) {
    if (const int32_t result = (this->*move)(connection, moved)) return result;
  }
  return 0;
}

int32_t ZSSHSocketTunnel::sendDownstream(RelayedConnection& connection, uint64_t* moved) {
  while (m_downstream.count() > 0) {
    const uint64_t length = m_downstream.contiguousReadLength();
    uint64_t sent = 0;
    const int32_t code = connection.m_local->send(m_downstream.readPointer(), length, &sent, nullptr);
    if (code == kZResultInProgress) break;
    if (code != 0) return code;
    m_downstream.consume(sent);
    *moved += sent;
    // A short send means the socket is full: asking again would only fail.
    if (sent < length) break;
  }
  return 0;
}

int32_t ZSSHSocketTunnel::writeUpstream(RelayedConnection& connection, uint64_t* moved) {
  while (m_upstream.count() > 0) {
    const int64_t written = connection.m_channel->write(m_upstream.readPointer(), m_upstream.contiguousReadLength());
    if (written == LIBSSH2_ERROR_EAGAIN) {
      connection.m_waitingForWindow = connection.m_channel->isBlockedOnServer();
      break;
    }
    if (written < 0) return ZSSHSession::mapError(static_cast<int>(written));
    connection.m_waitingForWindow = false;
    m_upstream.consume(static_cast<uint64_t>(written));
    *moved += static_cast<uint64_t>(written);
  }
  return 0;
}

int32_t ZSSHSocketTunnel::receiveUpstream(RelayedConnection& connection, uint64_t* moved) {
  while (!connection.m_localEnded && m_upstream.freeSpace() > 0) {
    const uint64_t room = m_upstream.contiguousWriteLength();
    uint64_t received = 0;
    const int32_t code = connection.m_local->receive(m_upstream.writePointer(), room, &received, nullptr);
    if (code == kZResultWouldBlock) break;
    if (code == kZResultEndOfStream) {
      connection.m_localEnded = true;
      break;
    }
    if (code != 0) return code;
    m_upstream.commitWrite(received);
    *moved += received;
    // A short read emptied the socket; the poll says when more comes (or the
    // end, which the next round, run because this one moved bytes, sees).
    if (received < room) break;
  }
  return 0;
}

int32_t ZSSHSocketTunnel::readDownstream(RelayedConnection& connection, uint64_t* moved) {
  while (!connection.m_channelEnded && m_downstream.freeSpace() > 0) {
    const uint64_t room = m_downstream.contiguousWriteLength();
    const int64_t read = connection.m_channel->read(m_downstream.writePointer(), room);
    if (read == LIBSSH2_ERROR_EAGAIN) break;
    if (read == 0) {
      connection.m_channelEnded = connection.m_channel->checkEOF() == kZResultEndOfStream;
      break;
    }
    if (read < 0) return ZSSHSession::mapError(static_cast<int>(read));
    // The window grows back as libssh2 hands the bytes over.
    m_downstream.commitWrite(static_cast<uint64_t>(read));
    *moved += static_cast<uint64_t>(read);
    // libssh2 drains the socket on every read, so a short one left nothing
    // behind; another would cost a system call to learn so.
    if (static_cast<uint64_t>(read) < room) break;
  }
  return 0;
}
