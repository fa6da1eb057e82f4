#include "tests/stagescanners/StageScannerTestSupport.h"

#include "tests/stagescanners/SynSentSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace stage_test {
namespace {

struct PrivateNetwork {
  bool ready = false;
  std::string why;
};

// The interfaces of the namespace: it may hold nothing but its loopback.
std::vector<std::string> interfaceNames() {
  std::vector<std::string> names;
  if (struct if_nameindex* list = if_nameindex()) {
    for (struct if_nameindex* each = list; each->if_index != 0; ++each) names.emplace_back(each->if_name);
    if_freenameindex(list);
  }
  return names;
}

bool bringLoopbackUp() {
  const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(descriptor, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
  up = up && ioctl(descriptor, SIOCSIFFLAGS, &request) == 0;
  close(descriptor);
  return up;
}

// Made before main, while the program has one thread, so that every thread
// and child started later is in the namespace too.
PrivateNetwork makePrivateNetwork() {
  PrivateNetwork network;
  if (geteuid() != 0) {
    network.why = "the namespace tests need root";
    return network;
  }
  if (unshare(CLONE_NEWNET) != 0) {
    network.why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    return network;
  }
  if (!bringLoopbackUp()) {
    network.why = "the namespace's loopback did not come up";
    return network;
  }
  // The guard: nothing but loopback, so no packet has a way out.
  const std::vector<std::string> names = interfaceNames();
  if (names != std::vector<std::string>{"lo"}) {
    network.why = "the namespace holds interfaces beside lo; refusing to send";
    return network;
  }
  network.ready = true;
  return network;
}

const PrivateNetwork& privateNetwork() {
  static const PrivateNetwork network = makePrivateNetwork();
  return network;
}

// Before main.
[[maybe_unused]] const bool kMadeEarly = (privateNetwork(), true);

}  // namespace

bool privateNetworkReady(std::string* why) {
  const PrivateNetwork& network = privateNetwork();
  if (!network.ready) {
    *why = network.why;
    return false;
  }
  // Checked again at each test: nothing may have added a way out since.
  if (interfaceNames() != std::vector<std::string>{"lo"}) {
    *why = "the namespace holds interfaces beside lo; refusing to send";
    return false;
  }
  return true;
}

BlackholePort::BlackholePort() {
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  socklen_t length = sizeof address;
  if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 0) != 0 ||
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  m_port = ntohs(address.sin_port);
  // One connection fills a queue of length 0; the listener never accepts it.
  const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) m_port = 0;
  m_fillers.push_back(filler);
}

BlackholePort::~BlackholePort() {
  for (const int filler : m_fillers) close(filler);
  close(m_listener);
}

int synSentTowards(int64_t port) {
  return synSentSockets([port](const std::string& remote) {
    const size_t colon = remote.find(':');
    // The filler of a blackhole port connects from 127.0.0.1; the scanners'
    // targets have other addresses.
    return colon != std::string::npos && std::stol(remote.substr(colon + 1), nullptr, 16) == port &&
           remote.substr(0, colon) != "0100007F";
  });
}

}  // namespace stage_test
