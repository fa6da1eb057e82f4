// SSH tunnel throughput over loopback: bytes pushed through the socket
// tunnel's local port to a target and back out of it, against OpenSSH's own
// client forwarding the same way ("ssh -N -L") through the same sshd in the
// same run, both held to the same cipher and MAC. One connection per
// benchmark; each iteration moves 16 MiB to the target (which answers one
// byte when all came) or from it. The "Bare" pair moves the same bytes
// through a channel of a session of its own in a plain blocking loop, with no
// local socket in between: what libssh2 itself can carry. Needs root, as the
// sshd tests do; without it every benchmark reports why it skipped.
//
// The "Cipher" pair encrypts one 32 KiB channel packet with the same cipher
// through OpenSSL, once a cipher block (16 bytes) per call, as libssh2 1.10
// does for every packet both ways, and once in a single call, as OpenSSH does:
// the cost that bounds how fast any libssh2 1.10 client can go.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <poll.h>

#include <memory>
#include <string>
#include <thread>

#include "foundation/ZStringUTF8.h"
#include "ssh/ZSSHSocketTunnel.h"
#include "tests/ssh/SSHTestSupport.h"

namespace {

using namespace ssh_test;

constexpr size_t kChunk = 16 << 20;
// Both OpenSSH and libssh2 1.10 speak these; the ratio is what matters.
constexpr char kCipher[] = "aes128-ctr";
constexpr char kMAC[] = "hmac-sha2-256";

SSHServer::Options serverOptions() {
  SSHServer::Options options;
  options.cipher = kCipher;
  options.mac = kMAC;
  return options;
}

// The target: per command byte, 'U' takes kChunk bytes and answers 'K'; 'D'
// sends kChunk bytes.
class Target {
 public:
  Target() {
    m_thread = std::thread([this] { serve(); });
  }
  ~Target() {
    shutdown(m_listener.descriptor(), SHUT_RDWR);
    m_thread.join();
  }
  int64_t port() const { return m_listener.port(); }

 private:
  void serve() {
    for (;;) {
      const int connection = accept(m_listener.descriptor(), nullptr, nullptr);
      if (connection < 0) return;
      std::thread([connection] {
        std::vector<char> buffer(1 << 20, 'd');
        char command;
        while (recv(connection, &command, 1, MSG_WAITALL) == 1) {
          size_t left = kChunk;
          while (left > 0) {
            const ssize_t moved = command == 'U'
                                      ? recv(connection, buffer.data(), std::min(left, buffer.size()), 0)
                                      : send(connection, buffer.data(), std::min(left, buffer.size()), MSG_NOSIGNAL);
            if (moved <= 0) break;
            left -= static_cast<size_t>(moved);
          }
          if (command == 'U' && send(connection, "K", 1, MSG_NOSIGNAL) != 1) break;
        }
        close(connection);
      }).detach();
    }
  }

  RawListener m_listener;
  std::thread m_thread;
};

// sshd, the target, our tunnel and an "ssh -L" forward, made once.
class Setup {
 public:
  static Setup& shared() {
    static Setup setup;
    return setup;
  }

  std::string why;
  int64_t tunnelPort = 0;
  int64_t sshPort = 0;
  // The bare loop's channel, blocking, to the target.
  ZSmartPtr<ZSSHChannel> bareChannel;

 private:
  Setup() : m_server(serverOptions()) {
    if (!m_server.start(&why)) return;
    m_session = loggedInSession(m_server, m_folder.path("known"));
    if (!m_session) {
      why = "login failed";
      return;
    }
    ZSmartPtr<ZHostEndpoint> target = ZHostEndpoint::create(zString("127.0.0.1").get(), m_target.port());
    ZSmartPtr<ZSocketEndpoint> local = ZSocketEndpoint::createWithString(zString("127.0.0.1").get(), 0);
    m_tunnel = ZSSHSocketTunnel::create(m_session.get(), target.get(), local.get());
    m_tunnel->start();
    tunnelPort = m_tunnel->localEndpoint()->port();
    openBareChannel(target.get());
    startSsh();
  }

  void openBareChannel(ZHostEndpoint* target) {
    m_bareSession = loggedInSession(m_server, m_folder.path("known"));
    if (!m_bareSession) return;
    m_bareSession->setBlocking(true);
    if (m_bareSession->openDirectTcpip(target->host(), target->port(), &bareChannel) != 0) bareChannel = nullptr;
  }
  ~Setup() {
    bareChannel = nullptr;
    if (m_tunnel) m_tunnel->stop();
    if (m_ssh > 0) {
      kill(m_ssh, SIGTERM);
      waitpid(m_ssh, nullptr, 0);
    }
  }

