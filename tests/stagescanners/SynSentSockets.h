#pragma once
// Counts the TCP sockets of the calling thread's network namespace that are
// in SYN_SENT, from the kernel's table.

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace stage_test {

// Those whose remote address ("0100007F:170C", as the table writes it) the
// filter keeps. The kernel lists its sockets bucket by bucket while they
// come and go, so one reading that spans the moment a closed attempt is
// replaced may count both; the smaller of two readings in a row does not.
inline int synSentSockets(const std::function<bool(const std::string& remote)>& keep) {
  const auto reading = [&] {
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      count += state == "02" && keep(remote) ? 1 : 0;
    }
    return count;
  };
  const int first = reading();
  return std::min(first, reading());
}

}  // namespace stage_test
