// WebSocket binary throughput on loopback: 16 MiB per iteration from one
// thread to another, written in pieces of the argument's size as masked
// binary frames and read back through the frame reader (which unmasks), and
// the same bytes through the bare socket streams in the same run, which is
// what framing and masking are measured against.
#include <benchmark/benchmark.h>

#include <string>

#include "LoopbackStreams.h"
#include "network/ZSocketStream.h"
#include "websocket/ZWebSocketStream.h"

namespace {

constexpr uint64_t kBytesPerIteration = 16u << 20;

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
    CountingReader reader(streamReader(input.get()));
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
