#pragma once
// Tests whose packets must not leave the machine (broadcasts, addresses that
// drop packets) run in a child process inside a user and network namespace
// of their own. The child's exit code tells the parent how it went; a kernel
// without unprivileged namespaces, or a machine without iproute2, makes the
// test skip with a message that says which.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace namespace_test {

// Exit codes of a child besides 0 (passed) and its own failures.
inline constexpr int kNoNamespace = 77;
inline constexpr int kNoVeth = 78;

inline bool writeText(const char* path, const std::string& content) {
  FILE* file = std::fopen(path, "w");
  if (!file) return false;
  const bool written = std::fputs(content.c_str(), file) >= 0;
  return std::fclose(file) == 0 && written;
}

// In a child of one thread: a new user namespace in which the caller is root
// and a new network namespace with nothing but a loopback that is down.
inline bool enterUserAndNetworkNamespace() {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  writeText("/proc/self/setgroups", "deny");
  return writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Runs the body in a forked child (killed after `seconds`) and checks that
// it exits with 0, skipping when it reports kNoNamespace or kNoVeth.
template <class Body>
void runInChild(Body body, unsigned seconds = 30) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(seconds);
    _exit(body());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "the kernel refused a user and network namespace";
  if (WEXITSTATUS(status) == kNoVeth) GTEST_SKIP() << "no veth pair could be set up in the namespace (iproute2 missing?)";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace namespace_test
