#pragma once
// What the stage scanners' tests share.
//
// The whole test program runs in a network namespace of its own, made before
// main by unshare: it holds only its loopback interface, so every packet a
// scanner sends stays inside it, whatever the code does. The guard checks
// that before any test may send: exactly one interface, "lo", and no route
// beside loopback's; when the namespace cannot be made (not root) or the
// check fails, the tests that send are skipped. Inside it 127.0.0.0/8 is all
// this namespace's own, so peers take addresses 127.0.0.2, 127.0.0.3, ...
//
// The probe peer (probe_peer.py, a scripted peer written apart from the
// client code) is started per test and stopped by its process id.

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/discovery/ZNetScannerServer.h"
#include "app/discovery/ZNetScannerService.h"
#include "foundation/ZClock.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocket.h"
#include "network/ZSocketAddress.h"
#include "network/ZSocketEndpoint.h"
#include "tests/foundation/TemporaryFolder.h"

extern char** environ;

namespace stage_test {

// Whether the program runs in its own namespace that passed the guard, and
// why not.
bool privateNetworkReady(std::string* why);

#define REQUIRE_PRIVATE_NETWORK()                                      \
  do {                                                                 \
    std::string why_;                                                  \
    if (!stage_test::privateNetworkReady(&why_)) GTEST_SKIP() << why_; \
  } while (0)

// Waits for the condition, polling, up to the seconds given; whether it held.
inline bool waitFor(const std::function<bool()>& condition, double seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline ZSmartPtr<ZSocketAddress> address(const char* text) {
  return ZSocketAddress::createWithString(zString(text).get());
}

// A record of one address with services of (type, port).
inline ZSmartPtr<ZNetScannerServer> record(const char* text,
                                           const std::vector<std::pair<uint32_t, int64_t>>& services) {
  ZSmartPtr<ZNetScannerServer> server = ZNetScannerServer::createWithString(zString(text).get());
  for (const auto& [type, port] : services)
    server->addService(ZNetScannerService::create(type, port, false, 0, 0).get());
  return server;
}

inline ZSmartPtr<ZNetScannerService> serviceOf(ZNetScannerServer* server, uint64_t index) {
  return server->services()->objectAtIndexAs<ZNetScannerService>(index);
}

// The probe peer, started with its arguments; stopped when it goes.
class ProbePeer {
 public:
  ProbePeer() = default;
  ~ProbePeer() { stop(); }
  ProbePeer(const ProbePeer&) = delete;
  ProbePeer& operator=(const ProbePeer&) = delete;

  // "tcp SCRIPT" or "netbios ADDRESS [options]": the peer's own arguments
  // around its ready and log files.
  bool start(const std::string& mode, const std::string& what, const std::vector<std::string>& options = {}) {
    int control[2];
    if (pipe2(control, O_CLOEXEC) != 0) return false;
    const std::string ready = m_folder.path("ready");
    std::vector<std::string> command = {CALYRA_PYTHON, CALYRA_PROBE_PEER, mode, what, ready, log()};
    command.insert(command.end(), options.begin(), options.end());
    std::vector<char*> arguments;
    for (std::string& argument : command) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, control[0], 0);
    const std::string output = m_folder.path("output");
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&m_pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(control[0]);
    m_control = control[1];
    if (spawned != 0) {
      m_pid = -1;
      return false;
    }
    if (!waitFor([&] { return std::ifstream(ready).good(); })) return false;
    std::ifstream(ready) >> m_port;
    return m_port > 0;
  }

  void stop() {
    if (m_control >= 0) close(m_control);
    m_control = -1;
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

  // Lets a "pieces" script send its next piece.
  void next() const { (void)!write(m_control, "\n", 1); }

  int64_t port() const { return m_port; }
  std::string log() const { return m_folder.path("log"); }
  // The log's lines that begin with the word, without it.
  std::vector<std::string> logged(const std::string& word) const {
    std::vector<std::string> lines;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(word + " ", 0) == 0) lines.push_back(line.substr(word.size() + 1));
    }
    return lines;
  }
  std::string output() const {
    std::ifstream in(m_folder.path("output"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  file_test::TemporaryFolder m_folder;
  pid_t m_pid = -1;
  int m_control = -1;
  int64_t m_port = 0;
};

// Bytes from the hexadecimal text the peer logs.
inline std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t index = 0; index + 1 < hex.size(); index += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(index, 2), nullptr, 16)));
  return bytes;
}

// A TCP socket connected to the address and port, or null.
inline ZSmartPtr<ZSocket> connectedSocket(const char* host, int64_t port) {
  const ZSmartPtr<ZSocketAddress> target = address(host);
  ZSmartPtr<ZSocket> socket = ZSocket::createReusable(target->family(), kZSocketKindTCP);
  const int32_t connected = socket->connect(ZSocketEndpoint::create(target.get(), port).get());
  if (connected != 0 && (connected != kZResultInProgress || socket->waitWritable(20) < 0)) return nullptr;
  return socket;
}

// A connected service, as the port scanner hands it to its probe.
inline bool attach(ZNetScannerService* service, ZSocket* socket, const ZClock* clock) {
  if (!socket) return false;
  service->beginConnect(socket, clock->now());
  service->noteConnected(clock->now());
  return true;
}

// Steps the probe until its verdict, or until the real seconds have passed.
inline void runProbe(ZNetScannerService* service, const ZClock* clock, double timeout = 5, double seconds = 20) {
  waitFor(
      [&] {
        service->process(timeout, clock);
        return service->probeState() == ZNetScannerService::kStateVerdict;
      },
      seconds);
}

// A TCP port in this namespace that drops every SYN: its listener's accept
// queue is full, so connections to it stay in SYN_SENT.
class BlackholePort {
 public:
  BlackholePort();
  ~BlackholePort();
  int64_t port() const { return m_port; }

 private:
  int m_listener = -1;
  std::vector<int> m_fillers;
  int64_t m_port = 0;
};

// Sockets of this namespace in SYN_SENT towards the port.
int synSentTowards(int64_t port);

}  // namespace stage_test
