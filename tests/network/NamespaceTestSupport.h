#pragma once
// Tests whose packets must not leave the machine (broadcasts, addresses that
// drop packets, name servers that never answer) run in a child process inside
// a user and network namespace of their own, mapped to the caller's own user.
// The child's exit code tells the parent how it went; a kernel without
// unprivileged namespaces, or a machine without iproute2, makes the test skip
// with a message that says which.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace namespace_test {

// Exit codes of a child besides 0 (passed) and its own failures.
inline constexpr int kNoNamespace = 77;
inline constexpr int kNoVeth = 78;
inline constexpr int kNoNetem = 79;

inline bool writeText(const char* path, const std::string& content) {
  FILE* file = std::fopen(path, "w");
  if (!file) return false;
  const bool written = std::fputs(content.c_str(), file) >= 0;
  return std::fclose(file) == 0 && written;
}

// In a child of one thread: a new user namespace in which the caller is root
// and a new network namespace with nothing but a loopback that is down. More
// flags (CLONE_NEWNS) join further namespaces. 0, or kNoNamespace.
inline int enterPrivateNetwork(int moreFlags = 0) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET | moreFlags) != 0) return kNoNamespace;
  writeText("/proc/self/setgroups", "deny");
  if (!writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
    return kNoNamespace;
  return 0;
}

// Brings up lo and a veth pair whose far end answers nothing (10.9.0.1/24 and
// fd00:9::1/64 on this side, so 10.9.0.5 or fd00:9::5 stay silent). 0, or
// kNoVeth.
inline int addSilentNeighbour() {
  if (std::system("{ ip link set lo up && ip link add v0 type veth peer name v1 && "
                  "ip addr add 10.9.0.1/24 dev v0 && ip -6 addr add fd00:9::1/64 dev v0 nodad && "
                  "ip link set v0 up && ip link set v1 up; } >/dev/null 2>&1") != 0)
    return kNoVeth;
  return 0;
}

// Waits until the kernel reports the link operational: a device set up a
// moment ago may still drop what is sent through it until its carrier is
// seen, later on a loaded machine. False after about ten seconds.
inline bool waitUntilLinkIsUp(const std::string& device) {
  const std::string probe = "ip -o link show " + device + " 2>/dev/null | grep -q 'state UP'";
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (std::system(probe.c_str()) == 0) return true;
    usleep(50000);
  }
  return false;
}

// Brings up lo with the netem impairment given (tc's words after "netem"):
// every packet between two local endpoints passes it once. 0, or kNoNetem.
inline int impairLoopback(const std::string& netem) {
  if (std::system("ip link set lo up >/dev/null 2>&1") != 0) return kNoVeth;
  if (std::system(("tc qdisc add dev lo root netem " + netem + " >/dev/null 2>&1").c_str()) != 0) return kNoNetem;
  return 0;
}

// Runs the body in a forked child (killed after `seconds`) and checks that
// it exits with 0, skipping when it reports kNoNamespace, kNoVeth or
// kNoNetem.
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
  if (WEXITSTATUS(status) == kNoVeth)
    GTEST_SKIP() << "no veth pair or temporary file could be set up in the namespace (iproute2 missing?)";
  if (WEXITSTATUS(status) == kNoNetem)
    GTEST_SKIP() << "tc could not add a netem qdisc in the namespace (the kernel's sch_netem module is missing "
                    "or cannot be loaded from a user namespace)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failures inside the namespace, described above";
}

}  // namespace namespace_test
