#pragma once
// Debian's sshd started for a test on a free loopback port, with its own
// configuration, host key and process, stopped by its process id when the
// test ends; the test user it lets in; keys made with ssh-keygen and openssl;
// and a loopback echo server to forward to.
//
// The test user "calyrassh" (no login shell) is made once per machine with a
// random password kept in a root-only file; every fixture gives it a fresh
// authorized-keys file of its own in its home, where sshd's strict modes
// accept it. Everything here needs root; tests skip without it.

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "network/ZSocket.h"
#include "network/ZSocketConnector.h"
#include "ssh/ZSSHSession.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/network/ChildProcessSupport.h"
#include "tests/network/SocketTestSupport.h"
#include "tests/support/TestUser.h"

extern char** environ;

namespace ssh_test {

using test_user::ensureTestUser;
using test_user::kUserHome;
using test_user::kUserName;
using test_user::run;
using test_user::TestUser;
using test_user::trimmed;

// A key pair written by ssh-keygen or openssl: the private key's text and
// the public key's authorized_keys line.
struct KeyPair {
  std::string privateKey;
  std::string publicKey;
};

class SSHServer {
 public:
  struct Options {
    bool forwarding = true;
    bool password = true;
    bool keyboardInteractive = true;
    bool publicKey = true;
    // How long sshd waits for a login before it closes the connection; its
    // default when 0.
    int loginGraceSeconds = 0;
    // Accepts RSA signatures with SHA-1 ("ssh-rsa"), the only ones libssh2
    // 1.10 makes; OpenSSH refuses them by default.
    bool sha1RSASignatures = false;
    // When set, the only cipher and MAC the server offers, so that clients
    // compared with each other encrypt the same way.
    std::string cipher;
    std::string mac;
  };

  SSHServer() : SSHServer(Options()) {}
  explicit SSHServer(Options options) : m_options(options) {}
  ~SSHServer() {
    stop();
    if (!m_keysFolder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(m_keysFolder, ignored);
    }
  }
  SSHServer(const SSHServer&) = delete;
  SSHServer& operator=(const SSHServer&) = delete;

  // Makes the user, the host key and the configuration and starts sshd; false
  // with the reason on failure.
  bool start(std::string* why) {
    if (!ensureTestUser(&m_user, why)) return false;
    if (!m_folder.valid()) {
      *why = "no temporary folder";
      return false;
    }
    mkdir("/run/sshd", 0755);
    static std::atomic<int> serial{0};
    m_keysFolder = std::string(kUserHome) + "/keys-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    mkdir(m_keysFolder.c_str(), 0700);
    file_test::writeFile(authorizedKeysPath(), "");
    chmod(authorizedKeysPath().c_str(), 0600);
    if (chown(m_keysFolder.c_str(), m_user.uid, m_user.gid) != 0 ||
        chown(authorizedKeysPath().c_str(), m_user.uid, m_user.gid) != 0) {
      *why = "cannot hand the keys folder to the test user";
      return false;
    }
    if (run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", m_folder.path("host_ed25519")}) != 0) {
      *why = "ssh-keygen failed";
      return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
      m_port = closedPort(kZSocketFamilyIPv4);
      writeConfig();
      if (launch() && waitUntilChildListens(&m_pid, m_port, 20)) return true;
      stop();
    }
    *why = "sshd did not start: " + file_test::readFile(m_folder.path("sshd.log"));
    return false;
  }

  void stop() { stopChildProcess(&m_pid); }

  // Lets the key's holder in.
  void authorize(const KeyPair& key) {
    std::string keys = file_test::readFile(authorizedKeysPath());
    keys += key.publicKey + "\n";
    file_test::writeFile(authorizedKeysPath(), keys);
  }

  // The host key's fingerprint as ssh-keygen prints it.
  std::string hostKeyFingerprint() const {
    const std::string output = m_folder.path("fingerprint.txt");
    run({"ssh-keygen", "-l", "-E", "sha256", "-f", m_folder.path("host_ed25519.pub")}, output);
    const std::string line = file_test::readFile(output);
    const size_t start = line.find("SHA256:");
    if (start == std::string::npos) return {};
    return line.substr(start, line.find(' ', start) - start);
  }

  int64_t port() const { return m_port; }
  const TestUser& user() const { return m_user; }
  const file_test::TemporaryFolder& folder() const { return m_folder; }
  std::string log() const { return file_test::readFile(m_folder.path("sshd.log")); }

 private:
  std::string authorizedKeysPath() const { return m_keysFolder + "/authorized_keys"; }

