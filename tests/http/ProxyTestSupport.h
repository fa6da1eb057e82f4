#pragma once
// tinyproxy started on a free loopback port for the test, stopped by its own
// process id when the test ends.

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

#include "network/ZSocket.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/network/ChildProcessSupport.h"
#include "tests/network/SocketTestSupport.h"

extern char** environ;

namespace proxy_test {

// The path of the program in PATH, or empty.
inline std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/usr/sbin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

class Tinyproxy {
 public:
  // Listens on 127.0.0.1 and lets only 127.0.0.1 in; with a user, CONNECT
  // needs Basic credentials.
  explicit Tinyproxy(const std::string& user = {}, const std::string& password = {})
      : m_user(user), m_password(password) {}
  ~Tinyproxy() { stop(); }
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  static std::string program() { return findProgram("tinyproxy"); }

  // Starts it and waits until it accepts connections; a port taken meanwhile
  // by someone else is tried again with another.
  bool start() {
    if (program().empty() || !m_folder.valid()) return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
      m_port = closedPort(kZSocketFamilyIPv4);
      writeConfig();
      const std::string log = m_folder.path("stdout.txt");
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
      const std::string binary = program();
      const std::string config = m_folder.path("tinyproxy.conf");
      char* arguments[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("-d"), const_cast<char*>("-c"),
                           const_cast<char*>(config.c_str()), nullptr};
      const int spawned = posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, arguments, environ);
      posix_spawn_file_actions_destroy(&actions);
      if (spawned != 0) {
        m_pid = -1;
        return false;
      }
      if (waitUntilListening()) return true;
      stop();
    }
    return false;
  }

  void stop() { stopChildProcess(&m_pid); }

  int64_t port() const { return m_port; }
  std::string output() const { return file_test::readFile(m_folder.path("stdout.txt")); }

 private:
  void writeConfig() {
    std::string config = "Port " + std::to_string(m_port) +
                         "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 16\n"
                         "PidFile \"" + m_folder.path("tinyproxy.pid") + "\"\n"
                         "LogFile \"" + m_folder.path("tinyproxy.log") + "\"\nLogLevel Info\n";
    if (!m_user.empty()) config += "BasicAuth " + m_user + " " + m_password + "\n";
    file_test::writeFile(m_folder.path("tinyproxy.conf"), config);
  }

  bool waitUntilListening() { return waitUntilChildListens(&m_pid, m_port); }

  file_test::TemporaryFolder m_folder;
  std::string m_user;
  std::string m_password;
  int64_t m_port = 0;
  pid_t m_pid = -1;
};

}  // namespace proxy_test
