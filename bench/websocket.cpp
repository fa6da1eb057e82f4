// WebSocket binary throughput on loopback: 16 MiB per iteration from one
// thread to another, written in pieces of the argument's size as masked
// binary frames and read back through the frame reader (which unmasks), and
// the same bytes through the bare socket streams in the same run, which is
// what framing and masking are measured against.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include "network/ZSocketStream.h"
#include "network/ZWebSocketStream.h"

namespace {

constexpr uint64_t kBytesPerIteration = 16u << 20;

struct Connection {
  ZSmartPtr<ZSocket> client;
  ZSmartPtr<ZSocket> server;
};

Connection connectLoopback() {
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

// Counts the bytes the input stream delivers until it fails.
class CountingReader {
 public:
  explicit CountingReader(ZSmartPtr<ZInputStream> input)
      : m_thread([this, input = std::move(input)] {
          std::string buffer(64u << 10, '\0');
          for (;;) {
            uint64_t count = 0;
            const int32_t result = input->read(buffer.data(), buffer.size(), &count);
            if (result == 0) {
              m_received.fetch_add(count, std::memory_order_release);
            } else if (result != -102 || input->waitForDataWithTimeout(10) < 0) {
              return;
            }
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

void run(benchmark::State& state, bool framed) {
  const Connection connection = connectLoopback();
  ZSmartPtr<ZOutputStream> output = ZSocketOutputStream::create(connection.client.get());
  ZSmartPtr<ZInputStream> input = ZSocketInputStream::create(connection.server.get());
  if (framed) {
    output = ZWebSocketOutputStream::create(output.get(), true);
    input = ZWebSocketInputStream::create(input.get());
  }
  const uint64_t pieceSize = static_cast<uint64_t>(state.range(0));
  const std::string piece(pieceSize, 'w');
  uint64_t sent = 0;
  {
    CountingReader reader(input);
    for (auto _ : state) {
      for (uint64_t done = 0; done < kBytesPerIteration; done += pieceSize) output->write(piece.data(), piece.size());
      sent += kBytesPerIteration;
      reader.waitFor(sent);
    }
    connection.client->cancel();
  }
  state.SetBytesProcessed(static_cast<int64_t>(sent));
}

void BM_RawSocketStream(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_RawSocketStream)->Arg(1024)->Arg(64 << 10)->UseRealTime();

void BM_WebSocketBinary(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_WebSocketBinary)->Arg(1024)->Arg(64 << 10)->UseRealTime();

}  // namespace
