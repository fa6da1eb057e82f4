// Loopback throughput: 16 MiB per iteration from one thread to another over a
// TCP connection, written in 64 KiB pieces through a socket output stream and
// read through a socket input stream; the same through the streaming output
// buffer (32 KiB ring, its writer thread feeding the socket stream); and a
// plain blocking send/recv loop on system descriptors in the same run, which
// is what the streams' polling and locking are measured against.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "LoopbackStreams.h"
#include "network/ZDestStreamingBuffer.h"
#include "network/ZSocketStream.h"

namespace {

constexpr uint64_t kBytesPerIteration = 16u << 20;
constexpr uint64_t kPiece = 64u << 10;

void BM_SocketStreamPair(benchmark::State& state) {
  const Connection connection = connectLoopback();
  const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(connection.client.get());
  const std::string piece(kPiece, 'p');
  uint64_t sent = 0;
  {
    CountingReader reader(streamReader(ZSocketInputStream::create(connection.server.get()).get()));
    for (auto _ : state) {
      for (uint64_t done = 0; done < kBytesPerIteration; done += kPiece) output->write(piece.data(), piece.size());
      sent += kBytesPerIteration;
      reader.waitFor(sent);
    }
    connection.client->cancel();
  }
  state.SetBytesProcessed(static_cast<int64_t>(sent));
}
BENCHMARK(BM_SocketStreamPair)->UseRealTime();

void BM_StreamingBuffer(benchmark::State& state) {
  const Connection connection = connectLoopback();
  const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(connection.client.get());
  const ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(output.get(), 32768);
  const std::string piece(kPiece, 'b');
  uint64_t sent = 0;
  {
    CountingReader reader(streamReader(ZSocketInputStream::create(connection.server.get()).get()));
    for (auto _ : state) {
      for (uint64_t done = 0; done < kBytesPerIteration; done += kPiece) buffer->write(piece.data(), piece.size());
      buffer->flush();
      sent += kBytesPerIteration;
      reader.waitFor(sent);
    }
    buffer->cancel();
  }
  state.SetBytesProcessed(static_cast<int64_t>(sent));
}
BENCHMARK(BM_StreamingBuffer)->UseRealTime();

void BM_PlainBlockingSendRecv(benchmark::State& state) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int server = accept(listener, nullptr, nullptr);
  close(listener);
  const std::string piece(kPiece, 'r');
  uint64_t sent = 0;
  {
    CountingReader reader([server](void* buffer, uint64_t size) -> int64_t { return recv(server, buffer, size, 0); });
    for (auto _ : state) {
      for (uint64_t done = 0; done < kBytesPerIteration;) {
        const ssize_t count = send(client, piece.data(), piece.size(), MSG_NOSIGNAL);
        if (count <= 0) break;
        done += static_cast<uint64_t>(count);
      }
      sent += kBytesPerIteration;
      reader.waitFor(sent);
    }
    shutdown(client, SHUT_RDWR);
  }
  close(client);
  close(server);
  state.SetBytesProcessed(static_cast<int64_t>(sent));
}
BENCHMARK(BM_PlainBlockingSendRecv)->UseRealTime();

}  // namespace
