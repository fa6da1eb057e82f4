#pragma once
// netlab: network namespaces a test makes for itself, so that scanners can
// sweep real hosts without a packet reaching any real network.
//
// A lab is one LAN: a switch namespace holding a bridge, and one namespace
// per host joined to that bridge by a veth pair ("eth0" on the host's side).
// Every namespace is named "p9-<lab>-<pid>-<host>" and is deleted, with every
// process the lab started, when the lab goes. The root namespace is never
// touched.
//
// The structural guard (guardError) refuses a lab in which any namespace
// holds a link other than lo, a bridge, a dummy or a veth whose peer is in
// the lab, or any default or gateway route, or in which the root namespace
// holds a link into the lab: so no packet can leave even if the code under
// test is wrong. Every run, start, spawn and capture checks it first.
//
// Code runs inside a host in a forked child that enters the host's network
// namespace and a mount namespace of its own, as `ip netns exec` does: /sys
// shows the host's interfaces, and /etc/hosts, /etc/resolv.conf (nameserver
// 127.0.0.1) and /etc/nsswitch.conf ("files dns") are the lab's, so name
// lookups answer from the lab's hosts table or fail locally. Fork only while
// the test process has no other thread of its own.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace netlab {

// Whether labs can be made here (root, iproute2, network namespaces); why
// not otherwise.
bool available(std::string* why);

// Skips the test where no lab can be made.
#define SKIP_WITHOUT_NETLAB()                                      \
  do {                                                             \
    std::string netlabWhy;                                         \
    if (!netlab::available(&netlabWhy)) GTEST_SKIP() << netlabWhy; \
  } while (0)

struct HostOptions {
  // The host ignores ICMP echo requests (icmp_echo_ignore_all).
  bool silent = false;
};

// One IPv4 packet a capture saw arrive.
struct Packet {
  double time = 0;  // seconds of the wall clock at arrival; only gaps mean anything
  uint8_t protocol = 0;
  uint32_t source = 0;       // network byte order
  uint32_t destination = 0;  // network byte order
  uint8_t icmpType = 0;      // for ICMP
  uint16_t sourcePort = 0;   // for TCP and UDP, host order
  uint16_t destinationPort = 0;
  uint8_t tcpFlags = 0;  // for TCP
};

// The packets arriving at a host (not those it sends), from a packet socket
// in its namespace, until finish.
class Capture {
 public:
  Capture() = default;
  ~Capture();
  Capture(Capture&& other) noexcept;
  Capture& operator=(Capture&&) = delete;
  Capture(const Capture&) = delete;

  bool isRunning() const { return m_pid > 0; }
  // Ends the capture and hands over what it saw, in order of arrival.
  std::vector<Packet> finish();

 private:
  friend class Lab;
  pid_t m_pid = -1;
  int m_control = -1;
  int m_results = -1;
};

class Lab {
 public:
  // A lab whose LAN is 10.201.<subnet>.0/24.
  explicit Lab(const std::string& name, int subnet = 1);
  ~Lab();
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;

  // Empty when the lab was made; else what failed.
  const std::string& error() const { return m_error; }

  // A host on the LAN with the address 10.201.<subnet>.<lastByte>/24; true
  // when it was made.
  bool addHost(const std::string& host, int lastByte, const HostOptions& options = {});
  // A host with no link at all, only lo (for interfaces a test makes).
  bool addIsolatedHost(const std::string& host);
  // A link inside the host that leads nowhere, down and without an address:
  // a dummy where the kernel has them, else a bridge without ports.
  bool addStubLink(const std::string& host, const std::string& name);
  // The LAN address of a host ("10.201.1.7"), empty for none.
  std::string address(const std::string& host) const;
  // The namespace's name.
  std::string nameSpace(const std::string& host) const;
  // A line of every host's /etc/hosts.
  void addHostsEntry(const std::string& address, const std::string& name);

  // `ip <arguments>` inside the host's namespace; true on success.
  bool ip(const std::string& host, const std::vector<std::string>& arguments);
  // A sysctl of the host's namespace ("net/ipv4/icmp_echo_ignore_all").
  bool setSysctl(const std::string& host, const std::string& key, const std::string& value);

  // Empty when the structural guard holds for the lab; else why not.
  std::string guardError() const;

  // Runs the function inside the host in a forked child and waits for it
  // (at most the time limit, then the child is killed): 0 when it returned
  // without a test failure, else nonzero. GoogleTest failures inside it are
  // printed by the child.
  int run(const std::string& host, const std::function<void()>& body, int timeLimitSeconds = 120);
  // Starts the function inside the host in a child that runs until the lab
  // stops it (a peer); the process id, or -1.
  pid_t start(const std::string& host, const std::function<void()>& body);
  // Starts the program inside the host, its output appended to the log; the
  // process id, or -1.
  pid_t spawn(const std::string& host, const std::vector<std::string>& command, const std::string& logPath);
  // Ends a process this lab started (politely, then for good) and reaps it.
  void stop(pid_t pid);
  // Begins capturing what arrives at the host; returns once it captures.
  Capture capture(const std::string& host);

 private:
  struct Host {
    std::string nameSpace;
    std::string address;
  };
  bool addNamespace(const std::string& host, const std::string& address);
  // In a forked child: enters the host's namespaces; false on failure.
  bool enter(const std::string& host) const;
  pid_t forkInside(const std::string& host, const std::function<void()>& body);
  bool writeEtcFiles() const;
  // Waits until every LAN link made so far carries traffic: a link just set
  // up may drop what is sent on it for a moment, and a lost first packet
  // would shift every timing a test measures.
  bool settleLinks();

  struct Link {
    std::string nameSpace;
    std::string device;
    bool bridgePort;
  };

  std::string m_prefix;
  std::string m_folder;
  int m_subnet;
  std::string m_error;
  std::map<std::string, Host> m_hosts;
  std::vector<std::string> m_namespaces;
  std::vector<std::string> m_hostsLines;
  std::vector<pid_t> m_processes;
  std::vector<Link> m_unsettledLinks;
  int m_nextPort = 0;
};

}  // namespace netlab