  void startSsh() {
    const KeyPair key = makeKey(m_folder, KeyKind::kEd25519, "");
    m_server.authorize(key);
    const std::string keyPath = m_folder.path("client_key");
    file_test::writeFile(keyPath, key.privateKey);
    chmod(keyPath.c_str(), 0600);
    const int64_t port = closedPort(kZSocketFamilyIPv4);
    const std::string forward = std::to_string(port) + ":127.0.0.1:" + std::to_string(m_target.port());
    std::vector<std::string> command = {"ssh",
                                        "-N",
                                        "-T",
                                        "-i",
                                        keyPath,
                                        "-p",
                                        std::to_string(m_server.port()),
                                        "-c",
                                        kCipher,
                                        "-m",
                                        kMAC,
                                        "-o",
                                        "BatchMode=yes",
                                        "-o",
                                        "StrictHostKeyChecking=no",
                                        "-o",
                                        "UserKnownHostsFile=/dev/null",
                                        "-o",
                                        "ExitOnForwardFailure=yes",
                                        "-L",
                                        forward,
                                        m_server.user().name + "@127.0.0.1"};
    std::vector<char*> arguments;
    for (std::string& argument : command) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    if (posix_spawnp(&m_ssh, "ssh", nullptr, nullptr, arguments.data(), environ) != 0) {
      m_ssh = -1;
      why = "ssh did not start";
      return;
    }
    for (int i = 0; i < 1000; ++i) {
      const int probe = connectClient(port, 1);
      if (probe >= 0) {
        close(probe);
        sshPort = port;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    why = "ssh -L did not listen";
  }

  SSHServer m_server;
  file_test::TemporaryFolder m_folder;
  Target m_target;
  ZSmartPtr<ZSSHSession> m_session;
  ZSmartPtr<ZSSHSession> m_bareSession;
  ZSmartPtr<ZSSHSocketTunnel> m_tunnel;
  pid_t m_ssh = -1;
};

bool moveChunk(int connection, char command, std::vector<char>& buffer) {
  if (send(connection, &command, 1, MSG_NOSIGNAL) != 1) return false;
  size_t left = kChunk;
  while (left > 0) {
    const ssize_t moved = command == 'U' ? send(connection, buffer.data(), std::min(left, buffer.size()), MSG_NOSIGNAL)
                                         : recv(connection, buffer.data(), std::min(left, buffer.size()), 0);
    if (moved <= 0) return false;
    left -= static_cast<size_t>(moved);
  }
  char answer;
  return command != 'U' || recv(connection, &answer, 1, MSG_WAITALL) == 1;
}

void runThrough(benchmark::State& state, bool ours, char command) {
  Setup& setup = Setup::shared();
  const int64_t port = ours ? setup.tunnelPort : setup.sshPort;
  if (port == 0) {
    state.SkipWithError(setup.why.empty() ? "no forward" : setup.why.c_str());
    return;
  }
  const int connection = connectClient(port);
  std::vector<char> buffer(1 << 20, 'u');
  for (auto _ : state) {
    if (!moveChunk(connection, command, buffer)) {
      state.SkipWithError("transfer failed");
      break;
    }
  }
  close(connection);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
  // Let our tunnel take the next connection before the next benchmark.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The same exchange straight through a blocking channel.
bool moveChunkBare(ZSSHChannel* channel, char command, std::vector<char>& buffer) {
  if (channel->write(&command, 1) != 1) return false;
  size_t left = kChunk;
  while (left > 0) {
    const int64_t moved = command == 'U' ? channel->write(buffer.data(), std::min(left, buffer.size()))
                                         : channel->read(buffer.data(), std::min(left, buffer.size()));
    if (moved <= 0) return false;
    left -= static_cast<size_t>(moved);
  }
  char answer;
  return command != 'U' || channel->read(&answer, 1) == 1;
}

void runBare(benchmark::State& state, char command) {
  Setup& setup = Setup::shared();
  if (!setup.bareChannel) {
    state.SkipWithError(setup.why.empty() ? "no bare channel" : setup.why.c_str());
    return;
  }
  std::vector<char> buffer(1 << 20, 'u');
  for (auto _ : state) {
    if (!moveChunkBare(setup.bareChannel.get(), command, buffer)) {
      state.SkipWithError("transfer failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
}

void BM_SocketTunnelUpload(benchmark::State& state) { runThrough(state, true, 'U'); }
void BM_SshDashLUpload(benchmark::State& state) { runThrough(state, false, 'U'); }
void BM_SocketTunnelDownload(benchmark::State& state) { runThrough(state, true, 'D'); }
void BM_SshDashLDownload(benchmark::State& state) { runThrough(state, false, 'D'); }
void BM_BareChannelUpload(benchmark::State& state) { runBare(state, 'U'); }
void BM_BareChannelDownload(benchmark::State& state) { runBare(state, 'D'); }

// One SSH packet's worth of aes128-ctr, in calls of the given size.
void encryptPacket(benchmark::State& state, size_t call) {
  constexpr size_t kPacket = 32768;
  const unsigned char key[16] = {1};
  const unsigned char counter[16] = {2};
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_CipherInit(context, EVP_aes_128_ctr(), key, counter, 1);
  std::vector<unsigned char> packet(kPacket, 'p');
  for (auto _ : state) {
    for (size_t offset = 0; offset < kPacket; offset += call)
      EVP_Cipher(context, packet.data() + offset, packet.data() + offset, static_cast<unsigned int>(call));
    benchmark::DoNotOptimize(packet.data());
  }
  EVP_CIPHER_CTX_free(context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPacket));
}

void BM_CipherPerBlock(benchmark::State& state) { encryptPacket(state, 16); }
void BM_CipherPerPacket(benchmark::State& state) { encryptPacket(state, 32768); }

BENCHMARK(BM_SocketTunnelUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SshDashLUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SocketTunnelDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SshDashLDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareChannelUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareChannelDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CipherPerBlock);
BENCHMARK(BM_CipherPerPacket);

}  // namespace
