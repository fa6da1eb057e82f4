#pragma once
// A network of the test's own, for what loopback alone cannot show (addresses
// that drop packets, name servers that never answer): a child process enters
// new user and network namespaces mapped to the caller's own user, brings up
// lo and a veth pair whose far end answers nothing (10.9.0.1/24 and
// fd00:9::1/64 on this side, so 10.9.0.5 or fd00:9::5 stay silent). No packet
// leaves the namespace.
//
// The steps return 0, or the exit code by which the child tells its parent
// to skip: kNoNamespace when the kernel refused, kNoVeth when the pair could
// not be made.

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline constexpr int kNoNamespace = 77;
inline constexpr int kNoVeth = 78;

// More flags (CLONE_NEWNS) join the user and network namespaces.
inline int enterPrivateNetwork(int moreFlags = 0) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET | moreFlags) != 0) return kNoNamespace;
  auto writeFile = [](const char* path, const std::string& content) {
    FILE* file = std::fopen(path, "w");
    if (!file) return false;
    const bool written = std::fputs(content.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
  };
  writeFile("/proc/self/setgroups", "deny");
  if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
    return kNoNamespace;
  return 0;
}

inline int addSilentNeighbour() {
  if (std::system("{ ip link set lo up && ip link add v0 type veth peer name v1 && "
                  "ip addr add 10.9.0.1/24 dev v0 && ip -6 addr add fd00:9::1/64 dev v0 nodad && "
                  "ip link set v0 up && ip link set v1 up; } >/dev/null 2>&1") != 0)
    return kNoVeth;
  return 0;
}
