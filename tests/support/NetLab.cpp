#include "tests/support/NetLab.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "tests/support/PeerProcess.h"

namespace netlab {
namespace {

constexpr char kSwitch[] = "sw";
constexpr char kBridge[] = "br0";

// Runs the command (command[0] found in PATH); its exit status, with its
// standard output in output when given.
int runCommand(const std::vector<std::string>& command, std::string* output = nullptr) {
  std::vector<std::string> resolved = command;
  resolved[0] = findProgram(command[0]);
  if (resolved[0].empty()) return -1;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const pid_t pid = spawnProgram(resolved, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t count; (count = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, count);
  close(pipeFds[0]);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

nlohmann::json ipJSON(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"ip", "-j"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::string output;
  if (runCommand(command, &output) != 0) return nullptr;
  if (output.find_first_not_of(" \n") == std::string::npos) return nlohmann::json::array();
  return nlohmann::json::parse(output, nullptr, false);
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::trunc);
  file << text;
  return static_cast<bool>(file);
}

// Why the links of one namespace (given as `ip -n` arguments, empty for the
// root namespace) break the guard, or empty. In the root namespace only links
// into the lab count; in a lab namespace every link must be one of the lab's.
std::string linkError(const std::vector<std::string>& where, const std::set<std::string>& lab, bool inLab) {
  const nlohmann::json ids = ipJSON([&] {
    std::vector<std::string> a = where;
    a.insert(a.end(), {"netns", "list-id"});
    return a;
  }());
  std::map<int64_t, std::string> nameOfId;
  if (ids.is_array()) {
    for (const auto& id : ids) {
      if (id.contains("nsid") && id.contains("name")) nameOfId[id["nsid"].get<int64_t>()] = id["name"];
    }
  }
  std::vector<std::string> arguments = where;
  arguments.insert(arguments.end(), {"-d", "link", "show"});
  const nlohmann::json links = ipJSON(arguments);
  if (!links.is_array()) return "cannot list the links";
  for (const auto& link : links) {
    const std::string name = link.value("ifname", "?");
    const std::string kind = link.contains("linkinfo") ? link["linkinfo"].value("info_kind", "") : "";
    std::string peer;
    if (link.contains("link_netnsid")) {
      const int64_t id = link["link_netnsid"].get<int64_t>();
      peer = nameOfId.count(id) ? nameOfId[id] : "an unnamed namespace";
    }
    if (!inLab) {
      if (lab.count(peer)) return "the root namespace holds " + name + ", a link into " + peer;
      continue;
    }
    if (name == "lo") continue;
    if (kind == "bridge" || kind == "dummy") continue;
    if (kind != "veth") return name + " is a link of kind \"" + kind + "\"";
    if (!peer.empty() && !lab.count(peer)) return name + " leads to " + peer + ", outside the lab";
  }
  return {};
}

std::string routeError(const std::string& nameSpace) {
  for (const char* family : {"-4", "-6"}) {
    const nlohmann::json routes = ipJSON({"-n", nameSpace, family, "route", "show", "table", "all"});
    if (!routes.is_array()) return "cannot list the routes";
    for (const auto& route : routes) {
      if (route.value("dst", "") == "default") return "a default route";
      if (route.contains("gateway") || route.contains("via") || route.contains("nexthops")) return "a gateway route";
    }
  }
  return {};
}

bool enterNetworkNamespace(const std::string& nameSpace) {
  const int fd = open(("/run/netns/" + nameSpace).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool entered = setns(fd, CLONE_NEWNET) == 0;
  close(fd);
  return entered;
}

void writeAll(int fd, const void* bytes, size_t length) {
  const char* at = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t written = write(fd, at, length);
    if (written <= 0) return;
    at += written;
    length -= static_cast<size_t>(written);
  }
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What one received IPv4 packet says, or false for something else.
bool parsePacket(const uint8_t* bytes, size_t length, Packet* packet) {
  if (length < 20 || (bytes[0] >> 4) != 4) return false;
  const size_t header = (bytes[0] & 0x0f) * 4u;
  if (header < 20 || header > length) return false;
  packet->protocol = bytes[9];
  std::memcpy(&packet->source, bytes + 12, 4);
  std::memcpy(&packet->destination, bytes + 16, 4);
  const uint8_t* payload = bytes + header;
  const size_t rest = length - header;
  if (packet->protocol == IPPROTO_ICMP && rest >= 1) packet->icmpType = payload[0];
  if ((packet->protocol == IPPROTO_TCP || packet->protocol == IPPROTO_UDP) && rest >= 4) {
    packet->sourcePort = static_cast<uint16_t>(payload[0] << 8 | payload[1]);
    packet->destinationPort = static_cast<uint16_t>(payload[2] << 8 | payload[3]);
  }
  if (packet->protocol == IPPROTO_TCP && rest >= 14) packet->tcpFlags = payload[13];
  return true;
}

// One packet and the time the kernel took it in: a busy machine may run the
// capturing child late, and the gaps between packets are what tests check.
ssize_t receiveStamped(int fd, uint8_t* buffer, size_t size, sockaddr_ll* from, double* seconds) {
  iovec part{buffer, size};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  msghdr message{};
  message.msg_name = from;
  message.msg_namelen = sizeof *from;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t count = recvmsg(fd, &message, 0);
  *seconds = wallSeconds();
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); count > 0 && header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec stamp;
    std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
    *seconds = static_cast<double>(stamp.tv_sec) + static_cast<double>(stamp.tv_nsec) * 1e-9;
  }
  return count;
}

// The capturing child: reports readiness with one byte, records until the
// control pipe says done, then writes the records.
[[noreturn]] void captureLoop(int control, int results) {
  const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
  const int on = 1;
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  const char ready = fd >= 0 ? 1 : 0;
  writeAll(results, &ready, 1);
  if (fd < 0) _exit(1);
  std::vector<Packet> seen;
  uint8_t buffer[65536];
  for (;;) {
    pollfd waits[2] = {{fd, POLLIN, 0}, {control, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) continue;
    if (waits[0].revents & POLLIN) {
      sockaddr_ll from{};
      Packet packet;
      const ssize_t count = receiveStamped(fd, buffer, sizeof buffer, &from, &packet.time);
      if (count > 0 && from.sll_pkttype != PACKET_OUTGOING && parsePacket(buffer, static_cast<size_t>(count), &packet))
        seen.push_back(packet);
      continue;
    }
    if (waits[1].revents) break;
  }
  const uint64_t count = seen.size();
  writeAll(results, &count, sizeof count);
  writeAll(results, seen.data(), seen.size() * sizeof(Packet));
  _exit(0);
}

}  // namespace

bool available(std::string* why) {
  if (geteuid() != 0) {
    *why = "network namespaces need root";
    return false;
  }
  if (findProgram("ip").empty()) {
    *why = "iproute2 (ip) is not installed";
    return false;
  }
  return true;
}

Capture::~Capture() { finish(); }

Capture::Capture(Capture&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_control(std::exchange(other.m_control, -1)),
      m_results(std::exchange(other.m_results, -1)) {}

std::vector<Packet> Capture::finish() {
  std::vector<Packet> seen;
  if (m_pid <= 0) return seen;
  // A byte rather than the pipe's end: other children of the lab hold
  // copies of its writing end.
  const char done = 1;
  writeAll(m_control, &done, 1);
  close(m_control);
  uint64_t count = 0;
  if (read(m_results, &count, sizeof count) == sizeof count) {
    seen.resize(count);
    char* at = reinterpret_cast<char*>(seen.data());
    size_t left = count * sizeof(Packet);
    while (left > 0) {
      const ssize_t got = read(m_results, at, left);
      if (got <= 0) break;
      at += got;
      left -= static_cast<size_t>(got);
    }
    if (left > 0) seen.clear();
  }
  close(m_results);
  int status = 0;
  waitpid(m_pid, &status, 0);
  m_pid = m_control = m_results = -1;
  return seen;
}

Lab::Lab(const std::string& name, int subnet)
    : m_prefix("p9-" + name + "-" + std::to_string(getpid()) + "-"), m_subnet(subnet) {
  if (!available(&m_error)) return;
  char folder[] = "/tmp/netlab-XXXXXX";
  if (!mkdtemp(folder)) {
    m_error = "no temporary folder";
    return;
  }
  m_folder = folder;
  const std::string sw = m_prefix + kSwitch;
  if (!addNamespace(kSwitch, {}) || runCommand({"ip", "-n", sw, "link", "add", kBridge, "type", "bridge"}) != 0 ||
      runCommand({"ip", "-n", sw, "link", "set", kBridge, "up"}) != 0)
    m_error = "cannot make the switch namespace " + sw;
}

Lab::~Lab() {
  for (pid_t pid : std::vector<pid_t>(m_processes)) stop(pid);
  for (auto it = m_namespaces.rbegin(); it != m_namespaces.rend(); ++it) runCommand({"ip", "netns", "del", *it});
  if (!m_folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
}

bool Lab::addNamespace(const std::string& host, const std::string& address) {
  const std::string nameSpace = m_prefix + host;
  if (nameSpace.size() > 200 || runCommand({"ip", "netns", "add", nameSpace}) != 0) return false;
  m_namespaces.push_back(nameSpace);
  m_hosts[host] = Host{nameSpace, address};
  runCommand({"ip", "-n", nameSpace, "link", "set", "lo", "up"});
  // Ping sockets for every group, as the scanners use them unprivileged.
  return setSysctl(host, "net/ipv4/ping_group_range", "0 2147483647");
}

bool Lab::addHost(const std::string& host, int lastByte, const HostOptions& options) {
  if (!m_error.empty() || m_hosts.count(host)) return false;
  const std::string address = "10.201." + std::to_string(m_subnet) + "." + std::to_string(lastByte);
  if (!addNamespace(host, address)) return false;
  const std::string nameSpace = m_prefix + host;
  const std::string sw = m_prefix + kSwitch;
  const std::string port = "p" + std::to_string(m_nextPort++);
  const bool made = runCommand({"ip", "-n", sw, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns",
                                nameSpace}) == 0 &&
                    runCommand({"ip", "-n", sw, "link", "set", port, "master", kBridge, "up"}) == 0 &&
                    runCommand({"ip", "-n", nameSpace, "addr", "add", address + "/24", "dev", "eth0"}) == 0 &&
                    runCommand({"ip", "-n", nameSpace, "link", "set", "eth0", "up"}) == 0;
  if (!made) return false;
  m_unsettledLinks.push_back({sw, port, true});
  m_unsettledLinks.push_back({nameSpace, "eth0", false});
  return !options.silent || setSysctl(host, "net/ipv4/icmp_echo_ignore_all", "1");
}

bool Lab::addIsolatedHost(const std::string& host) {
  return m_error.empty() && !m_hosts.count(host) && addNamespace(host, {});
}

bool Lab::addStubLink(const std::string& host, const std::string& name) {
  return ip(host, {"link", "add", name, "type", "dummy"}) || ip(host, {"link", "add", name, "type", "bridge"});
}

std::string Lab::address(const std::string& host) const {
  const auto it = m_hosts.find(host);
  return it == m_hosts.end() ? std::string() : it->second.address;
}

std::string Lab::nameSpace(const std::string& host) const {
  const auto it = m_hosts.find(host);
  return it == m_hosts.end() ? std::string() : it->second.nameSpace;
}

void Lab::addHostsEntry(const std::string& address, const std::string& name) {
  m_hostsLines.push_back(address + " " + name);
}

bool Lab::ip(const std::string& host, const std::vector<std::string>& arguments) {
  const std::string nameSpace = this->nameSpace(host);
  if (nameSpace.empty()) return false;
  std::vector<std::string> command = {"ip", "-n", nameSpace};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runCommand(command) == 0;
}

bool Lab::setSysctl(const std::string& host, const std::string& key, const std::string& value) {
  const std::string nameSpace = this->nameSpace(host);
  if (nameSpace.empty() || key.find("..") != std::string::npos) return false;
  std::string dotted = key;
  for (char& c : dotted) c = c == '/' ? '.' : c;
  return runCommand({"ip", "netns", "exec", nameSpace, "sysctl", "-q", "-w", dotted + "=" + value}) == 0;
}

std::string Lab::guardError() const {
  if (!m_error.empty()) return m_error;
  const std::set<std::string> lab(m_namespaces.begin(), m_namespaces.end());
  std::string listed;
  runCommand({"ip", "netns", "list"}, &listed);
  for (const std::string& nameSpace : m_namespaces) {
    if (listed.find(nameSpace) == std::string::npos) return nameSpace + " is gone";
    if (std::string why = linkError({"-n", nameSpace}, lab, true); !why.empty()) return nameSpace + ": " + why;
    if (std::string why = routeError(nameSpace); !why.empty()) return nameSpace + ": " + why;
  }
  return linkError({}, lab, false);
}

bool Lab::writeEtcFiles() const {
  std::string hosts = "127.0.0.1 localhost\n";
  for (const std::string& line : m_hostsLines) hosts += line + "\n";
  return writeFile(m_folder + "/hosts", hosts) && writeFile(m_folder + "/resolv.conf", "nameserver 127.0.0.1\n") &&
         writeFile(m_folder + "/nsswitch.conf", "hosts: files dns\nnetworks: files\n");
}

bool Lab::enter(const std::string& host) const {
  const std::string nameSpace = this->nameSpace(host);
  if (nameSpace.empty() || !enterNetworkNamespace(nameSpace)) return false;
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_SLAVE | MS_REC, nullptr) != 0) return false;
  // A sysfs of this namespace, so /sys/class/net lists its interfaces.
  umount2("/sys", MNT_DETACH);
  if (mount(nameSpace.c_str(), "/sys", "sysfs", 0, nullptr) != 0) return false;
  for (const char* file : {"hosts", "resolv.conf", "nsswitch.conf"}) {
    const std::string source = m_folder + "/" + file;
    const std::string target = std::string("/etc/") + file;
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  }
  return true;
}

bool Lab::settleLinks() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!m_unsettledLinks.empty()) {
    std::erase_if(m_unsettledLinks, [](const Link& link) {
      const nlohmann::json shown = ipJSON({"-n", link.nameSpace, "-d", "link", "show", link.device});
      if (!shown.is_array() || shown.empty() || shown[0].value("operstate", "") != "UP") return false;
      if (!link.bridgePort) return true;
      const nlohmann::json port = shown[0].value("linkinfo", nlohmann::json::object())
                                      .value("info_slave_data", nlohmann::json::object());
      return port.value("state", "") == "forwarding";
    });
    if (m_unsettledLinks.empty()) break;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

pid_t Lab::forkInside(const std::string& host, const std::function<void()>& body) {
  if (const std::string why = guardError(); !why.empty()) {
    ADD_FAILURE() << "netlab refuses to run: " << why;
    return -1;
  }
  if (!writeEtcFiles()) return -1;
  if (!settleLinks()) {
    ADD_FAILURE() << "netlab: the LAN's links did not come up";
    return -1;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!enter(host)) {
    std::fprintf(stderr, "netlab: cannot enter %s\n", host.c_str());
    _exit(3);
  }
  body();
  std::fflush(nullptr);
  _exit(::testing::Test::HasFailure() ? 1 : 0);
}

int Lab::run(const std::string& host, const std::function<void()>& body, int timeLimitSeconds) {
  const pid_t pid = forkInside(host, body);
  if (pid < 0) return -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "netlab: the run inside " << host << " took longer than " << timeLimitSeconds << " s";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

pid_t Lab::start(const std::string& host, const std::function<void()>& body) {
  const pid_t pid = forkInside(host, [&body] {
    body();
    for (;;) pause();
  });
  if (pid > 0) m_processes.push_back(pid);
  return pid;
}

pid_t Lab::spawn(const std::string& host, const std::vector<std::string>& command, const std::string& logPath) {
  if (command.empty()) return -1;
  const std::string program = command[0].find('/') == std::string::npos ? findProgram(command[0]) : command[0];
  if (program.empty()) return -1;
  const pid_t pid = forkInside(host, [&] {
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    if (input >= 0) dup2(input, 0);
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(program.c_str()));
    for (size_t index = 1; index < command.size(); ++index)
      arguments.push_back(const_cast<char*>(command[index].c_str()));
    arguments.push_back(nullptr);
    execv(program.c_str(), arguments.data());
    _exit(127);
  });
  if (pid > 0) m_processes.push_back(pid);
  return pid;
}

void Lab::stop(pid_t pid) {
  std::erase(m_processes, pid);
  stopChildProcess(&pid);
}

Capture Lab::capture(const std::string& host) {
  Capture capture;
  int control[2];
  int results[2];
  if (pipe2(control, O_CLOEXEC) != 0) return capture;
  if (pipe2(results, O_CLOEXEC) != 0) {
    close(control[0]);
    close(control[1]);
    return capture;
  }
  const pid_t pid = forkInside(host, [&] {
    close(control[1]);
    close(results[0]);
    captureLoop(control[0], results[1]);
  });
  close(control[0]);
  close(results[1]);
  char ready = 0;
  if (pid < 0 || read(results[0], &ready, 1) != 1 || ready != 1) {
    close(control[1]);
    close(results[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    ADD_FAILURE() << "netlab: cannot capture in " << host;
    return capture;
  }
  capture.m_pid = pid;
  capture.m_control = control[1];
  capture.m_results = results[0];
  return capture;
}

}  // namespace netlab
