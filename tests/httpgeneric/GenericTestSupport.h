#pragma once
// Peers for the tests of the connection that speaks HTTP itself: lighttpd with
// Digest authentication, and a loopback server that sends a reply in two
// parts, the second only when the test lets it.

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/ZHTTPConnectionGeneric.h"
#include "tests/http/ProxyTestSupport.h"
#include "tests/httpclient/HTTPClientTestSupport.h"

namespace generic_test {

// An unstarted connection of the generic kind, configured as creation
// configures one.
inline ZSmartPtr<ZHTTPConnectionGeneric> connectionFor(ZHTTPRequest* request) {
  ZSmartPtr<ZHTTPConnectionGeneric> connection(new ZHTTPConnectionGeneric());
  connection->setRequest(request);
  connection->setKeepAlive(true);
  connection->setUseProxy(true);
  connection->setValidatesCertificate(true);
  return connection;
}

// lighttpd serving "secret\n" as a.txt under /md5/, /both/ and /sha/, each
// behind Digest authentication (qop "auth") for user "user" with password
// "pass": MD5 only, SHA-256 and then MD5 offered, SHA-256 only.
class Lighttpd : public proxy_test::LoopbackDaemon {
 public:
  static std::string program() { return proxy_test::findProgram("lighttpd"); }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }

 protected:
  std::vector<std::string> commandForPort(int64_t port) override {
    const std::string root = folder().path("www");
    for (const char* area : {"md5", "both", "sha"}) {
      std::filesystem::create_directories(root + "/" + area);
      file_test::writeFile(root + "/" + area + "/a.txt", "secret\n");
    }
    file_test::writeFile(folder().path("users"), "user:pass\n");
    auto area = [](const char* path, const char* algorithm) {
      return std::string("\"/") + path + "/\" => (\"method\" => \"digest\", \"realm\" => \"Calyra\", " +
             "\"require\" => \"valid-user\", \"algorithm\" => \"" + algorithm + "\")";
    };
    file_test::writeFile(folder().path("lighttpd.conf"), "server.document-root = \"" + root +
                                                             "\"\n"
                                                             "server.port = " +
                                                             std::to_string(port) +
                                                             "\n"
                                                             "server.bind = \"127.0.0.1\"\n"
                                                             "server.errorlog = \"" +
                                                             folder().path("error.log") +
                                                             "\"\n"
                                                             "server.modules = (\"mod_auth\", \"mod_authn_file\")\n"
                                                             "auth.backend = \"plain\"\n"
                                                             "auth.backend.plain.userfile = \"" +
                                                             folder().path("users") +
                                                             "\"\n"
                                                             "auth.require = (" +
                                                             area("md5", "MD5") + ", " + area("both", "SHA-256|MD5") +
                                                             ", " + area("sha", "SHA-256") + ")\n");
    return {program(), "-D", "-f", folder().path("lighttpd.conf")};
  }
};

// Accepts connections on loopback; to each it sends `first` right after the
// request head, then waits until release() before it sends `second`, and then
// keeps the connection open, silent, until it is destroyed.
class GatedServer {
 public:
  GatedServer(std::string first, std::string second) : m_first(std::move(first)), m_second(std::move(second)) {
    m_listener = http_test::listenOnLoopbackPort(&m_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~GatedServer() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
      m_released = true;
    }
    m_changed.notify_all();
    shutdown(m_listener, SHUT_RDWR);
    close(m_listener);
    m_thread.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  void release() {
    {
      std::lock_guard lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
  }

 private:
  void serve() {
    const int connection = accept(m_listener, nullptr, nullptr);
    if (connection < 0) return;
    std::string head;
    char byte;
    while (head.find("\r\n\r\n") == std::string::npos && recv(connection, &byte, 1, 0) == 1) head += byte;
    send(connection, m_first.data(), m_first.size(), MSG_NOSIGNAL);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_released; });
    if (!m_stopping) send(connection, m_second.data(), m_second.size(), MSG_NOSIGNAL);
    m_changed.wait(lock, [this] { return m_stopping; });
    close(connection);
  }

  std::string m_first;
  std::string m_second;
  int m_listener = -1;
  int64_t m_port = 0;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_released = false;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace generic_test
