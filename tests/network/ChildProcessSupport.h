#pragma once
// Real peers (proxies, sshd) run by tests as child processes: stopping one by
// its own process id, and waiting until it accepts connections on its port.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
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

// Waits up to the time until the child accepts a connection on the loopback
// port; false when it ended first (the id then becomes -1) or never did.
inline bool waitUntilChildListens(pid_t* pid, int64_t port, int seconds = 10) {
  return waitUntilAccepting(
      port,
      [pid] {
        int status = 0;
        if (*pid > 0 && waitpid(*pid, &status, WNOHANG) == *pid) *pid = -1;
        return *pid > 0;
      },
      seconds);
}
