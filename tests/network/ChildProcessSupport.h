#pragma once
// Real peers (proxies, sshd) run by tests as child processes: stopping one by
// its own process id, and waiting until it listens on its port.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/network/SocketTestSupport.h"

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
