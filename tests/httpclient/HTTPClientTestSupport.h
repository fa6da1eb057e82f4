#pragma once
// Peers for the HTTP client tests: nginx on loopback with a configuration of
// the test's own, and a scripted server that answers each connection with a
// canned reply; plus a recorder of connection events that pumps the main loop.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPConnection.h"
#include "network/ZProxySettings.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/foundation/MainThreadTestSupport.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/network/ChildProcessSupport.h"
#include "tests/tls/TestCertificates.h"

// Present when a sanitizer's allocator serves malloc, which glibc's
// statistics then do not see.
extern "C" __attribute__((weak)) size_t __sanitizer_get_current_allocated_bytes();

namespace http_test {

using ::runMainLoopUntil;

// The bytes the process has allocated and not freed.
inline int64_t liveHeapBytes() {
  if (&__sanitizer_get_current_allocated_bytes) return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// The most heap held at any sample beyond what was held when it was made.
struct HeapWatch {
  int64_t base = liveHeapBytes();
  int64_t peak = 0;
  void sample() { peak = std::max(peak, liveHeapBytes() - base); }
};

// A gzip body of that many zero bytes: about a thousandth of its size on the
// wire.
inline std::string gzipBomb(size_t size) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  const std::string zeros(1 << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  for (size_t left = size;;) {
    const size_t piece = std::min(left, zeros.size());
    left -= piece;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(piece);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int result = Z_OK;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      result = deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    if (left == 0 && result == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  return out;
}

inline std::string string(const ZData* data) {
  return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

inline ZSmartPtr<ZHTTPRequest> request(const std::string& url, const char* method = nullptr,
                                       const std::string* body = nullptr, ZHTTPHeader* header = nullptr) {
  ZSmartPtr<ZData> data = body ? ZData::createWithBytes(body->data(), body->size()) : nullptr;
  return ZHTTPRequest::createWithParts(ZURL::createWithString(zString(url).get()).get(),
                                       method ? zString(method).get() : nullptr, nullptr, header, data.get());
}

// The text compressed by zlib: windowBits 31 gives the gzip format, 15 the
// zlib format ("deflate" in HTTP).
inline std::string compressed(const std::string& data, int windowBits) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<const Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Replies around a body bound of kBodyBound bytes, for every receiver that
// keeps a body in memory: a body of exactly the bound arrives whole (body),
// one byte more fails with kZResultHTTPBodyTooLarge (-608), however it is
// coded, and so does a gzip bomb, while the receiver's memory stays within
// kBoundSlack of nothing.
inline constexpr uint64_t kBodyBound = 1 << 20;
inline constexpr int64_t kBoundSlack = 16 << 20;
inline constexpr size_t kBombSize = 256u << 20;

struct BoundCase {
  const char* name;
  std::string reply;
  std::string body;
  int32_t result;
};

inline std::string gzipReply(const std::string& gzipped) {
  return "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(gzipped.size()) +
         "\r\nConnection: close\r\n\r\n" + gzipped;
}

inline std::vector<BoundCase> boundCases() {
  std::string whole(kBodyBound, '\0');
  for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<char>('a' + (i * 7 + i / 977) % 26);
  const std::string over = whole + "!";
  return {
      {"GzipOfTheBound", gzipReply(compressed(whole, 31)), whole, 0},
      {"GzipOneBytePast", gzipReply(compressed(over, 31)), "", -608},
      {"PlainOneBytePast",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(over.size()) + "\r\nConnection: close\r\n\r\n" + over, "",
       -608},
      {"ChunkedOneBytePast",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n80000\r\n" + over.substr(0, 0x80000) +
           "\r\n80001\r\n" + over.substr(0x80000) + "\r\n0\r\n\r\n",
       "", -608},
      {"GzipBomb", gzipReply(gzipBomb(kBombSize)), "", -608},
  };
}

// Every event of a connection, in order, with the thread it came on.
struct EventLog {
  std::vector<std::string> events;
  std::vector<ZSmartPtr<ZHTTPResponse>> responses;
  std::string body;
  int32_t error = 0;
  bool offMainThread = false;
  std::thread::id mainThread = std::this_thread::get_id();

  bool done() const { return !events.empty() && (events.back() == "finish" || events.back() == "error"); }
  void note(const std::string& event) {
    if (std::this_thread::get_id() != mainThread) offMainThread = true;
    events.push_back(event);
  }
  void listenTo(ZHTTPConnection* connection) {
    connection->m_responseListeners.addSelector(this, [this](ZHTTPConnection*, ZHTTPResponse* response) {
      note("response");
      responses.emplace_back(response);
    });
    connection->m_dataListeners.addSelector(this, [this](ZHTTPConnection*, ZData* data) {
      if (events.empty() || events.back() != "data") note("data");
      body += string(data);
    });
    connection->m_finishListeners.addSelector(this, [this](ZHTTPConnection*) { note("finish"); });
    connection->m_errorListeners.addSelector(this, [this](ZHTTPConnection*, ZError* failure) {
      note("error");
      error = failure->code();
    });
  }
};

// One line of nginx's connection log: which TCP connection served a request,
// and the how-manieth request on it that was.
struct LoggedRequest {
  long connection = -1;
  long number = -1;
  std::string requestLine;
};

// nginx with every path in a temporary folder, on three free loopback ports:
// HTTP, HTTPS with the test CA's localhost certificate, and HTTPS with the
// CA's certificate for another name.
class Nginx {
 public:
  Nginx() {
    const std::string dir = m_folder.path();
    std::filesystem::create_directories(dir + "/www/private");
    write(dir + "/www/hello.txt", "hello world\n");
    write(dir + "/www/private/secret.txt", "secret\n");
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + " of a compressible text\n";
    m_big = big;
    write(dir + "/www/big.txt", big);
    write(dir + "/htpasswd", "user:" + command("openssl passwd -apr1 secret") + "\n");
    // A port taken meanwhile by someone else is tried again with others.
    for (int attempt = 0; attempt < 5 && !m_ready; ++attempt) start(dir);
  }
  ~Nginx() { stopChildProcess(&m_pid); }

  bool ready() const { return m_ready; }
  // A file of zero bytes of that size under the served root; its URL path.
  std::string addFile(const std::string& name, uintmax_t size) const {
    const std::string path = m_folder.path() + "/www/" + name;
    write(path, "");
    std::filesystem::resize_file(path, size);
    return "/" + name;
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  std::string tlsURL(const std::string& path) const { return "https://localhost:" + std::to_string(m_tlsPort) + path; }
  // Served with a certificate for wrong.example.test.
  std::string wrongNameURL(const std::string& path) const {
    return "https://localhost:" + std::to_string(m_wrongNamePort) + path;
  }
  int64_t port() const { return m_port; }
  int64_t tlsPort() const { return m_tlsPort; }
  const std::string& bigText() const { return m_big; }
  std::string errorLog() const { return read(m_folder.path() + "/error.log"); }

  // The numbers of the TCP connections that served the requests whose lines
  // hold the text, as far as nginx has logged them.
  std::set<long> connectionsServing(const std::string& text) const {
    std::set<long> connections;
    std::ifstream in(m_folder.path() + "/connections.log");
    for (std::string line; std::getline(in, line);) {
      long connection = -1;
      if (line.find(text) != std::string::npos && std::sscanf(line.c_str(), "%ld", &connection) == 1)
        connections.insert(connection);
    }
    return connections;
  }

  // The connection log's line of the one request whose line holds the text
  // (make it unique, e.g. with a query). nginx writes it once the answer is
  // out, so this waits up to the seconds for it; connection -1 when none came.
  LoggedRequest logged(const std::string& text, double seconds = 30) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      std::ifstream in(m_folder.path() + "/connections.log");
      for (std::string line; std::getline(in, line);) {
        LoggedRequest entry;
        int consumed = 0;
        if (line.find(text) == std::string::npos ||
            std::sscanf(line.c_str(), "%ld %ld %n", &entry.connection, &entry.number, &consumed) != 2)
          continue;
        entry.requestLine = line.substr(consumed);
        return entry;
      }
      if (std::chrono::steady_clock::now() > end) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  void start(const std::string& dir) {
    const auto& certificates = tls_test::TestCertificates::shared();
    m_port = closedPort(kZSocketFamilyIPv4);
    m_tlsPort = closedPort(kZSocketFamilyIPv4);
    m_wrongNamePort = closedPort(kZSocketFamilyIPv4);
    const std::string port = std::to_string(m_port);
    const std::string tls = std::to_string(m_tlsPort);
    write(dir + "/nginx.conf",
          // Workers read the test's private folder, so they keep the test's user.
          std::string(geteuid() == 0 ? "user root;\n" : "") + "pid " + dir + "/nginx.pid;\nerror_log " + dir +
              "/error.log;\nevents {}\nhttp {\n"
              "  access_log " +
              dir +
              "/access.log;\n"
              "  log_format connections '$connection $connection_requests $request';\n"
              "  access_log " +
              dir +
              "/connections.log connections;\n"
              "  client_body_temp_path " +
              dir + "/body; proxy_temp_path " + dir +
              "/proxy;\n"
              "  fastcgi_temp_path " +
              dir + "/fastcgi; uwsgi_temp_path " + dir + "/uwsgi; scgi_temp_path " + dir +
              "/scgi;\n"
              // Kept-alive connections serve any number of requests.
              "  keepalive_requests 1000000;\n"
              "  default_type text/plain;\n"
              "  types { application/octet-stream bin; }\n"
              "  gzip on; gzip_types text/plain; gzip_min_length 1;\n"
              "  server {\n"
              "    listen 127.0.0.1:" +
              port +
              ";\n"
              "    listen 127.0.0.1:" +
              tls +
              " ssl;\n"
              "    server_name localhost;\n"
              "    ssl_certificate " +
              certificates.localhost.certificate +
              ";\n"
              "    ssl_certificate_key " +
              certificates.localhost.key +
              ";\n"
              "    root " +
              dir +
              "/www;\n"
              "    location = /r301 { return 301 /hello.txt; }\n"
              "    location = /r302 { return 302 /method; }\n"
              "    location = /r303 { return 303 /method; }\n"
              "    location = /r307 { return 307 /method; }\n"
              "    location = /method { return 200 \"$request_method $content_length\"; }\n"
              "    location = /headers { return 200 \"auth=[$http_authorization] cookie=[$http_cookie]\"; }\n"
              "    location = /cross { return 302 http://localhost:" +
              port +
              "/headers; }\n"
              "    location = /same { return 302 /headers; }\n"
              "    location = /tohttp { return 302 http://127.0.0.1:" +
              port +
              "/hello.txt; }\n"
              "    location = /loop { return 302 /loop; }\n"
              "    location /private/ { auth_basic \"Calyra\"; auth_basic_user_file " +
              dir +
              "/htpasswd; }\n"
              "    location = /chunked.txt { alias " +
              dir +
              "/www/big.txt; gzip off; sub_filter_types text/plain; "
              "sub_filter 'zzz' 'yyy'; }\n"
              "  }\n"
              "  server {\n"
              "    listen 127.0.0.1:" +
              std::to_string(m_wrongNamePort) +
              " ssl;\n"
              "    ssl_certificate " +
              certificates.wrongName.certificate +
              ";\n"
              "    ssl_certificate_key " +
              certificates.wrongName.key +
              ";\n"
              "    root " +
              dir +
              "/www;\n"
              "  }\n}\n");
    m_pid = fork();
    if (m_pid == 0) {
      execlp("nginx", "nginx", "-p", dir.c_str(), "-c", (dir + "/nginx.conf").c_str(), "-g", "daemon off;",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    m_ready = waitUntilChildListens(&m_pid, m_port) && waitUntilChildListens(&m_pid, m_tlsPort) &&
              waitUntilChildListens(&m_pid, m_wrongNamePort);
    if (!m_ready) stopChildProcess(&m_pid);
  }

  static void write(const std::string& path, const std::string& contents) { std::ofstream(path) << contents; }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string command(const std::string& line) {
    std::string output;
    FILE* pipe = popen(line.c_str(), "r");
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pipe) pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
  }

  file_test::TemporaryFolder m_folder;
  int64_t m_port = 0;
  int64_t m_tlsPort = 0;
  int64_t m_wrongNamePort = 0;
  pid_t m_pid = -1;
  bool m_ready = false;
  std::string m_big;
};

// nginx's redirects of each kind, the method sent and the final body: 301,
// 302 and 307 keep the method and body, 303 turns a POST into a GET.
struct RedirectCase {
  const char* path;
  const char* method;
  const char* answer;
};
inline const std::string kRedirectBody = "12345";
inline constexpr RedirectCase kRedirectCases[] = {{"/r301", "GET", "hello world\n"},
                                                  {"/r302", "POST", "POST 5"},
                                                  {"/r303", "POST", "GET "},
                                                  {"/r307", "POST", "POST 5"}};

// Tests that share one nginx, started for their suite; each test starts and
// ends without process-wide proxy settings.
class NginxSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_nginx = new Nginx(); }
  static void TearDownTestSuite() {
    delete s_nginx;
    s_nginx = nullptr;
  }
  void SetUp() override {
    ZProxySettings::setCurrent(nullptr);
    ASSERT_TRUE(s_nginx->ready()) << s_nginx->errorLog();
  }
  void TearDown() override { ZProxySettings::setCurrent(nullptr); }

  static inline Nginx* s_nginx = nullptr;
};

// A plain listening socket on a port of the system's choosing on 127.0.0.1,
// for the scripted servers below; the port goes to *port.
inline int listenOnLoopbackPort(int64_t* port) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  listen(listener, 8);
  return listener;
}

// A listener whose accept queue is full and that never accepts: a further
// client's handshake goes unanswered.
class FullBacklog {
 public:
  FullBacklog() {
    m_listener = listenOnLoopbackPort(&m_port);
    listen(m_listener, 0);
    m_filler = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ~FullBacklog() {
    close(m_filler);
    close(m_listener);
  }
  int64_t port() const { return m_port; }

  // Whether a client's handshake to the port is waiting for an answer
  // (SYN_SENT in the kernel's table).
  bool clientWaiting() const {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const size_t colon = remote.find(':');
      if (colon != std::string::npos && std::stol(remote.substr(colon + 1), nullptr, 16) == m_port && state == "02")
        return true;
    }
    return false;
  }

 private:
  int m_listener = -1;
  int m_filler = -1;
  int64_t m_port = 0;
};

// Answers each connection, in turn, with the next canned reply (the last one
// repeats), after reading the request head and the body its Content-Length
// announces; then closes the connection. Keeps the request heads and bodies it
// read.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<std::string> replies) : m_replies(std::move(replies)) {
    m_listener = listenOnLoopbackPort(&m_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~ScriptedServer() {
    m_stopping = true;
    shutdown(m_listener, SHUT_RDWR);
    close(m_listener);
    m_thread.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  std::vector<std::string> requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }
  std::vector<std::string> bodies() {
    std::lock_guard lock(m_mutex);
    return m_bodies;
  }

 private:
  void serve() {
    for (size_t index = 0; !m_stopping; ++index) {
      const int connection = accept(m_listener, nullptr, nullptr);
      if (connection < 0) return;
      std::string head;
      char byte;
      while (head.find("\r\n\r\n") == std::string::npos && recv(connection, &byte, 1, 0) == 1) head += byte;
      std::string body;
      for (size_t length = contentLength(head); body.size() < length && recv(connection, &byte, 1, 0) == 1;) {
        body += byte;
      }
      {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(head);
        m_bodies.push_back(body);
      }
      const std::string& reply = m_replies[std::min(index, m_replies.size() - 1)];
      send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      shutdown(connection, SHUT_WR);
      while (recv(connection, &byte, 1, 0) > 0) {
      }
      close(connection);
    }
  }

  static size_t contentLength(std::string head) {
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t field = head.find("\r\ncontent-length:");
    return field == std::string::npos ? 0 : std::strtoul(head.c_str() + field + 17, nullptr, 10);
  }

  std::vector<std::string> m_replies;
  int m_listener = -1;
  int64_t m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::mutex m_mutex;
  std::vector<std::string> m_requests;
  std::vector<std::string> m_bodies;
  std::thread m_thread;
};

}  // namespace http_test
