#pragma once
// Tests whose packets must not leave the machine (broadcasts, addresses that
// drop packets, name servers that never answer) run in a child process inside
// a user and network namespace of their own, mapped to the caller's own user.
// The child's exit code tells the parent how it went; a kernel without
// unprivileged namespaces, or a machine without iproute2, makes the test skip
// with a message that says which.

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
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
// flags (CLONE_NEWNS) join further namespaces. Where no user namespace can be
// made (a sanitizer's runtime may keep a thread of its own in the child), a
// caller that is root already takes the other namespaces alone. 0, or
// kNoNamespace.
inline int enterPrivateNetwork(int moreFlags = 0) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET | moreFlags) != 0) {
    return geteuid() == 0 && unshare(CLONE_NEWNET | moreFlags) == 0 ? 0 : kNoNamespace;
  }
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

// A resolver configuration whose name server never answers (nothing listens
// in the namespace), giving up after a second.
inline constexpr char kNoNameServer[] = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";

// In a child of one thread: a private network (enterPrivateNetwork) with a
// mount namespace too, in which the child's own hosts file and resolver
// configuration are in place, and the silent neighbour. 0, or kNoNamespace
// or kNoVeth.
inline int enterNamespaceWithNames(const std::string& hosts, const std::string& resolvConf) {
  char hostsPath[] = "/tmp/calyra-hosts-XXXXXX";
  char resolvPath[] = "/tmp/calyra-resolv-XXXXXX";
  const int hostsFile = mkstemp(hostsPath);
  const int resolvFile = mkstemp(resolvPath);
  if (hostsFile < 0 || resolvFile < 0) return kNoVeth;
  const bool written =
      write(hostsFile, hosts.data(), hosts.size()) == static_cast<ssize_t>(hosts.size()) &&
      write(resolvFile, resolvConf.data(), resolvConf.size()) == static_cast<ssize_t>(resolvConf.size());
  close(hostsFile);
  close(resolvFile);
  if (!written) return kNoVeth;
  if (const int entered = enterPrivateNetwork(CLONE_NEWNS); entered != 0) return entered;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(hostsPath, "/etc/hosts", nullptr, MS_BIND, nullptr) != 0 ||
      mount(resolvPath, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
    return kNoNamespace;
  unlink(hostsPath);
  unlink(resolvPath);
  return addSilentNeighbour();
}

// A namespace pair: the caller's private network (enterPrivateNetwork) and a
// "remote" child process in a network namespace of its own, joined by a veth
// pair. Here v0 is 10.201.0.1/24 (kPairLocalMac) with the default route
// through the far end, so broadcasts leave through it; there v1 is
// 10.201.0.2/24 (kPairRemoteMac). The remote runs its body once its link is
// up; the body calls ready() when the caller may go on. Only within a child
// made by runInChild.
inline constexpr char kPairRemoteAddress[] = "10.201.0.2";
inline constexpr char kPairLocalMac[] = "02:00:0a:c9:00:01";
inline constexpr char kPairRemoteMac[] = "02:00:0a:c9:00:02";

class NamespacePeer {
 public:
  NamespacePeer() = default;
  ~NamespacePeer() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  NamespacePeer(const NamespacePeer&) = delete;
  NamespacePeer& operator=(const NamespacePeer&) = delete;

  // Starts the remote and waits for its ready() (or its end); 0, or
  // kNoNamespace or kNoVeth. body(ready) answers the remote's exit code.
  template <class Body>
  int start(Body body) {
    int made[2], linked[2], readied[2];
    if (pipe(made) != 0 || pipe(linked) != 0 || pipe(readied) != 0) return kNoVeth;
    m_pid = fork();
    if (m_pid < 0) return kNoVeth;
    if (m_pid == 0) {
      if (unshare(CLONE_NEWNET) != 0) _exit(kNoNamespace);
      char signal = 'm';
      if (write(made[1], &signal, 1) != 1 || read(linked[0], &signal, 1) != 1) _exit(kNoVeth);
      if (std::system("{ ip link set lo up && ip addr add 10.201.0.2/24 dev v1 && ip link set v1 up; } "
                      ">/dev/null 2>&1") != 0 ||
          !waitUntilLinkIsUp("v1"))
        _exit(kNoVeth);
      const int readyFd = readied[1];
      _exit(body([readyFd] {
        const char done = 'r';
        return write(readyFd, &done, 1) == 1;
      }));
    }
    close(readied[1]);
    char signal = 0;
    if (read(made[0], &signal, 1) != 1) return kNoNamespace;
    const std::string link = "{ ip link set lo up && ip link add v0 address " + std::string(kPairLocalMac) +
                             " type veth peer name v1 address " + kPairRemoteMac + " netns " +
                             std::to_string(m_pid) +
                             " && ip addr add 10.201.0.1/24 dev v0 && ip link set v0 up && "
                             "ip route add default via 10.201.0.2 dev v0; } >/dev/null 2>&1";
    const bool linkMade = std::system(link.c_str()) == 0;
    signal = 'l';
    if (write(linked[1], &signal, 1) != 1 || !linkMade || !waitUntilLinkIsUp("v0")) return kNoVeth;
    // The remote's ready, or end of file when it ended without one.
    if (read(readied[0], &signal, 1) != 1) return kNoVeth;
    return 0;
  }

  // The remote's exit code, once it ended; -1 when it was killed.
  int wait() {
    int status = 0;
    if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid) return -1;
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = -1;
};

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
