#pragma once
// What the loopback throughput benchmarks share: a connected TCP pair on the
// IPv4 loopback and a reader thread that counts what arrives.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "foundation/ZStream.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"

// Counts what its read function delivers until it fails (0 or less).
class CountingReader {
 public:
  explicit CountingReader(std::function<int64_t(void*, uint64_t)> read)
      : m_thread([this, read = std::move(read)] {
          std::string buffer(64u << 10, '\0');
          for (;;) {
            const int64_t count = read(buffer.data(), buffer.size());
            if (count <= 0) return;
            m_received.fetch_add(static_cast<uint64_t>(count), std::memory_order_release);
          }
        }) {}
  ~CountingReader() { m_thread.join(); }

  void waitFor(uint64_t total) const {
    while (m_received.load(std::memory_order_acquire) < total) std::this_thread::yield();
  }

 private:
  std::atomic<uint64_t> m_received{0};
  std::thread m_thread;
};

struct Connection {
  ZSmartPtr<ZSocket> client;
  ZSmartPtr<ZSocket> server;
};

inline Connection connectLoopback() {
  const ZSmartPtr<ZSocketEndpoint> any =
      ZSocketEndpoint::createWithString(ZString::createWithUTF8String("127.0.0.1").get(), 0);
  const ZSmartPtr<ZServerSocket> listener = any->createServerSocket(true);
  listener->listen(1);
  Connection connection;
  connection.client = ZSocket::createTCP(kZSocketFamilyIPv4);
  connection.client->connectWithTimeout(listener->localEndpoint().get(), 5);
  listener->acceptWithTimeout(5, &connection.server);
  return connection;
}

// Reads through an input stream: wait, then read what is there; bytes of
// any other kind than plain data end the reading.
inline std::function<int64_t(void*, uint64_t)> streamReader(ZInputStream* stream) {
  ZSmartPtr<ZInputStream> input(stream);
  return [input](void* buffer, uint64_t size) -> int64_t {
    for (;;) {
      uint64_t count = 0;
      const int32_t result = input->read(buffer, size, &count);
      if (result == 0) return static_cast<int64_t>(count);
      if (result != -102 || input->waitForDataWithTimeout(10) < 0) return -1;
    }
  };
}
