#pragma once
// Real proxies started on a free loopback port for the test (tinyproxy,
// microsocks, dante), each stopped by its own process id when the test ends.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "network/ZSocket.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/network/ChildProcessSupport.h"
#include "tests/network/SocketTestSupport.h"

extern char** environ;

namespace proxy_test {

using ::findProgram;

// A server program listening on 127.0.0.1 at a port chosen for it, with a
// folder of its own for configuration and logs; its standard output and
// error go to "stdout.txt" there.
class LoopbackDaemon {
 public:
  LoopbackDaemon() = default;
  virtual ~LoopbackDaemon() { stop(); }
  LoopbackDaemon(const LoopbackDaemon&) = delete;
  LoopbackDaemon& operator=(const LoopbackDaemon&) = delete;

  // Starts it and waits until it accepts connections; a port taken meanwhile
  // by someone else is tried again with another.
  bool start() {
    if (!m_folder.valid()) return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
      m_port = closedPort(kZSocketFamilyIPv4);
      const std::vector<std::string> command = commandForPort(m_port);
      if (command.empty() || command[0].empty()) return false;
      if (!spawn(command)) return false;
      if (waitUntilListening()) return true;
      stop();
    }
    return false;
  }

  void stop() { stopChildProcess(&m_pid); }

  int64_t port() const { return m_port; }
  std::string output() const { return file_test::readFile(m_folder.path("stdout.txt")); }

 protected:
  // The program and its arguments for a start on this port; the program
  // empty when it cannot start.
  virtual std::vector<std::string> commandForPort(int64_t port) = 0;

  const file_test::TemporaryFolder& folder() const { return m_folder; }

 private:
  bool spawn(const std::vector<std::string>& command) {
    m_pid = spawnPeer(command, m_folder.path("stdout.txt"));
    return m_pid > 0;
  }

  bool waitUntilListening() { return waitUntilChildListens(&m_pid, m_port); }

  file_test::TemporaryFolder m_folder;
  int64_t m_port = 0;
  pid_t m_pid = -1;
};

// tinyproxy: listens on 127.0.0.1 and lets only 127.0.0.1 in; with a user,
// CONNECT needs Basic credentials (a missing one gets 407, a wrong one 401).
class Tinyproxy : public LoopbackDaemon {
 public:
  explicit Tinyproxy(const std::string& user = {}, const std::string& password = {})
      : m_user(user), m_password(password) {}

  static std::string program() { return findProgram("tinyproxy"); }

 protected:
  std::vector<std::string> commandForPort(int64_t port) override {
    std::string config = "Port " + std::to_string(port) +
                         "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 16\n"
                         "PidFile \"" +
                         folder().path("tinyproxy.pid") +
                         "\"\n"
                         "LogFile \"" +
                         folder().path("tinyproxy.log") + "\"\nLogLevel Info\n";
    if (!m_user.empty()) config += "BasicAuth " + m_user + " " + m_password + "\n";
    file_test::writeFile(folder().path("tinyproxy.conf"), config);
    return {program(), "-d", "-c", folder().path("tinyproxy.conf")};
  }

 private:
  std::string m_user;
  std::string m_password;
};

// microsocks: SOCKS 5 only; with a user it asks every client for it.
class Microsocks : public LoopbackDaemon {
 public:
  Microsocks(const std::string& user, const std::string& password) : m_user(user), m_password(password) {}

  static std::string program() { return findProgram("microsocks"); }

 protected:
  std::vector<std::string> commandForPort(int64_t port) override {
    return {program(), "-i", "127.0.0.1", "-p", std::to_string(port), "-u", m_user, "-P", m_password};
  }

 private:
  std::string m_user;
  std::string m_password;
};

// dante: SOCKS 4 and 5; its outgoing side is bound to 127.0.0.1, so it
// reaches loopback targets only. Without a user it asks for no
// authentication; with one it asks SOCKS 5 clients for that account, which
// it looks up in the system's password files: the daemon then runs in a
// mount namespace of its own in which copies of those files, holding the
// account, stand in for the real ones (this needs root). Only its own
// account can get in.
class Dante : public LoopbackDaemon {
 public:
  explicit Dante(const std::string& user = {}, const std::string& password = {}) : m_user(user), m_password(password) {}

  static std::string program() { return findProgram("danted"); }
  // Whether an account can be given to it here.
  static bool canAddAccount() { return geteuid() == 0 && !findProgram("unshare").empty(); }

 protected:
  std::vector<std::string> commandForPort(int64_t port) override {
    const std::string method = m_user.empty() ? "none" : "username";
    std::string config = "logoutput: " + folder().path("danted.log") +
                         "\n"
                         "internal: 127.0.0.1 port = " +
                         std::to_string(port) +
                         "\n"
                         "external: 127.0.0.1\n"
                         "clientmethod: none\n"
                         "socksmethod: " +
                         method + "\n";
    if (geteuid() == 0) config += "user.privileged: root\nuser.unprivileged: nobody\n";
    config +=
        "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
        "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  protocol: tcp\n  command: connect\n}\n";
    file_test::writeFile(folder().path("danted.conf"), config);
    const std::vector<std::string> daemon = {program(), "-f", folder().path("danted.conf"), "-p",
                                             folder().path("danted.pid")};
    if (m_user.empty()) return daemon;
    if (!canAddAccount()) return {};
    writeAccountFiles();
    // The copies are mounted over the real files for this process alone,
    // which then becomes the daemon.
    const std::string script = "mount --bind '" + folder().path("passwd") + "' /etc/passwd && mount --bind '" +
                               folder().path("shadow") + "' /etc/shadow && exec '" + daemon[0] + "' -f '" + daemon[2] +
                               "' -p '" + daemon[4] + "'";
    return {findProgram("unshare"), "--mount", "--propagation", "private", "/bin/sh", "-c", script};
  }

 private:
  void writeAccountFiles() {
    const std::string hash = hashOf(m_password);
    file_test::writeFile(folder().path("passwd"), file_test::readFile("/etc/passwd") + m_user +
                                                      ":x:64999:64999::/nonexistent:/usr/sbin/nologin\n");
    file_test::writeFile(folder().path("shadow"),
                         file_test::readFile("/etc/shadow") + m_user + ":" + hash + ":19000:0:99999:7:::\n");
    chmod(folder().path("shadow").c_str(), 0640);
  }

  // The crypt(3) SHA-512 hash of the password, made by openssl.
  std::string hashOf(const std::string& password) {
    const std::string out = folder().path("hash.txt");
    const std::string command = "openssl passwd -6 -stdin > '" + out + "'";
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) return {};
    fputs(password.c_str(), pipe);
    pclose(pipe);
    std::string hash = file_test::readFile(out);
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    return hash;
  }

  std::string m_user;
  std::string m_password;
};

}  // namespace proxy_test