  void writeConfig() {
    const auto yesNo = [](bool on) { return on ? "yes" : "no"; };
    std::string config =
        "Port " + std::to_string(m_port) + "\nListenAddress 127.0.0.1\n" + "HostKey " + m_folder.path("host_ed25519") +
        "\n" + "PidFile " + m_folder.path("sshd.pid") + "\n" +
        "UsePAM yes\n"
        "PasswordAuthentication " +
        yesNo(m_options.password) + "\n" + "KbdInteractiveAuthentication " + yesNo(m_options.keyboardInteractive) +
        "\n" + "PubkeyAuthentication " + yesNo(m_options.publicKey) + "\n" + "AuthorizedKeysFile " +
        authorizedKeysPath() + "\n" + "AllowUsers " + m_user.name + "\n" + "AllowTcpForwarding " +
        yesNo(m_options.forwarding) + "\n" +
        std::string(m_options.sha1RSASignatures ? "PubkeyAcceptedAlgorithms +ssh-rsa\n" : "") +
        (m_options.cipher.empty() ? "" : "Ciphers " + m_options.cipher + "\n") +
        (m_options.mac.empty() ? "" : "MACs " + m_options.mac + "\n") +
        (m_options.loginGraceSeconds ? "LoginGraceTime " + std::to_string(m_options.loginGraceSeconds) + "\n" : "") +
        "PermitRootLogin no\nUseDNS no\nMaxStartups 64\nMaxAuthTries 20\nLogLevel VERBOSE\n";
    file_test::writeFile(m_folder.path("sshd_config"), config);
  }

  bool launch() {
    const std::string log = m_folder.path("sshd.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string config = m_folder.path("sshd_config");
    char* arguments[] = {const_cast<char*>("/usr/sbin/sshd"),
                         const_cast<char*>("-D"),
                         const_cast<char*>("-e"),
                         const_cast<char*>("-f"),
                         const_cast<char*>(config.c_str()),
                         nullptr};
    const int spawned = posix_spawn(&m_pid, "/usr/sbin/sshd", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) m_pid = -1;
    return spawned == 0;
  }

  Options m_options;
  TestUser m_user;
  file_test::TemporaryFolder m_folder;
  std::string m_keysFolder;
  int64_t m_port = 0;
  pid_t m_pid = -1;
};

// A test with its own sshd, started with the options, and a folder for the
// test's own stores; the test is skipped when sshd cannot run here.
class SSHServerTest : public ::testing::Test {
 protected:
  void startServer(SSHServer::Options options) {
    m_server = std::make_unique<SSHServer>(options);
    std::string why;
    if (!m_server->start(&why)) GTEST_SKIP() << why;
  }

