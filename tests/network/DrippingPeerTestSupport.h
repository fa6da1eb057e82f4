#pragma once
// A loopback peer for the tests of overall deadlines: it accepts one
// connection and answers it slowly, a piece of its bytes at a time with a
// pause after each, or not at all. Whatever the client sends stays unread.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/ZClock.h"
#include "network/ZSocketStream.h"
#include "tests/network/SocketTestSupport.h"

namespace dripping_peer {

struct Drip {
  // Nothing: the peer accepts and stays silent.
  std::string bytes;
  std::chrono::milliseconds pause{50};
  // How many bytes go out before each pause.
  size_t piece = 1;
  // Starts over after the last byte, until the peer goes.
  bool repeat = false;
};

class DrippingPeer {
 public:
  explicit DrippingPeer(Drip drip) : m_listener(listenOnLoopback(kZSocketFamilyIPv4, &m_endpoint)) {
    if (!m_listener) return;
    m_thread = std::thread([this, drip = std::move(drip)] { serve(drip); });
  }
  ~DrippingPeer() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
      if (m_connection) m_connection->cancel();
    }
    m_changed.notify_all();
    if (m_listener) m_listener->cancel();
    if (m_thread.joinable()) m_thread.join();
  }
  DrippingPeer(const DrippingPeer&) = delete;
  DrippingPeer& operator=(const DrippingPeer&) = delete;

  int64_t port() const { return m_endpoint->port(); }
  ZSocketEndpoint* endpoint() const { return m_endpoint.get(); }

 private:
  void serve(const Drip& drip) {
    ZSmartPtr<ZSocket> accepted;
    if (m_listener->acceptWithTimeout(30, &accepted) != 0) return;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) return;
      m_connection = accepted;
    }
    ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(accepted.get());
    output->setTimeout(30);
    size_t at = 0;
    while (!drip.bytes.empty() && at < drip.bytes.size()) {
      const size_t count = std::min(drip.piece, drip.bytes.size() - at);
      if (output->write(drip.bytes.data() + at, count) != 0) return;
      at += count;
      if (drip.repeat && at == drip.bytes.size()) at = 0;
      std::unique_lock lock(m_mutex);
      if (m_changed.wait_for(lock, drip.pause, [this] { return m_stopping; })) return;
    }
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopping; });
  }

  ZSmartPtr<ZSocketEndpoint> m_endpoint;
  ZSmartPtr<ZServerSocket> m_listener;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stopping = false;
  ZSmartPtr<ZSocket> m_connection;
  std::thread m_thread;
};

// Seconds on the monotonic clock since `start`.
inline double secondsSince(double start) { return ZClock::monotonic()->now() - start; }

// How long past its deadline an operation may end on a loaded machine
// running sanitizers; the faults these tests catch overran by far more.
constexpr double kDeadlineSlack = 2.5;

}  // namespace dripping_peer
