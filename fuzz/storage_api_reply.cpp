// The synchronising store's handling of a hostile storage server's replies:
// listings (cursor, has_more, entries), long polls (changes, backoff) and
// downloads (the result header and the content), served over loopback HTTP
// to a Dropbox store on a folder of its own, made afresh for every input.
// The main loop runs on a manual clock, moved on in steps so retries and
// back-offs pass. Once the input's replies are spent the server fails every
// request, which stops the store. Besides running clean under the
// sanitizers: nothing outside the store's folder is written or removed.
//
// Input: replies separated by 0xFF bytes; each starts with the endpoint it
// answers (0 listing, 1 long poll, 2 download) and the HTTP status (0: 200,
// else 400 + the byte), then the body; a download's first line is its
// result header.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "FuzzLoopback.h"
#include "foundation/ZClock.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudFileStorageDropbox.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"
#include "platform/Foundation/ZMainLoop.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr char kOutsideText[] = "outside the store";

// The server's replies, by endpoint, in the input's order.
class Server {
 public:
  Server(const uint8_t* input, size_t size) {
    for (size_t at = 0; at < size;) {
      size_t end = at;
      while (end < size && input[end] != 0xFF) ++end;
      if (end - at >= 2) {
        const int status = input[at + 1] == 0 ? 200 : 400 + input[at + 1] % 200;
        std::string body(reinterpret_cast<const char*>(input) + at + 2, end - at - 2);
        std::string head = "HTTP/1.1 " + std::to_string(status) + " Reply\r\nConnection: close\r\n";
        if (input[at] % 3 == 2) {
          const size_t line = body.find('\n');
          const std::string result = line == std::string::npos ? body : body.substr(0, line);
          body = line == std::string::npos ? std::string() : body.substr(line + 1);
          if (result.find_first_of("\r") == std::string::npos) head += "Dropbox-API-Result: " + result + "\r\n";
          head += "Content-Type: application/octet-stream\r\n";
        } else {
          head += "Content-Type: application/json\r\n";
        }
        m_replies[input[at] % 3].push_back(head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
      }
      at = end + 1;
    }
    m_thread = std::thread([this] { serve(); });
  }
  ~Server() {
    m_stopping = true;
    m_thread.join();
  }

  int answered() const { return m_answered; }

 private:
  void serve() {
    while (!m_stopping) {
      ZSmartPtr<ZSocket> connection;
      if (fuzzLoopbackListener()->acceptWithTimeout(0.01, &connection) != 0) continue;
      const int descriptor = connection->nativeDescriptor();
      fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd wait = {descriptor, POLLIN, 0};
        if (poll(&wait, 1, 5000) != 1) break;
        const ssize_t count = recv(descriptor, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        request.append(buffer, static_cast<size_t>(count));
      }
      const std::string line = request.substr(0, request.find('\r'));
      const int endpoint = line.find("/longpoll") != std::string::npos      ? 1
                           : line.find("/download") != std::string::npos    ? 2
                           : line.find("/list_folder") != std::string::npos ? 0
                                                                            : -1;
      std::string reply =
          "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/json\r\n"
          "Content-Length: 2\r\n\r\n{}";
      if (endpoint >= 0) {
        if (m_replies[endpoint].empty()) {
          // Spent: the store stops at a failure it cannot retry.
          reply = "HTTP/1.1 500 Spent\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
        } else {
          reply = m_replies[endpoint].front();
          m_replies[endpoint].pop_front();
        }
      }
      send(descriptor, reply.data(), reply.size(), MSG_NOSIGNAL);
      ++m_answered;
      shutdown(descriptor, SHUT_WR);
      connection->cancel();
    }
  }

  std::deque<std::string> m_replies[3];
  std::atomic<bool> m_stopping = false;
  std::atomic<int> m_answered = 0;
  std::thread m_thread;
};

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "<none>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  std::string pattern = (fs::temp_directory_path() / "calyra-fuzz-storage-XXXXXX").string();
  check(mkdtemp(pattern.data()) != nullptr);
  const fs::path base = pattern;
  fs::create_directories(base / "outside");
  std::ofstream(base / "outside" / "keep.txt", std::ios::binary) << kOutsideText;

  ZMainLoop* loop = ZMainLoop::main();
  const ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  loop->setClock(clock.get());
  {
    Server server(input, size);
    const ZSmartPtr<ZCloudFileStorageDropbox> store =
        zCast<ZCloudFileStorageDropbox>(ZCloudFileStorage::create(ZCloudFileStorage::kKindDropbox));
    check(store && store->setRootFolder(zString((base / "root").string()).get()) == 0);
    const ZSmartPtr<ZString> host =
        zString("http://127.0.0.1:" + std::to_string(fuzzLoopbackListener()->localEndpoint()->port()));
    store->setDropboxHosts(host.get(), host.get(), host.get());
    bool stopped = false;
    int dummy = 0;
    store->m_syncErrorListeners.addSelector(&dummy, [&](ZCloudFileStorage*, int32_t, ZString*) { stopped = true; });
    store->setSyncEnabled(true, zString("fuzz-token").get());
    // The clock moves on only while the server hears nothing, so no request
    // in flight times out; a wait past a retry then ends.
    int answered = 0;
    for (int step = 0; step < 50 && !stopped; ++step) {
      loop->runFor(0.02);
      if (server.answered() != answered) {
        answered = server.answered();
      } else {
        clock->advance(ZCloudFileStorageDropbox::kRetryDelay + 1);
      }
    }
    store->m_syncErrorListeners.removeTarget(&dummy);
    store->setSyncEnabled(false, nullptr);
    loop->runFor(0);
  }
  loop->runFor(0);
  loop->setClock(nullptr);

  check(read(base / "outside" / "keep.txt") == kOutsideText);
  int outside = 0;
  for (const auto& entry : fs::recursive_directory_iterator(base / "outside")) {
    (void)entry;
    ++outside;
  }
  check(outside == 1);
  for (const auto& entry : fs::directory_iterator(base)) {
    const std::string name = entry.path().filename().string();
    check(name == "root" || name == "outside");
  }
  fs::remove_all(base);
  return 0;
}
