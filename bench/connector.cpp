// Connect latency on loopback: one TCP connection per iteration through the
// socket connector (name resolution on its worker thread, a non-blocking
// socket and its timed connect, the two streams made over it), against a
// blocking connect() on a system descriptor in the same run. A thread
// accepts and drops the connections; each client resets its connection when
// it closes, so no port is left waiting.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "network/ZSocketConnector.h"

namespace {

// A loopback listener whose thread accepts and closes every connection.
class Acceptor {
 public:
  Acceptor() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 512);
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_address = address;
    m_thread = std::thread([this] {
      pollfd watched{m_listener, POLLIN, 0};
      while (!m_stop.load()) {
        if (::poll(&watched, 1, 50) <= 0) continue;
        const int accepted = ::accept(m_listener, nullptr, nullptr);
        if (accepted >= 0) ::close(accepted);
      }
    });
  }
  ~Acceptor() {
    m_stop.store(true);
    m_thread.join();
    ::close(m_listener);
  }

  const sockaddr_in& address() const { return m_address; }
  int port() const { return ntohs(m_address.sin_port); }

 private:
  int m_listener = -1;
  sockaddr_in m_address{};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Closing with a reset leaves nothing in TIME_WAIT.
void resetOnClose(int descriptor) {
  const linger immediate{1, 0};
  ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
}

void BM_ConnectThroughConnector(benchmark::State& state) {
  Acceptor acceptor;
  const ZSmartPtr<ZHostEndpoint> target =
      ZHostEndpoint::create(ZString::createWithUTF8String("127.0.0.1").get(), acceptor.port());
  for (auto _ : state) {
    const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
    if (connector->connect(target.get(), nullptr, 5) != 0) {
      state.SkipWithError("connect failed");
      break;
    }
    resetOnClose(connector->socket()->nativeDescriptor());
    connector->socket()->cancel();
  }
}
BENCHMARK(BM_ConnectThroughConnector)->UseRealTime();

void BM_ConnectBareSocket(benchmark::State& state) {
  Acceptor acceptor;
  for (auto _ : state) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&acceptor.address()), sizeof(sockaddr_in)) != 0) {
      ::close(descriptor);
      state.SkipWithError("connect failed");
      break;
    }
    resetOnClose(descriptor);
    ::close(descriptor);
  }
}
BENCHMARK(BM_ConnectBareSocket)->UseRealTime();

}  // namespace
