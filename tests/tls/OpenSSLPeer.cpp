#include "tests/tls/OpenSSLPeer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocket.h"
#include "network/ZSocketStream.h"
#include "tests/network/ChildProcessSupport.h"
#include "tests/network/SocketTestSupport.h"

extern char** environ;

namespace tls_test {

OpenSSLProcess::~OpenSSLProcess() { stop(); }

bool OpenSSLServer::startWith(const std::string& certificate, const std::string& key,
                              const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"-cert", certificate, "-key", key};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return start(all);
}

bool OpenSSLServer::start(const std::vector<std::string>& arguments) {
  // A port taken meanwhile by someone else is tried again with another.
  for (int attempt = 0; attempt < 5; ++attempt) {
    m_port = closedPort(kZSocketFamilyIPv4);
    std::vector<std::string> words = {"s_server", "-accept", "127.0.0.1:" + std::to_string(m_port), "-quiet"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    if (spawn(words) && waitUntilListening()) return true;
    stop();
  }
  return false;
}

bool OpenSSLProcess::spawn(const std::vector<std::string>& arguments) {
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0) return false;
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    return false;
  }
  std::vector<std::string> words = {"openssl"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string log = m_folder.path("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  m_input = input[1];
  m_output = output[0];
  if (spawned != 0) return false;
  m_pid = pid;
  return true;
}

bool OpenSSLServer::waitUntilListening() {
  // Never a probe connection: s_server serves one at a time and would send
  // the test's first input bytes to the probe.
  return waitUntilChildListens(&m_pid, m_port, 20);
}

void OpenSSLProcess::stop() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(m_pid, &status, WNOHANG) == 0) kill();
  }
  m_pid = -1;
  if (m_input >= 0) close(m_input);
  m_input = -1;
  // The drain ends when the server's end of the pipe is gone.
  if (m_drain.joinable()) m_drain.join();
  if (m_output >= 0) close(m_output);
  m_output = -1;
}

void OpenSSLProcess::kill() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGKILL);
  int status = 0;
  waitpid(m_pid, &status, 0);
  m_pid = -1;
}

bool OpenSSLProcess::ended() {
  int status = 0;
  if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) m_pid = -1;
  return m_pid <= 0;
}

bool OpenSSLProcess::send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(m_input, bytes.data() + done, bytes.size() - done);
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

void OpenSSLProcess::drainOutput() {
  m_drain = std::thread([this] {
    char buffer[65536];
    ssize_t count;
    while ((count = ::read(m_output, buffer, sizeof buffer)) > 0) {
      std::lock_guard lock(m_outputMutex);
      m_collected.append(buffer, static_cast<size_t>(count));
    }
  });
}

std::string OpenSSLProcess::output(size_t atLeast, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    {
      std::lock_guard lock(m_outputMutex);
      if (m_collected.size() >= atLeast || std::chrono::steady_clock::now() > end) return m_collected;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string OpenSSLProcess::errors() const { return file_test::readFile(m_folder.path("stderr.txt")); }

TLSClient connectClient(int64_t port, const char* hostName, uint32_t options) {
  TLSClient client;
  ZSmartPtr<ZSocket> socket = ZSocket::createTCP(kZSocketFamilyIPv4);
  if (socket->connectWithTimeout(loopbackEndpoint(kZSocketFamilyIPv4, port).get(), 10) != 0) return client;
  client.plainInput = ZSocketInputStream::create(socket.get());
  client.plainOutput = ZSocketOutputStream::create(socket.get());
  client.tls = ZSSLStream::createImplementation();
  if (!client.tls) return client;
  const ZSmartPtr<ZString> host = hostName ? zString(hostName) : nullptr;
  if (client.tls->startClient(client.plainInput.get(), client.plainOutput.get(), host.get(), options) != 0)
    return client;
  client.input = client.tls->inputStream();
  client.output = client.tls->outputStream();
  return client;
}

}  // namespace tls_test
