// TLS over loopback, against an in-process OpenSSL server (its own thread per
// connection, certificate from the test set):
//   - throughput: 8 MiB per iteration client to server (acknowledged by one
//     byte) and server to client, through the TLS streams over socket
//     streams, and through a bare OpenSSL client on a blocking descriptor
//     pumping the same bytes in the same run: their ratio is the streams'
//     overhead;
//   - handshake rate: connect, full handshake (no certificate check, so the
//     TLS work is measured rather than the trust store), close; both clients.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"
#include "network/ZSocketStream.h"
#include "security/ZSSLStream.h"
#include "tests/tls/TestCertificates.h"

namespace {

constexpr uint64_t kBlock = 8u << 20;
constexpr uint64_t kPiece = 64u << 10;

// A connection's first byte says what it wants: 'U' read blocks of kBlock and
// acknowledge each with one byte, 'D' send a block for every byte received,
// 'H' nothing more (a handshake alone).
class Server {
 public:
  Server() {
    const tls_test::TestCertificates& set = tls_test::TestCertificates::shared();
    m_context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(m_context, set.localhost.certificate.c_str());
    SSL_CTX_use_PrivateKey_file(m_context, set.localhost.key.c_str(), SSL_FILETYPE_PEM);
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_listener, 64);
    socklen_t length = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
  }
  ~Server() {
    m_stopping = true;
    shutdown(m_listener, SHUT_RDWR);
    close(m_listener);
    m_acceptor.join();
    for (std::thread& connection : m_connections) connection.join();
    SSL_CTX_free(m_context);
  }

  int port() const { return m_port; }

 private:
  void acceptLoop() {
    for (;;) {
      const int descriptor = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (descriptor < 0) return;
      std::lock_guard lock(m_mutex);
      m_connections.emplace_back([this, descriptor] { serve(descriptor); });
    }
  }

  void serve(int descriptor) {
    SSL* ssl = SSL_new(m_context);
    SSL_set_fd(ssl, descriptor);
    char mode = 0;
    if (SSL_accept(ssl) == 1 && SSL_read(ssl, &mode, 1) == 1) {
      std::string buffer(kPiece, 'd');
      if (mode == 'U') {
        for (;;) {
          uint64_t received = 0;
          while (received < kBlock) {
            const int count = SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()));
            if (count <= 0) goto done;
            received += static_cast<uint64_t>(count);
          }
          if (SSL_write(ssl, "k", 1) != 1) break;
        }
      } else if (mode == 'D') {
        char request;
        while (SSL_read(ssl, &request, 1) == 1) {
          for (uint64_t sent = 0; sent < kBlock; sent += kPiece) {
            if (SSL_write(ssl, buffer.data(), static_cast<int>(kPiece)) <= 0) goto done;
          }
        }
      }
    }
  done:
    SSL_free(ssl);
    ERR_clear_error();
    close(descriptor);
  }

  SSL_CTX* m_context = nullptr;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::mutex m_mutex;
  std::vector<std::thread> m_connections;
  std::thread m_acceptor;
};

Server& server() {
  static Server shared;
  return shared;
}

// --- The TLS streams.

struct StreamClient {
  ZSmartPtr<ZSSLStream> tls;
  ZSmartPtr<ZSSLInputStream> input;
  ZSmartPtr<ZSSLOutputStream> output;

  explicit StreamClient(char mode) {
    const ZSmartPtr<ZSocket> socket = ZSocket::createTCP(kZSocketFamilyIPv4);
    const ZSmartPtr<ZSocketEndpoint> endpoint =
        ZSocketEndpoint::createWithString(zString("127.0.0.1").get(), server().port());
    socket->connectWithTimeout(endpoint.get(), 5);
    socket->enableNoDelay();
    const ZSmartPtr<ZSocketInputStream> plainInput = ZSocketInputStream::create(socket.get());
    const ZSmartPtr<ZSocketOutputStream> plainOutput = ZSocketOutputStream::create(socket.get());
    tls = ZSSLStream::createImplementation();
    tls->startClient(plainInput.get(), plainOutput.get(), zString("localhost").get(), kZSSLOptionNoVerification);
    input = tls->inputStream();
    output = tls->outputStream();
    output->write(&mode, 1);
  }
  ~StreamClient() { output->cancel(); }
};

void BM_Upload_Streams(benchmark::State& state) {
  StreamClient client('U');
  const std::string piece(kPiece, 'u');
  for (auto _ : state) {
    for (uint64_t sent = 0; sent < kBlock; sent += kPiece) client.output->write(piece.data(), piece.size());
    char ack;
    uint64_t count = 0;
    if (client.input->readFully(&ack, 1, &count) != 0) state.SkipWithError("no acknowledgement");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_Upload_Streams)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Download_Streams(benchmark::State& state) {
  StreamClient client('D');
  std::string buffer(kPiece, '\0');
  for (auto _ : state) {
    client.output->write("d", 1);
    uint64_t total = 0;
    for (uint64_t received = 0; received < kBlock; received += kPiece) {
      if (client.input->readFully(buffer.data(), kPiece, &total) != 0) state.SkipWithError("read failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_Download_Streams)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Handshake_Streams(benchmark::State& state) {
  for (auto _ : state) {
    StreamClient client('H');
    if (client.tls->handshake() != 0) state.SkipWithError("handshake failed");
  }
}
BENCHMARK(BM_Handshake_Streams)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- A bare OpenSSL client on a blocking descriptor.

struct BareClient {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL* ssl = nullptr;
  int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool connected = false;

  explicit BareClient(char mode) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(server().port()));
    connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int on = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ssl = SSL_new(context);
    SSL_set_tlsext_host_name(ssl, "localhost");
    SSL_set_fd(ssl, descriptor);
    connected = SSL_connect(ssl) == 1 && SSL_write(ssl, &mode, 1) == 1;
  }
  ~BareClient() {
    SSL_free(ssl);
    SSL_CTX_free(context);
    close(descriptor);
  }
};

void BM_Upload_BareOpenSSL(benchmark::State& state) {
  BareClient client('U');
  const std::string piece(kPiece, 'u');
  for (auto _ : state) {
    for (uint64_t sent = 0; sent < kBlock; sent += kPiece) SSL_write(client.ssl, piece.data(), kPiece);
    char ack;
    if (SSL_read(client.ssl, &ack, 1) != 1) state.SkipWithError("no acknowledgement");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_Upload_BareOpenSSL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Download_BareOpenSSL(benchmark::State& state) {
  BareClient client('D');
  std::string buffer(kPiece, '\0');
  for (auto _ : state) {
    SSL_write(client.ssl, "d", 1);
    for (uint64_t received = 0; received < kBlock;) {
      const int count = SSL_read(client.ssl, buffer.data(), static_cast<int>(buffer.size()));
      if (count <= 0) {
        state.SkipWithError("read failed");
        break;
      }
      received += static_cast<uint64_t>(count);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_Download_BareOpenSSL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Handshake_BareOpenSSL(benchmark::State& state) {
  for (auto _ : state) {
    BareClient client('H');
    if (!client.connected) state.SkipWithError("handshake failed");
  }
}
BENCHMARK(BM_Handshake_BareOpenSSL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