  std::unique_ptr<SSHServer> m_server;
  file_test::TemporaryFolder m_stores;
};

// Key kinds the tests log in with.
enum class KeyKind {
  kPEMRSA,
  kPKCS8,
  kEncryptedPKCS8,
  kPKCS8EC,
  kEncryptedPKCS8EC,
  kOpenSSHRSA,
  kEd25519,
  kEncryptedEd25519
};

// Makes a key of the kind in the folder; an empty pair on failure.
inline KeyPair makeKey(const file_test::TemporaryFolder& folder, KeyKind kind, const std::string& passphrase) {
  static std::atomic<int> serial{0};
  const std::string path = folder.path("key" + std::to_string(serial++));
  int result = -1;
  switch (kind) {
    case KeyKind::kPEMRSA: result = run({"openssl", "genrsa", "-traditional", "-out", path, "2048"}); break;
    case KeyKind::kPKCS8:
      result = run({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", path});
      break;
    case KeyKind::kEncryptedPKCS8:
      result = run({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-aes-256-cbc",
                    "-pass", "pass:" + passphrase, "-out", path});
      break;
    case KeyKind::kPKCS8EC:
      result = run({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", path});
      break;
    case KeyKind::kEncryptedPKCS8EC:
      result = run({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-aes-256-cbc",
                    "-pass", "pass:" + passphrase, "-out", path});
      break;
    case KeyKind::kOpenSSHRSA:
      result = run({"ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", path});
      break;
    case KeyKind::kEd25519: result = run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path}); break;
    case KeyKind::kEncryptedEd25519:
      result = run({"ssh-keygen", "-q", "-t", "ed25519", "-N", passphrase, "-f", path});
      break;
  }
  if (result != 0) return {};
  chmod(path.c_str(), 0600);
  const std::string publicPath = path + ".public";
  if (run({"ssh-keygen", "-y", "-P", passphrase, "-f", path}, publicPath) != 0) return {};
  return {file_test::readFile(path), trimmed(file_test::readFile(publicPath))};
}

// A TCP connection to the server's port, through the system's connector.
inline ZSmartPtr<ZSocket> connectTo(int64_t port) {
  ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
  ZSmartPtr<ZHostEndpoint> target = ZHostEndpoint::create(zString("127.0.0.1").get(), port);
  if (connector->connect(target.get(), nullptr, 10) != 0) return nullptr;
  return connector->socket();
}

// A session to the server, its host key accepted into a store in the folder,
// logged in by password and left non-blocking as channels want it; null on
// any failure.
inline ZSmartPtr<ZSSHSession> loggedInSession(const SSHServer& server, const std::string& storeFolder);

// A host-key prompt that answers as told and counts how often it was asked.
struct PromptRecord {
  std::atomic<int> asked{0};
  std::string fingerprint;
};
inline ZSmartPtr<ZSSHHostKeyPrompt> makePrompt(PromptRecord* record, bool answer) {
  return ZSSHHostKeyPrompt::createPlatform(record, [record, answer](ZHostEndpoint*, ZString* fingerprint) {
    ++record->asked;
    record->fingerprint = zUTF8(fingerprint);
    return answer;
  });
}

inline ZSmartPtr<ZSSHSession> loggedInSession(const SSHServer& server, const std::string& storeFolder) {
  ZSmartPtr<ZSocket> socket = connectTo(server.port());
  if (!socket) return nullptr;
  ZSmartPtr<ZSSHSession> session = ZSSHSession::create(socket.get());
  session->setBlocking(true);
  session->setTimeout(60);
  ZSmartPtr<ZSSHKnownHosts> store = ZSSHKnownHosts::create(zString(storeFolder).get());
  ZSmartPtr<ZHostEndpoint> endpoint = ZHostEndpoint::create(zString("127.0.0.1").get(), server.port());
  PromptRecord record;
  if (session->handshake() != 0 ||
      session->checkHostKey(store.get(), endpoint.get(), makePrompt(&record, true).get()) != 0 ||
      session->authPassword(zString(server.user().name).get(), zString(server.user().password).get()) != 0)
    return nullptr;
  session->setBlocking(false);
  return session;
}

// A loopback listener of plain system calls, for targets that behave oddly.
class RawListener {
 public:
  explicit RawListener(int backlog = 16) {
    m_descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        listen(m_descriptor, backlog) == 0 &&
        getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      m_port = ntohs(address.sin_port);
  }
  ~RawListener() { close(m_descriptor); }
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  int descriptor() const { return m_descriptor; }
  int64_t port() const { return m_port; }

 private:
  int m_descriptor = -1;
  int64_t m_port = 0;
};

// A loopback port whose accept queue is full: connections to it are neither
// refused nor answered, so whoever connects there waits.
class UnansweredTarget {
 public:
  UnansweredTarget() : m_listener(0) {
    for (int i = 0; i < 4; ++i) {
      const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(m_listener.port()));
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
      m_fillers.push_back(filler);
    }
  }
  ~UnansweredTarget() {
    for (const int filler : m_fillers) close(filler);
  }
  UnansweredTarget(const UnansweredTarget&) = delete;
  UnansweredTarget& operator=(const UnansweredTarget&) = delete;

  int64_t port() const { return m_listener.port(); }

 private:
  RawListener m_listener;
  std::vector<int> m_fillers;
};

// A plain blocking loopback client with generous time-outs; -1 when the
// connection failed.
inline int connectClient(int64_t port, int timeoutSeconds = 60) {
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  timeval timeout{timeoutSeconds, 0};
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(client);
    return -1;
  }
  return client;
}

// Reads until that many bytes came or the stream ended or failed.
inline std::string receive(int client, size_t length) {
  std::string result;
  char buffer[65536];
  while (result.size() < length) {
    const ssize_t count = recv(client, buffer, std::min(sizeof buffer, length - result.size()), 0);
    if (count <= 0) break;
    result.append(buffer, static_cast<size_t>(count));
  }
  return result;
}

// Whether the peer closed: a read gives the end of the stream or a reset.
inline bool closedByPeer(int client) {
  char byte;
  const ssize_t count = recv(client, &byte, 1, 0);
  return count == 0 || (count < 0 && errno == ECONNRESET);
}

// A loopback server that sends back whatever each connection sends, until
// that connection closes.
class EchoServer {
 public:
  EchoServer() {
    if (m_listener.port() != 0) m_thread = std::thread([this] { serve(); });
  }
  ~EchoServer() {
    shutdown(m_listener.descriptor(), SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    for (const int connection : m_descriptors) shutdown(connection, SHUT_RDWR);
    for (std::thread& connection : m_connections) connection.join();
    for (const int connection : m_descriptors) close(connection);
  }
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  int64_t port() const { return m_listener.port(); }
  int accepted() const { return m_accepted; }

 private:
  void serve() {
    for (;;) {
      const int connection = accept4(m_listener.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      ++m_accepted;
      m_descriptors.push_back(connection);
      m_connections.emplace_back([connection] {
        std::vector<char> buffer(65536);
        for (;;) {
          const ssize_t count = recv(connection, buffer.data(), buffer.size(), 0);
          if (count <= 0) break;
          for (ssize_t sent = 0; sent < count;) {
            const ssize_t more = send(connection, buffer.data() + sent, count - sent, MSG_NOSIGNAL);
            if (more <= 0) return;
            sent += more;
          }
        }
        // Ends the stream toward the tunnel; the descriptor closes with the
        // server.
        shutdown(connection, SHUT_WR);
      });
    }
  }

  RawListener m_listener;
  std::atomic<int> m_accepted{0};
  std::thread m_thread;
  std::vector<int> m_descriptors;
  std::vector<std::thread> m_connections;
};

// The byte at a position of the test stream: not periodic at any small power
// of two, so a dropped, doubled or moved block shows.
inline uint8_t patternByte(uint64_t position) {
  uint64_t value = position * 0x9E3779B97F4A7C15ull;
  value ^= value >> 29;
  return static_cast<uint8_t>(value >> 17);
}

}  // namespace ssh_test
