#pragma once
// `openssl s_server` and `s_client` started for one test on loopback, stopped
// by their own process ids when the test ends.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZStream.h"
#include "security/ZSSLStream.h"
#include "tests/foundation/TemporaryFolder.h"

namespace tls_test {

// One `openssl` command, its standard input and output pipes held here.
class OpenSSLProcess {
 public:
  OpenSSLProcess() = default;
  ~OpenSSLProcess();
  OpenSSLProcess(const OpenSSLProcess&) = delete;
  OpenSSLProcess& operator=(const OpenSSLProcess&) = delete;

  // Starts `openssl` with these words (the subcommand first).
  bool spawn(const std::vector<std::string>& words);
  // SIGTERM, then SIGKILL when it lingers.
  void stop();
  // SIGKILL at once: a connection ends without close_notify.
  void kill();
  bool running() const { return m_pid > 0; }
  // Whether the process has ended by now.
  bool ended();

  // What the process is to send; blocks while its input pipe is full.
  bool send(const std::string& bytes);
  // Collects the process's output on a thread of its own from now on;
  // without it the output pipe fills up and the process stops reading.
  void drainOutput();
  // Waits until that many bytes were collected; what was collected.
  std::string output(size_t atLeast, double seconds = 30);
  // The process's diagnostics.
  std::string errors() const;

 protected:
  int m_pid = -1;

 private:
  file_test::TemporaryFolder m_folder;
  int m_input = -1;
  int m_output = -1;
  std::thread m_drain;
  mutable std::mutex m_outputMutex;
  std::string m_collected;
};

// `openssl s_server -quiet`: in its default mode the server writes what it
// decrypts to its standard output and sends what arrives on its standard
// input.
class OpenSSLServer : public OpenSSLProcess {
 public:
  // With these further arguments; waits until it listens.
  bool start(const std::vector<std::string>& arguments);
  // With a certificate and key of the test set.
  bool startWith(const std::string& certificate, const std::string& key,
                 const std::vector<std::string>& arguments = {});

  int64_t port() const { return m_port; }

 private:
  bool waitUntilListening();

  int64_t m_port = 0;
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
