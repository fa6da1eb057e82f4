#include "app/launch/CYInstanceSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "foundation/ZLogger.h"
#include "foundation/ZResult.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIPerform.h"

namespace {

constexpr char kTag[] = "CYInstanceSocket";
constexpr char kSocketName[] = "instance";
constexpr char kTaken[] = "1";

bool socketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The folder exists as this user's own, reachable by no one else: made so,
// or an existing one of the user's tightened to that. Anything else (a link,
// another owner) is refused.
int32_t ownPrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return zResultFromErrno();
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) return zResultFromErrno();
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return kZResultNoPermission;
  if ((status.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return zResultFromErrno();
  return kZResultOK;
}

int connectTo(const std::string& path) {
  sockaddr_un address;
  if (!socketAddress(path, &address)) return -1;
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return -1;
  if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

bool isSameUser(int descriptor) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return size == sizeof credentials && credentials.uid == ::geteuid();
}

}  // namespace

std::string CYInstanceSocket::defaultPath(const std::string& bundleIdentifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') return {};
  return std::string(runtime) + "/" + bundleIdentifier + "/" + kSocketName;
}

ZSmartPtr<ZURL> CYInstanceSocket::urlFromMessage(std::string_view message) {
  if (message.empty() || message.size() > kMaxMessage) return nullptr;
  for (const char byte : message) {
    // A link is one line of text: no control characters, no blanks.
    if (static_cast<unsigned char>(byte) <= 0x20 || byte == 0x7f) return nullptr;
  }
  const ZSmartPtr<ZString> text = zString(message);
  const ZSmartPtr<ZURL> url = text ? ZURL::createWithString(text.get()) : nullptr;
  return url && url->scheme() ? url : nullptr;
}

ZSmartPtr<CYInstanceSocket> CYInstanceSocket::listen(const std::string& path, Receiver receiver, int32_t* result) {
  int32_t ignored = 0;
  int32_t& status = result ? *result : ignored;
  sockaddr_un address;
  if (!socketAddress(path, &address)) {
    status = kZResultInvalidArguments;
    return nullptr;
  }
  status = ownPrivateFolder(folderOf(path));
  if (status != kZResultOK) return nullptr;
  // A socket someone answers on belongs to a running instance; one nobody
  // answers on was left by a process that ended.
  if (const int other = connectTo(path); other >= 0) {
    ::close(other);
    status = kResultAnotherInstance;
    return nullptr;
  }
  ::unlink(path.c_str());
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (descriptor < 0) {
    status = zResultFromErrno();
    return nullptr;
  }
  if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(descriptor, kMaxPending) != 0) {
    status = zResultFromErrno();
    ::close(descriptor);
    return nullptr;
  }
  ZSmartPtr<CYInstanceSocket> socket(new CYInstanceSocket(path, descriptor, std::move(receiver)));
  status = socket->start();
  return status == kZResultOK ? socket : nullptr;
}

CYInstanceSocket::CYInstanceSocket(const std::string& path, int descriptor, Receiver receiver)
    : m_path(path),
      m_listening(ZFileHandlePosix::createWithDescriptor(descriptor, true)),
      m_receiver(std::move(receiver)) {}

CYInstanceSocket::~CYInstanceSocket() { close(); }

int32_t CYInstanceSocket::start() {
  m_listener = ZRunLoopSourceListener::create(this, &CYInstanceSocket::acceptPeers);
  const int32_t added = ZRunLoop::mainLoop()->addSource(m_listening.get(), m_listener.get(), kZRunLoopModeRead, kTag);
  if (added < 0) {
    close();
    return added;
  }
  return kZResultOK;
}

void CYInstanceSocket::close() {
  uiCancelPreviousPerformRequests(this);
  while (!m_peers.empty()) finishPeer(m_peers.size() - 1, false);
  if (!m_listening) return;
  ZRunLoop::mainLoop()->removeSource(m_listening.get(), kZRunLoopModeRead);
  m_listening->close();
  m_listening = nullptr;
  m_listener = nullptr;
  ::unlink(m_path.c_str());
}

