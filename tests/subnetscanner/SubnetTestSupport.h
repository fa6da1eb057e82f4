#pragma once
// What the subnet scanner's tests share: a recorder of its reports, which
// come from the stage workers and the main thread alike, a loopback server
// that greets each connection with a banner, and short ways to read the
// result records.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/discovery/ZNetScannerServer.h"
#include "app/discovery/ZNetScannerService.h"
#include "app/discovery/ZNetScannerSubnet.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/netscanner/NetScannerTestSupport.h"

namespace subnet_test {

inline std::string text(const ZString* string) { return string ? zUTF8(string) : std::string(); }

// What the scanner reported, in order: "started", "updated N" (N records),
// "finished". Reports that come after markStopped are counted apart.
class Recorder {
 public:
  explicit Recorder(ZNetScanner* scanner) : m_scanner(scanner) {
    scanner->m_startedCallback.addSelector(this, [this](ZNetScanner*) { note("started", nullptr); });
    scanner->m_updatedCallback.addSelector(
        this, [this](ZNetScanner*, ZArray* list) { note("updated " + std::to_string(list->count()), list); });
    scanner->m_finishedCallback.addSelector(this, [this](ZNetScanner*) { note("finished", nullptr); });
  }
  ~Recorder() { netscanner_test::detach(m_scanner.get(), this); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  std::vector<std::string> events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  // Every list reported, in order.
  std::vector<ZSmartPtr<ZArray>> lists() const {
    std::lock_guard lock(m_mutex);
    return m_lists;
  }
  ZSmartPtr<ZArray> last() const {
    std::lock_guard lock(m_mutex);
    return m_lists.empty() ? nullptr : m_lists.back();
  }
  int count(const std::string& prefix) const {
    std::lock_guard lock(m_mutex);
    int found = 0;
    for (const std::string& event : m_events) found += event.rfind(prefix, 0) == 0 ? 1 : 0;
    return found;
  }
  bool finished() const { return count("finished") > 0; }
  void markStopped() { m_stopped = true; }
  int afterStop() const { return m_afterStop; }

 private:
  void note(const std::string& event, ZArray* list) {
    if (m_stopped) ++m_afterStop;
    std::lock_guard lock(m_mutex);
    m_events.push_back(event);
    if (list) m_lists.push_back(ZSmartPtr<ZArray>(list));
  }

  ZSmartPtr<ZNetScanner> m_scanner;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_events;
  std::vector<ZSmartPtr<ZArray>> m_lists;
  std::atomic<bool> m_stopped{false};
  std::atomic<int> m_afterStop{0};
};

// Runs the main loop, where lookups end, until the condition holds or the
// seconds have passed; whether it held. The condition is asked every few
// milliseconds, as the stage workers change it without waking the loop.
inline bool runUntil(const std::function<bool()>& condition, double seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ZMainLoop::main()->runFor(0.002);
  }
  return true;
}

// Runs what was posted to the main loop so far.
inline void settle() {
  for (int turn = 0; turn < 3; ++turn) ZMainLoop::main()->runFor(0);
}

// The result record of that address in the list, or null.
inline ZSmartPtr<ZNetScannerServer> resultAt(const ZArray* list, const std::string& address) {
  for (uint64_t index = 0; list && index < list->count(); ++index) {
    ZSmartPtr<ZNetScannerServer> record = list->objectAtIndexAs<ZNetScannerServer>(index);
    const ZSmartPtr<ZSocketAddress> first = record ? record->firstAddress() : nullptr;
    if (first && text(first->stringValue().get()) == address) return record;
  }
  return nullptr;
}

// The addresses of the list's records, in order.
inline std::vector<std::string> addressesOf(const ZArray* list) {
  std::vector<std::string> addresses;
  for (uint64_t index = 0; list && index < list->count(); ++index) {
    const ZSmartPtr<ZNetScannerServer> record = list->objectAtIndexAs<ZNetScannerServer>(index);
    const ZSmartPtr<ZSocketAddress> first = record ? record->firstAddress() : nullptr;
    addresses.push_back(first ? text(first->stringValue().get()) : std::string("(none)"));
  }
  return addresses;
}

// "type:port:valid:major.minor" for each service of the record, in order.
inline std::vector<std::string> servicesOf(const ZNetScannerServer* record) {
  std::vector<std::string> services;
  const ZSmartPtr<ZArray> list = record->services();
  for (uint64_t index = 0; index < list->count(); ++index) {
    const ZSmartPtr<ZNetScannerService> service = list->objectAtIndexAs<ZNetScannerService>(index);
    std::string entry = std::to_string(service->type()) + ":" + std::to_string(service->port()) + ":" +
                        (service->isValid() ? "valid" : "unconfirmed");
    if (const auto* rfb = zCastBorrowed<ZNetScannerServiceRFB>(service.get()))
      entry += ":" + std::to_string(rfb->majorVersion()) + "." + std::to_string(rfb->minorVersion());
    services.push_back(entry);
  }
  return services;
}

// A TCP server on 127.0.0.1 that sends the banner on every connection and
// keeps it open until the client closes it. Written on plain sockets, apart
// from the code under test.
class BannerServer {
 public:
  explicit BannerServer(std::string banner) : m_banner(std::move(banner)) {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 64) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    if (pipe2(m_wake, O_CLOEXEC) != 0) return;
    m_thread = std::thread([this] { serve(); });
  }
  ~BannerServer() {
    if (m_thread.joinable()) {
      (void)!write(m_wake[1], "x", 1);
      m_thread.join();
    }
    for (int descriptor : {m_listener, m_wake[0], m_wake[1]})
      if (descriptor >= 0) close(descriptor);
  }
  BannerServer(const BannerServer&) = delete;
  BannerServer& operator=(const BannerServer&) = delete;

  int port() const { return m_port; }
  int accepted() const { return m_accepted; }

 private:
  void serve() {
    std::vector<int> clients;
    for (;;) {
      std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
      for (int client : clients) watched.push_back({client, POLLIN, 0});
      if (poll(watched.data(), watched.size(), -1) < 0) continue;
      if (watched[0].revents) break;
      if (watched[1].revents & POLLIN) {
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
          ++m_accepted;
          (void)!send(client, m_banner.data(), m_banner.size(), MSG_NOSIGNAL);
          clients.push_back(client);
        }
      }
      for (size_t index = 2; index < watched.size(); ++index) {
        if (!watched[index].revents) continue;
        char buffer[256];
        if (recv(watched[index].fd, buffer, sizeof buffer, 0) > 0) continue;
        close(watched[index].fd);
        std::erase(clients, watched[index].fd);
      }
    }
    for (int client : clients) close(client);
  }

  std::string m_banner;
  int m_listener = -1;
  int m_wake[2] = {-1, -1};
  int m_port = 0;
  std::atomic<int> m_accepted{0};
  std::thread m_thread;
};

inline constexpr char kRFBBanner[] = "RFB 003.008\n";

// A record of the address or name with unconfirmed VNC services on the
// ports.
inline ZSmartPtr<ZNetScannerServer> vncRecord(const std::string& addressOrName, const std::vector<int>& ports) {
  ZSmartPtr<ZNetScannerServer> record = ZNetScannerServer::createWithString(zString(addressOrName).get());
  for (int port : ports)
    record->addService(ZNetScannerService::create(ZNetScannerService::kTypeVNC, port, false, 0, 0).get());
  return record;
}

}  // namespace subnet_test
