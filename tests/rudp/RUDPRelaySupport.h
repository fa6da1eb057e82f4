#pragma once
// What the reliable UDP tests and the throughput benchmark share, without a
// test framework: a write loop that waits for room, and a UDP relay on
// loopback that impairs the path between a client and a server (drops,
// duplicates and reorders datagrams at given rates, with a fixed seed, in both
// directions).

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "foundation/ZString.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"
#include "rudp/ZUDPPacket.h"

namespace rudp_test {

// Writes every byte on channel 0, waiting for room. 0 or the failure.
inline int32_t sendAll(ZSocket* socket, const void* bytes, uint64_t length) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    uint64_t sent = 0;
    const int32_t result = socket->send(at, length, &sent, nullptr);
    if (result == -101) {
      const int32_t waited = socket->waitWritable(1);
      if (waited != 0 && waited != -101) return waited;
      continue;
    }
    if (result != 0) return result;
    at += sent;
    length -= sent;
  }
  return 0;
}

// A UDP relay on loopback between one client and the server it was made for,
// dropping, duplicating and reordering datagrams at the given rates with a
// fixed seed.
class ImpairingRelay {
 public:
  ImpairingRelay(ZSocketEndpoint* server, double loss, double duplicate, double reorder)
      : m_socket(ZSocketEndpoint::createWithString(ZString::createWithUTF8String("127.0.0.1").get(), 0)
                     ->createBoundUDPSocket()),
        m_server(server),
        m_loss(loss),
        m_duplicate(duplicate),
        m_reorder(reorder),
        m_thread([this] { run(); }) {}

  ~ImpairingRelay() {
    m_stop = true;
    m_thread.join();
    m_socket->cancel();
  }

  ZSmartPtr<ZSocketEndpoint> endpoint() const { return m_socket->localEndpoint(); }

 private:
  struct Held {
    std::vector<uint8_t> bytes;
    ZSmartPtr<ZSocketEndpoint> to;
  };

  void forward(const uint8_t* bytes, uint64_t length, ZSocketEndpoint* to) {
    uint64_t sent = 0;
    m_socket->sendBytes(bytes, length, &sent, to);
  }

  void releaseHeld() {
    if (m_held.to) forward(m_held.bytes.data(), m_held.bytes.size(), m_held.to.get());
    m_held.to = nullptr;
  }

  void run() {
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> chance(0, 1);
    uint8_t datagram[kZUDPReceiveBufferSize];
    ZSmartPtr<ZSocketEndpoint> source;
    while (!m_stop) {
      if (m_socket->waitReadable(0.02) != 0) {
        releaseHeld();
        continue;
      }
      uint64_t length = 0;
      while (m_socket->receiveBytes(datagram, sizeof datagram, &length, &source) == 0) {
        ZSmartPtr<ZSocketEndpoint> to;
        if (source->isEqual(m_server.get())) {
          to = m_client;
        } else {
          m_client = zCast<ZSocketEndpoint>(source->copy());
          to = m_server;
        }
        if (!to || chance(random) < m_loss) continue;
        if (!m_held.to && chance(random) < m_reorder) {
          m_held.bytes.assign(datagram, datagram + length);
          m_held.to = to;
          continue;
        }
        forward(datagram, length, to.get());
        if (chance(random) < m_duplicate) forward(datagram, length, to.get());
        releaseHeld();
      }
    }
  }

  ZSmartPtr<ZSocket> m_socket;
  ZSmartPtr<ZSocketEndpoint> m_server;
  ZSmartPtr<ZSocketEndpoint> m_client;
  double m_loss;
  double m_duplicate;
  double m_reorder;
  Held m_held;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace rudp_test