void CYInstanceSocket::acceptPeers(MRunLoopSource*, int32_t) {
  if (!m_listening) return;
  for (;;) {
    const int descriptor = ::accept4(m_listening->nativeDescriptor(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (descriptor < 0) return;
    if (!isSameUser(descriptor)) {
      zLog(kTag, nullptr, 2, "a connection from another user is refused.");
      ::close(descriptor);
      continue;
    }
    // The oldest waiting connection makes room.
    if (m_peers.size() >= static_cast<size_t>(kMaxPending)) finishPeer(0, false);
    Peer peer{ZFileHandlePosix::createWithDescriptor(descriptor, true),
              ZRunLoopSourceListener::create(this, &CYInstanceSocket::readPeer),
              {},
              m_nextSerial++};
    if (ZRunLoop::mainLoop()->addSource(peer.handle.get(), peer.listener.get(), kZRunLoopModeRead, kTag) < 0) {
      peer.handle->close();
      continue;
    }
    const uint64_t serial = peer.serial;
    m_peers.push_back(std::move(peer));
    uiPerformAfterDelay(this, "dropPeer", kReadTimeout,
                        [serial](CYInstanceSocket* self) { self->dropPeerBySerial(serial); });
  }
}

void CYInstanceSocket::readPeer(MRunLoopSource* source, int32_t) {
  for (size_t index = 0; index < m_peers.size(); ++index) {
    Peer& peer = m_peers[index];
    if (static_cast<MRunLoopSource*>(peer.handle.get()) != source) continue;
    char buffer[1024];
    for (;;) {
      const ssize_t count = ::read(peer.handle->nativeDescriptor(), buffer, sizeof buffer);
      if (count > 0) {
        peer.bytes.append(buffer, static_cast<size_t>(count));
        if (peer.bytes.size() > kMaxMessage) return finishPeer(index, false);
        continue;
      }
      if (count == 0) return finishPeer(index, true);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) finishPeer(index, false);
      return;
    }
  }
}

void CYInstanceSocket::finishPeer(size_t index, bool deliver) {
  Peer peer = std::move(m_peers[index]);
  m_peers.erase(m_peers.begin() + static_cast<std::ptrdiff_t>(index));
  ZRunLoop::mainLoop()->removeSource(peer.handle.get(), kZRunLoopModeRead);
  const ZSmartPtr<ZURL> url = deliver ? urlFromMessage(peer.bytes) : nullptr;
  if (url) {
    // The answer first: the sender may end as soon as it has it.
    [[maybe_unused]] const ssize_t written = ::send(peer.handle->nativeDescriptor(), kTaken, 1, MSG_NOSIGNAL);
  }
  peer.handle->close();
  if (url) {
    zLog(kTag, nullptr, 2, "a link from another process of this user.");
    if (m_receiver) m_receiver(url.get());
  } else if (deliver) {
    zLog(kTag, nullptr, 2, "a message that holds no link is ignored.");
  }
}

void CYInstanceSocket::dropPeerBySerial(uint64_t serial) {
  for (size_t index = 0; index < m_peers.size(); ++index) {
    if (m_peers[index].serial == serial) return finishPeer(index, false);
  }
}

bool CYInstanceSocket::send(const std::string& path, const std::string& link, double seconds) {
  const int descriptor = connectTo(path);
  if (descriptor < 0) return false;
  size_t sent = 0;
  while (sent < link.size()) {
    const ssize_t count = ::send(descriptor, link.data() + sent, link.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    sent += static_cast<size_t>(count);
  }
  ::shutdown(descriptor, SHUT_WR);
  char answer = 0;
  bool taken = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (sent == link.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd readable{descriptor, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t count = ::read(descriptor, &answer, 1);
    if (count < 0 && errno == EINTR) continue;
    taken = count == 1 && answer == kTaken[0];
    break;
  }
  ::close(descriptor);
  return taken;
}
