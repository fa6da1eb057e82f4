#pragma once
// `openssl s_server` started on a free loopback port for one test, stopped by
// its own process id when the test ends. In its default mode the server
// writes what it decrypts to its standard output and sends what arrives on
// its standard input: both are pipes held here.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZStream.h"
#include "security/ZSSLStream.h"
#include "tests/foundation/TemporaryFolder.h"

namespace tls_test {

class OpenSSLServer {
 public:
  OpenSSLServer() = default;
  ~OpenSSLServer();
  OpenSSLServer(const OpenSSLServer&) = delete;
  OpenSSLServer& operator=(const OpenSSLServer&) = delete;

  // Starts `openssl s_server -quiet` with these further arguments and waits
  // until it accepts connections.
  bool start(const std::vector<std::string>& arguments);
  // With a certificate and key of the test set.
  bool startWith(const std::string& certificate, const std::string& key,
                 const std::vector<std::string>& arguments = {});

  int64_t port() const { return m_port; }
  // SIGTERM, then SIGKILL when it lingers.
  void stop();
  // SIGKILL at once: the connection ends without close_notify.
  void kill();

  // What the server is to send; blocks while its input pipe is full.
  bool send(const std::string& bytes);
  // Collects the server's output on a thread of its own from now on; without
  // it the output pipe fills up and the server stops reading.
  void drainOutput();
  // Waits until that many bytes were collected; what was collected.
  std::string output(size_t atLeast, double seconds = 30);
  // The server's diagnostics.
  std::string errors() const;

 private:
  bool spawn(const std::vector<std::string>& arguments);
  bool waitUntilListening();

  file_test::TemporaryFolder m_folder;
  int64_t m_port = 0;
  int m_pid = -1;
  int m_input = -1;
  int m_output = -1;
  std::thread m_drain;
  mutable std::mutex m_outputMutex;
  std::string m_collected;
};

// A TCP connection to 127.0.0.1 at the port with a TLS client started over
// it; null streams on failure.
struct TLSClient {
  ZSmartPtr<ZSSLStream> tls;
  ZSmartPtr<ZSSLInputStream> input;
  ZSmartPtr<ZSSLOutputStream> output;
  ZSmartPtr<ZInputStream> plainInput;
  ZSmartPtr<ZOutputStream> plainOutput;
};
TLSClient connectClient(int64_t port, const char* hostName, uint32_t options);

}  // namespace tls_test
