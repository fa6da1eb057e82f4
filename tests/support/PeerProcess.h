#pragma once
// Real peers the tests start as child processes: a program on a free loopback
// port or a free X display number, its output in a log file, stopped by its
// own process id (never by name, so peers of other tests live on).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// The path of the program in PATH (or /usr/sbin, /sbin), or empty.
inline std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/usr/sbin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  for (const char* fixed : {"/usr/sbin/", "/sbin/"}) {
    const std::string candidate = fixed + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Starts the program (command[0], a path) with the file actions; the process
// id, or -1.
inline pid_t spawnProgram(const std::vector<std::string>& command, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> arguments;
  for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, command[0].c_str(), actions, nullptr, arguments.data(), environ) == 0 ? pid : -1;
}

// Starts the program (command[0], a path) with its standard output and error
// appended to the log file; the process id, or -1.
inline pid_t spawnPeer(const std::vector<std::string>& command, const std::string& logPath) {
  if (command.empty() || command[0].empty()) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const pid_t pid = spawnProgram(command, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Ends the child (politely, then for good after five seconds) and reaps it;
// sets the id to -1. Nothing happens for an id that is not positive.
inline void stopChildProcess(pid_t* pid) {
  if (*pid <= 0) return;
  kill(*pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500 && waitpid(*pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (waitpid(*pid, &status, WNOHANG) == 0) {
    kill(*pid, SIGKILL);
    waitpid(*pid, &status, 0);
  }
  *pid = -1;
}

// The process and every process descended from it (a server may hold its
// listening socket in a worker).
inline std::set<pid_t> processFamily(pid_t pid) {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc", std::filesystem::directory_options::skip_permission_denied)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // The command name may hold spaces and parentheses: the fields after it
    // start past its last ')'.
    const size_t end = text.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(text.substr(end + 1));
    std::string state;
    pid_t parent = 0;
    if (fields >> state >> parent) parents[static_cast<pid_t>(std::stol(name))] = parent;
  }
  std::set<pid_t> family = {pid};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [child, parent] : parents)
      if (family.count(parent) && family.insert(child).second) grew = true;
  }
  return family;
}

// The inode numbers of the sockets listening on this TCP port, read from the
// kernel's tables without connecting: a server that serves one connection at
// a time would otherwise spend its first on the probe.
inline std::set<std::string> listeningSocketInodes(int64_t port) {
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04llX", static_cast<unsigned long long>(port));
  constexpr const char* kListen = "0A";
  std::set<std::string> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream lines(table);
    std::string line;
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
        continue;
      if (state == kListen && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0) inodes.insert(inode);
    }
  }
  return inodes;
}

// Whether the process (or one descended from it) listens on the TCP port.
// Only the child's own socket counts: the port may have been taken by another
// server meanwhile, which the child then failed to bind.
inline bool childListensOn(pid_t pid, int64_t port) {
  const std::set<std::string> inodes = listeningSocketInodes(port);
  if (inodes.empty()) return false;
  for (pid_t member : processFamily(pid)) {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(member) + "/fd", error)) {
      std::error_code unreadable;
      const std::string target = std::filesystem::read_symlink(fd.path(), unreadable).string();
      if (target.size() > 9 && target.compare(0, 8, "socket:[") == 0 &&
          inodes.count(target.substr(8, target.size() - 9)))
        return true;
    }
  }
  return false;
}

// Waits up to the time until the child listens on the loopback port, without
// connecting to it; false when it ended first (the id then becomes -1) or
// never did.
inline bool waitUntilChildListens(pid_t* pid, int64_t port, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (*pid > 0 && waitpid(*pid, &status, WNOHANG) == *pid) *pid = -1;
    if (*pid <= 0) return false;
    if (childListensOn(*pid, port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A TCP port on 127.0.0.1 nobody listens on at the moment of asking.
inline int64_t freeLoopbackPort() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int64_t port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(probe);
  return port;
}

// A new connection to the loopback port, waiting a minute at the most for
// each read and write; -1 when nobody listens there.
inline int connectToLoopback(int64_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval limit{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

// Sends the request to the loopback port on a new connection and reads until
// the peer closes it; what came back, empty when nothing did.
inline std::string exchangeOnLoopback(int64_t port, const std::string& request) {
  const int fd = connectToLoopback(port);
  if (fd < 0) return "";
  std::string reply;
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return reply;
}

// Makes /tmp/.X11-unix (mode 1777) where X servers put their sockets; false
// when it cannot be made.
inline bool ensureX11SocketFolder() {
  constexpr const char* kFolder = "/tmp/.X11-unix";
  if (mkdir(kFolder, 01777) != 0 && errno != EEXIST) return false;
  struct stat status;
  if (lstat(kFolder, &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  // The umask may have taken bits away; a folder of someone else's is left
  // as it is.
  if ((status.st_mode & 07777) != 01777 && status.st_uid == geteuid()) chmod(kFolder, 01777);
  return true;
}

// Whether an X server answers on the display's abstract socket (which has no
// file to look for).
inline bool abstractXSocketTaken(int display) {
  std::ifstream sockets("/proc/net/unix");
  const std::string wanted = "@/tmp/.X11-unix/X" + std::to_string(display);
  std::string line;
  while (std::getline(sockets, line)) {
    if (line.size() >= wanted.size() && line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0)
      return true;
  }
  return false;
}

// An X display number no server holds (no lock file, no socket) at the
// moment of asking, picked at random so that tests running side by side
// rarely try the same one.
inline int freeXDisplay() {
  thread_local std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pick(100, 899);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int display = pick(random);
    const std::string number = std::to_string(display);
    struct stat status;
    if (lstat(("/tmp/.X" + number + "-lock").c_str(), &status) == 0) continue;
    if (lstat(("/tmp/.X11-unix/X" + number).c_str(), &status) == 0) continue;
    if (abstractXSocketTaken(display)) continue;
    return display;
  }
  return -1;
}

// One peer process, stopped when it goes.
class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess() { stop(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool start(const std::vector<std::string>& command, const std::string& logPath) {
    stop();
    m_pid = spawnPeer(command, logPath);
    return m_pid > 0;
  }
  void stop() { stopChildProcess(&m_pid); }
  bool waitUntilListens(int64_t port, double seconds = 10) { return waitUntilChildListens(&m_pid, port, seconds); }
  // Whether it has not ended (reaping it when it has).
  bool running() {
    int status = 0;
    if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) m_pid = -1;
    return m_pid > 0;
  }
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
};
